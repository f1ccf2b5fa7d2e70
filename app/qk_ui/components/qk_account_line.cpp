/*
 * Shows account figures in a strip that grows taller as it gets narrower. Each figure measures its
 * own text and caches the size; flow boxes wrap the figures, a two-part line sets the trailing
 * part beside or below the leading one, and the outer widget adds padding, a minimum height and
 * the background. Widths are handed down from the outside in, and heights are answered back
 * through heightForWidth(). A change of size travels the other way: updateGeometry() in a child
 * reaches its parent as a layout request, and the parent then measures and places again. New
 * values go into the existing figures as long as the structure stays the same.
 */
#include "qk_ui/components/qk_account_line.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/primitives.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// The first two space the flow boxes and equal kGap and kRunGap of the two-part line, so figures
// stand equally far apart within and between the groups. The last two lie inside a figure and are
// used by both measure() and paintEvent(), which must agree.
constexpr double kFigureGap = 22;
constexpr double kLineGap = 6;
constexpr double kLabelGap = 6;
constexpr double kUnitGap = 4;

QkTextStyle labelStyle() { return QkText::ui(12); }
QkTextStyle valueStyle(bool emphasis) {
  return emphasis ? kit::num(13, 600) : kit::num(12, 400);
}
// The small unit: 0.78 of the figure size 12.
QkTextStyle unitStyle() { return kit::ui(9.36, 500); }

// How far a text's baseline lies below its top; drawing at base minus this puts every style on one
// baseline.
double baselineOffset(const QkTextStyle& s) { return s.baseline(0); }

// Rounds the edges instead of the size: left 10.4 and width 20.2 give 10 to 31, a width of 21.
QRect snap(const QRectF& r) {
  const int x0 = int(std::round(r.left())), y0 = int(std::round(r.top()));
  return QRect(x0, y0, int(std::round(r.right())) - x0, int(std::round(r.bottom())) - y0);
}

}  // namespace

// The enum has a single value, so the argument is not read; another value would need a choice
// here.
QString qkToString(QkMarginState) { return QStringLiteral("QkMarginState.normal"); }

QRgb qkAccountValueColour(const QWidget* place, const QkAccountValue& f) {
  const QkColorTokens& t = QkStyleContext::qk(place);
  if (f.warning) return t.warning;
  if (f.muted) return t.textSecondary;
  return f.color.value_or(t.textPrimary);
}

// ---- figure ----------------------------------------------------------------------

