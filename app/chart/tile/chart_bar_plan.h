#pragma once

// What fits into a chart's info bar: the fitting rule, the measuring that
// feeds it, and the colour texts of the chart page.

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace qk {

enum class ChartBarStrip { full, compact };

struct ChartBarPlan {
  bool description = true;
  bool openHighLow = true;
  ChartBarStrip strip = ChartBarStrip::full;
  bool twoRows = false;

  bool operator==(const ChartBarPlan&) const = default;
  QString toString() const;
};

// The fitting rule; a comparison with a value that is not a number fails.
ChartBarPlan planChartBar(bool strip, double closeWidth, double descriptionWidth,
                          double openHighLowWidth, double stripWidth, double tagWidth, double width);

// The widest a price-origin tag may be at a text scale.
double chartBarTagMaxWidthIn(double textScale);

// Measures the parts in the language in force at `context` and plans them.
ChartBarPlan chartBarPlanFor(const QWidget* context, const QString& description, int digits,
                             bool strip, const std::optional<QString>& origin, double width,
                             double textScale = 1.0);

// "#rgb", "#rrggbb", "#rrggbbaa", "rgb(r, g, b)" or "rgba(r, g, b, a)".
std::optional<QColor> parseCssColor(const std::optional<QString>& text);

}  // namespace qk
