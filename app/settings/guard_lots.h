#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <variant>

namespace qk {

// The confirm-above volume as typed in lots.
struct GuardOk {
  int64_t volume = 0;  // 1/10,000 lot; 0 = off
  friend bool operator==(const GuardOk&, const GuardOk&) = default;
};
struct GuardNegative {
  friend bool operator==(const GuardNegative&, const GuardNegative&) = default;
};
// More than two decimals: the guard takes lots in steps of 0.01.
struct GuardOffStep {
  friend bool operator==(const GuardOffStep&, const GuardOffStep&) = default;
};
// Does not fit a signed 64-bit volume.
struct GuardTooLarge {
  friend bool operator==(const GuardTooLarge&, const GuardTooLarge&) = default;
};
struct GuardNotANumber {
  friend bool operator==(const GuardNotANumber&, const GuardNotANumber&) = default;
};
using GuardParse = std::variant<GuardOk, GuardNegative, GuardOffStep, GuardTooLarge, GuardNotANumber>;

// A volume in 1/10,000 lot as lots: "" below 1, else at least two decimals
// and up to four (10000 -> "1.00", 12340 -> "1.234", 1 -> "0.0001").
QString formatGuardLots(int64_t volume);

// A typed confirm-above text: blank is off; otherwise whole digits with an
// optional point and decimals ("5." yes, ".5" no, ASCII digits only).
GuardParse parseGuardLots(QStringView text);

}  // namespace qk
