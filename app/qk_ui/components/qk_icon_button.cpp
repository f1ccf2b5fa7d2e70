/*
 * Shows an icon with optional text and an optional key cap as one centred row, and sizes itself to
 * fit that row. Setters for anything that affects size or label go through changed(), which
 * refreshes the accessible name, the layout and the picture. sizeHint() and paintEvent() both rely
 * on rowWidth(), so the gaps of 4 and 6 there must match the steps taken while painting.
 */
#include "qk_ui/components/qk_icon_button.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

QkIconButton::QkIconButton(char32_t icon, const QString& semanticLabel, QWidget* parent)
    : QkPressable(parent), _icon(icon), _semanticLabel(semanticLabel) {
  setObjectName(QStringLiteral("qk-icon-button"));
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  changed();
}

void QkIconButton::setIcon(char32_t icon) { _icon = icon; changed(); }
void QkIconButton::setSemanticLabel(const QString& label) { _semanticLabel = label; changed(); }
void QkIconButton::setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }
void QkIconButton::setText(const QString& text) { _text = text; changed(); }
void QkIconButton::setBoxed(bool boxed) { _boxed = boxed; changed(); }
void QkIconButton::setIconSize(double size) { _iconSize = size; changed(); }
void QkIconButton::setKeyCap(const QString& keyCap) { _keyCap = keyCap; changed(); }
void QkIconButton::setDense(bool dense) { _dense = dense; changed(); }

void QkIconButton::changed() {
  // A name set again is announced again: only a new one is set.
  if (accessibleName() != _semanticLabel) setAccessibleName(_semanticLabel);
  updateGeometry();
  update();
}

double QkIconButton::rowWidth() const {
  double w = _iconSize;
  if (!_text.isEmpty()) w += 4 + QkText::ui(13).width(_text);
  if (!_keyCap.isEmpty()) w += 6 + QkKeyCap::measure(_keyCap).width();
  return w;
}

QSize QkIconButton::sizeHint() const {
  const double h = boxHeight();
  const double border = _boxed ? 1 : 0;
  // Never narrower than tall. A plain 14 icon gives 14 + 2 * 5 = 24, a square; boxed it gives 14 +
  // 2 * (8 + 1) = 32 by 24.
  const double w = std::max(h, rowWidth() + 2 * (padding() + border));
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void QkIconButton::onTap() {
  // Calling an empty std::function throws, so a button without a callback ignores the tap.
  if (_onPressed) _onPressed();
}

void QkIconButton::setContentRole(std::optional<QkColorRole> role) {
  if (_contentRole == role) return;
  _contentRole = role;
  // A role changes colour only, so a repaint is enough and the layout is left alone.
  update();
}

void QkIconButton::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), boxHeight());
  if (_boxed) {
    p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
    p.setBrush(t.color(QkColorRole::overlay));
    // The half-pixel inset keeps the 1 wide outline inside the widget, as a pen straddles its
    // path.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
  }
  const QColor content =
      t.color(_contentRole.value_or(_boxed ? QkColorRole::textPrimary : QkColorRole::textSecondary));
  // Centres the whole row; x then moves right past each part drawn.
  double x = (width() - rowWidth()) / 2.0;
  qkDrawIcon(p, QRectF(x, (box.height() - _iconSize) / 2.0, _iconSize, _iconSize), _icon,
             _iconSize, content);
  x += _iconSize;
  if (!_text.isEmpty()) {
    const QkTextStyle s = QkText::ui(13);
    x += 4;
    s.draw(p, x, (box.height() - s.lineHeight()) / 2.0, _text, content);
    x += s.width(_text);
  }
  if (!_keyCap.isEmpty()) {
    x += 6;
    const QSizeF cap = QkKeyCap::measure(_keyCap);
    QkKeyCap::paint(p, QPointF(x, (box.height() - cap.height()) / 2.0), _keyCap, false, t);
  }
}

}  // namespace qk
