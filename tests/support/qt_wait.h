#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>

namespace qk::test {

// Spins the event loop until pred() holds or the real-time limit passes.
inline bool waitFor(const std::function<bool()>& pred,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return QTest::qWaitFor(pred, int(limit.count()));
}

// Lets queued events run for a moment of real time.
inline void pump(int ms = 0) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (ms > 0) QTest::qWait(ms);
}

}  // namespace qk::test
