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

}  // namespace qk::bench
