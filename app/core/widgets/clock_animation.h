#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>

namespace qk {

class Clock;
class Timer;

// A linear 0-to-1 animation timed by a Clock, so that virtual time drives
// it in tests. Ticks about 60 times a second while running.
class ClockAnimation : public QObject {
  Q_OBJECT
 public:
  ClockAnimation(Clock& clock, std::chrono::milliseconds duration, QObject* parent = nullptr);
  ~ClockAnimation() override;

  // Runs forward from 0.
  void forward();
  // Stops and holds `value`.
  void reset(double value = 0);
  double value() const;
  bool isRunning() const;

 signals:
  void ticked();
  void finished();

 private:
  void _onFrame();
  Clock& _clock;
  std::chrono::milliseconds _duration;
  int64_t _startUs = 0;
  double _value = 0;
  bool _running = false;
  std::unique_ptr<Timer> _frame;
};

}  // namespace qk
