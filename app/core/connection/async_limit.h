#pragma once

// Waiting for an asynchronous step with a time limit from the injected clock.

#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <variant>

#include "core/clock.h"

namespace qk {

// A bare notification to co_await on.
class AsyncSignal : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void fire() { emit fired(); }
 signals:
  void fired();
};

// What came of a limited wait: the value, the failure, or the time-out.
template <typename T>
struct Limited {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::optional<Value> value;
  std::exception_ptr error;
  bool timedOut = false;
  bool ok() const { return value.has_value(); }
};

namespace detail {

template <typename T>
struct LimitedState {
  Limited<T> result;
  bool done = false;
  AsyncSignal signal;
};

template <typename T>
QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<LimitedState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      if (!state->done) state->result.value.emplace();
    } else {
      auto v = co_await task;
      if (!state->done) state->result.value.emplace(std::move(v));
    }
  } catch (...) {
    if (!state->done) state->result.error = std::current_exception();
  }
  if (!state->done) {
    state->done = true;
    state->signal.fire();
  }
}

}  // namespace detail

// Awaits `task` for at most `limit` of the clock's time. After a time-out
// the task goes on running and its outcome is dropped. Never throws.
template <typename T>
QCoro::Task<Limited<T>> awaitWithin(Clock& clock, std::chrono::milliseconds limit,
                                    QCoro::Task<T> task) {
  auto state = std::make_shared<detail::LimitedState<T>>();
  std::unique_ptr<Timer> timer = clock.createTimer();
  QObject::connect(timer.get(), &Timer::timeout, &state->signal, [state] {
    if (state->done) return;
    state->done = true;
    state->result.timedOut = true;
    state->signal.fire();
  });
  timer->start(limit);
  detail::settleInto<T>(std::move(task), state);
  if (!state->done) co_await qCoro(&state->signal, &AsyncSignal::fired);
  timer->stop();
  co_return std::move(state->result);
}

}  // namespace qk
