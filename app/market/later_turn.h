#pragma once

// Work spread over turns of the event loop. Each task given to
// runInLaterTurn runs in a turn of its own, after the timers, input and
// paint already due, one task a turn in the order given: a long list's
// rebuild, its subscriptions and its measuring never add up to one long
// stall. (A queued call would run in the same pass as everything posted
// with it.)

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

namespace qk {

namespace later_turn {

struct Task {
  QPointer<QObject> owner;
  std::function<void()> fn;
};

class Queue : public QObject {
 public:
  static Queue& instance() {
    static Queue* q = new Queue;
    return *q;
  }
  void push(QObject* owner, std::function<void()> fn) {
    _tasks.push_back({owner, std::move(fn)});
    if (!_timer.isActive()) _timer.start();
  }

 private:
  Queue() {
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, [this] { _runOne(); });
  }
  void _runOne() {
    while (!_tasks.empty()) {
      Task t = std::move(_tasks.front());
      _tasks.pop_front();
      if (!t.owner) continue;  // its owner is gone: nothing to run
      t.fn();
      break;
    }
    if (!_tasks.empty()) _timer.start();
  }
  std::deque<Task> _tasks;
  QTimer _timer;
};

}  // namespace later_turn

inline void runInLaterTurn(QObject* owner, std::function<void()> fn) {
  later_turn::Queue::instance().push(owner, std::move(fn));
}

}  // namespace qk
