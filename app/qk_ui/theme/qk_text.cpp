/*
 * Builds text styles from a size and a few options, and measures and draws single lines with them.
 * The factories pass their font settings through one helper; draw and drawIn then place the text
 * by the style's own line height. Number styles take their family, and by default their height,
 * from two shared static values. A style is a plain copy, so one built before setNumberFont keeps
 * the old font until it goes through current().
 */
#include "qk_ui/theme/qk_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include "qk_ui/theme/qk_fonts.h"

namespace qk {

// JetBrains Mono's own factor until the settings apply the user's choice.
QString QkText::_numberFamily = QStringLiteral("JetBrains Mono");
double QkText::_numberHeight = 1.32;

namespace {

// Registration comes first so that the bundled families exist when the font names them. `families`
// must not be empty, as its first entry is read unchecked.
QFont makeFont(const QStringList& families, double size, int weight, double spacing) {
  QkFonts::ensureRegistered();
  QFont f(families.first());
  f.setFamilies(families);
  f.setPointSizeF(QkFonts::pointSizeFor(size));
  f.setWeight(QFont::Weight(weight));
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace

double QkTextStyle::width(const QString& text) const {
  return QFontMetricsF(font).horizontalAdvance(text);
}

double QkTextStyle::baseline(double top) const {
  QFontMetricsF fm(font);
  const double content = fm.ascent() + fm.descent();
  // With a line height of 30, ascent 18 and descent 6, the spare 6 is halved and the baseline
  // lands at top + 3 + 18 = top + 21. A line height below the content height makes the leading
  // negative, so the glyphs overhang the line box at both ends.
  return top + (lineHeight() - content) / 2.0 + fm.ascent();
}

void QkTextStyle::draw(QPainter& p, double x, double top, const QString& text,
                       const QColor& c) const {
  p.save();
  p.setFont(font);
  p.setPen(c);
  p.drawText(QPointF(x, baseline(top)), text);
  p.restore();
}

void QkTextStyle::drawIn(QPainter& p, const QRectF& box, const QString& text, const QColor& c,
                         Qt::Alignment hAlign) const {
  const double w = width(text);
  double x = box.left();
  // Centred text wider than the box starts left of it and overhangs both sides equally; nothing is
  // clipped.
  if (hAlign & Qt::AlignHCenter) x = box.left() + (box.width() - w) / 2.0;
  else if (hAlign & Qt::AlignRight) x = box.right() - w;
  const double top = box.top() + (box.height() - lineHeight()) / 2.0;
  draw(p, x, top, text, c);
}

QkTextStyle QkText::ui(double size, const QkUiOptions& o) {
  QkTextStyle s;
  s.size = size;
  s.weight = o.weight;
  s.color = o.color;
  s.height = o.height.value_or(1.21);
  s.letterSpacing = o.letterSpacingEm * size;
  s.font = makeFont({QkFonts::uiFamily(), QkFonts::cjkFallbackFamily()}, size, s.weight,
                    s.letterSpacing);
  return s;
}

QkTextStyle QkText::uiTabular(double size, const QkUiOptions& o) {
  QkTextStyle s = ui(size, o);
  // Replaces only the font; the size, colour, height and spacing worked out by ui() stay.
  s.font = makeFont({QkFonts::uiTabularFamily(), QkFonts::cjkFallbackFamily()}, size, s.weight,
                    s.letterSpacing);
  return s;
}

QkTextStyle QkText::num(double size, const QkNumOptions& o) {
  QkTextStyle s;
  s.size = size;
  s.weight = o.weight;
  s.color = o.color;
  s.height = o.height.value_or(_numberHeight);
  s.numbers = true;
  // Remembers that the height was not chosen by the caller, so current() may replace it later; an
  // explicit height survives a font change.
  s.numberHeight = !o.height.has_value();
  s.letterSpacing = -0.01 * size;
  s.font = makeFont({QkFonts::numberFace(_numberFamily)}, size, s.weight, s.letterSpacing);
  return s;
}

QkTextStyle QkText::withFamily(QkTextStyle style, const QString& family) {
  style.font.setFamily(family);
  style.font.setFamilies({family});
  return style;
}

QkTextStyle QkText::withNumberFamily(QkTextStyle style) {
  style = withFamily(std::move(style), QkFonts::numberFace(_numberFamily));
  // From here on current() also refreshes a style that began as interface text.
  style.numbers = true;
  return style;
}

QkTextStyle QkText::current(QkTextStyle style) {
  if (!style.numbers) return style;
  if (style.numberHeight) style.height = _numberHeight;
  return withNumberFamily(std::move(style));
}

QString QkText::numberFamily() { return _numberFamily; }
double QkText::numberHeight() { return _numberHeight; }

void QkText::setNumberFont(const QString& family, double lineHeight) {
  _numberFamily = family;
  _numberHeight = lineHeight;
}

}  // namespace qk
