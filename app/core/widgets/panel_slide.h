#pragma once

// A size that moves towards its target over a duration of the injected
// clock, on an easing curve, so virtual time drives it in tests.

#include <QEasingCurve>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>

namespace qk {

class Clock;
class Timer;

class PanelSlide : public QObject {
  Q_OBJECT
 public:
  PanelSlide(Clock& clock, double value, QObject* parent = nullptr);
  ~PanelSlide() override;

  // Moves to `target` in `duration` (at once for zero). A slide already
  // under way towards the same target keeps going.
  void moveTo(double target, std::chrono::milliseconds duration, QEasingCurve curve);
  void jumpTo(double value);
  double value() const { return _value; }
  double target() const { return _to; }
  bool isRunning() const { return _running; }

 signals:
  void ticked();
  void finished();

 private:
  void _onFrame();

  Clock& _clock;
  double _value;
  double _from = 0;
  double _to = 0;
  int64_t _startUs = 0;
  int64_t _durationUs = 0;
  QEasingCurve _curve;
  bool _running = false;
  std::unique_ptr<Timer> _frame;
};

}  // namespace qk
