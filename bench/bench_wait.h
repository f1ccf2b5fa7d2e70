#pragma once

// Waiting on the event loop in benchmarks: spinning (lowest latency, the
// thread stays busy) or blocking between events (the thread's CPU time
// stays the work's own).

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace qk::bench {

// Handles events without blocking until `done` holds or `limit` passes;
// false on the limit.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Runs the event loop, blocking between events and looking every 5 ms,
// until `done` holds or `limit` passes; false on the limit.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  check.setInterval(5);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  check.start();
  loop.exec();
  return done();
}

// Runs the event loop until `done` holds or `limit` passes, looking each
// time `sender` emits `signal`: no polling and no sleeping, so the thread
// serves the page (and everything else) the moment an event comes.
template <typename Sender, typename Signal>
bool waitOnSignal(const Sender* sender, Signal signal, const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  if (done()) return true;
  QEventLoop loop;
  const auto look = QObject::connect(sender, signal, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(look);
  return done();
}

}  // namespace qk::bench
