/*
 * Measures and paints a short label inside a rounded border. The static measure() and paint() do
 * the work, so QkIconButton can draw a cap without a child widget, while the widget form passes
 * them its own state. Both use capStyle(), which keeps the box fitted to its text.
 */
#include "qk_ui/components/qk_key_cap.h"

#include <QPainter>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
constexpr double kPadH = 5, kPadV = 1, kBorder = 1, kRadius = 4;
QkTextStyle capStyle() { return kit::num(10.5, 600); }
}  // namespace

QkKeyCap::QkKeyCap(const QString& text, bool onPrimary, QWidget* parent)
    : QWidget(parent), _text(text), _onPrimary(onPrimary) {
  setObjectName(QStringLiteral("qk-key-cap"));
  // Mouse events go to the widget beneath, so a cap placed on a button does not swallow its
  // presses.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QkKeyCap::setText(const QString& text) {
  _text = text;
  updateGeometry();
  update();
}

void QkKeyCap::setOnPrimary(bool on) {
  _onPrimary = on;
  // Only colours depend on this flag, so the size hint stays valid.
  update();
}

QSizeF QkKeyCap::measure(const QString& text) {
  const QkTextStyle s = capStyle();
  // Both sides count: 2 * (5 + 1) = 12 is added to the width and 2 * (1 + 1) = 4 to the height.
  return {s.width(text) + 2 * (kPadH + kBorder), s.lineHeight() + 2 * (kPadV + kBorder)};
}

void QkKeyCap::paint(QPainter& p, const QPointF& topLeft, const QString& text, bool onPrimary,
                     const QkColorTokens& t) {
  const QkTextStyle s = capStyle();
  const QRectF box(topLeft, measure(text));
  // The painter belongs to the caller, who gets its pen, brush and hints back at restore().
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = onPrimary ? t.color(QkColorRole::onAccent) : t.color(QkColorRole::divider);
  // Scales the colour's own alpha, so an opaque one ends at 0.35.
  if (onPrimary) border.setAlphaF(border.alphaF() * 0.35);
  p.setPen(QPen(border, kBorder));
  p.setBrush(onPrimary ? QBrush(Qt::NoBrush) : QBrush(t.color(QkColorRole::surface)));
  const QRectF edge = box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
  p.drawRoundedRect(edge, kRadius - kBorder / 2, kRadius - kBorder / 2);
  const QColor fg = onPrimary ? t.color(QkColorRole::onAccent) : t.color(QkColorRole::textSecondary);
  s.draw(p, box.left() + kBorder + kPadH, box.top() + kBorder + kPadV, text, fg);
  p.restore();
}

QSize QkKeyCap::sizeHint() const {
  const QSizeF s = measure(_text);
  // Rounded up so a fractional text width is not clipped.
  return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void QkKeyCap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QPointF(0, 0), _text, _onPrimary, QkStyleContext::qk(this));
}

}  // namespace qk
