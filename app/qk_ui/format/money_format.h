#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace qk {

// Prices are integers in units of 10^-digits, money in units of 10^-8 of the
// currency and margin levels in hundredths of a percent. No function adds a
// currency, a percent sign or spaces.

// Exactly `digits` fraction digits, no grouping, "-" for a negative value.
QString formatScaledPrice(int64_t value, int digits);

// The integer part grouped in threes by ","; the fraction is left alone and
// the characters are not checked.
QString withThousands(const QString& text);

// 0 for "JPY" (exactly), 2 for every other code.
int minorUnitDecimals(const QString& currency);

// The amount as a whole number of 10^-decimals units, ties to even.
int64_t roundHalfEvenToMinorUnit(int64_t amountE8, int decimals);

// Grouped, in the currency's minor unit, "-" (hyphen-minus) when negative.
QString formatMoney(int64_t amountE8, const QString& currency);

// Grouped with "+" or "−" (U+2212) in front; bare when it rounds to zero.
QString formatSignedMoney(int64_t amountE8, const QString& currency);

// Grouped with 2 decimals, no percent sign.
QString formatMarginLevelPercent(int64_t levelHundredths);

// Why a typed amount was refused, in order of the checks' kinds.
enum class MoneyProblem { invalid, notPositive, tooManyDecimals, tooLarge };

struct MoneyOk {
  int64_t amountE8;  // always > 0
  friend bool operator==(const MoneyOk&, const MoneyOk&) = default;
};

struct MoneyRefused {
  MoneyProblem problem;
  friend bool operator==(const MoneyRefused&, const MoneyRefused&) = default;
};

using MoneyParse = std::variant<MoneyOk, MoneyRefused>;

// A typed amount in units of 10^-8: digits with optional "," groups of
// three and an optional fraction of at most the currency's minor unit.
// Never throws.
MoneyParse parseMoneyToE8(const QString& typed, const QString& currency);

}  // namespace qk
