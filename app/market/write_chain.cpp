/*
 * Runs the queued steps in a single runQueue coroutine, which then() starts when none is running.
 * That coroutine shares the State, so steps already queued still run after the WriteChain is gone.
 */
#include "market/write_chain.h"

#include <exception>
#include <utility>

#include "core/log.h"

namespace qk {

void AsyncDone::complete() {
  done = true;
  // The handles are moved out first, so the loop touches no member while a resumed coroutine may
  // drop this object.
  for (auto h : std::exchange(waiters, {})) h.resume();
}

struct WriteChain::State {
  std::deque<std::pair<Step, std::shared_ptr<AsyncDone>>> queue;
  std::shared_ptr<AsyncDone> last;
  bool running = false;
};

namespace {

struct DoneAwaiter {
  std::shared_ptr<AsyncDone> done;
  bool await_ready() const noexcept { return !done || done->done; }
  void await_suspend(std::coroutine_handle<> h) { done->waiters.push_back(h); }
  void await_resume() const noexcept {}
};

QCoro::Task<void> runQueue(std::shared_ptr<WriteChain::State> state) {
  state->running = true;
  while (!state->queue.empty()) {
    // The local keeps the callable alive until its task ends; a coroutine lambda reads its
    // captures from it.
    WriteChain::Step step = std::move(state->queue.front().first);
    std::shared_ptr<AsyncDone> link = std::move(state->queue.front().second);
    state->queue.pop_front();
    try {
      auto running = step();
      co_await std::move(running);
    } catch (...) {
      logLine(QStringLiteral("write chain: ERROR: a step failed: ") + describeError(std::current_exception()));
    }
    link->complete();
  }
  state->running = false;
}

}  // namespace

QCoro::Task<void> awaitDone(std::shared_ptr<AsyncDone> done) {
  DoneAwaiter waiting{std::move(done)};
  co_await waiting;
}

WriteChain::WriteChain() : _state(std::make_shared<State>()) {}

WriteChain::~WriteChain() = default;

QCoro::Task<void> WriteChain::then(Step step) {
  auto link = std::make_shared<AsyncDone>();
  _state->queue.emplace_back(std::move(step), link);
  _state->last = link;
  if (!_state->running) runQueue(_state);
  return awaitDone(std::move(link));
}

// Waits on the newest link only, so steps queued later do not prolong it.
QCoro::Task<void> WriteChain::idle() { return awaitDone(_state->last); }

bool WriteChain::isIdle() const { return !_state->last || _state->last->done; }

}  // namespace qk
