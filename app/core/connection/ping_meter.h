#pragma once

// Round trip of the terminal's heartbeats: the send time of the last three,
// matched against the gateway's echo.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "core/observable.h"

namespace qk {

class Clock;

class PingMeter {
 public:
  using Ping = std::optional<std::chrono::microseconds>;
  explicit PingMeter(const Clock& clock);

  // A heartbeat stamped with `wallUs` is being sent now.
  void noteSent(int64_t wallUs);
  // A heartbeat from the gateway echoing `echoTsUs`.
  void _measurePing(int64_t echoTsUs);
  // Socket dropped, new LoginAck or any state but connected.
  void _forgetPing();

  Observable<Ping>& ping() { return _ping; }
  const Observable<Ping>& ping() const { return _ping; }
  int pending() const { return int(_pingSent.size()); }

 private:
  const Clock& _clock;
  Observable<Ping> _ping{std::nullopt};
  std::deque<std::pair<int64_t, int64_t>> _pingSent;  // wall µs -> monotonic µs, oldest first
};

}  // namespace qk
