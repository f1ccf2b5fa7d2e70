/*
 * Checks the buy and sell tiles and the place button: heights, colours, accessible names, clicks
 * and the press animation. The metrics test works on plain numbers, while the others build real
 * widgets in the fixture's window, feed them content and read back geometry, grabbed pixels or the
 * accessibility interface. A shared helper sets up a tile and counts its presses, so a test can
 * click and compare the count. Expected colours come from the fixture's theme tokens, not from
 * literals.
 */
#include <QAccessible>
#include <QTest>
#include <cmath>
#include <limits>

#include "kit_fixture.h"
#include "qk_ui/components/trade_buttons.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {
namespace {

TEST(TradeButtonMetrics, HeightFollowsTextScaleAndNumberLineHeight) {
  const QString family = QkText::numberFamily();
  const double height = QkText::numberHeight();
  // The number font is set for the whole process, so the old line height is read first and put
  // back at the end. The checks in between are non-fatal; a fatal ASSERT would return early and
  // leave 1.2 set for later tests.
  QkText::setNumberFont(family, 1.2);
  const TradeButtonMetrics m{62, 12, 19};
  EXPECT_DOUBLE_EQ(m.heightFor(1), 62);  // 14.52 + 18 + 22.8 is below the minimum
  // Both text lines grow with the scale, the 18 does not: 12 * 1.5 * 1.21 = 21.78 and 19 * 1.5 *
  // 1.2 = 34.2, in total 73.98, which is above the minimum of 62.
  EXPECT_NEAR(m.heightFor(1.5), 21.78 + 18 + 34.2, 1e-9);
  // A NaN scale has to end at the minimum. Comparisons with NaN are false, so a plain max could
  // return NaN or the minimum depending on its argument order.
  EXPECT_DOUBLE_EQ(m.heightFor(std::numeric_limits<double>::quiet_NaN()), 62);
  EXPECT_DOUBLE_EQ(TradeButtonMetrics::withShortcuts().minHeight, 62);
  EXPECT_DOUBLE_EQ(TradeButtonMetrics::withShortcuts().labelSize, 12);
  EXPECT_DOUBLE_EQ(TradeButtonMetrics::withShortcuts().priceSize, 19);
  EXPECT_DOUBLE_EQ(TradeButtonMetrics::regular().minHeight, 76);
  EXPECT_DOUBLE_EQ(TradeButtonMetrics::regular().labelSize, 13);
  EXPECT_DOUBLE_EQ(TradeButtonMetrics::regular().priceSize, 22);
  QkText::setNumberFont(family, height);
}

class TradeButtonsTest : public test::KitWindow {
 protected:
  // The window is the Qt parent and deletes the tile. A dash as the price also sets the price
  // state to none, which keeps text and state in step.
  QkTradeTile* tile(QkSide side, const QString& price, QkTileState state, int width = 200) {
    auto* t = new QkTradeTile(side, window.get());
    t->setSizes(13, 22);
    t->setContent({side == QkSide::buy ? "Buy by market" : "Sell by market", price, state,
                   "Sending…", false});
    t->setPrice(5, QkTick::up, price == "—" ? QkPriceState::none : QkPriceState::live);
    t->setOnPressed([this] { ++presses; });
    t->setGeometry(20, 20, width, 84);
    t->show();
    return t;
  }
  // gtest builds a new fixture object for each test, so the count starts at 0 every time.
  int presses = 0;
};

TEST_F(TradeButtonsTest, ColoursByState) {
  const QkColorTokens& t = tokens();
  struct Case {
    QkSide side;
    QkTileState state;
    QRgb fill, border, content;
  };
  const Case cases[] = {
      {QkSide::buy, QkTileState::rest, t.buySolid, t.buySolid, t.onSolid},
      {QkSide::sell, QkTileState::armed, t.sellSolid, t.sellSolid, t.onSolid},
      {QkSide::buy, QkTileState::sending, t.buySolid, t.buySolid, t.onSolid},
      {QkSide::buy, QkTileState::pressed, t.buySolidPress, t.buySolidPress, t.onSolid},
      {QkSide::sell, QkTileState::pressed, t.sellSolidPress, t.sellSolidPress, t.onSolid},
      {QkSide::sell, QkTileState::disabled, t.surfaceRaised, t.divider, t.textDisabled},
  };
  for (const Case& c : cases) {
    const QkTradeColors got = QkTradeColors::of(t, c.side, c.state);
    EXPECT_EQ(got.fill, c.fill);
    EXPECT_EQ(got.border, c.border);
    EXPECT_EQ(got.content, c.content);
  }
  // The tile really paints its fill.
  auto* sell = tile(QkSide::sell, "1.23456", QkTileState::rest);
  const QImage img = test::grabImage(sell);
  // The sample lies 6 px inside the tile's left edge and 10 px above the image's bottom, to hit
  // the fill rather than the edge.
  EXPECT_TRUE(test::near(img.pixel(int(sell->tileRect().left()) + 6, img.height() - 10), t.sellSolid));
}

TEST_F(TradeButtonsTest, DisabledTileIgnoresTapsAndSaysSo) {
  auto* t = tile(QkSide::buy, "1.23456", QkTileState::disabled);
  QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
  EXPECT_EQ(presses, 0);
  // Queried once and read again after setContent, so the interface must report the tile's current
  // state, not the one at query time. Qt owns it, and the ASSERT below stops the test before a
  // null pointer is used.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_TRUE(a->state().disabled);
  t->setContent({"Buy by market", "1.23456", QkTileState::rest, "Sending…", false});
  QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(a->state().disabled);
}

TEST_F(TradeButtonsTest, NoPriceShowsDashAndStillJoinsTheLabel) {
  auto* t = tile(QkSide::sell, "—", QkTileState::rest);
  EXPECT_EQ(t->priceCell()->state(), QkPriceState::none);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
  EXPECT_EQ(a->text(QAccessible::Name), "Sell by market —");
}

TEST_F(TradeButtonsTest, WidePricesShrinkAgainstTheirSideEdge) {
  // The price line uses the content colour (onSolid) on the side fill: find
  // the outermost content pixel on the price line.
  auto edge = [&](QkTradeTile* t, bool leftmost) {
    const QImage img = test::grabImage(t);
    const QRectF line = t->priceRect();
    const QRgb fill = t->side() == QkSide::buy ? tokens().buySolid : tokens().sellSolid;
    // Stays -1 if no pixel differs from the fill; the checks below then fail, as -1 is more than 2
    // px from the expected edge.
    int found = -1;
    for (int y = int(line.top()); y < int(line.bottom()); ++y)
      for (int x = int(t->tileRect().left()) + 2; x < int(t->tileRect().right()) - 2; ++x)
        if (!test::near(img.pixel(x, y), fill, 40)) {
          if (found < 0 || (leftmost ? x < found : x > found)) found = x;
        }
    return found;
  };
  const QString wide = "123456.12345";
  auto* sell = tile(QkSide::sell, wide, QkTileState::rest, 110);
  auto* buy = tile(QkSide::buy, wide, QkTileState::rest, 110);
  // The helper puts both tiles at (20, 20) with height 84, so the first ends at y = 104 and 120
  // clears it.
  buy->move(20, 120);
  EXPECT_LT(sell->priceFit(), 1.0);
  EXPECT_LT(buy->priceFit(), 1.0);
  // A shrunk price keeps its 14 px inset on the tile's own side: sell on the left, buy on the
  // right. Shrinking towards the centre would move the outermost pixel inwards and fail here.
  EXPECT_NEAR(edge(sell, true), sell->tileRect().left() + 14, 2);
  EXPECT_NEAR(edge(buy, false), buy->tileRect().right() - 14, 2);
  auto* roomy = tile(QkSide::sell, "1.23456", QkTileState::rest, 260);
  EXPECT_DOUBLE_EQ(roomy->priceFit(), 1.0);
}

TEST_F(TradeButtonsTest, PressedTileScalesOnlyItsDrawing) {
  // With reduced motion the scale jumps to its end value at once, so the checks need no waiting.
  QkMotion::setReduceMotion(true);
  auto* t = tile(QkSide::buy, "1.23456", QkTileState::rest);
  const QSize before = t->size();
  const QSize hint = t->sizeHint();
  t->setContent({"Buy by market", "1.23456", QkTileState::pressed, "", false});
  EXPECT_DOUBLE_EQ(t->drawScale(), 0.985);
  EXPECT_EQ(t->size(), before);
  EXPECT_EQ(t->sizeHint(), hint);
  t->setContent({"Buy by market", "1.23456", QkTileState::rest, "", false});
  EXPECT_DOUBLE_EQ(t->drawScale(), 1.0);
}

TEST_F(TradeButtonsTest, PressedScaleAnimatesOver80ms) {
  auto* t = tile(QkSide::buy, "1.23456", QkTileState::rest);
  t->setContent({"Buy by market", "1.23456", QkTileState::pressed, "", false});
  EXPECT_DOUBLE_EQ(t->drawScale(), 1.0);
  // Spins the event loop, which the animation needs to advance, for well over 80 ms. Reduced
  // motion must be off, or the check above would already read 0.985.
  QTest::qWait(200);
  EXPECT_DOUBLE_EQ(t->drawScale(), 0.985);
}

TEST_F(TradeButtonsTest, PlaceButton) {
  auto* b = new QkPlaceButton(QkSide::buy, window.get());
  // The trailing space is part of the label: the accessible name expected below is label and price
  // text with just that one space between them.
  b->setLabel("Place Buy Limit at ");
  b->setPriceText("1.23456");
  b->setSendingText("Sending…");
  b->setOnPressed([this] { ++presses; });
  b->setGeometry(10, 10, 300, b->sizeHint().height());
  b->show();
  EXPECT_GE(b->buttonRect().height(), 56);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
  EXPECT_EQ(a->text(QAccessible::Name), "Place Buy Limit at 1.23456");
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_EQ(presses, 1);
  b->setState(QkTileState::disabled);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(a->state().disabled);
  // Disabled: raised fill with a divider border.
  const QImage img = test::grabImage(b);
  EXPECT_TRUE(test::near(img.pixel(int(b->buttonRect().left()) + 8, img.height() / 2 + 16),
                         tokens().surfaceRaised));
  // While sending, the sending text replaces label and price in the accessible name.
  b->setState(QkTileState::sending);
  EXPECT_EQ(a->text(QAccessible::Name), "Sending…");
}

}  // namespace
}  // namespace qk
