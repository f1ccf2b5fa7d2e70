#pragma once

#include "support/qt_wait.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <qcoro/qcorotask.h>

namespace qk::test {

namespace detail {

template <typename T>
struct AwaitState {
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      state->value.emplace();
    } else {
      state->value.emplace(co_await task);
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->done = true;
}

}  // namespace detail

// Runs the event loop until the task ends and gives its result, or rethrows
// its error (QCoro::waitFor would hang on an error).
template <typename T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto state = std::make_shared<detail::AwaitState<T>>();
  detail::settle(std::move(task), state);
  if (!waitFor([&] { return state->done; }, limit)) throw std::runtime_error("the task did not end in time");
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

}  // namespace qk::test
