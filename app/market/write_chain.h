#pragma once

// One serialising chain of asynchronous steps: each step starts only after
// every step queued before it has ended, so writes to one store run in the
// order of the changes. Steps catch their own failures.

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <vector>
#include <qcoro/qcorotask.h>

namespace qk {

// A completion that any number of coroutines can wait for; they resume on
// complete(), in the order they began to wait.
struct AsyncDone {
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;
  void complete();
};

// Completes once `done` has completed (at once when it already has or is null).
QCoro::Task<void> awaitDone(std::shared_ptr<AsyncDone> done);

class WriteChain {
 public:
  using Step = std::function<QCoro::Task<void>()>;

  WriteChain();
  ~WriteChain();
  WriteChain(const WriteChain&) = delete;
  WriteChain& operator=(const WriteChain&) = delete;

  // Queues `step`; the task completes once it has ended. Never fails.
  QCoro::Task<void> then(Step step);
  // Completes once every step queued so far has ended.
  QCoro::Task<void> idle();
  bool isIdle() const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace qk
