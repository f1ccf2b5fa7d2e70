/*
 * Checks the two directions between a guard volume, held as an integer in ten-thousandths of a
 * lot, and its text. One table pins formatGuardLots and another parseGuardLots, whose result type
 * tells a number from the different refusals. The last test feeds the formatter's output to the
 * parser to show where the two agree.
 */
#include "settings/guard_lots.h"

#include "settings/settings_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace qk {
namespace {

TEST(GuardLotsTest, Format) {
  // At least two decimals are shown and zeros past the second are dropped, so 12340 reads 1.234
  // and 10000 reads 1.00. Zero and negative volumes give empty text, down to the smallest int64,
  // which has no positive counterpart.
  const std::pair<int64_t, const char*> cases[] = {
      {0, ""},
      {-5, ""},
      {std::numeric_limits<int64_t>::min(), ""},
      {1, "0.0001"},
      {10, "0.001"},
      {100, "0.01"},
      {9999, "0.9999"},
      {10000, "1.00"},
      {15000, "1.50"},
      {12345, "1.2345"},
      {12340, "1.234"},
      {10050, "1.005"},
      {10001, "1.0001"},
      {1230000, "123.00"},
      {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
      {9223372036854770000, "922337203685477.00"},
  };
  for (const auto& [volume, text] : cases) {
    EXPECT_EQ(formatGuardLots(volume), QString::fromUtf8(text)) << volume;
  }
}

TEST(GuardLotsTest, Parse) {
  // The step is 0.01 lot, or 100 units: 1.2300 gives 12300, but 1.2301 is off step.
  // 922337203685477.59 would need 9223372036854775900, past the int64 maximum. Leading zeros do
  // not count towards the size. A lone minus is not a number, yet "-0" and "-." are negative.
  const std::pair<const char*, GuardParse> cases[] = {
      {"", GuardOk{0}},
      {"   ", GuardOk{0}},
      {"5", GuardOk{50000}},
      {"1.5", GuardOk{15000}},
      {"0.01", GuardOk{100}},
      {"1.2300", GuardOk{12300}},
      {"1.230000000", GuardOk{12300}},
      {"0", GuardOk{0}},
      {"0.00", GuardOk{0}},
      {"5.", GuardOk{50000}},
      {"007", GuardOk{70000}},
      {" 2.50 ", GuardOk{25000}},
      {"\t2.50\n", GuardOk{25000}},
      {"1.234", GuardOffStep{}},
      {"0.001", GuardOffStep{}},
      {"1.2301", GuardOffStep{}},
      {"-0", GuardNegative{}},
      {"-1.5", GuardNegative{}},
      {"-.", GuardNegative{}},
      {"-5.", GuardNegative{}},
      {"-", GuardNotANumber{}},
      {"-1e3", GuardNotANumber{}},
      {"--1", GuardNotANumber{}},
      {"-1.2.3", GuardNotANumber{}},
      {".5", GuardNotANumber{}},
      {"1e3", GuardNotANumber{}},
      {"1,5", GuardNotANumber{}},
      {"+1", GuardNotANumber{}},
      {"1 000", GuardNotANumber{}},
      {"1..5", GuardNotANumber{}},
      {"abc", GuardNotANumber{}},
      {"\xd9\xa3", GuardNotANumber{}},  // Arabic-Indic three: digits are ASCII only
      {"99999999999999999", GuardTooLarge{}},
      {"922337203685477.59", GuardTooLarge{}},
      {"922337203685478", GuardTooLarge{}},
      {"922337203685477.58", GuardOk{9223372036854775800}},
      {"922337203685477.580", GuardOk{9223372036854775800}},
      {"00000000000000000000000000001", GuardOk{10000}},
      {"123456789012345678901234567890", GuardTooLarge{}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parseGuardLots(QString::fromUtf8(text)), expected) << "\"" << text << "\"";
  }
}

TEST(GuardLotsTest, FormattedVolumesInStepsOfAHundredthParseBack) {
  // Multiples of 100, the last being the largest that fits an int64. A finer volume does not come
  // back: 12340 formats as 1.234, which is off step.
  for (int64_t volume : {int64_t(100), int64_t(10000), int64_t(15000), int64_t(1230000),
                         int64_t(9223372036854775800)}) {
    EXPECT_EQ(parseGuardLots(formatGuardLots(volume)), GuardParse(GuardOk{volume})) << volume;
  }
}

}  // namespace
}  // namespace qk
