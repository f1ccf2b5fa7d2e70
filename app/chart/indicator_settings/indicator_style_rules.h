#pragma once

#include "chart/indicators/indicator_settings.h"
#include "qk_ui/theme/qk_color_tokens.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace qk {

// Sizes of the settings window's controls: compact for a mouse, touch-sized
// (every target at least 44 high) when the window is a bottom sheet.
struct IndicatorMetrics {
  bool touch = false;
  int rowHeight() const { return touch ? 44 : 34; }
  int fieldHeight() const { return touch ? 44 : 32; }
  int tabHeight() const { return touch ? 44 : 30; }
  int buttonHeight() const { return touch ? 44 : 34; }
  int closeSquare() const { return touch ? 44 : 28; }
  int paletteCell() const { return touch ? 26 : 17; }
  int paletteGap() const { return touch ? 4 : 5; }
  int colourPopoverWidth() const { return 10 * paletteCell() + 9 * paletteGap() + 25; }
  bool operator==(const IndicatorMetrics&) const = default;
};

// Where an anchored popover of `content` size goes inside a screen of
// `screen` size with `bottomInset` taken by an on-screen keyboard.
QRectF indicatorPopoverRect(const QRectF& anchor, QSizeF content, QSizeF screen,
                            double bottomInset, bool alignEnd);

// The dashes of a line sample: [start, end) pieces along its length.
QList<std::pair<double, double>> indicatorLineDashes(int width, PlotLine line, double length);

// "#1E2228"; alpha is dropped.
QString indicatorHexText(QRgb colour);
// One leading "#" and exactly six hexadecimal digits, else none.
std::optional<QRgb> indicatorColourFromHex(const QString& text);
// The 60 palette colours in rows of 10.
const QList<QRgb>& indicatorPalette();

QRgb themeColourOfPlot(const QkColorTokens& tokens, const PlotSpec& plot, bool falling = false);
QRgb themeColourOfFill(const QkColorTokens& tokens, const IndicatorSchema& schema,
                       const FillSpec& fill, bool falling);

// Remembers a plot's opacity while it is switched off, so switching it on
// again restores it.
class IndicatorOpacityMemory {
 public:
  // The opacity the plot gets when its tick box is set to `on`.
  double toggle(const QString& plotId, double opacity, bool on);

 private:
  QHash<QString, double> _remembered;
};

// "MN" for MN1, the name itself for the other timeframes.
QString timeframeWord(const QString& name);
// The known names of `current` with `name` added or removed, in the fixed order.
QStringList indicatorTimeframesToggled(const QStringList& current, const QString& name, bool on);
const QStringList& indicatorIntradayTimeframes();

}  // namespace qk
