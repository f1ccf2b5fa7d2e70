/*
 * Checks the conversion between scaled 64-bit integers and the texts for prices, money and margin
 * levels, in both directions. Money amounts count units of 10^-8, so 150'000'000 is 1.5. Most
 * tests run a table of inputs and expected results and print the failing input. The tables lean on
 * rounding ties, the two ends of the 64-bit range and signs on amounts that round to zero. Parsing
 * is checked for the reason of a refusal as well, since a text can have several faults.
 */
#include "qk_ui/format/money_format.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>
#include <ostream>

namespace qk {

// Readable failures for the parse results.
void PrintTo(const MoneyParse& p, std::ostream* os) {
  // gtest finds this overload by argument-dependent lookup, so it has to stay in namespace qk
  // itself, outside the unnamed namespace below.
  if (const auto* ok = std::get_if<MoneyOk>(&p)) {
    *os << "MoneyOk(" << ok->amountE8 << ")";
  } else {
    // Indexed by the enum's integer value: the order must match MoneyProblem, and a new problem
    // needs a name here or the lookup reads past the array.
    static const char* names[] = {"invalid", "notPositive", "tooManyDecimals", "tooLarge"};
    *os << "MoneyRefused(" << names[int(std::get<MoneyRefused>(p).problem)] << ")";
  }
}

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Its magnitude is 2^63, one more than kMax, so negating it overflows. Rows with kMin catch code
// that simply flips the sign.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
const QString kMinus = QString(QChar(0x2212));

// Short values are padded with zeros after the point: 5 with 3 digits becomes 0.005. The row with
// 21 digits needs more than a 64-bit divisor, as 10^21 does not fit in one.
TEST(FormatScaledPrice, WritesExactlyTheDigitsWithAnAsciiHyphen) {
  struct Row {
    int64_t value;
    int digits;
    const char* text;
  };
  const Row rows[] = {
      {123456, 5, "1.23456"},
      {5, 3, "0.005"},
      {-5, 2, "-0.05"},
      {0, 2, "0.00"},
      {42, 0, "42"},
      {-42, 0, "-42"},
      {1234567, 2, "12345.67"},  // never grouped
      {-1, 8, "-0.00000001"},
      {kMax, 0, "9223372036854775807"},
      {kMin, 0, "-9223372036854775808"},
      {kMin, 5, "-92233720368547.75808"},
      {kMax, 19, "0.9223372036854775807"},
      {kMax, 21, "0.009223372036854775807"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(formatScaledPrice(r.value, r.digits), QString::fromUtf8(r.text))
        << r.value << " digits " << r.digits;
  }
}

// Groups are counted from the right of the integer part, and the sign is not counted as a digit:
// -100 stays as it is instead of becoming -,100.
TEST(WithThousands, GroupsOnlyTheIntegerPart) {
  const std::pair<const char*, const char*> rows[] = {
      {"1234567.891", "1,234,567.891"},
      {"-1234.5", "-1,234.5"},
      {"123", "123"},
      {"1000", "1,000"},
      {"0.123456", "0.123456"},
      {"100", "100"},
      {"100000", "100,000"},
      {"-100", "-100"},
      {"", ""},
      {"-", "-"},
      {"1234.5678.9", "1,234.5678.9"},  // split at the first "."
      {"abcd", "a,bcd"},                // characters are not checked
      {"-9223372036854775808", "-9,223,372,036,854,775,808"},
  };
  for (const auto& [in, out] : rows) {
    EXPECT_EQ(withThousands(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  }
}

TEST(MinorUnitDecimals, ZeroOnlyForExactlyJpy) {
  EXPECT_EQ(minorUnitDecimals("JPY"), 0);
  EXPECT_EQ(minorUnitDecimals("jpy"), 2);
  EXPECT_EQ(minorUnitDecimals(" JPY"), 2);
  EXPECT_EQ(minorUnitDecimals("USD"), 2);
  EXPECT_EQ(minorUnitDecimals(""), 2);
}

// The divisor is 10^(8 - decimals). With 2 decimals it is 10^6, so 12'500'000 is 12.5 and goes to
// the even 12, 13.5 goes to 14, and 12'500'001 is just past the tie and gives 13.
TEST(RoundHalfEvenToMinorUnit, TiesGoToTheEvenNeighbour) {
  struct Row {
    int64_t amount;
    int decimals;
    int64_t result;
  };
  const Row rows[] = {
      {12'500'000, 2, 12},
      {13'500'000, 2, 14},
      {12'500'001, 2, 13},
      {-12'500'000, 2, -12},
      {-13'500'000, 2, -14},
      {150'000'000, 0, 2},
      {250'000'000, 0, 2},
      {-150'000'000, 0, -2},
      {-250'000'000, 0, -2},
      {12'499'999, 2, 12},
      {0, 2, 0},
      {123, 8, 123},
      {123, 9, 123},  // 8 or more decimals: divisor 1
      {kMax, 8, kMax},
      {kMin, 8, kMin},
      {kMax, 2, 9'223'372'036'855},
      {kMin, 2, -9'223'372'036'855},  // magnitude 2^63 has no signed counterpart
      {kMax, 0, 92'233'720'369},           // 92233720368.54775807 rounds up
      {kMin, 0, -92'233'720'369},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(roundHalfEvenToMinorUnit(r.amount, r.decimals), r.result)
        << r.amount << " decimals " << r.decimals;
  }
}

TEST(RoundHalfEvenToMinorUnit, NegativeDecimalsRoundToLargerUnits) {
  // Not used by any currency, but must neither overflow nor crash.
  EXPECT_EQ(roundHalfEvenToMinorUnit(150'000'000'000, -1), 150);  // 1500 in tens
  // The divisor 10^19 is too big for a signed 64-bit integer but fits an unsigned one. With -12 it
  // would be 10^20, which fits neither, and the amount is below half of it, so the result is 0.
  EXPECT_EQ(roundHalfEvenToMinorUnit(kMax, -11), 1);               // 0.92 of 10^19
  // Doubling the magnitude 2^63 gives 2^64, which wraps to 0 in unsigned 64-bit arithmetic. A tie
  // test that doubles the remainder would then return 0 instead of -1.
  EXPECT_EQ(roundHalfEvenToMinorUnit(kMin, -11), -1);
  EXPECT_EQ(roundHalfEvenToMinorUnit(kMax, -12), 0);
  EXPECT_EQ(roundHalfEvenToMinorUnit(kMin, -40), 0);
}

// The sign is decided after rounding: -400'000 is -0.4 of a cent and becomes a plain 0.00, while
// -600'000 is -0.6 of a cent and becomes -0.01. Negative results use the ASCII hyphen here, unlike
// the signed form tested next.
TEST(FormatMoney, RoundsToTheMinorUnitAndGroups) {
  struct Row {
    int64_t amount;
    const char* currency;
    const char* text;
  };
  const Row rows[] = {
      {123'456'789'012, "USD", "1,234.57"},
      {-123'456'789'012, "USD", "-1,234.57"},
      {150'000'000, "JPY", "2"},
      {150'000'000, "jpy", "1.50"},
      {250'000'000, "JPY", "2"},
      {0, "USD", "0.00"},
      {-400'000, "USD", "0.00"},  // rounds to zero: no sign
      {-600'000, "USD", "-0.01"},
      {100'000'000'000, "JPY", "1,000"},
      {kMax, "USD", "92,233,720,368.55"},
      {kMin, "USD", "-92,233,720,368.55"},
      {kMin, "JPY", "-92,233,720,369"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(formatMoney(r.amount, QString::fromUtf8(r.currency)), QString::fromUtf8(r.text))
        << r.amount << " " << r.currency;
  }
}

TEST(FormatSignedMoney, PlusOrUnicodeMinusAndBareZero) {
  struct Row {
    int64_t amount;
    const char* currency;
    // A QString rather than a char pointer, because the negative rows are built from kMinus.
    QString text;
  };
  const Row rows[] = {
      {500'000'000, "USD", "+5.00"},
      {-500'000'000, "USD", kMinus + "5.00"},
      {0, "USD", "0.00"},
      {-400'000, "USD", "0.00"},
      {400'000, "USD", "0.00"},
      {500'000, "USD", "0.00"},   // 0.005 ties to the even 0
      {1'500'000, "USD", "+0.02"},  // 0.015 ties to the even 2
      {40'000'000, "JPY", "0"},
      {-50'000'000, "JPY", "0"},   // 0.5 ties to 0
      {-150'000'000, "JPY", kMinus + "2"},
      {-123'456'789'012, "USD", kMinus + "1,234.57"},
      {kMax, "USD", "+92,233,720,368.55"},
      {kMin, "USD", kMinus + "92,233,720,368.55"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(formatSignedMoney(r.amount, QString::fromUtf8(r.currency)), r.text)
        << r.amount << " " << r.currency;
  }
  EXPECT_EQ(kMinus.at(0).unicode(), 0x2212);
}

// The input counts hundredths of a percent, so two decimals show it exactly and nothing is
// rounded: 1'234'567 is 12,345.67.
TEST(FormatMarginLevelPercent, TwoDecimalsGrouped) {
  EXPECT_EQ(formatMarginLevelPercent(1'234'567), "12,345.67");
  EXPECT_EQ(formatMarginLevelPercent(0), "0.00");
  EXPECT_EQ(formatMarginLevelPercent(5), "0.05");
  EXPECT_EQ(formatMarginLevelPercent(-123'456), "-1,234.56");
  EXPECT_EQ(formatMarginLevelPercent(kMin), "-92,233,720,368,547,758.08");
}

// These two wrap either outcome in the same variant type, so one table can hold both and a
// comparison also covers the amount or the reason.
MoneyParse ok(int64_t v) { return MoneyOk{v}; }
MoneyParse refused(MoneyProblem p) { return MoneyRefused{p}; }

// The rows fix this order: form, sign, decimals, zero, size. So -abc is invalid although it has a
// minus, -1.234 is refused for its sign, and 0.000 for its three decimals before its value is
// looked at. Changing the order changes which problem the caller gets.
TEST(ParseMoneyToE8, AcceptsAndRefusesInTheCheckOrder) {
  using P = MoneyProblem;
  struct Row {
    QString typed;
    const char* currency;
    MoneyParse result;
  };
  // The limit is kMax in units of 10^-8: 92233720368.54 gives 9223372036854000000 and fits, while
  // .55 gives 9223372036855000000, which is above 9223372036854775807. Commas must be in every
  // thousands place or absent, so 1234,567 is refused.
  const Row rows[] = {
      {"12.5", "USD", ok(1'250'000'000)},
      {" 1,234.56 ", "USD", ok(123'456'000'000)},
      {"-5", "USD", refused(P::notPositive)},
      {"-abc", "USD", refused(P::invalid)},
      {"0", "USD", refused(P::notPositive)},
      {"0.00", "USD", refused(P::notPositive)},
      {"1.234", "USD", refused(P::tooManyDecimals)},
      {"1.", "USD", refused(P::invalid)},
      {".5", "USD", refused(P::invalid)},
      {"+5", "USD", refused(P::invalid)},
      {"1 234", "USD", refused(P::invalid)},
      {"12,34", "USD", refused(P::invalid)},
      {"1234,567", "USD", refused(P::invalid)},
      {"92,233,720,368.54", "USD", ok(9'223'372'036'854'000'000)},
      {"92,233,720,368.55", "USD", refused(P::tooLarge)},
      {"100", "JPY", ok(10'000'000'000)},
      {"100.0", "JPY", refused(P::tooManyDecimals)},
      {"92233720368", "JPY", ok(9'223'372'036'800'000'000)},
      {"92233720369", "JPY", refused(P::tooLarge)},
      // The order of the checks decides between several faults.
      {"-1.234", "USD", refused(P::notPositive)},      // sign before decimals
      {"-0", "USD", refused(P::notPositive)},
      {"0.000", "USD", refused(P::tooManyDecimals)},   // decimals before zero
      {"99999999999999.999", "USD", refused(P::tooManyDecimals)},  // decimals before size
      {"--5", "USD", refused(P::invalid)},
      {"- 5", "USD", refused(P::invalid)},
      {" -5 ", "USD", refused(P::notPositive)},
      // Form of the text.
      {"", "USD", refused(P::invalid)},
      {"   ", "USD", refused(P::invalid)},
      {"1,234", "USD", ok(123'400'000'000)},
      {"1,234,567.8", "USD", ok(123'456'780'000'000)},
      {"1234567", "USD", ok(123'456'700'000'000)},
      {",123", "USD", refused(P::invalid)},
      {"1,2345", "USD", refused(P::invalid)},
      {"1234,567,890", "USD", refused(P::invalid)},
      {"1,234,", "USD", refused(P::invalid)},
      {"1.2.3", "USD", refused(P::invalid)},
      {"1e5", "USD", refused(P::invalid)},
      {"0x10", "USD", refused(P::invalid)},
      {"5\n", "USD", ok(500'000'000)},           // trimmed
      {"\t7.25\t", "USD", ok(725'000'000)},
      {QString::fromUtf8("\u0661\u0662"), "USD", refused(P::invalid)},  // not ASCII digits
      {QString::fromUtf8("\uFF11"), "USD", refused(P::invalid)},        // full-width 1
      {"0012.5", "USD", ok(1'250'000'000)},
      {"010", "USD", ok(1'000'000'000)},  // decimal, never octal
      {"08", "USD", ok(800'000'000)},
      {"0.01", "USD", ok(1'000'000)},
      {"1.5", "jpy", ok(150'000'000)},  // only exactly "JPY" has no minor unit
      {"1.5", "JPY", refused(P::tooManyDecimals)},
      // Around the signed 64-bit limit, in arbitrary precision.
      {"92233720368.54775807", "XXX", refused(P::tooManyDecimals)},
      {"92233720368.54", "USD", ok(9'223'372'036'854'000'000)},
      {"92233720368.55", "USD", refused(P::tooLarge)},
      {"000000000000000000092233720368", "JPY", ok(9'223'372'036'800'000'000)},
      {"100000000000", "USD", refused(P::tooLarge)},
      {"99999999999999999999999999999999999999", "USD", refused(P::tooLarge)},
      {QString(5000, u'9'), "USD", refused(P::tooLarge)},
      {QString(5000, u'0'), "USD", refused(P::notPositive)},
  };
  for (const Row& r : rows) {
    // The bars make leading and trailing blanks visible, and the cut at 40 characters keeps the
    // 5000-digit rows from flooding the output.
    EXPECT_EQ(parseMoneyToE8(r.typed, QString::fromUtf8(r.currency)), r.result)
        << "typed |" << r.typed.left(40).toStdString() << "| " << r.currency;
  }
}

}  // namespace
}  // namespace qk
