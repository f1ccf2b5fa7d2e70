/*
 * Checks the layout choice for the bar above a chart: which figures show, whether the sell and buy
 * strip is full or compact, and whether the bar takes two rows. The planning function is pure
 * arithmetic on widths, so the tables sit on each threshold and one pixel below it. Later tests go
 * through the variant that measures real text, to see how digits and language affect those widths,
 * and a last table covers the parsing of CSS colours.
 */
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/tile/chart_bar_plan.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"

namespace qk {
namespace {

using S = ChartBarStrip;

TEST(PlanChartBar, WithoutStripHidesWhatDoesNotFit) {
  // close 60, description 100, ohl 180; available = width - 24.
  struct Case { double width; ChartBarPlan plan; };
  // 340 is 60 + 100 + 180, so everything just fits; one less drops the description. 240 is 60 +
  // 180, and one less drops the open, high and low. At width 10 the available space is negative
  // and is treated as too small. The strip width of 450 plays no part without a strip.
  const Case cases[] = {
      {24 + 340, {true, true, S::full, false}},
      {24 + 339, {false, true, S::full, false}},
      {24 + 240, {false, true, S::full, false}},
      {24 + 239, {false, false, S::full, false}},
      {10, {false, false, S::full, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(planChartBar(false, 60, 100, 180, 450, 0, c.width), c.plan) << c.width;
}

TEST(PlanChartBar, WithStripStepsDownAsTheWidthShrinks) {
  // close 60, description 100, ohl 180, strip 450, tag 40 (room 50).
  // available = width - 74; room = available - 462.
  const double close = 60, desc = 100, ohl = 180, strip = 450, tag = 40;
  struct Case { double width; ChartBarPlan plan; };
  // The full strip takes 462 of the available width and the compact one 333; the bar goes to two
  // rows when the close of 60 fits beside neither. At 74 + 333 + 59 the width is 466, and 466 - 24
  // = 442 is under 450, so the strip stays compact. The description stays off on two rows although
  // 392 would hold all 340.
  const Case cases[] = {
      {74 + 462 + 340, {true, true, S::full, false}},      // everything
      {74 + 462 + 339, {false, true, S::full, false}},     // no description
      {74 + 462 + 60, {false, false, S::full, false}},     // close only
      {74 + 462 + 59, {false, false, S::compact, false}},  // close, compact strip
      {74 + 333 + 60, {false, false, S::compact, false}},
      {74 + 333 + 59, {false, true, S::compact, true}},    // two rows, strip wider than width - 24
      {74 + 239, {false, false, S::compact, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(planChartBar(true, close, desc, ohl, strip, tag, c.width), c.plan) << c.width;
  // A narrower strip that fits the width less 24 stays full on two rows.
  EXPECT_EQ(planChartBar(true, 200, desc, ohl, 300, tag, 500), (ChartBarPlan{false, true, S::full, true}));
  // 324 - 24 is exactly the strip's 300, so it stays full; at 323 it turns compact.
  EXPECT_EQ(planChartBar(true, 200, desc, ohl, 300, tag, 324), (ChartBarPlan{false, false, S::full, true}));
  EXPECT_EQ(planChartBar(true, 200, desc, ohl, 300, tag, 323), (ChartBarPlan{false, false, S::compact, true}));
}

TEST(PlanChartBar, NotANumberNeverFits) {
  // Comparisons with this value are false, so a check that something fits fails. A strip of
  // unknown width therefore turns compact, which on one row leaves the close alone even at 2000.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(planChartBar(false, 60, 100, 180, 450, 0, nan), (ChartBarPlan{false, false, S::full, false}));
  EXPECT_EQ(planChartBar(true, 60, 100, 180, nan, 0, 2000), (ChartBarPlan{false, false, S::compact, false}));
}

TEST(PlanChartBar, TextForm) {
  // This also gives the order of the braces in the tables above: description, open-high-low,
  // strip, two rows.
  EXPECT_EQ(ChartBarPlan({true, false, S::compact, true}).toString(),
            "ChartBarPlan(description: true, openHighLow: false, ChartBarStrip.compact, twoRows: true)");
}

TEST(ChartBarTag, MaxWidthFollowsTheTextScale) {
  EXPECT_DOUBLE_EQ(chartBarTagMaxWidthIn(1.0), 260);
  EXPECT_DOUBLE_EQ(chartBarTagMaxWidthIn(1.5), 390);
}

TEST(ChartBarPlanFor, SamplePriceDependsOnDigits) {
  // Zero digits measure four zeros without a point; five digits nine and a point:
  // wider figures move the bar from everything to no description sooner.
  auto widthFor = [](int digits) {
    // Walks down from 2000 and returns the last width that still shows the open, high and low, one
    // above the first that does not.
    for (int w = 2000; w > 0; --w)
      if (!chartBarPlanFor(nullptr, QString(), digits, false, std::nullopt, w).openHighLow) return w + 1;
    return 0;
  };
  const int none = widthFor(0), five = widthFor(5);
  EXPECT_GT(five, none);
  EXPECT_GT(none, 24);
}

// The figures are measured with "O", "H", "L" and "C" whatever the language.
TEST(ChartBarPlanFor, MeasuresTheLatinLettersInEveryLanguage) {
  QWidget english;
  QWidget chinese;
  // The scope is a child of the widget, which deletes it.
  new LocalizationScope(&chinese, LocaleId{"zh", "Hant", {}});
  auto widthFor = [](const QWidget* place) {
    for (int w = 2000; w > 0; --w)
      if (!chartBarPlanFor(place, QString(), 5, false, std::nullopt, w).openHighLow) return w + 1;
    return 0;
  };
  // Proves that the Chinese texts are in force; without it, equal widths would say nothing.
  ASSERT_EQ(textsAt(&chinese).chartBarOpen(), QString::fromUtf8("開"));
  EXPECT_EQ(widthFor(&chinese), widthFor(&english));
  EXPECT_EQ(widthFor(&english), widthFor(nullptr));
}

TEST(ParseCssColor, Table) {
  struct Case { const char* text; std::optional<QColor> colour; };
  // Short hex digits are doubled, and an alpha of 0.5 rounds from 127.5 to 128. Channels above 255
  // and an alpha above 1 are clamped, and a missing or unreadable alpha counts as opaque. Signs
  // are refused, also inside hex, where a plain number conversion would take "+1".
  const Case cases[] = {
      {"#0f0", QColor(0, 255, 0, 255)},
      {"  #00ff0080 ", QColor(0, 255, 0, 128)},
      {"#3B82F6", QColor(0x3b, 0x82, 0xf6, 255)},
      {"rgba(255, 0, 0, 0.5)", QColor(255, 0, 0, 128)},
      {"rgb(300,0,0)", QColor(255, 0, 0, 255)},
      {"rgb( 1 , 2 , 3 , 0 )", QColor(1, 2, 3, 0)},
      {"rgba(1,2,3)", QColor(1, 2, 3, 255)},
      {"rgba(1,2,3,7)", QColor(1, 2, 3, 255)},
      {"rgba(1,2,3,1.2.3)", QColor(1, 2, 3, 255)},
      {"RGB(1,2,3)", std::nullopt},
      {"#12345", std::nullopt},
      {"#+1+2+3", std::nullopt},
      {"#ggg", std::nullopt},
      {"red", std::nullopt},
      {"rgb(1,2)", std::nullopt},
      {"rgb(1,2,3) x", std::nullopt},
      {"rgb(-1,2,3)", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parseCssColor(QString::fromLatin1(c.text));
    ASSERT_EQ(got.has_value(), c.colour.has_value()) << c.text;
    if (got) EXPECT_EQ(got->rgba(), c.colour->rgba()) << c.text;
  }
  EXPECT_FALSE(parseCssColor(std::nullopt));
}

}  // namespace
}  // namespace qk
