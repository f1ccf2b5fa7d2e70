/*
 * Lays out and paints text made of styled runs, and reports its size to Qt layouts. The text,
 * style and mode setters end in changed(), which renews the size policy, the accessible name and
 * the geometry; the colour and alignment setters only repaint. Measuring and painting share build
 * and layoutLines, so both break lines alike, except that a text too wide in elide mode is drawn
 * as one string. The layout is built anew for each call, so there is no cache to keep in step with
 * the runs.
 */
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_spoken_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "qk_ui/format/text_breaks.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

QString qkPlainText(const QkRichText& spans) {
  QString out;
  for (const QkSpan& s : spans) out += s.text;
  return out;
}

namespace {
constexpr const char* kSpoken = "_qk_spoken_text";
}  // namespace

// An absent value becomes an invalid QVariant, which removes the dynamic property; an empty string
// is stored and still counts as an override. Only the property is written here: changed() carries
// it into the accessible name.
void qkSetSpokenText(QWidget* w, std::optional<QString> spoken) {
  w->setProperty(kSpoken, spoken ? QVariant(*spoken) : QVariant());
}

std::optional<QString> qkSpokenTextOf(const QWidget* w) {
  const QVariant v = w->property(kSpoken);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

QkTextView::QkTextView(QWidget* parent) : QWidget(parent), _style(QkText::ui(13)) {
  setObjectName(QStringLiteral("qk-text"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  changed();
}

QkTextView::QkTextView(const QString& text, const QkTextStyle& style, QkColorRole role,
                       QWidget* parent)
    : QkTextView(parent) {
  _style = style;
  _role = role;
  setText(text);
}

void QkTextView::setText(const QString& text) { setSpans(qkPlainSpans(text)); }

void QkTextView::setSpans(const QkRichText& spans) {
  _spans = spans;
  changed();
}

void QkTextView::setBaseStyle(const QkTextStyle& style) {
  _style = style;
  changed();
}

bool QkTextView::event(QEvent* e) {
  if (e->type() == live_texts::numberFontChange()) {
    // Number texts take the numbers font now current.
    _style = QkText::current(_style);
    // Runs with their own style hold their own font, so they need the swap as well as the base
    // style. changed() follows because the widths may differ.
    for (QkSpan& span : _spans)
      if (span.style) span.style = QkText::current(*span.style);
    changed();
  }
  return QWidget::event(e);
}

void QkTextView::setColorRole(QkColorRole role) {
  _role = role;
  update();
}

void QkTextView::setColor(std::optional<QRgb> color) {
  _color = color;
  update();
}

void QkTextView::setAlignment(Qt::Alignment align) {
  _align = align;
  update();
}

void QkTextView::setMode(Mode mode) {
  _mode = mode;
  changed();
}

void QkTextView::changed() {
  QSizePolicy sp(_mode == Mode::elide ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                 QSizePolicy::Preferred);
  if (_mode == Mode::elide) sp.setHorizontalPolicy(QSizePolicy::Preferred);
  sp.setHeightForWidth(_mode == Mode::wrap);
  setSizePolicy(sp);
  if (const QString spoken = qkSpokenTextOf(this).value_or(plainText()); spoken != accessibleName())
    setAccessibleName(spoken);
  updateGeometry();
  update();
}

// One height serves all lines: the tallest of the base style and the styled runs that have text.
// Base 18 with a run of 24 gives 24; a run of 12 leaves 18.
double QkTextView::lineHeight() const {
  double lh = _style.lineHeight();
  for (const QkSpan& s : _spans)
    if (s.style && !s.text.isEmpty()) lh = std::max(lh, s.style->lineHeight());
  return lh;
}

void QkTextView::build(QTextLayout& layout, const QkColorTokens* tokens) const {
  // Paths, phone numbers and e-mail addresses wrap where a reader expects.
  QString text;
  // The format ranges must count the text as shown, not s.text. Were a run of 5 characters to
  // become 6, the next range would have to start at 6.
  QList<int> lengths;
  for (const QkSpan& s : _spans) {
    const QString shown = qkBreakFriendly(s.text);
    text += shown;
    lengths << int(shown.size());
  }
  layout.setText(text);
  layout.setFont(_style.font);
  QList<QTextLayout::FormatRange> formats;
  int at = 0;
  int index = 0;
  const QColor base = tokens ? (_color ? QColor::fromRgba(*_color) : tokens->color(_role)) : QColor();
  for (const QkSpan& s : _spans) {
    QTextLayout::FormatRange r;
    r.start = at;
    r.length = lengths.at(index++);
    r.format.setFont(s.style ? s.style->font : _style.font);
    // Null tokens mean measuring only, where colours do not matter. Otherwise a run's fixed colour
    // wins, then its role, then its style's colour, then the view's own.
    if (tokens) {
      QColor c = base;
      if (s.color) c = QColor::fromRgba(*s.color);
      else if (s.role) c = tokens->color(*s.role);
      else if (s.style && s.style->color) c = QColor::fromRgba(*s.style->color);
      r.format.setForeground(c);
    }
    formats << r;
    at += r.length;
  }
  layout.setFormats(formats);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
}

double QkTextView::layoutLines(QTextLayout& layout, double width, bool wrap, double* widest) const {
  const double lh = lineHeight();
  double y = 0;
  double w = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A width below 1 counts as 1. Without wrapping, the column count is set so high that the text
    // is not broken for width.
    if (wrap) line.setLineWidth(std::max(1.0, width));
    else line.setNumColumns(1 << 28);
    // Centres the glyphs in the line: height 20 with ascent 12 and descent 4 leaves 2 above, and
    // the next line's glyphs start at 22.
    line.setPosition(QPointF(0, y + (lh - (line.ascent() + line.descent())) / 2.0));
    w = std::max(w, line.naturalTextWidth());
    y += lh;
  }
  layout.endLayout();
  if (widest) *widest = w;
  if (layout.lineCount() == 0) return lh;
  return y;
}

double QkTextView::naturalWidth() const {
  QTextLayout l;
  build(l, nullptr);
  double w = 0;
  layoutLines(l, 0, false, &w);
  return w;
}

double QkTextView::heightFor(double width) const {
  if (_mode != Mode::wrap) return lineHeight();
  QTextLayout l;
  build(l, nullptr);
  return layoutLines(l, width, true, nullptr);
}

int QkTextView::lineCountFor(double width) const {
  if (_mode != Mode::wrap) return 1;
  QTextLayout l;
  build(l, nullptr);
  layoutLines(l, width, true, nullptr);
  return std::max(1, l.lineCount());
}

double QkTextView::firstBaseline() const {
  QTextLayout l;
  build(l, nullptr);
  layoutLines(l, std::max(1, width()), _mode == Mode::wrap, nullptr);
  if (l.lineCount() == 0) return _style.baseline(0);
  const QTextLine line = l.lineAt(0);
  return line.y() + line.ascent();
}

int QkTextView::heightForWidth(int w) const { return int(std::ceil(heightFor(w))); }

QSize QkTextView::sizeHint() const {
  return {int(std::ceil(naturalWidth())), int(std::ceil(lineHeight()))};
}

QSize QkTextView::minimumSizeHint() const {
  // A single line must not be cut, so its minimum is its full size; an elided one may shrink to
  // nothing because paintEvent shortens it.
  if (_mode == Mode::singleLine) return sizeHint();
  if (_mode == Mode::elide) return {0, int(std::ceil(lineHeight()))};
  // Wrapped: as narrow as the widest word.
  QTextLayout l;
  build(l, nullptr);
  double widest = 0;
  layoutLines(l, 1, true, &widest);
  return {int(std::ceil(std::min(widest, naturalWidth()))), int(std::ceil(lineHeight()))};
}

void QkTextView::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (_mode == Mode::elide && naturalWidth() > width()) {
    // elidedText works on one string in one font, so a shortened text takes the style of its first
    // run throughout.
    const QkSpan* first = _spans.isEmpty() ? nullptr : &_spans.first();
    const QkTextStyle s = first && first->style ? *first->style : _style;
    const QString shown = QFontMetricsF(s.font).elidedText(plainText(), Qt::ElideRight, width());
    QColor c = _color ? QColor::fromRgba(*_color) : t.color(_role);
    if (first && first->color) c = QColor::fromRgba(*first->color);
    else if (first && first->role) c = t.color(*first->role);
    s.draw(p, 0, (height() - s.lineHeight()) / 2.0, shown, c);
    return;
  }
  QTextLayout l;
  build(l, &t);
  const bool wrap = _mode == Mode::wrap;
  layoutLines(l, width(), wrap, nullptr);
  const double total = l.lineCount() * lineHeight();
  // Wrapped text starts at the top; a single line is centred, so a line of 18 in a view of 30
  // starts at 6.
  const double top = wrap ? 0 : (height() - total) / 2.0;
  for (int i = 0; i < l.lineCount(); ++i) {
    QTextLine line = l.lineAt(i);
    double x = 0;
    if (_align & Qt::AlignHCenter) x = (width() - line.naturalTextWidth()) / 2.0;
    else if (_align & Qt::AlignRight) x = width() - line.naturalTextWidth();
    line.draw(&p, QPointF(x, top));
  }
}

}  // namespace qk
