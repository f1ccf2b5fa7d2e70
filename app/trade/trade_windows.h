#pragma once

// The trade windows open at the moment (the order ticket and the
// confirmation window), for the update controller to wait on.

#include "core/observable.h"

namespace qk {

class TradeWindowsOpen {
 public:
  static TradeWindowsOpen& instance();
  void enter();
  // Never below 0.
  void leave();
  int count() const { return _count; }
  // Published once after the event in which the count changed.
  Observable<bool>& anyOpen() { return _anyOpen; }

 private:
  TradeWindowsOpen() = default;
  void _publish();
  int _count = 0;
  bool _scheduled = false;
  Observable<bool> _anyOpen{false};
};

// Counts its owner as an open trade window for as long as it lives.
class TradeWindowMark {
 public:
  TradeWindowMark() { TradeWindowsOpen::instance().enter(); }
  ~TradeWindowMark() { TradeWindowsOpen::instance().leave(); }
  TradeWindowMark(const TradeWindowMark&) = delete;
  TradeWindowMark& operator=(const TradeWindowMark&) = delete;
};

}  // namespace qk
