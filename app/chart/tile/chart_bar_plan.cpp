/*
 * Works out which parts of a chart's bar fit into a given width, and parses CSS colour text.
 * chartBarPlanFor measures the texts in their fonts and passes plain widths to planChartBar, which
 * decides by comparing numbers and needs no widget. parseCssColor stands apart from both.
 */
#include "chart/tile/chart_bar_plan.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "l10n/texts_at.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

QString ChartBarPlan::toString() const {
  return QStringLiteral("ChartBarPlan(description: %1, openHighLow: %2, ChartBarStrip.%3, twoRows: %4)")
      .arg(flag(description), flag(openHighLow),
           strip == ChartBarStrip::full ? QStringLiteral("full") : QStringLiteral("compact"),
           flag(twoRows));
}

ChartBarPlan planChartBar(bool strip, double closeWidth, double descriptionWidth,
                          double openHighLowWidth, double stripWidth, double tagWidth, double width) {
  const double tagRoom = tagWidth > 0 ? tagWidth + 10 : 0;
  const double available = width - 24 - tagRoom;
  const double all = descriptionWidth + openHighLowWidth + closeWidth;
  const double figures = openHighLowWidth + closeWidth;
  // Without a strip there is one row, and the description and the figures are each tested against
  // the whole available width.
  if (!strip) return {all <= available, figures <= available, ChartBarStrip::full, false};
  // Tries the fullest plan first, then gives up the description, then open, high and low. With
  // width 800, no tag and a strip of 450, room is 776 - 450 - 12 = 314; description 100, figures
  // 200 and close 70 need 370, but 270 fits without the description.
  const double room = available - stripWidth - 12;
  if (all <= room) return {true, true, ChartBarStrip::full, false};
  if (figures <= room) return {false, true, ChartBarStrip::full, false};
  if (closeWidth <= room) return {false, false, ChartBarStrip::full, false};
  if (closeWidth <= available - 321 - 12) return {false, false, ChartBarStrip::compact, false};
  // On two rows the strip no longer competes with the figures, so they are tested against
  // available, and the strip against the width without the tag's share. The same parts at width
  // 400 give figures 270 <= 376, shown, and strip 450 > 376, compact.
  return {false, figures <= available,
          stripWidth <= width - 24 ? ChartBarStrip::full : ChartBarStrip::compact, true};
}

double chartBarTagMaxWidthIn(double textScale) { return 100 * textScale * 2.6; }

ChartBarPlan chartBarPlanFor(const QWidget* context, const QString& description, int digits,
                             bool strip, const std::optional<QString>& origin, double width,
                             double textScale) {
  const AppLocalizations& l = textsAt(context);
  const double s = textScale;
  const QkTextStyle number = QkText::num(11.5 * s);
  const QkTextStyle styleName = QkText::ui(11 * s, {.weight = 600});
  const QStringList names{l.orderStyleShortOneClick(), l.orderStyleShortConfirm(), l.orderStyleShortTicket()};
  // Takes the widest of the three names, so switching the order style does not change the plan.
  double widest = 0;
  for (const QString& n : names) widest = std::max(widest, styleName.width(n));
  const double stripWidth = widest + 390;

  // Zeros stand in for a price, so the plan does not shift with each tick. Five digits give nine
  // zeros and a point; negative digits count as none.
  QString sample(std::max(digits, 0) + 4, QLatin1Char('0'));
  if (digits >= 1) sample += QLatin1Char('.');
  const double descriptionWidth =
      description.isEmpty() ? 0
                            : QkText::ui(12.5 * s).width(description) + number.width(QStringLiteral("   "));
  auto figure = [&](const QString& letter) {
    return number.width(letter + QLatin1Char(' ') + sample + QStringLiteral("  "));
  };
  // Measured with the Latin letters in every language.
  const QStringList letters{QStringLiteral("O"), QStringLiteral("H"), QStringLiteral("L"), QStringLiteral("C")};
  const double ohl = figure(letters[0]) + figure(letters[1]) + figure(letters[2]);
  const double close = figure(letters[3]);
  double tag = 0;
  // At scale 1 the tag is limited to 260 however long its text is; an empty origin takes no room.
  if (origin && !origin->isEmpty())
    tag = std::clamp(QkText::ui(11 * s).width(*origin) + 20, 0.0, chartBarTagMaxWidthIn(s));
  return planChartBar(strip, close, descriptionWidth, ohl, stripWidth, tag, width);
}

// Reads #rgb, #rrggbb, #rrggbbaa, rgb() and rgba(), and gives nullopt for other text. "#f80"
// widens to "ff8800", gains "ff" for alpha, and becomes 255, 136, 0, 255.
std::optional<QColor> parseCssColor(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  if (t.startsWith(QLatin1Char('#'))) {
    QString hex = t.mid(1);
    if (hex.size() == 3) {
      QString wide;
      for (QChar c : hex) wide += QString(2, c);
      hex = wide;
    }
    if (hex.size() == 6) hex += QStringLiteral("ff");
    if (hex.size() != 8) return std::nullopt;
    int parts[4];
    for (int i = 0; i < 4; ++i) {
      bool ok = false;
      parts[i] = hex.mid(i * 2, 2).toInt(&ok, 16);
      // toInt accepts a sign; colour digits are hexadecimal digits only.
      if (!ok || !hex.mid(i * 2, 2).contains(QRegularExpression(QStringLiteral("^[0-9a-fA-F]{2}$"))))
        return std::nullopt;
    }
    return QColor(parts[0], parts[1], parts[2], parts[3]);
  }
  static const QRegularExpression form(QStringLiteral(
      "^rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*(?:,\\s*([\\d.]+)\\s*)?\\)$"));
  const auto m = form.match(t);
  if (!m.hasMatch()) return std::nullopt;
  auto channel = [&](int i) {
    bool ok = false;
    // 300 is clamped to 255, and a number too long for 64 bits fails to convert and also gives
    // 255.
    const qlonglong v = m.captured(i).toLongLong(&ok);
    return ok ? int(std::clamp<qlonglong>(v, 0, 255)) : 255;
  };
  double alpha = 1;
  if (m.capturedLength(4) > 0) {
    bool ok = false;
    const double a = m.captured(4).toDouble(&ok);
    // Text that matches the pattern but is no number, such as "1.2.3", leaves the colour opaque.
    if (ok && std::isfinite(a)) alpha = a;
  }
  alpha = std::clamp(alpha, 0.0, 1.0);
  // An alpha of 0.5 gives 127.5, which rounds to 128.
  return QColor(channel(1), channel(2), channel(3), int(std::lround(alpha * 255)));
}

}  // namespace qk
