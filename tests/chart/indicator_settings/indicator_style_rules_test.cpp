/*
 * Checks the pure rules behind the indicator settings controls: popover placement, dash patterns,
 * hex text, theme colours, remembered opacity, timeframe order and sizes. Every expectation is a
 * literal or a theme token, so a changed constant in the rules shows up here as a failed number.
 * No widget is built; the tests call free functions and small value types directly, and share no
 * state.
 */
#include "chart/indicator_settings/indicator_style_rules.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

TEST(IndicatorPopoverPlace, StaysInsideTheScreen) {
  const QSizeF screen(1000, 700);
  const QSizeF content(240, 200);
  struct Case {
    const char* what;
    QRectF anchor;
    double inset;
    bool alignEnd;
    QPointF expected;
  };
  // The expected points follow from a gap of 4 and a screen margin of 8. Below: 100 + 32 + 4 =
  // 136. End aligned: 400 + 132 - 240 = 292. Right edge: 1000 - 240 - 8 = 752. Above: 600 - 4 -
  // 200 = 396. Pinned: 700 - 200 - 8 = 492, and an inset of 100 lifts that to 392.
  const Case cases[] = {
      {"below the anchor", {100, 100, 132, 32}, 0, false, {100, 136}},
      {"aligned to the end", {400, 100, 132, 32}, 0, true, {292, 136}},
      {"end near the left edge keeps 8", {2, 100, 60, 32}, 0, true, {8, 136}},
      {"near the right edge", {900, 100, 90, 32}, 0, false, {752, 136}},
      {"near the bottom opens above", {100, 600, 132, 32}, 0, false, {100, 396}},
      {"no room above or below: 8 over the bottom", {100, 150, 132, 400}, 0, false, {100, 492}},
      {"a keyboard lifts the pin", {100, 150, 132, 400}, 100, false, {100, 392}},
  };
  for (const Case& c : cases) {
    const QRectF r = indicatorPopoverRect(c.anchor, content, screen, c.inset, c.alignEnd);
    EXPECT_EQ(r.topLeft(), c.expected) << c.what;
    EXPECT_EQ(r.size(), content) << c.what;
  }
  // Content taller than the screen is cut to fit inside the margins.
  const QRectF tall = indicatorPopoverRect({10, 10, 50, 20}, {240, 900}, screen, 0, false);
  // The cut height is the screen less both margins: 700 - 2 * 8 = 684.
  EXPECT_EQ(tall.height(), 684);
  EXPECT_GE(tall.top(), 8);
}

TEST(IndicatorLineSample, DashGeometry) {
  using D = QList<std::pair<double, double>>;
  // Each pair is a start and an end, not a start and a length; a solid line is one span over the
  // whole sample.
  EXPECT_EQ(indicatorLineDashes(2, PlotLine::solid, 40), (D{{0, 40}}));
  // Dashed at width 1: dash 4, gap 3.
  EXPECT_EQ(indicatorLineDashes(1, PlotLine::dashed, 16), (D{{0, 4}, {7, 11}, {14, 16}}));
  // Dotted at width 2: dot 2, gap 4.
  EXPECT_EQ(indicatorLineDashes(2, PlotLine::dotted, 14), (D{{0, 2}, {6, 8}, {12, 14}}));
  // Dashed at width 3: dash 10, gap 7, the last one cut at the end.
  EXPECT_EQ(indicatorLineDashes(3, PlotLine::dashed, 30), (D{{0, 10}, {17, 27}}));
  // The second dash would run from 17 to 27, so a sample of 20 cuts it to 3.
  EXPECT_EQ(indicatorLineDashes(3, PlotLine::dashed, 20), (D{{0, 10}, {17, 20}}));
}

TEST(IndicatorColour, HexTextAndPalette) {
  // The alpha 0x40 is dropped from the text, and the digits come out in upper case; reading takes
  // either case, with or without the "#".
  EXPECT_EQ(indicatorHexText(qRgba(0x1E, 0x22, 0x28, 0x40)), "#1E2228");
  EXPECT_EQ(indicatorColourFromHex("#1e2228"), qRgb(0x1E, 0x22, 0x28));
  EXPECT_EQ(indicatorColourFromHex("A0B0C0"), qRgb(0xA0, 0xB0, 0xC0));
  // "+12345" has the right length, so a check of length alone, followed by a number parser that
  // takes a sign, would let it through.
  for (const char* bad : {"#12345", "##123456", "12345g", "", "#1234567", "+12345"})
    EXPECT_EQ(indicatorColourFromHex(bad), std::nullopt) << bad;
  // Fatal on purpose: the lines below index entries 0 and 59.
  ASSERT_EQ(indicatorPalette().size(), 60);
  EXPECT_EQ(indicatorHexText(indicatorPalette()[0]), "#F2F4F7");
  EXPECT_EQ(indicatorHexText(indicatorPalette()[59]), "#8C216C");
  for (QRgb c : indicatorPalette()) EXPECT_EQ(qAlpha(c), 255);
}

