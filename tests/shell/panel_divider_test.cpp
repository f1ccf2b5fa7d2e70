/*
 * Drives a resize divider with synthetic mouse, key and accessibility input and checks what it
 * reports to its owner. The fixture plays that owner: the divider calls back with a wanted size,
 * the fixture stores it and pushes it back through setParams(). A test that changes size, closed
 * or limits by hand must therefore call push() before it goes on. Time comes from a virtual clock,
 * so double-click gaps are exact to the millisecond.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "core/clock.h"
#include "qk_ui/theme/qk_motion.h"
#include "shell/panel_divider.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

using namespace std::chrono_literals;

// A Market Watch-like owner: applies resizes, counts resets, toggles and
// commits, as the shell's regions do.
class DividerHost : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 600);
    open(Qt::Vertical, 1, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Replaces the divider, so a test can switch the axis after SetUp() has made the vertical one.
  // Size, closed and limits are left as they are and handed over by push() at the end; a pointer
  // to the old divider is dead afterwards.
  void open(Qt::Orientation axis, int direction, double collapsed) {
    delete divider;
    PanelDividerParams p;
    p.axis = axis;
    p.direction = direction;
    p.collapsedSize = collapsed;
    p.onResize = [this](const PanelResize& r) {
      resizes << r;
      // A collapse leaves size alone, so the last open size is kept while the panel is closed: a
      // drag from 560 down to 216 reports 280 with collapse set, and size stays 560.
      if (r.collapse) closed = true;
      else {
        closed = false;
        size = r.size;
      }
      push();
    };
    p.onReset = [this] { ++resets; };
    p.onToggle = [this] { ++toggles; };
    p.onCommit = [this] { ++commits; };
    p.valueText = [](double s) { return QString::number(qRound(s)) + QStringLiteral(" px"); };
    p.closedText = QStringLiteral("Hidden");
    p.label = QStringLiteral("Market Watch width");
    divider = new PanelDivider(p, &clock, &window);
    if (axis == Qt::Vertical) divider->setGeometry(313, 0, 6, 600);
    else divider->setGeometry(0, 347, 900, 6);
    // A child made after its parent is on screen stays hidden until it is shown, which is the case
    // when a test calls open() again.
    divider->show();
    push();
  }
  void push() {
    // Starts from the divider's present params, so the callbacks and texts set in open() survive
    // and just these three fields change.
    PanelDividerParams p = divider->params();
    p.size = size;
    p.closed = closed;
    p.limits = limits;
    divider->setParams(p);
  }
  QPoint mid() const { return divider->rect().center(); }
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(divider, button, {}, at); }
  void move(QPoint at) {
    // Built by hand so that the event carries the left button as held. The points are local to the
    // divider, which stays put while sizes change here, so an offset from the press point equals
    // the drag distance.
    QMouseEvent e(QEvent::MouseMove, at, divider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &e);
  }
  void release(QPoint at) { QTest::mouseRelease(divider, Qt::LeftButton, {}, at); }
  void click(QPoint at) {
    press(at);
    release(at);
  }

  QWidget window;
  PanelDivider* divider = nullptr;
  VirtualClock clock;
  PanelLimits limits = marketWatchLimits(false, 1600);
  double size = 316;
  bool closed = false;
  QList<PanelResize> resizes;
  int resets = 0, toggles = 0, commits = 0;
};

TEST_F(DividerHost, DragSnapsTagsAndCommitsOnce) {
  // Distances count from the press, not from the move before: 316 + 50 = 366, 316 + 5 = 321 snaps
  // to 316, 316 + 400 = 716 is clamped to 560, and 316 - 100 = 216 collapses.
  press(mid());
  ASSERT_TRUE(divider->isDragging());
  ASSERT_NE(divider->tagLabel(), nullptr);
  move(mid() + QPoint(50, 0));
  EXPECT_EQ(size, 366);
  move(mid() + QPoint(5, 0));  // within 8 of the default: snaps
  EXPECT_EQ(resizes.last(), (PanelResize{316, PanelTag::defaultSize, false}));
  move(mid() + QPoint(400, 0));
  move(mid() + QPoint(420, 0));  // still clamped at max: reported once
  EXPECT_EQ(resizes.size(), 3);
  EXPECT_EQ(resizes.last(), (PanelResize{560, PanelTag::largest, false}));
  EXPECT_TRUE(divider->isOutOfRange());
  EXPECT_EQ(divider->shownTag(), PanelTag::largest);
  move(mid() + QPoint(-100, 0));  // 216 < 250: collapses
  EXPECT_TRUE(closed);
  EXPECT_EQ(resizes.last(), (PanelResize{280, PanelTag::closed, true}));
  release(mid() + QPoint(-100, 0));
  EXPECT_FALSE(divider->isDragging());
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(resets, 0);
}

TEST_F(DividerHost, ADragFromAClosedPanelStartsAtTheRailAndEscapeKeepsItClosed) {
  // The stored size is still 316, but a closed panel drags from its collapsed size: 36 + 250 =
  // 286.
  closed = true;
  push();
  press(mid());
  move(mid() + QPoint(250, 0));
  EXPECT_FALSE(closed);
  EXPECT_EQ(size, 286);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(closed);
  EXPECT_EQ(resizes.last(), (PanelResize{280, PanelTag::closed, true}));
  EXPECT_EQ(divider->shownTag(), PanelTag::none);
  const int reported = resizes.size();
  move(mid() + QPoint(300, 0));  // ignored after Escape
  EXPECT_EQ(resizes.size(), reported);
  release(mid());
  EXPECT_EQ(commits, 1);
}

TEST_F(DividerHost, DoubleClickResetsOnlyWithinTimeAndDistance) {
  struct Case {
    const char* name;
    std::chrono::milliseconds gap;
    int apart;
    int moveBy;
    int wantResets;
  };
  const Case cases[] = {
      {"300 ms, same spot", 300ms, 0, 0, 1},
      {"301 ms", 301ms, 0, 0, 0},
      {"8 px apart", 100ms, 8, 0, 1},
      {"9 px apart", 100ms, 9, 0, 0},
      {"3 px wobble is still a click", 100ms, 0, 3, 1},
  };
  for (const Case& c : cases) {
    resets = 0;
    // Keeps the cases apart: a full second is well past the 300 ms limit, so the last click of one
    // case can't pair with the first click of the next.
    clock.advance(1s);
    const QPoint at(3, 200);
    press(at);
    if (c.moveBy) {
      move(at + QPoint(0, c.moveBy));
      move(at);
    }
    release(at);
    clock.advance(c.gap);
    click(at + QPoint(0, c.apart));
    EXPECT_EQ(resets, c.wantResets) << c.name;
  }
  // A secondary-button press starts no drag.
  press(QPoint(3, 10), Qt::RightButton);
  EXPECT_FALSE(divider->isDragging());
}

TEST_F(DividerHost, KeysStepResetAndToggle) {
  // With direction -1, down shrinks the panel: 200, 192, 184, then 176 is held at 180, and up
  // gives 188. Those four key presses make the four commits.
  open(Qt::Horizontal, -1, 34);
  limits = toolboxLimits(800);
  size = 200;
  push();
  divider->setFocus();
  ASSERT_TRUE(divider->hasFocus());
  QTest::keyClick(divider, Qt::Key_Down);
  EXPECT_EQ(size, 192);
  QTest::keyClick(divider, Qt::Key_Down);
  QTest::keyClick(divider, Qt::Key_Down);  // stops at the minimum
  EXPECT_EQ(size, 180);
  QTest::keyClick(divider, Qt::Key_Up);  // up enlarges a horizontal divider's panel
  EXPECT_EQ(size, 188);
  EXPECT_EQ(commits, 4);
  QTest::keyClick(divider, Qt::Key_Return);
  QTest::keyClick(divider, Qt::Key_Space);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(toggles, 1);
  closed = true;
  push();
  QTest::keyClick(divider, Qt::Key_Up);  // consumed, nothing happens
  EXPECT_EQ(size, 188);
  EXPECT_EQ(commits, 4);
}

TEST_F(DividerHost, LineShowsOnHoverDragAndFocusAndIsASlider) {
  divider->clearFocus();
  EXPECT_FALSE(divider->lineShown());
  divider->setFocus();
  EXPECT_TRUE(divider->lineShown());
  EXPECT_DOUBLE_EQ(divider->lineOpacity(), 1.0);
  EXPECT_EQ(divider->toolTip(), QStringLiteral("Drag to resize. Double-click to reset."));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(divider);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Slider);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Market Watch width"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("316 px"));
  ASSERT_NE(a->actionInterface(), nullptr);
  // What an increase and a decrease would give, as spoken, and the value.
  EXPECT_EQ(a->actionInterface()->localizedActionDescription(QAccessibleActionInterface::increaseAction()),
            QStringLiteral("324 px"));
  EXPECT_EQ(a->actionInterface()->localizedActionDescription(QAccessibleActionInterface::decreaseAction()),
            QStringLiteral("308 px"));
  ASSERT_NE(a->valueInterface(), nullptr);
  EXPECT_EQ(a->valueInterface()->currentValue().toDouble(), 316);
  a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(size, 324);
  closed = true;
  push();
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Hidden"));
  EXPECT_TRUE(a->actionInterface()->localizedActionDescription(QAccessibleActionInterface::increaseAction()).isEmpty())
      << "nothing to step while hidden";
}

}  // namespace
}  // namespace qk
