#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <optional>

class QPainter;

namespace qk {

// A resolved text style: the font plus the line-height factor and colour.
struct QkTextStyle {
  QFont font;
  double size = 13;
  int weight = 400;
  std::optional<QRgb> color;  // none: the caller's colour
  double height = 1.21;       // line-height factor
  double letterSpacing = 0;   // logical px
  // Drawn in the user's numbers font; `numberHeight`: with its line height.
  bool numbers = false;
  bool numberHeight = false;

  // Height of one line box (size × height factor).
  double lineHeight() const { return size * height; }
  double width(const QString& text) const;
  // Baseline of a line box whose top is at `top`, leading split evenly.
  double baseline(double top) const;
  // Draws one line left-aligned at x within the line box starting at top.
  void draw(QPainter& p, double x, double top, const QString& text, const QColor& color) const;
  // Draws one line aligned in `box` (horizontal alignment; vertically centred).
  void drawIn(QPainter& p, const QRectF& box, const QString& text, const QColor& color,
              Qt::Alignment hAlign = Qt::AlignHCenter) const;
};

struct QkUiOptions {
  std::optional<QRgb> color = {};
  std::optional<double> height = {};
  double letterSpacingEm = 0;
  int weight = 400;
};

struct QkNumOptions {
  std::optional<QRgb> color = {};
  std::optional<double> height = {};
  int weight = 400;
};

// The kit's two text styles. Qt 6.4 cannot switch OpenType features, so the
// build freezes them into the bundled fonts: interface text draws in Inter
// with its cv11 and ss01 alternates as default glyphs, number text in Inter
// is drawn in "Inter Tabular" (Inter with tabular figures), and the four
// monospaced number fonts have tabular figures by design.
class QkText {
 public:
  QkText() = delete;
  // Interface text: Inter (CJK falls back to Noto Sans CJK TC).
  static QkTextStyle ui(double size, const QkUiOptions& o = {});
  // Interface text with tabular figures (Inter's copy with "tnum" frozen in,
  // CJK falling back as for ui): live counts that must not shift as they tick.
  static QkTextStyle uiTabular(double size, const QkUiOptions& o = {});
  // Number text: the current number family, its own only fallback.
  static QkTextStyle num(double size, const QkNumOptions& o = {});
  // Either style with another family that is also its only fallback.
  static QkTextStyle withFamily(QkTextStyle style, const QString& family);
  // Either style drawn in the current numbers font (its line height kept).
  static QkTextStyle withNumberFamily(QkTextStyle style);
  // A number style again with the numbers font now current; others as given.
  static QkTextStyle current(QkTextStyle style);

  // The user's numbers font ("Inter", "JetBrains Mono", ...); number styles
  // draw in QkFonts::numberFace of it.
  static QString numberFamily();
  static double numberHeight();
  // Set together when the user's number font is applied.
  static void setNumberFont(const QString& family, double lineHeight);

 private:
  static QString _numberFamily;
  static double _numberHeight;
};

}  // namespace qk
