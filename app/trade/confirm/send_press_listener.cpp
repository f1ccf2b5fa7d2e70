/*
 * Turns Qt mouse and touch events into PressEvents and feeds them to down, move, up and cancel,
 * which call the matching handlers. These four share _tracked, a map from pointer id to the global
 * position where that pointer went down. An entry lives from down until release, cancel or
 * straying past the slop, and events for an id without an entry are dropped, so a strayed press
 * can't end in onUp.
 */
#include "trade/confirm/send_press_listener.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/qk_routes.h"

namespace qk {

namespace {

PressPointerKind kindOf(const QPointingDevice* d) {
  if (!d) return PressPointerKind::mouse;
  switch (d->type()) {
    case QInputDevice::DeviceType::TouchScreen: return PressPointerKind::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush: return PressPointerKind::stylus;
    case QInputDevice::DeviceType::TouchPad: return PressPointerKind::trackpad;
    default: return PressPointerKind::mouse;
  }
}

PressEvent mouseEvent(const QMouseEvent* e) {
  return PressEvent{0, kindOf(e->pointingDevice()), e->globalPosition(), e->buttons() | e->button(),
                    int64_t(e->timestamp()), e->position()};
}

}  // namespace

SendPressListener::SendPressListener(QWidget* child, Handler onDown, Handler onUp, Handler onMove, Handler onCancel,
                                     QWidget* parent)
    : QWidget(parent),
      _child(child),
      _onDown(std::move(onDown)),
      _onUp(std::move(onUp)),
      _onMove(std::move(onMove)),
      _onCancel(std::move(onCancel)) {
  // Without this attribute Qt delivers no touch events to the widget, and event() would see only
  // mouse input.
  setAttribute(Qt::WA_AcceptTouchEvents);
  if (_child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_child);
    // Lets mouse events over the face reach the listener instead of stopping at the child.
    _child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

void SendPressListener::_readSettings() {
  const int device = QGuiApplication::styleHints() ? QGuiApplication::styleHints()->startDragDistance() : 0;
  // A positive _deviceSlop wins, then a positive platform drag distance, then kDefaultSlop.
  _slop = _deviceSlop > 0 ? _deviceSlop : device > 0 ? double(device) : kDefaultSlop;
  _inSheet = false;
  // The nearest enclosing QkRoute decides; routes further out are not looked at.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<QkRoute*>(w)) {
      _inSheet = route->kind() == QkRoute::Kind::sheet;
      break;
    }
  }
}

double SendPressListener::slopFor(PressPointerKind kind) const {
  if (!_inSheet) return _slop;
  // The sheet limit can only tighten the slop: with _slop 10, a mouse gets 1 and a touch keeps 10.
  return std::min(_slop, kind == PressPointerKind::mouse ? 1.0 : 18.0);
}

void SendPressListener::down(const PressEvent& e) {
  // Read at press time because the parent chain can change after construction.
  _readSettings();
  _tracked[e.pointer] = e.position;
  if (_onDown) _onDown(e);
}

void SendPressListener::move(const PressEvent& e) {
  const auto it = _tracked.find(e.pointer);
  if (it == _tracked.end()) return;
  const QPointF d = e.position - it->second;
  // Distance runs from the down point, not the last move, and the limit is inclusive: with slop
  // 10, an offset of (6, 8) still counts as a move, while (6, 9) cancels.
  if (std::hypot(d.x(), d.y()) <= slopFor(e.kind)) {
    if (_onMove) _onMove(e);
    return;
  }
  _tracked.erase(it);
  if (_onCancel) _onCancel(e);
}

void SendPressListener::up(const PressEvent& e) {
  const auto it = _tracked.find(e.pointer);
  if (it == _tracked.end()) return;
  _tracked.erase(it);
  if (_onUp) _onUp(e);
}

void SendPressListener::cancel(const PressEvent& e) {
  const auto it = _tracked.find(e.pointer);
  if (it == _tracked.end()) return;
  _tracked.erase(it);
  if (_onCancel) _onCancel(e);
}

void SendPressListener::mousePressEvent(QMouseEvent* e) {
  e->accept();
  down(mouseEvent(e));
}

void SendPressListener::mouseMoveEvent(QMouseEvent* e) { move(mouseEvent(e)); }

void SendPressListener::mouseReleaseEvent(QMouseEvent* e) {
  PressEvent p = mouseEvent(e);
  // Reports just the button that was let go, dropping others still held.
  p.buttons = e->button();
  up(p);
}

bool SendPressListener::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* t = static_cast<QTouchEvent*>(e);
      for (const QEventPoint& pt : t->points()) {
        // The mouse is pointer 0, so adding 1 keeps touch id 0 from sharing its entry.
        const PressEvent p{pt.id() + 1, kindOf(t->pointingDevice()), pt.globalPosition(), Qt::NoButton,
                           int64_t(t->timestamp()), pt.position()};
        // Checked before the point states, since a TouchCancel ends every point it carries.
        if (e->type() == QEvent::TouchCancel) cancel(p);
        else if (pt.state() == QEventPoint::Pressed) down(p);
        else if (pt.state() == QEventPoint::Released) up(p);
        else if (pt.state() == QEventPoint::Updated) move(p);
      }
      e->accept();
      return true;
    }
    default: return QWidget::event(e);
  }
}


}  // namespace qk
