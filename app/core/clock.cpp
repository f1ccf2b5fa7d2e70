/*
 * Supplies time and timers from two sources: the system clock, backed by QTimer and QElapsedTimer,
 * and a virtual clock whose timers fire from advance(). A virtual timer has no countdown of its
 * own; it registers a deadline with its clock, and advance() picks the earliest entry, moves time
 * there and fires it. Clock and timer may be destroyed in either order, as entries hold guarded
 * pointers and timers hold the clock's life token.
 */
#include "core/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>

namespace qk {

namespace {

class SystemTimer final : public Timer {
 public:
  explicit SystemTimer(QObject* parent) : Timer(parent) {
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { emit timeout(); });
  }
  void start(std::chrono::milliseconds interval) override {
    // Copied at each start, so setSingleShot() on a running timer takes effect at the next start.
    _timer.setSingleShot(_singleShot);
    _timer.start(interval);
  }
  void stop() override { _timer.stop(); }
  bool isActive() const override { return _timer.isActive(); }

 private:
  QTimer _timer;
};

class SystemClock final : public Clock {
 public:
  SystemClock() { _mono.start(); }
  int64_t nowUs() const override {
    return QDateTime::currentMSecsSinceEpoch() * 1000;
  }
  int64_t monotonicUs() const override { return _mono.nsecsElapsed() / 1000; }
  std::unique_ptr<Timer> createTimer(QObject* parent) override {
    return std::make_unique<SystemTimer>(parent);
  }

 private:
  QElapsedTimer _mono;
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

class VirtualClock::VTimer final : public Timer {
 public:
  VTimer(VirtualClock* clock, QkLifeToken clockLife, QObject* parent)
      : Timer(parent), _clock(clock), _clockLife(std::move(clockLife)) {}
  ~VTimer() override { stop(); }
  void start(std::chrono::milliseconds interval) override {
    _intervalUs = std::max<int64_t>(0, interval.count()) * 1000;
    if (_clockLife) _clock->arm(this, _clock->_monoUs + _intervalUs);
    _active = true;
  }
  void stop() override {
    if (_active && _clockLife) _clock->disarm(this);
    _active = false;
  }
  bool isActive() const override { return _active; }

  void fire() {
    if (_singleShot) {
      _active = false;
    } else {
      // Re-armed before timeout() goes out, so a slot can still stop the timer. The period is at
      // least 1 us: with 0 the deadline would never pass the target and advance() would not end.
      _clock->arm(this, _clock->_monoUs + std::max<int64_t>(_intervalUs, 1));
    }
    emit timeout();
  }

 private:
  VirtualClock* _clock;
  QkLifeToken _clockLife;
  int64_t _intervalUs = 0;
  bool _active = false;
};

VirtualClock::VirtualClock(int64_t wallStartUs) : _wallUs(wallStartUs) {}

VirtualClock::~VirtualClock() { _life.end(); }

std::unique_ptr<Timer> VirtualClock::createTimer(QObject* parent) {
  return std::make_unique<VTimer>(this, _life.token(), parent);
}

void VirtualClock::arm(VTimer* t, int64_t deadlineUs) {
  // A restart replaces the earlier entry, and its new order number puts it behind timers already
  // armed for the same deadline.
  disarm(t);
  _entries.push_back({QPointer<VTimer>(t), deadlineUs, _armOrder++});
}

void VirtualClock::disarm(VTimer* t) {
  _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                [t](const Entry& e) { return e.timer == t || e.timer.isNull(); }),
                 _entries.end());
}

int VirtualClock::activeTimers() const {
  return int(std::count_if(_entries.begin(), _entries.end(),
                           [](const Entry& e) { return !e.timer.isNull(); }));
}

int64_t VirtualClock::nextDeadlineUs() const {
  int64_t best = -1;
  for (const Entry& e : _entries) {
    if (e.timer.isNull()) continue;
    if (best < 0 || e.deadlineUs < best) best = e.deadlineUs;
  }
  return best;
}

void VirtualClock::advance(std::chrono::microseconds by) {
  const int64_t target = _monoUs + std::max<int64_t>(0, by.count());
  // Searches afresh each round, since a slot may arm or stop timers. With timers at 5 ms and 3 ms,
  // advancing 10 ms fires at 3, then at 5, and the last 5 ms are added after the loop.
  for (;;) {
    auto due = _entries.end();
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
      if (it->timer.isNull() || it->deadlineUs > target) continue;
      if (due == _entries.end() || it->deadlineUs < due->deadlineUs ||
          (it->deadlineUs == due->deadlineUs && it->order < due->order)) {
        due = it;
      }
    }
    if (due == _entries.end()) break;
    const int64_t step = due->deadlineUs - _monoUs;
    if (step > 0) {
      _monoUs += step;
      _wallUs += step;
    }
    QPointer<VTimer> t = due->timer;
    // Erased before firing, because the slot may change _entries and leave `due` dangling.
    _entries.erase(due);
    if (t) t->fire();
  }
  const int64_t rest = target - _monoUs;
  _monoUs += rest;
  _wallUs += rest;
}

}  // namespace qk
