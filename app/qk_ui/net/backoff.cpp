/*
 * Picks reconnect delays from two ladders and spreads each at random, so that many clients do not
 * retry in step.
 */
#include "qk_ui/net/backoff.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qk {

namespace {
constexpr std::array<int64_t, 4> kFastMs{250, 500, 1000, 2000};
constexpr std::array<int64_t, 3> kSlowMs{5000, 10000, 30000};
constexpr int64_t kSlowAfterUs = 120'000'000;
}  // namespace

Backoff::Backoff() : _random(std::random_device{}()) {}

std::chrono::microseconds Backoff::next(std::chrono::microseconds sinceFirstFailure) {
  const int n = _attempts;
  ++_attempts;
  int64_t baseMs;
  if (sinceFirstFailure.count() >= kSlowAfterUs) {
    // The slow ladder has its own counter, so it starts at 5 s however many fast attempts came
    // before, then gives 10 s and stays at 30 s.
    baseMs = kSlowMs[std::min(_slowSteps, 2)];
    ++_slowSteps;
  } else {
    baseMs = kFastMs[std::min(n, 3)];
  }
  const int64_t j = std::uniform_int_distribution<int64_t>(0, 400)(_random);
  // Milliseconds times 800 to 1200 are already microseconds: 250 gives 200000 to 300000, or 0.2 to
  // 0.3 s.
  return std::chrono::microseconds(baseMs * (800 + j));
}

void Backoff::reset() {
  _attempts = 0;
  _slowSteps = 0;
}

}  // namespace qk
