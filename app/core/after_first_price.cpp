/*
 * Holds waiting work back until a gate opens once, by a painted price, a session state other than
 * connecting or connected, or the fallback timer. All three end in _openWith, which lets the first
 * one through, takes down the timer and the state listener, and then wakes the coroutines
 * suspended in opened().
 */
#include "core/after_first_price.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>

#include "core/clock.h"

namespace qk {

AfterFirstPrice& AfterFirstPrice::instance() {
  static AfterFirstPrice* gate = new AfterFirstPrice;
  return *gate;
}

void AfterFirstPrice::arm(Observable<SessionStatePtr>& state, Clock& clock) {
  if (_open || _armed) return;
  _armed = true;
  _state = &state;
  _listening = connect(&state, &ObservableBase::changed, this, [this] { _onState(); });
  _timer = clock.createTimer(this);
  connect(_timer.get(), &Timer::timeout, this, [this] { _openWith(Why::fallback); });
  _timer->start(kFallback);
  // The state may already have left connecting, and no change signal would come for that.
  _onState();
}

void AfterFirstPrice::_onState() {
  if (!_state) return;
  const SessionState& s = *_state->value();
  if (!s.is(SessionState::Kind::connecting) && !s.is(SessionState::Kind::connected)) _openWith(Why::connection);
}

void AfterFirstPrice::pricePainted() {
  if (_pricePainted) return;
  _pricePainted = true;
  QTimer::singleShot(0, this, [this] { _openWith(Why::price); });
}

void AfterFirstPrice::_openWith(Why why) {
  if (_open) return;
  disarm();
  // Set before the signal, so a slot that asks isOpen() gets true.
  _open = true;
  _why = why;
  emit openedNow();
}

void AfterFirstPrice::disarm() {
  if (_timer) _timer->stop();
  _timer.reset();
  disconnect(_listening);
  _state = nullptr;
}

QCoro::Task<void> AfterFirstPrice::opened() {
  if (_open) co_return;
  co_await qCoro(this, &AfterFirstPrice::openedNow);
}

void AfterFirstPrice::resetForTests() {
  disarm();
  _open = _armed = _pricePainted = false;
  _why.reset();
}

}  // namespace qk
