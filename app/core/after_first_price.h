#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/clock.h"
#include "core/connection/session_state.h"
#include "core/observable.h"

namespace qk {

// A one-shot gate that opens after the first price shows, when the
// connection ends in a state other than connecting or connected, or after
// 10 s; the push service starts its work only then.
class AfterFirstPrice : public QObject {
  Q_OBJECT
 public:
  enum class Why { price, connection, fallback };
  static constexpr std::chrono::milliseconds kFallback{10000};

  static AfterFirstPrice& instance();

  void arm(Observable<SessionStatePtr>& state, Clock& clock);
  void pricePainted();
  void disarm();
  bool isOpen() const { return _open; }
  std::optional<Why> openedBy() const { return _why; }
  // Completes once the gate is open.
  QCoro::Task<void> opened();
  // Back to idle (tests only).
  void resetForTests();

 signals:
  void openedNow();

 private:
  void _onState();
  void _openWith(Why why);

  bool _open = false;
  bool _armed = false;
  bool _pricePainted = false;
  std::optional<Why> _why;
  std::unique_ptr<Timer> _timer;
  QPointer<Observable<SessionStatePtr>> _state;
  QMetaObject::Connection _listening;
};

}  // namespace qk
