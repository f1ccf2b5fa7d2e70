/*
 * Times heartbeats by pairing the wall-clock stamp an echo brings back with a monotonic send time,
 * so a changed wall clock cannot distort the round trip.
 */
#include "core/connection/ping_meter.h"

#include <algorithm>

#include "core/clock.h"

namespace qk {

namespace {
constexpr size_t kKeep = 3;
}

PingMeter::PingMeter(const Clock& clock) : _clock(clock) {}

void PingMeter::noteSent(int64_t wallUs) {
  const int64_t mono = _clock.monotonicUs();
  auto it = std::find_if(_pingSent.begin(), _pingSent.end(),
                         [wallUs](const auto& e) { return e.first == wallUs; });
  if (it != _pingSent.end()) {
    // A repeated stamp keeps its place in the queue and counts from the later send.
    it->second = mono;
  } else {
    _pingSent.emplace_back(wallUs, mono);
  }
  while (_pingSent.size() > kKeep) _pingSent.pop_front();
}

void PingMeter::_measurePing(int64_t echoTsUs) {
  if (echoTsUs == 0) return;
  auto it = std::find_if(_pingSent.begin(), _pingSent.end(),
                         [echoTsUs](const auto& e) { return e.first == echoTsUs; });
  // An unknown or already dropped stamp leaves the last ping standing.
  if (it == _pingSent.end()) return;
  const int64_t sentAt = it->second;
  // A second echo of the same stamp finds nothing.
  _pingSent.erase(it);
  _ping.set(std::chrono::microseconds(std::max<int64_t>(0, _clock.monotonicUs() - sentAt)));
}

void PingMeter::_forgetPing() {
  _pingSent.clear();
  _ping.set(std::nullopt);
}

}  // namespace qk
