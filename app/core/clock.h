#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Clock;

// A timer made by a Clock. Single-shot by default; emits timeout() on the
// UI thread. Destroying it cancels it.
class Timer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Timer() override = default;

  virtual void start(std::chrono::milliseconds interval) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  void setSingleShot(bool singleShot) { _singleShot = singleShot; }
  bool isSingleShot() const { return _singleShot; }

 signals:
  void timeout();

 protected:
  bool _singleShot = true;
};

// Wall time and monotonic time plus timers, injected so tests run in
// virtual time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall clock, microseconds since the Unix epoch (UTC).
  virtual int64_t nowUs() const = 0;
  // Monotonic time in microseconds from an arbitrary origin.
  virtual int64_t monotonicUs() const = 0;
  int64_t monotonicMs() const { return monotonicUs() / 1000; }
  virtual std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) = 0;

  // The real clock; QTimer with Qt::PreciseTimer.
  static Clock& system();
};

// Test clock: time moves only through advance().
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(int64_t wallStartUs = 1'767'225'600'000'000LL);  // 2026-01-01
  ~VirtualClock() override;

  int64_t nowUs() const override { return _wallUs; }
  int64_t monotonicUs() const override { return _monoUs; }
  std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) override;

  // Moves both clocks forward, firing due timers in deadline order. Each
  // timer's timeout runs with the clock set to its deadline.
  void advance(std::chrono::microseconds by);
  // Shifts the wall clock alone (a system clock change).
  void setWallUs(int64_t wallUs) { _wallUs = wallUs; }
  // Timers currently armed.
  int activeTimers() const;
  // Deadline of the next armed timer, or -1.
  int64_t nextDeadlineUs() const;

 private:
  class VTimer;
  friend class VTimer;
  void arm(VTimer* t, int64_t deadlineUs);
  void disarm(VTimer* t);

  int64_t _wallUs;
  int64_t _monoUs = 0;
  uint64_t _armOrder = 0;
  struct Entry {
    QPointer<VTimer> timer;
    int64_t deadlineUs;
    uint64_t order;
  };
  std::vector<Entry> _entries;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
