#include "trade/trade_windows.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace qk {

TradeWindowsOpen& TradeWindowsOpen::instance() {
  static TradeWindowsOpen* open = new TradeWindowsOpen;
  return *open;
}

void TradeWindowsOpen::enter() {
  ++_count;
  _publish();
}

void TradeWindowsOpen::leave() {
  if (_count > 0) --_count;
  _publish();
}

// Once after the current event, with the count as it then is: opening one
// window while closing another publishes nothing new.
void TradeWindowsOpen::_publish() {
  if (_scheduled) return;
  _scheduled = true;
  QObject* app = QCoreApplication::instance();
  if (!app) {
    _scheduled = false;
    _anyOpen.set(_count > 0);
    return;
  }
  QMetaObject::invokeMethod(
      app,
      [this] {
        _scheduled = false;
        _anyOpen.set(_count > 0);
      },
      Qt::QueuedConnection);
}

}  // namespace qk
