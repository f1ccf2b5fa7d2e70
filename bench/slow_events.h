#pragma once

// QK_SLOW_EVENTS=MS: an application that prints each event which kept the UI
// thread longer than MS, with the time of its end, so a stall the probe saw
// can be matched with the events inside it.

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace qk::bench {

inline int64_t slowEventsLimitNs() {
  return int64_t(qEnvironmentVariableIntValue("QK_SLOW_EVENTS")) * 1'000'000;
}

inline int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline int64_t threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class SlowEventsApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    // Only the UI thread's events: the gateway's thread is no part of the measure.
    if (_limitNs == 0 || _depth > 0 || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    ++_depth;
    // The receiver may be gone once its event is handled.
    const char* className = receiver->metaObject()->className();
    const QPointer<QObject> alive(receiver);
    const int64_t start = steadyNs();
    const int64_t cpuStart = threadCpuNs();
    const bool r = QApplication::notify(receiver, event);
    const int64_t took = steadyNs() - start;
    const int64_t cpu = threadCpuNs() - cpuStart;
    --_depth;
    if (took > _limitNs)
      std::fprintf(stderr, "slow event: %.1f ms (%.1f ms on the CPU), ending at %.1f ms, type %d, to %s %s\n",
                   double(took) / 1e6, double(cpu) / 1e6, double((start + took) % 100'000'000'000) / 1e6,
                   int(event->type()), className,
                   alive ? qPrintable(alive->objectName()) : "(gone)");
    return r;
  }

 private:
  int64_t _limitNs = slowEventsLimitNs();
  int _depth = 0;
};

}  // namespace qk::bench
