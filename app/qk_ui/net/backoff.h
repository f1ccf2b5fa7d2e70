#pragma once

// Reconnect delays: a fast ladder for the first two minutes of an outage,
// a slow one afterwards, each delay spread by a factor of 0.8 to 1.2.

#include <chrono>
#include <random>

namespace qk {

class Backoff {
 public:
  Backoff();

  // The delay before the next attempt, given the time since the outage's
  // first failure.
  std::chrono::microseconds next(std::chrono::microseconds sinceFirstFailure);
  void reset();

  int attempts() const { return _attempts; }

 private:
  std::mt19937_64 _random;
  int _attempts = 0;
  int _slowSteps = 0;
};

}  // namespace qk
