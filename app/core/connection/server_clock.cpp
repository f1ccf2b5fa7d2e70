/*
 * Turns server timestamps into a running clock: sync() publishes the largest offset among recent
 * samples, and nowUs() adds the monotonic time to it.
 */
#include "core/connection/server_clock.h"

#include <algorithm>

#include "core/clock.h"

namespace qk {

namespace {
// Ten minutes in microseconds.
constexpr int64_t kWindowUs = 600'000'000;
}

ServerClock::ServerClock(const Clock& clock) : _clock(clock) {}

void ServerClock::sync(int64_t serverTimeUs) {
  if (serverTimeUs <= 0) return;
  const int64_t t = _clock.monotonicUs();
  // Age is measured on the monotonic clock, so changes to the system time do not affect it.
  std::erase_if(_samples, [t](const Sample& s) { return t - s.atUs > kWindowUs; });
  _samples.push_back({t, serverTimeUs - t});
  int64_t best = _samples.front().offsetUs;
  // Delay lowers an offset, so the largest is the least delayed: of 900 and 940, 940 is kept.
  for (const Sample& s : _samples) best = std::max(best, s.offsetUs);
  _offset.set(best);
}

std::optional<int64_t> ServerClock::nowUs() const {
  if (!_offset.value()) return std::nullopt;
  return *_offset.value() + _clock.monotonicUs();
}

std::optional<QDateTime> ServerClock::now() const {
  const auto us = nowUs();
  if (!us) return std::nullopt;
  // Floor to whole milliseconds, also for times before the epoch.
  const int64_t ms = *us >= 0 ? *us / 1000 : -((-*us + 999) / 1000);
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void ServerClock::clear() { _offset.set(std::nullopt); }

void ServerClock::forget() {
  _samples.clear();
  _offset.set(std::nullopt);
}

std::optional<int64_t> ServerClock::_lagUsAt(int64_t tsUs, int64_t monotonicUs) const {
  if (!_offset.value() || tsUs < 1) return std::nullopt;
  // Negative when the timestamp is ahead of the estimate.
  return *_offset.value() + monotonicUs - tsUs;
}

std::optional<int64_t> ServerClock::_lagUs(int64_t tsUs) const {
  const auto now = nowUs();
  if (!now || tsUs < 1) return std::nullopt;
  return *now - tsUs;
}

}  // namespace qk
