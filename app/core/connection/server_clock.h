#pragma once

// The gateway's clock, estimated from the server timestamps of the last
// ten minutes: the sample that travelled fastest gives the offset, since
// network delay only ever makes a timestamp look older.

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/observable.h"

namespace qk {

class Clock;

class ServerClock {
 public:
  explicit ServerClock(const Clock& clock);

  // Takes a sample of the gateway's time (µs since the epoch); 0 or below is ignored.
  void sync(int64_t serverTimeUs);
  // The gateway's time now, or none without an offset.
  std::optional<int64_t> nowUs() const;
  std::optional<QDateTime> now() const;
  // Drops the offset; the samples stay for the next sync.
  void clear();
  // Drops the samples and the offset.
  void forget();

  // Gateway time minus monotonic time, µs.
  Observable<std::optional<int64_t>>& offset() { return _offset; }
  const Observable<std::optional<int64_t>>& offset() const { return _offset; }

  // How far `tsUs` lies behind the gateway's time now; none without an
  // offset or for a timestamp below 1.
  std::optional<int64_t> _lagUs(int64_t tsUs) const;
  // The same at a monotonic time already read.
  std::optional<int64_t> _lagUsAt(int64_t tsUs, int64_t monotonicUs) const;

 private:
  struct Sample {
    int64_t atUs;
    int64_t offsetUs;
  };
  const Clock& _clock;
  Observable<std::optional<int64_t>> _offset{std::nullopt};
  std::vector<Sample> _samples;
};

}  // namespace qk
