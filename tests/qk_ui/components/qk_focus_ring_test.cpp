#include "qk_ui/components/qk_focus_ring.h"

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "qk_ui/components/qk_button.h"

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

namespace qk {
namespace {

TEST_F(QkFocusRingWidgetTest, ATightParentHandsTheRingToAnAncestorWithRoom) {
  // A button that fills its column exactly, as the gate and sign-up buttons do.
  auto* column = new QWidget(window.get());
  column->setGeometry(40, 40, 200, 40);
  auto* target = new QWidget(column);
  target->setGeometry(0, 0, 200, 40);
  column->show();
  auto* ring = new QkFocusRing(target, 8, 2);
  ring->setRingVisible(true);
  ASSERT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->parentWidget(), window.get());
  EXPECT_EQ(ring->geometry(), QRect(36, 36, 208, 48));
  // All four sides are drawn, outside the column.
  const QImage img = test::grabImage(window.get());
  for (const QPoint& p : {QPoint(37, 60), QPoint(242, 60), QPoint(140, 37), QPoint(140, 82)})
    EXPECT_TRUE(test::near(img.pixel(p), tokens().accentText, 60)) << p.x() << "," << p.y();
  // It follows the column when that moves, and goes with the target.
  column->move(60, 60);
  EXPECT_EQ(ring->geometry(), QRect(56, 56, 208, 48));
  QPointer<QkFocusRing> gone(ring);
  delete column;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

}  // namespace
}  // namespace qk

namespace qk {
namespace {

TEST_F(QkFocusRingWidgetTest, ARingHostedHigherUpIsDeletedByItsHostNotByItsControl) {
  // A button filling its column: its ring lies in the window, beside the column.
  auto* column = new QWidget(window.get());
  column->setGeometry(40, 40, 200, 40);
  auto* button = new QkButton(QStringLiteral("Send"), QkButtonVariant::primary, column);
  button->setGeometry(0, 0, 200, 40);
  column->show();
  QPointer<QkFocusRing> ring(button->focusRing());
  ASSERT_TRUE(ring);
  ring->setRingVisible(true);
  ASSERT_EQ(ring->parentWidget(), window.get());
  ASSERT_TRUE(ring->isVisible());

  // A screen cleared from a list of its widgets taken beforehand (the ring
  // among them): the button goes first, its ring stays for the list.
  const QList<QWidget*> all = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(all.contains(ring.data()));
  delete column;
  ASSERT_TRUE(ring) << "the control deleted its ring by hand";
  EXPECT_FALSE(ring->isVisible()) << "a ring without its control is not drawn";
  for (QWidget* w : all)
    if (w != column) delete w;
  EXPECT_TRUE(ring.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Left alone, the ring goes soon after its control.
  auto* other = new QkButton(QStringLiteral("Close"), QkButtonVariant::secondary, window.get());
  QPointer<QkFocusRing> second(other->focusRing());
  delete other;
  ASSERT_TRUE(second);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
}

}  // namespace
}  // namespace qk
