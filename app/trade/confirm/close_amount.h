#pragma once

// The rules of closing a position in full or in part (which amounts are
// allowed, the percentage chips, the steps) and the amount being chosen.
// Volumes are in units of 1/10,000 lot.

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace qk {

struct CloseVolume {
  int64_t volume = 0;
  bool operator==(const CloseVolume&) const = default;
};
struct CloseNotANumber {
  bool operator==(const CloseNotANumber&) const = default;
};
struct CloseOffStep {
  bool operator==(const CloseOffStep&) const = default;
};
struct CloseBelowMin {
  bool operator==(const CloseBelowMin&) const = default;
};
struct CloseAboveHeld {
  bool operator==(const CloseAboveHeld&) const = default;
};
struct CloseLeavesBelowMin {
  int64_t remaining = 0;
  bool operator==(const CloseLeavesBelowMin&) const = default;
};

using CloseError = std::variant<CloseNotANumber, CloseOffStep, CloseBelowMin, CloseAboveHeld, CloseLeavesBelowMin>;
using CloseParse =
    std::variant<CloseVolume, CloseNotANumber, CloseOffStep, CloseBelowMin, CloseAboveHeld, CloseLeavesBelowMin>;

// "CloseVolume(5000)", "CloseLeavesBelowMin(500)", "CloseOffStep"…
QString closeParseName(const CloseParse& parse);
std::optional<CloseError> closeErrorOf(const CloseParse& parse);

class CloseAmount {
 public:
  // A minimum or step below 1 counts as 1.
  CloseAmount(int64_t held, int64_t min, int64_t step);

  int64_t held() const { return _held; }
  int64_t min() const { return _min; }
  int64_t step() const { return _step; }
  // The largest part close: the largest multiple of the step that leaves at
  // least the minimum open.
  int64_t largestPart() const;

  CloseParse parse(const QString& text) const;
  int64_t resolve(int64_t volume) const;
  bool canSplit() const;
  std::optional<int64_t> chip(int percent) const;
  int64_t increment(int64_t volume) const;
  int64_t decrement(int64_t volume) const;
  // 0 closes the whole position.
  int64_t volumeToSend(int64_t volume) const { return volume < _held ? volume : 0; }

 private:
  int64_t _held;
  int64_t _min;
  int64_t _step;
};

class CloseChoice {
 public:
  explicit CloseChoice(CloseAmount amount);

  const CloseAmount& amount() const { return _amount; }
  int64_t volume() const { return _volume; }
  std::optional<int> chip() const { return _chip; }
  const std::optional<QString>& typed() const { return _typed; }
  const std::optional<CloseError>& error() const { return _error; }

  bool pick(int percent);
  void increment();
  void decrement();
  void type(const QString& text);
  void commitTyped();
  void use(int64_t volume);
  void reset(CloseAmount amount);
  bool isAll() const { return _volume >= _amount.held(); }
  int64_t volumeToSend() const { return _amount.volumeToSend(_volume); }

 private:
  void _set(int64_t volume, std::optional<int> chip);

  CloseAmount _amount;
  int64_t _volume = 0;
  std::optional<int> _chip;
  std::optional<QString> _typed;
  std::optional<CloseError> _error;
};

// The share of the whole profit that a close of `volume` out of `held`
// realises, rounded half away from zero.
int64_t partialProfitE8(int64_t profitE8, int64_t volume, int64_t held);

}  // namespace qk
