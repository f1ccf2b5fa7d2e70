/*
 * Checks the text side of indicator settings: the one-line summary of an instance, the line of
 * standard values, the conversion between number fields and stored values, and the messages for
 * refused input. The same spec object formats a value, parses typed text, compares the two and
 * steps up or down, so the tests use small hand-made specs with and without bounds. Summary and
 * message texts are compared as whole strings, in English and partly in Traditional Chinese, so a
 * change to a separator or to a translation shows up here. No window or chart is involved.
 */
#include "chart/indicator_settings/indicator_number_text.h"

#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qk {
namespace {

std::unique_ptr<AppLocalizations> english() { return lookupAppLocalizations(LocaleId::fromTag(u"en")); }
std::unique_ptr<AppLocalizations> chinese() {
  return lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
}

// The result is dereferenced without a check, so the type must be one that the lookup knows. The
// same string is passed for both arguments.
IndicatorSettings standardOf(const char* type) {
  return *IndicatorSettings::standardOf(QString::fromLatin1(type), QString::fromLatin1(type));
}

// A shift of 0 is left out of the line, while a shift of 3 appears in its input position, after
// the period. The line of standard values in the next test does show the 0.
TEST(IndicatorNumbersLine, ShowsTheInputsInWindowOrder) {
  const auto en = english();
  struct Case {
    const char* what;
    IndicatorSettings settings;
    QString expected;
  };
  const Case cases[] = {
      {"bollinger", standardOf("QK_BOLL"), "BOLL 20 2.00 Close · EURUSD H1"},
      {"ichimoku", standardOf("ICHIMOKU"), "Ichimoku 9 26 52 · EURUSD H1"},
      {"ma shift 0", standardOf("QK_MA"), "MA 10 Simple Close · EURUSD H1"},
      {"ma shift 3", standardOf("QK_MA").withInput("shift", 3), "MA 10 3 Simple Close · EURUSD H1"},
      // A whole decimal read back from storage still shows two decimals.
      {"stored whole decimal", standardOf("QK_BOLL").withInput("deviation", 3.0),
       "BOLL 20 3.00 Close · EURUSD H1"},
      // A small step is never shown rounded to the two decimals.
      {"small sar step", standardOf("QK_SAR").withInput("step", 0.005), "SAR 0.005 0.20 · EURUSD H1"},
      {"typed text", standardOf("QK_BOLL").withInput("period", QString("2x")),
       "BOLL 2x 2.00 Close · EURUSD H1"},
      // A cleared field leaves no double space.
      {"cleared period", standardOf("QK_RSI").withInput("period", QString("")), "RSI Close · EURUSD H1"},
      {"not a number", standardOf("QK_BOLL").withInput("deviation", std::nan("")),
       "BOLL 20 NaN Close · EURUSD H1"},
      {"huge", standardOf("QK_BOLL").withInput("deviation", 1e21), "BOLL 20 1e+21 Close · EURUSD H1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(indicatorNumbersLine(*en, c.settings, "EURUSD", "H1"), c.expected) << c.what;
}

// The decimals follow the input's step but never drop below two: 0.1 and 1 both give 2, while
// 0.001 gives 3.
TEST(IndicatorNumbersLine, StandardValuesFollowTheStepDecimals) {
  const auto en = english();
  EXPECT_EQ(indicatorStandardValues(*en, *indicatorSchemaFor("QK_BOLL")),
            "Standard values: 20 · 2.00 · 0 · Close");
  EXPECT_EQ(indicatorStandardValues(*en, *indicatorSchemaFor("QK_SAR")),
            "Standard values: 0.02 · 0.20");
  EXPECT_EQ(indicatorDecimalsOf(0.1), 2);
  EXPECT_EQ(indicatorDecimalsOf(0.01), 2);
  EXPECT_EQ(indicatorDecimalsOf(0.001), 3);
  EXPECT_EQ(indicatorDecimalsOf(1), 2);
  const auto zh = chinese();
  EXPECT_TRUE(indicatorStandardValues(*zh, *indicatorSchemaFor("QK_BOLL")).startsWith("標準值："));
}

// The decimals of a spec are a minimum, not a rounding: with 2, the value 2.0 becomes "2.00" but
// 0.005 stays "0.005". With -1 nothing is padded, so 70.0 reads "70" and 70.5 reads "70.5".
TEST(IndicatorNumberField, FormatsParsesAndMatches) {
  const IndicatorNumberSpec twoDecimals{.integer = false, .step = 0.1, .decimals = 2};
  const IndicatorNumberSpec whole{.integer = true, .step = 1, .min = 1, .max = 1000};
  const IndicatorNumberSpec level{.integer = false, .step = 1, .decimals = -1};
  EXPECT_EQ(twoDecimals.format(2.0), "2.00");
  EXPECT_EQ(twoDecimals.format(0.005), "0.005");
  EXPECT_EQ(twoDecimals.format(QString("abc")), "abc");
  EXPECT_EQ(whole.format(int64_t(14)), "14");
  EXPECT_EQ(whole.format(70.0), "70");
  EXPECT_EQ(level.format(70.0), "70");
  EXPECT_EQ(level.format(70.5), "70.5");

  // Parsing never fails; it picks the kind of value. Spaces around a number are dropped, a
  // fraction in a whole-number field stays a decimal instead of being rounded, and unreadable text
  // is kept exactly as typed, its spaces included.
  EXPECT_EQ(whole.parse(" 20 "), IndicatorValue(int64_t(20)));
  EXPECT_TRUE(whole.parse("2.5").isDecimal());
  EXPECT_EQ(*whole.parse("2.5").number(), 2.5);
  EXPECT_TRUE(whole.parse("1.2.3").isText());
  EXPECT_EQ(*whole.parse(" x ").text(), " x ");
  EXPECT_TRUE(whole.parse("").isText());

  // A numeric value is compared by what the text means, so "2.5" and "2.50" both match 2.5. A
  // stored text matches the same text.
  EXPECT_TRUE(twoDecimals.matches("2.50", 2.5));
  EXPECT_TRUE(twoDecimals.matches("2.5", 2.5));
  EXPECT_FALSE(twoDecimals.matches("2.4", 2.5));
  EXPECT_TRUE(twoDecimals.matches("1.2.3", QString("1.2.3")));
  EXPECT_FALSE(twoDecimals.matches("3", QString("1.2.3")));

  // The filter works character by character and keeps the order, so its result need not be a
  // number: "12.-3" passes.
  EXPECT_EQ(indicatorNumberCharacters("1a2.-b3 "), "12.-3");
}

// A step starts from the typed text if it reads as a number, else from the stored value, else from
// the minimum, or from 0 if there is none. The result is then held within the bounds: -5 stepped
// up gives -4, which becomes 1.
TEST(IndicatorNumberField, StepsWithinTheBounds) {
  const IndicatorNumberSpec whole{.integer = true, .step = 1, .min = 1, .max = 1000};
  const IndicatorNumberSpec tenth{.integer = false, .step = 0.1, .decimals = 2};
  const IndicatorNumberSpec level{.integer = false, .step = 1, .decimals = -1};
  struct Case {
    const char* what;
    // A reference, so the specs must outlive the table; they are locals of the same test.
    const IndicatorNumberSpec& spec;
    QString text;
    IndicatorValue value;
    int direction;
    IndicatorValue expected;
  };
  const Case cases[] = {
      {"up", whole, "14", int64_t(14), +1, int64_t(15)},
      {"at max", whole, "1000", int64_t(1000), +1, int64_t(1000)},
      {"at min", whole, "1", int64_t(1), -1, int64_t(1)},
      {"below min", whole, "-5", int64_t(-5), +1, int64_t(1)},
      {"unreadable text steps from the value", whole, "1.2.3", int64_t(30), +1, int64_t(31)},
      {"no number at all steps from min", whole, "1.2.3", QString("1.2.3"), +1, int64_t(2)},
      {"decimal down", tenth, "2.00", 2.0, -1, 1.9},
      {"level up", level, "70.5", 70.5, +1, 71.5},
      {"from nothing", level, "", QString(""), +1, 1.0},
  };
  for (const Case& c : cases) {
    const IndicatorValue got = c.spec.stepBy(c.text, c.value, c.direction);
    EXPECT_EQ(got, c.expected) << c.what;
    // The kind is checked as well as the value: whole fields must go on giving integers, and the
    // others decimals.
    EXPECT_EQ(got.isInteger(), c.expected.isInteger()) << c.what;
  }
  // Repeated steps of 0.1 land on tenths, not on binary neighbours.
  IndicatorValue v = 0.0;
  // Each round feeds the formatted text back in, as the field does: "0.00", "0.10", "0.20". Plain
  // addition of doubles would end at 0.30000000000000004 and fail the exact comparison with 0.3.
  for (int i = 0; i < 3; ++i) v = tenth.stepBy(tenth.format(v), v, +1);
  EXPECT_EQ(*v.number(), 0.3);
  EXPECT_EQ(tenth.format(v), "0.30");
}

// The bounds in a message are written without padding, so 20 stays "20" next to 0.01. Issues that
// have no range are built from the kind alone.
TEST(IndicatorIssueText, BothLanguages) {
  const auto en = english();
  const auto zh = chinese();
  const IndicatorIssue notWhole{IndicatorIssueKind::notWhole, 1, 1000};
  const IndicatorIssue range{IndicatorIssueKind::outOfRange, 0.01, 20};
  EXPECT_EQ(indicatorIssueMessage(*en, notWhole), "Enter a whole number from 1 to 1000.");
  EXPECT_EQ(indicatorIssueMessage(*zh, notWhole), "請輸入 1 至 1000 的整數。");
  EXPECT_EQ(indicatorIssueMessage(*en, range), "Enter a number from 0.01 to 20.");
  EXPECT_EQ(indicatorIssueMessage(*zh, range), "請輸入 0.01 至 20 之間的數字。");
  EXPECT_EQ(indicatorIssueMessage(*en, {IndicatorIssueKind::badLevel}), "Enter a number for this level.");
  EXPECT_EQ(indicatorIssueMessage(*zh, {IndicatorIssueKind::noTimeframe}), "請至少選擇一個時間框架。");
  EXPECT_EQ(indicatorIssueMessage(*en, {IndicatorIssueKind::notListed}), "Pick one of the listed values.");
}

}  // namespace
}  // namespace qk