TEST(IndicatorThemeColour, FollowsKindSlotAndTheme) {
  const QkColorTokens dark = QkColorTokens::dark(qRgb(0x30, 0x80, 0xF0));
  const QkColorTokens light = QkColorTokens::light(qRgb(0x30, 0x80, 0xF0));
  PlotSpec line{"x", PlotKind::line, 7};
  EXPECT_EQ(indicatorHexText(themeColourOfPlot(dark, line)), "#C292F7");
  EXPECT_EQ(indicatorHexText(themeColourOfPlot(light, line)), "#7646A5");
  PlotSpec histogram{"h", PlotKind::histogram, 0};
  EXPECT_EQ(themeColourOfPlot(dark, histogram), dark.buy);
  // The third argument picks the falling colour, so one histogram plot yields buy or sell.
  EXPECT_EQ(themeColourOfPlot(dark, histogram, true), dark.sell);
  EXPECT_EQ(themeColourOfPlot(light, PlotSpec{"d", PlotKind::dots, 0}), light.textSecondary);

  const IndicatorSchema& boll = *indicatorSchemaFor("QK_BOLL");
  ASSERT_FALSE(boll.fills.isEmpty());
  // This fill has no colour of its own in the theme: it follows the first plot, while the cloud
  // below takes the sell colour when the flag is true.
  EXPECT_EQ(themeColourOfFill(dark, boll, boll.fills[0], false), themeColourOfPlot(dark, boll.plots[0]));
  const IndicatorSchema& ichimoku = *indicatorSchemaFor("ICHIMOKU");
  EXPECT_EQ(themeColourOfFill(dark, ichimoku, ichimoku.fills[0], true), dark.sell);
}

TEST(IndicatorOpacity, RemembersWhileOff) {
  IndicatorOpacityMemory memory;
  // Switching off returns 0 and stores the 0.6 under the key, which the next switch-on hands back.
  EXPECT_EQ(memory.toggle("base", 0.6, false), 0);
  EXPECT_EQ(memory.toggle("base", 0, true), 0.6);
  // Taken once: a second switch-on without a new switch-off gives full strength.
  EXPECT_EQ(memory.toggle("base", 0, true), 1.0);
  EXPECT_EQ(memory.toggle("upper", 0, true), 1.0);
  // An opacity that is already above 0 is kept when switched on.
  EXPECT_EQ(memory.toggle("lower", 0.3, true), 0.3);
}

TEST(IndicatorTimeframes, CanonicalOrderAndWords) {
  // The result is sorted into the fixed order, whatever the order of the input or of the clicks.
  EXPECT_EQ(indicatorTimeframesToggled({"H4", "M1"}, "D1", true), (QStringList{"M1", "H4", "D1"}));
  EXPECT_EQ(indicatorTimeframesToggled({"H4", "M1"}, "H4", false), (QStringList{"M1"}));
  // A name outside the nine is dropped by any toggle.
  EXPECT_EQ(indicatorTimeframesToggled({"H2", "W1"}, "M5", true), (QStringList{"M5", "W1"}));
  EXPECT_EQ(timeframeWord("MN1"), "MN");
  EXPECT_EQ(timeframeWord("H1"), "H1");
  EXPECT_EQ(indicatorIntradayTimeframes().size(), 6);
}

TEST(IndicatorMetricsSizes, TouchMakesTargetsBig) {
  EXPECT_EQ(IndicatorMetrics{false}.colourPopoverWidth(), 240);
  EXPECT_EQ(IndicatorMetrics{true}.colourPopoverWidth(), 321);
  EXPECT_EQ(IndicatorMetrics{true}.rowHeight(), 44);
  EXPECT_EQ(IndicatorMetrics{false}.fieldHeight(), 32);
}

}  // namespace
}  // namespace qk
