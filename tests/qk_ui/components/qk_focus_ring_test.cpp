#include "qk_ui/components/qk_focus_ring.h"

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace qk {
namespace {

TEST(QkFocusRingTest, RingGeometry) {
  const QRectF child(10, 10, 100, 30);
  // Gap 2: the 2 px stroke's centre line is 3 px outside, radius 9 + 3.
  EXPECT_EQ(QkFocusRing::ringRect(child, 2), QRectF(7, 7, 106, 36));
  EXPECT_EQ(QkFocusRing::ringRadius(9, 2), 12);
  // Gap -2: 1 px inside, radius one less than the child's.
  EXPECT_EQ(QkFocusRing::ringRect(child, -2), QRectF(11, 11, 98, 28));
  EXPECT_EQ(QkFocusRing::ringRadius(9, -2), 8);
  EXPECT_EQ(QkFocusRing::ringRadius(0, -3), 0);
}

class QkFocusRingWidgetTest : public test::KitWindow {};

TEST_F(QkFocusRingWidgetTest, InvisibleRingLeavesTheChildAlone) {
  auto* child = new QWidget(window.get());
  child->setGeometry(50, 50, 80, 30);
  child->show();
  const QImage before = test::grabImage(window.get());
  auto* ring = new QkFocusRing(child, 6, 2);
  EXPECT_FALSE(ring->isVisible());
  EXPECT_EQ(child->geometry(), QRect(50, 50, 80, 30));
  EXPECT_EQ(test::grabImage(window.get()), before);
  ring->setRingVisible(true);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->geometry(), QRect(46, 46, 88, 38));
  const QImage after = test::grabImage(window.get());
  EXPECT_TRUE(test::near(after.pixel(90, 47), tokens().accentText, 30));
  // Moving the child moves the ring.
  child->move(100, 100);
  EXPECT_EQ(ring->geometry(), QRect(96, 96, 88, 38));
  ring->setRingVisible(false);
  EXPECT_FALSE(ring->isVisible());
}

}  // namespace
}  // namespace qk
