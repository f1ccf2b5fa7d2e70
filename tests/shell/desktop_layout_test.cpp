/*
 * Checks the arithmetic that turns a layout and the room available into panel sizes. Limits come
 * first: each panel has a function that derives its smallest, largest and default size, and shown
 * sizes, drags and steps are then held inside them. The functions are called with fixed numbers
 * and share no state, so the tables can be read row by row. The last test covers which layout a
 * reset can return to and from which width the ticket docks.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "shell/desktop_layout.h"

namespace qk {
namespace {

TEST(DesktopLayoutTest, CopyWithKeepsWhatIsNotGivenAndClearsInfoHeight) {
  const DesktopLayout base = DesktopLayout::defaults().copyWith({.marketWatchWidth = 400, .infoHeight = 120});
  EXPECT_EQ(base.marketWatchWidth, 400);
  EXPECT_EQ(base.infoHeight, 120);
  EXPECT_TRUE(base.toolboxOpen);
  // An empty infoHeight means "not given" to copyWith, so removing the height needs its own flag,
  // and that flag beats a height passed along with it.
  const DesktopLayout cleared = base.copyWith({.infoHeight = 200, .clearInfoHeight = true});
  EXPECT_FALSE(cleared.infoHeight.has_value());
  EXPECT_EQ(cleared.marketWatchWidth, 400);
  EXPECT_NE(base, cleared);
  EXPECT_EQ(cleared, DesktopLayout::defaults().copyWith({.marketWatchWidth = 400}));
  // Equal layouts must hash alike, or a hash container would fail to find them.
  EXPECT_EQ(qHash(cleared), qHash(DesktopLayout::defaults().copyWith({.marketWatchWidth = 400})));
  EXPECT_NE(DesktopLayout::defaults(), DesktopLayout::defaults().copyWith({.infoHeight = 0}));
}

TEST(DesktopLayoutTest, LimitsForWindowSizes) {
  struct Case {
    const char* name;
    PanelLimits got;
    PanelLimits want;
  };
  // Limits read: smallest, largest, default, fit, and whether the chart's room sets the largest.
  // Docked, the largest is the window width less 944: 1400 gives 456, while 1100 would give 156
  // and is raised to 280. The toolbox gets its room less 150, held between 34 and 440; when that
  // falls under 180, smallest and default drop with it. A fit outside the limits is discarded, not
  // clamped.
  const Case cases[] = {
      {"1400 docked", marketWatchLimits(true, 1400), {280, 456, 316, std::nullopt, true}},
      {"1100 docked", marketWatchLimits(true, 1100), {280, 280, 316, std::nullopt, true}},
      {"1100 floating", marketWatchLimits(false, 1100), {280, 560, 316, std::nullopt, false}},
      {"2400 docked", marketWatchLimits(true, 2400), {280, 560, 316, std::nullopt, false}},
      {"fit 600 over max", marketWatchLimits(false, 1400, 600), {280, 560, 316, std::nullopt, false}},
      {"fit 280 kept", marketWatchLimits(false, 1400, 280), {280, 560, 316, 280, false}},
      {"toolbox 300", toolboxLimits(300), {150, 150, 150, std::nullopt, false}},
      {"toolbox 100", toolboxLimits(100), {34, 34, 34, std::nullopt, false}},
      {"toolbox 900 fit", toolboxLimits(900, 300), {180, 440, 250, 300, false}},
      {"toolbox fit 160 below min", toolboxLimits(900, 160), {180, 440, 250, std::nullopt, false}},
      {"info", infoLimits(500, 200, 120), {96, 200, 200, std::nullopt, false}},
      {"info squeezed", infoLimits(150, 300, 120), {96, 96, 96, std::nullopt, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(DesktopLayoutTest, ShownSizesWideningAndFit) {
  // Docked at 1300 the largest width is 1300 - 944 = 356, so a stored 500 is shown smaller.
  EXPECT_EQ(marketWatchShownWidth(true, 500, 1300), 356);
  EXPECT_EQ(marketWatchShownWidth(false, 100, 1300), 280);
  EXPECT_EQ(widenedMarketWatchWidth(false, 300, 316, 1400), 316);   // not wider than shown
  EXPECT_EQ(widenedMarketWatchWidth(false, 700, 316, 1400), 560);   // capped at max
  EXPECT_EQ(widenedMarketWatchWidth(true, 420, 500, 1300), 500);    // never shrinks
  EXPECT_EQ(toolboxShownHeight(500, 400), 250);
  EXPECT_EQ(toolboxFitHeight(200, toolboxLimits(900)), 200);
  EXPECT_EQ(toolboxFitHeight(180, toolboxLimits(900)), 180);
  EXPECT_EQ(toolboxFitHeight(440, toolboxLimits(900)), 440);
  // Content one pixel taller than the largest height has no fit at all, while exactly 440 still
  // counts.
  EXPECT_EQ(toolboxFitHeight(441, toolboxLimits(900)), std::nullopt);
  EXPECT_EQ(toolboxFitHeight(std::nullopt, toolboxLimits(900)), std::nullopt);
}

TEST(DesktopLayoutTest, ResolveResizeAndSteps) {
  const PanelLimits mw = marketWatchLimits(false, 1600);
  const PanelLimits capped = marketWatchLimits(true, 1400);
  // Default 250 and fit 256 lie close enough together for their snap ranges to overlap, which the
  // tie cases need.
  const PanelLimits fit{180, 440, 250, 256, false};
  const PanelLimits flat{150, 150, 150, std::nullopt, false};
  struct Case {
    const char* name;
    PanelLimits limits;
    double x;
    PanelResize want;
  };
  // A drag closes the panel only when more than 30 below the smallest size: 249 closes, 250 stops
  // at 280. It snaps within 8 of the default or the fit, so 324 becomes 316 and 325 stays. The
  // nearer target wins and a tie goes to the default: 253 is 3 from both.
  const Case cases[] = {
      {"collapse", mw, 249, {280, PanelTag::closed, true}},
      {"exactly collapse distance", mw, 250, {280, PanelTag::smallest, false}},
      {"snap default below", mw, 310, {316, PanelTag::defaultSize, false}},
      {"snap at 8", mw, 324, {316, PanelTag::defaultSize, false}},
      {"past snap", mw, 325, {325, PanelTag::none, false}},
      {"largest", mw, 900, {560, PanelTag::largest, false}},
      {"chart keeps", capped, 900, {456, PanelTag::chartKeeps, false}},
      {"equal distance default wins", fit, 253, {250, PanelTag::defaultSize, false}},
      {"fit nearer", fit, 254, {256, PanelTag::fit, false}},
      {"min equals max", flat, 155, {150, PanelTag::defaultSize, false}},
      {"min equals max far", flat, 300, {150, PanelTag::smallest, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveResize(c.limits, c.x), c.want) << c.name;

  // Steps are clamped like drags but do not snap: 308 stays, though it is only 8 from the default
  // 316.
  EXPECT_EQ(stepSize(mw, 284, -8), 280);
  EXPECT_EQ(stepSize(mw, 556, 8), 560);
  EXPECT_EQ(stepSize(mw, 300, 8), 308);
}

TEST(DesktopLayoutTest, RestorePointAndDocking) {
  const DesktopLayout wide = DesktopLayout::defaults().copyWith({.marketWatchWidth = 400, .toolboxOpen = false});
  EXPECT_EQ(layoutToRestoreAfterReset(wide, std::nullopt), wide);
  // The second reset in a row keeps the layout from before the first.
  EXPECT_EQ(layoutToRestoreAfterReset(DesktopLayout::defaults(), wide), wide);
  // A layout changed since the reset is no longer the default, so it replaces the older restore
  // point.
  const DesktopLayout other = wide.copyWith({.marketWatchWidth = 300});
  EXPECT_EQ(layoutToRestoreAfterReset(other, wide), other);

  const DesktopLayout d = DesktopLayout::defaults();
  const DesktopLayout hidden = d.copyWith({.marketWatchOpen = false});
  const DesktopLayout wideOpen = d.copyWith({.marketWatchWidth = 500});
  EXPECT_TRUE(ticketDocks(true, d, 1260));
  EXPECT_FALSE(ticketDocks(true, d, 1259));
  EXPECT_TRUE(ticketDocks(true, hidden, 980));
  EXPECT_FALSE(ticketDocks(true, hidden, 979));
  // The threshold ignores the stored width: 500 docks at 1260 just as the default does. Hiding the
  // Market Watch lowers it by 280, its smallest width.
  EXPECT_TRUE(ticketDocks(true, wideOpen, 1260));
  EXPECT_FALSE(ticketDocks(false, d, 3000));
}

}  // namespace
}  // namespace qk
