/*
 * Queues callbacks and runs them in batches paced by a timer. A request arms the timer, and
 * runFrame() empties the queue, then arms it again if more callbacks came in meanwhile.
 */
#include "core/frame_clock.h"

#include "core/clock.h"
#include "core/log.h"

#include <exception>

namespace qk {

FrameClock::FrameClock(Clock& clock, bool automatic, QObject* parent)
    : QObject(parent), _clock(clock), _automatic(automatic) {
  if (_automatic) {
    _timer = _clock.createTimer(this);
    connect(_timer.get(), &Timer::timeout, this, [this] { runFrame(); });
  }
}

FrameClock::~FrameClock() = default;

FrameClock& FrameClock::instance() {
  // Never deleted, so it outlives static objects destroyed at exit.
  static FrameClock* clock = new FrameClock(Clock::system());
  return *clock;
}

void FrameClock::requestFrameCallback(std::function<void()> callback) {
  if (!callback) return;
  _pending.push_back(std::move(callback));
  _schedule();
}

void FrameClock::_schedule() {
  if (!_automatic || _timer->isActive() || _pending.empty()) return;
  // The next frame starts one interval after the last one, or at once after
  // a pause.
  const int64_t now = _clock.monotonicUs();
  const int64_t due = _frames == 0 ? now : _lastFrameUs + int64_t(kFrameInterval.count()) * 1000;
  // Rounded up so that the frame does not start early: with 10500 us left the wait is 11 ms.
  const int64_t waitMs = due > now ? (due - now + 999) / 1000 : 0;
  _timer->start(std::chrono::milliseconds(waitMs));
}

void FrameClock::runFrame() {
  if (_timer) _timer->stop();
  _lastFrameUs = _clock.monotonicUs();
  ++_frames;
  std::vector<std::function<void()>> batch;
  // Swapped out first, so a callback that asks for another frame does not change the vector being
  // walked.
  batch.swap(_pending);
  emit frameStarted();
  for (auto& callback : batch) {
    try {
      callback();
    } catch (...) {
      logLine(QStringLiteral("frame: ERROR: a frame callback failed: ") + describeError(std::current_exception()));
    }
  }
  _schedule();
}

}  // namespace qk
