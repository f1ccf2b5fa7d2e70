#pragma once

// The program's frame clock. Qt Widgets has no frame callback, so this one
// service stands in for it: a callback asked for now runs once at the start
// of the next frame, and asking requests that frame when none is due, so an
// idle screen still gets one. Frames come at most once per interval of the
// injected clock; a clock made for tests runs frames only when told to.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qk {

class Clock;
class Timer;

class FrameClock : public QObject {
  Q_OBJECT
 public:
  // About sixty frames a second.
  static constexpr std::chrono::milliseconds kFrameInterval{16};

  // `automatic`: frames are run by a timer of `clock`; otherwise only by
  // runFrame() (tests step frames by hand).
  explicit FrameClock(Clock& clock, bool automatic = true, QObject* parent = nullptr);
  ~FrameClock() override;

  // The program's clock, on the system clock.
  static FrameClock& instance();

  // Runs `callback` once at the start of the next frame and requests that
  // frame. Callbacks asked for while a frame runs wait for the one after.
  void requestFrameCallback(std::function<void()> callback);
  // True while a frame has been requested and has not yet started.
  bool frameDue() const { return !_pending.empty(); }
  // Starts a frame now: runs every callback asked for before it, in order.
  void runFrame();
  // Frames run so far.
  int64_t frames() const { return _frames; }

 signals:
  void frameStarted();

 private:
  void _schedule();

  Clock& _clock;
  bool _automatic;
  std::unique_ptr<Timer> _timer;
  std::vector<std::function<void()>> _pending;
  int64_t _lastFrameUs = 0;
  int64_t _frames = 0;
};

}  // namespace qk
