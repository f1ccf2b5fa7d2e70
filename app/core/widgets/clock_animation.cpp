/*
 * Runs a linear animation whose value comes from the clock's elapsed time; the repeating frame
 * timer only announces it, so late or lost frames do not slow it.
 */
#include "core/widgets/clock_animation.h"

#include <algorithm>

#include "core/clock.h"

namespace qk {

namespace {
constexpr std::chrono::milliseconds kFrame{16};
}

ClockAnimation::ClockAnimation(Clock& clock, std::chrono::milliseconds duration, QObject* parent)
    : QObject(parent), _clock(clock), _duration(duration), _frame(clock.createTimer(this)) {
  _frame->setSingleShot(false);
  connect(_frame.get(), &Timer::timeout, this, &ClockAnimation::_onFrame);
}

ClockAnimation::~ClockAnimation() = default;

// May be called while running and then starts over from 0.
void ClockAnimation::forward() {
  _startUs = _clock.monotonicUs();
  _value = 0;
  _running = true;
  _frame->start(kFrame);
  emit ticked();
}

void ClockAnimation::reset(double value) {
  _frame->stop();
  _running = false;
  _value = value;
}

double ClockAnimation::value() const {
  if (!_running) return _value;
  const double total = double(std::chrono::microseconds(_duration).count());
  // Avoids dividing by zero; such an animation finishes on its first frame.
  if (total <= 0) return 1;
  return std::clamp(double(_clock.monotonicUs() - _startUs) / total, 0.0, 1.0);
}

bool ClockAnimation::isRunning() const { return _running; }

void ClockAnimation::_onFrame() {
  if (!_running) return;
  if (value() >= 1) {
    // Stops before the signals, so slots see the value 1 and isRunning() false.
    reset(1);
    emit ticked();
    emit finished();
    return;
  }
  emit ticked();
}

}  // namespace qk
