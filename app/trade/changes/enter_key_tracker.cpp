#include "trade/changes/enter_key_tracker.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace qk {

namespace {
EnterKeyTracker* tracker = nullptr;
}

EnterKeyTracker& EnterKeyTracker::install() {
  if (!tracker) {
    tracker = new EnterKeyTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
  }
  return *tracker;
}

bool EnterKeyTracker::enterDown() { return tracker && (tracker->_return || tracker->_enter); }

bool EnterKeyTracker::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Every key event passes the filter once per receiver on its way up:
    // the state only ever takes the event's own value, so that is harmless.
    if (!key->isAutoRepeat()) {
      const bool down = type == QEvent::KeyPress;
      if (key->key() == Qt::Key_Return) _return = down;
      if (key->key() == Qt::Key_Enter) _enter = down;
      if (!down && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) emit enterReleased();
    }
  } else if (type == QEvent::ApplicationDeactivate) {
    _return = _enter = false;  // the release may go to another program
  }
  return false;
}

}  // namespace qk