QkAccountFigure::QkAccountFigure(const QkAccountValue& figure, const QString& unit, QWidget* parent)
    : QWidget(parent), _figure(figure), _unit(unit) {
  // Comes before measure() at the end of the constructor, which needs the fonts for its widths.
  QkFonts::ensureRegistered();
  setObjectName(QStringLiteral("qk-account-figure"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(figure.label + QLatin1Char(' ') + figure.value +
                    (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit));
  // Both size hints return this cached size, so whatever changes the text, the style or the font
  // has to measure again.
  _hint = measure();
}

void QkAccountFigure::setFigure(const QkAccountValue& figure, const QString& unit) {
  if (figure == _figure && unit == _unit) return;
  // Compared before _figure is overwritten. The accessible name is built from these three texts
  // alone, so a new colour or flag does not announce a new name.
  const bool textChanged = figure.label != _figure.label || figure.value != _figure.value || unit != _unit;
  _figure = figure;
  _unit = unit;
  if (textChanged)
    setAccessibleName(figure.label + QLatin1Char(' ') + figure.value +
                      (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit));
  // Emphasis changes the value's font, so the size can change while the text stays the same.
  const QSize hint = measure();
  if (hint != _hint) {
    _hint = hint;
    updateGeometry();
  }
  update();
}

bool QkAccountFigure::event(QEvent* e) {
  // A new numbers font (or language) measures again.
  if (live_texts::isTextsChange(e)) {
    const QSize hint = measure();
    if (hint != _hint) {
      _hint = hint;
      updateGeometry();
    }
    // Repaints even when the size is the same, since the glyphs or words may differ.
    update();
  }
  return QWidget::event(e);
}

// The width is the sum of the parts and their gaps, rounded up so that the text is not cut off.
QSize QkAccountFigure::measure() const {
  const QkTextStyle l = labelStyle(), v = valueStyle(_figure.emphasis), u = unitStyle();
  double w = l.width(_figure.label) + kLabelGap + v.width(_figure.value);
  QList<QkTextStyle> parts{l, v};
  if (!_unit.isEmpty()) {
    w += kUnitGap + u.width(_unit);
    parts << u;
  }
  double base = 0;
  for (const auto& s : parts) base = std::max(base, baselineOffset(s));
  // Each part hangs from the common baseline, so the lowest bottom edge decides. With baselines at
  // 11, 12 and 9 and line heights 14, 16 and 11, base is 12, the bottoms are 15, 16 and 14, and
  // the height is 16.
  double h = 0;
  for (const auto& s : parts) h = std::max(h, base - baselineOffset(s) + s.lineHeight());
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void QkAccountFigure::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QkTextStyle l = labelStyle(), v = valueStyle(_figure.emphasis), u = unitStyle();
  // The same baseline as in measure(); a part added to one must be added to the other, or the text
  // leaves the measured area.
  double base = std::max(baselineOffset(l), baselineOffset(v));
  if (!_unit.isEmpty()) base = std::max(base, baselineOffset(u));
  double x = 0;
  l.draw(p, x, base - baselineOffset(l), _figure.label, t.color(QkColorRole::textSecondary));
  x += l.width(_figure.label) + kLabelGap;
  v.draw(p, x, base - baselineOffset(v), _figure.value,
         QColor::fromRgba(qkAccountValueColour(this, _figure)));
  x += v.width(_figure.value);
  if (!_unit.isEmpty())
    u.draw(p, x + kUnitGap, base - baselineOffset(u), _unit, t.color(QkColorRole::textSecondary));
}

// ---- two-part line ------------------------------------------------------------------

QkLineWithTrailing::QkLineWithTrailing(QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _leading(leading), _trailing(trailing) {
  setObjectName(QStringLiteral("qk-line-with-trailing"));
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // Takes both widgets over as children. Neither may be null, and both must live as long as this
  // line, because the layout methods use them without a check.
  leading->setParent(this);
  trailing->setParent(this);
  // setParent() leaves a widget hidden, so each part is shown explicitly.
  leading->show();
  trailing->show();
}

double QkLineWithTrailing::naturalWidthOf(QWidget* w) const { return w->sizeHint().width(); }

// The width is rounded down so that wrapping content is asked about the narrower whole width and
// reports enough height.
double QkLineWithTrailing::heightOf(QWidget* w, double width) const {
  return w->hasHeightForWidth() ? w->heightForWidth(int(std::floor(width))) : w->sizeHint().height();
}

// With a leading part of 200 and a trailing part of 80 the line needs 302: it fits at 302 and
// wraps at 301. A sum that is not a number counts as wrapping, since the comparison alone would be
// false.
bool QkLineWithTrailing::wrapsAt(double W) const {
  const double tw = std::min(naturalWidthOf(_trailing), W);
  const double sum = naturalWidthOf(_leading) + kGap + tw;
  return std::isnan(sum) || sum > W;
}

// Either rectangle may be null when only the size is wanted. With a leading part of 200 by 40 and
// a trailing part of 80 by 16, a width of 400 puts the trailing part at x 320, y 12; at 250 it
// goes to x 170, y 46, for a height of 62 if the leading part stays 40 high.
QSizeF QkLineWithTrailing::layoutFor(double W, QRectF* lead, QRectF* trail) const {
  // Capped at W, so the right-aligned part never starts left of zero.
  const double tw = std::min(naturalWidthOf(_trailing), W);
  const double th = heightOf(_trailing, tw);
  const double lw = naturalWidthOf(_leading);
  if (wrapsAt(W)) {
    const double lh = heightOf(_leading, W);
    if (lead) *lead = QRectF(0, 0, W, lh);
    if (trail) *trail = QRectF(W - tw, lh + kRunGap, tw, th);
    return {W, lh + kRunGap + th};
  }
  const double lh = heightOf(_leading, lw);
  const double H = std::max(lh, th);
  if (lead) *lead = QRectF(0, (H - lh) / 2, lw, lh);
  if (trail) *trail = QRectF(W - tw, (H - th) / 2, tw, th);
  return {W, H};
}

double QkLineWithTrailing::unboundedWidth() const {
  return naturalWidthOf(_leading) + kGap + naturalWidthOf(_trailing);
}

int QkLineWithTrailing::heightForWidth(int w) const {
  return int(std::ceil(layoutFor(w, nullptr, nullptr).height()));
}

QSize QkLineWithTrailing::sizeHint() const {
  const double h = std::max(heightOf(_leading, naturalWidthOf(_leading)),
                            heightOf(_trailing, naturalWidthOf(_trailing)));
  return {int(std::ceil(unboundedWidth())), int(std::ceil(h))};
}

QSize QkLineWithTrailing::minimumSizeHint() const {
  // The parts can stand one under the other, so the wider of them sets the least width.
  const int w = std::max(_leading->minimumSizeHint().width(), _trailing->minimumSizeHint().width());
  const int h = std::max(_leading->minimumSizeHint().height(), _trailing->minimumSizeHint().height());
  return {w, h};
}

// Reads the width from the widget and never touches the event, which lets event() call it with a
// null pointer.
void QkLineWithTrailing::resizeEvent(QResizeEvent*) {
  QRectF l, t;
  layoutFor(width(), &l, &t);
  _leading->setGeometry(snap(l));
  _trailing->setGeometry(snap(t));
}

bool QkLineWithTrailing::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) {
    updateGeometry();
    resizeEvent(nullptr);
  }
  return QWidget::event(e);
}

// ---- account line ----------------------------------------------------------------------

QkAccountLine::QkAccountLine(const QList<QkAccountValue>& values,
                             const QList<QkAccountValue>& trailingValues, const QString& currency,
                             bool, QkMarginState, QWidget* parent)
    : QWidget(parent), _currency(currency), _trailingCount(int(trailingValues.size())) {
  setObjectName(QStringLiteral("qk-account-line"));
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  _leading = new QkFlowBox(kFigureGap, kLineGap, this);
  _leading->setObjectName(QStringLiteral("qk-account-line-leading"));
  for (const auto& v : values) _leading->addChild(new QkAccountFigure(v, v.unit));
  // Three shapes come out of this: trailing figures in a flow box, the currency code alone as
  // text, or no trailing part, in which case no two-part line is made either.
  if (!trailingValues.isEmpty()) {
    auto* group = new QkFlowBox(kFigureGap, kLineGap, this);
    for (int i = 0; i < trailingValues.size(); ++i) {
      const auto& v = trailingValues[i];
      const bool last = i == trailingValues.size() - 1;
      // A currency replaces the unit of the last trailing figure only; the others keep their own.
      group->addChild(new QkAccountFigure(v, last && !currency.isEmpty() ? currency : v.unit));
    }
    _trailing = group;
  } else if (!currency.isEmpty()) {
    auto* code = new QkTextView(currency, unitStyle(), QkColorRole::textSecondary, this);
    code->setMode(QkTextView::Mode::singleLine);
    _trailing = code;
  }
  if (_trailing) {
    _trailing->setObjectName(QStringLiteral("qk-account-line-trailing"));
    // Reparents both parts to the new line, so they are deleted with it while the members here
    // still point to them.
    _line = new QkLineWithTrailing(_leading, _trailing, this);
  }
}

bool QkAccountLine::setValues(const QList<QkAccountValue>& values,
                              const QList<QkAccountValue>& trailingValues, const QString& currency) {
  // All the checks come before the first change, so a false return leaves the line as it was.
  if (trailingValues.size() != _trailingCount || values.size() != _leading->childCount()) return false;
  // With trailing figures the currency is only the last one's unit; alone,
  // it is the code's text. Only a code that appears or goes changes the shape.
  if (_trailingCount == 0 && currency.isEmpty() != _currency.isEmpty()) return false;
  if (_trailingCount == 0 && currency != _currency)
    if (auto* code = qobject_cast<QkTextView*>(_trailing)) code->setText(currency);
  _currency = currency;
  // flowChildren() skips hidden and deleted widgets while childCount() counts them, so the
  // indexing below relies on every figure being present and not hidden. The cast holds because the
  // constructor adds only figures to this box.
  const QList<QWidget*> leading = _leading->flowChildren();
  for (int i = 0; i < values.size(); ++i)
    static_cast<QkAccountFigure*>(leading[i])->setFigure(values[i], values[i].unit);
  if (_trailingCount > 0) {
    // A count above zero means the constructor made _trailing a flow box; the count is not changed
    // afterwards.
    const QList<QWidget*> trailing = static_cast<QkFlowBox*>(_trailing)->flowChildren();
    for (int i = 0; i < trailingValues.size(); ++i) {
      const auto& v = trailingValues[i];
      const bool last = i == trailingValues.size() - 1;
      static_cast<QkAccountFigure*>(trailing[i])->setFigure(v, last && !currency.isEmpty() ? currency : v.unit);
    }
  }
  return true;
}

QWidget* QkAccountLine::content() const {
  return _line ? static_cast<QWidget*>(_line) : static_cast<QWidget*>(_leading);
}

// Takes off 12 pixels on each side and adds 6 above and below, with 34 as the least height. At w
// 324 the content gets 300; a content height of 16 gives 34, and 40 gives 52.
int QkAccountLine::heightForWidth(int w) const {
  return std::max(34, content()->heightForWidth(std::max(0, w - 24)) + 12);
}

QSize QkAccountLine::sizeHint() const {
  const QSize c = content()->sizeHint();
  return {c.width() + 24, std::max(34, c.height() + 12)};
}

QSize QkAccountLine::minimumSizeHint() const {
  const QSize c = content()->minimumSizeHint();
  // The height is asked for at the least width, where the content wraps onto the most lines,
  // instead of being taken from the hint.
  return {c.width() + 24, std::max(34, content()->heightForWidth(c.width()) + 12)};
}

void QkAccountLine::resizeEvent(QResizeEvent*) {
  const int cw = std::max(0, width() - 24);
  const int ch = content()->heightForWidth(cw);
  // Centres the content but keeps at least 6 pixels above it: 16 in a height of 34 starts at 9. In
  // a widget that is too short the content runs over at the bottom.
  content()->setGeometry(12, std::max(6, (height() - ch) / 2), cw, ch);
}

bool QkAccountLine::event(QEvent* e) {
  // The content's size changes (a new font, words or figures) reach the
  // line here, and again when it is shown after changing while hidden.
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) {
    updateGeometry();
    resizeEvent(nullptr);
  }
  return QWidget::event(e);
}

void QkAccountLine::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.fillRect(rect(), t.color(QkColorRole::surfaceRaised));
  // Painted after the fill, which would otherwise cover it; the row lies within the space kept
  // free above the content.
  p.fillRect(QRect(0, 0, width(), 1), t.color(QkColorRole::divider));
}

}  // namespace qk
