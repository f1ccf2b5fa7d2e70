/*
 * Moves a value to its target in 16 ms steps. Each frame computes the value from the clock time
 * since moveTo, so a late frame jumps ahead and does not lengthen the slide.
 */
#include "core/widgets/panel_slide.h"

#include "core/clock.h"

namespace qk {

PanelSlide::PanelSlide(Clock& clock, double value, QObject* parent)
    : QObject(parent), _clock(clock), _value(value), _to(value) {
  _frame = _clock.createTimer(this);
  connect(_frame.get(), &Timer::timeout, this, [this] { _onFrame(); });
}

PanelSlide::~PanelSlide() = default;

void PanelSlide::moveTo(double target, std::chrono::milliseconds duration, QEasingCurve curve) {
  if (_running && target == _to) return;
  if (duration.count() <= 0 || target == _value) {
    jumpTo(target);
    emit finished();
    return;
  }
  _from = _value;
  _to = target;
  _curve = curve;
  _startUs = _clock.monotonicUs();
  _durationUs = int64_t(duration.count()) * 1000;
  _running = true;
  _frame->start(std::chrono::milliseconds(16));
}

void PanelSlide::jumpTo(double value) {
  _frame->stop();
  _running = false;
  _value = _to = value;
  emit ticked();
}

void PanelSlide::_onFrame() {
  if (!_running) return;
  const double t = std::min(1.0, double(_clock.monotonicUs() - _startUs) / double(_durationUs));
  _value = _from + (_to - _from) * _curve.valueForProgress(t);
  if (t >= 1) {
    // Lands exactly on the target whatever the curve returns, and clears _running before the
    // signals, so a handler may start the next slide.
    _value = _to;
    _running = false;
    emit ticked();
    emit finished();
    return;
  }
  emit ticked();
  _frame->start(std::chrono::milliseconds(16));
}

}  // namespace qk
