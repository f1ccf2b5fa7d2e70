#pragma once

// Helpers the widget benchmarks share: the UI thread's CPU time, running the
// event loop for a while, painted areas and a window that times each frame.

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <ctime>
#include <vector>

namespace qk::bench {

inline int64_t threadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// Runs the event loop for `ms` of real time (blocking in the loop, not spinning).
inline void runLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

inline int64_t regionArea(const QRegion& r) {
  int64_t a = 0;
  for (const QRect& rect : r) a += int64_t(rect.width()) * rect.height();
  return a;
}

// The window times each backing-store pass (one frame: every dirty widget
// painted, then flushed).
class BenchWindow : public QWidget {
 public:
  std::vector<int64_t> frameUs;
  bool recording = false;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::UpdateRequest || !recording) return QWidget::event(e);
    QElapsedTimer t;
    t.start();
    const bool r = QWidget::event(e);
    frameUs.push_back(t.nsecsElapsed() / 1000);
    return r;
  }
};

}  // namespace qk::bench
