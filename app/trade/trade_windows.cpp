#include "trade/trade_windows.h"

namespace qk {

TradeWindowsOpen& TradeWindowsOpen::instance() {
  static TradeWindowsOpen* open = new TradeWindowsOpen;
  return *open;
}

void TradeWindowsOpen::enter() {
  ++_count;
  _anyOpen.set(true);
}

void TradeWindowsOpen::leave() {
  if (_count > 0) --_count;
  _anyOpen.set(_count > 0);
}

}  // namespace qk
