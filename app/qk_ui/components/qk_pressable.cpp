/*
 * Turns mouse events into taps: a left press inside the hit area sets the pressed flag, and the
 * release clears it before activate() runs the subclass's onTap() and emits tapped(). A double
 * click counts as one more press, so fast clicking gives a tap per click.
 */
#include "qk_ui/components/qk_pressable.h"

#include <QMouseEvent>
#include <QPointer>

#include "core/log.h"
#include "qk_ui/components/qk_accessibility.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk {

QkPressable::QkPressable(QWidget* parent) : QWidget(parent) {
  QkFonts::ensureRegistered();
  qkInstallAccessibility();
  setAttribute(Qt::WA_Hover);
}

void QkPressable::activate() {
  if (!canTap()) return;
  // onTap() may delete this widget, so the token is taken first and tested before members are used
  // again. A throwing handler is logged and tapped() still follows.
  const QkLifeToken life = _life.token();
  try {
    onTap();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("kit: ERROR: tap handler failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    logLine(QStringLiteral("kit: ERROR: tap handler failed"));
  }
  if (life) emit tapped();
}

void QkPressable::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !hitTest(e->position().toPoint())) {
    e->ignore();
    return;
  }
  _pressed = true;
  update();
  e->accept();
}

void QkPressable::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void QkPressable::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_pressed) {
    e->ignore();
    return;
  }
  _pressed = false;
  update();
  e->accept();
  if (hitTest(e->position().toPoint())) activate();
}

void QkPressable::mouseMoveEvent(QMouseEvent* e) { e->accept(); }

void QkPressable::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void QkPressable::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

}  // namespace qk
