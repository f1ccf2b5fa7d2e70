/*
 * Checks the small controls by their numbers: sizes, tap areas, key handling and what they report
 * to accessibility tools. Most tests place a control in the fixture's window, click it and compare
 * what its callback recorded. Where several forms exist, a table of flags and expected sizes is
 * run through controls that are never shown. The spinner test runs in real time, because it has to
 * see the angle change.
 */
#include <QTest>

#include "kit_fixture.h"
#include "qk_ui/components/qk_add_button.h"
#include "qk_ui/components/qk_chip.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {
namespace {

class QkControlsTest : public test::KitWindow {
 protected:
  // The window is the parent because the enlarged tap area reaches beyond the control. The
  // position leaves free space above and below, where the tests click.
  QkSegmented* segmented(std::optional<double> minTap, std::optional<double> height) {
    auto* s = new QkSegmented({{"Market"}, {"Limit"}, {"Stop"}}, window.get());
    s->setMinTapHeight(minTap);
    s->setSegmentHeight(height);
    s->setOnChanged([this](int i) { taps << i; });
    s->move(60, 120);
    s->resize(s->sizeHint());
    s->show();
    return s;
  }
  // Keeps the reported indices in order, so a test sees repeated and missing reports and not just
  // the last one.
  QList<int> taps;
};

// A segment height of 28 gives a control of 32. To reach 44 it lacks 12, so 6 are added above and
// 6 below.
TEST_F(QkControlsTest, SegmentedTapAreaGrowsByTheMissingHeight) {
  QkSegmented* s = segmented(44, 28);
  EXPECT_EQ(s->height(), 32);
  EXPECT_EQ(s->tapExtra(), 6);
  ASSERT_NE(s->expandedTapArea(), nullptr);
  EXPECT_EQ(s->expandedTapArea()->geometry(), s->geometry().adjusted(0, -6, 0, 6));
  const QRectF first = s->segmentRects()[0];
  const int x = int(s->x() + first.center().x());
  // 5 px above the track lands on the segment under it; 7 px above is outside.
  test::clickAt(window.get(), QPoint(x, s->y() - 5));
  EXPECT_EQ(taps, QList<int>{0});
  test::clickAt(window.get(), QPoint(x, s->y() - 7));
  EXPECT_EQ(taps, QList<int>{0});
  const QRectF third = s->segmentRects()[2];
  // 5 px below the bottom edge, still within the 6 added there. The x position alone decides which
  // segment is hit.
  test::clickAt(window.get(), QPoint(int(s->x() + third.center().x()), s->y() + s->height() + 5));
  EXPECT_EQ(taps, (QList<int>{0, 2}));
  // A tap on the chosen segment still reports it.
  test::clickAt(window.get(), QPoint(x, s->y() + s->height() / 2));
  EXPECT_EQ(taps, (QList<int>{0, 2, 0}));

  s->setKeys({"type-market", "type-limit", "type-stop"});
  EXPECT_EQ(s->keyAt(1), "type-limit");
  EXPECT_EQ(s->indexOfKey("type-stop"), 2);
  // There are three keys, so index 5 is out of range and gives an empty string.
  EXPECT_EQ(s->keyAt(5), QString());

  // 40 + 4 is already 44, so nothing is missing and no extra area is made.
  QkSegmented* tall = segmented(44, 40);
  tall->move(60, 220);
  EXPECT_EQ(tall->tapExtra(), 0);
  EXPECT_EQ(tall->expandedTapArea(), nullptr);
  QkSegmented* none = segmented(std::nullopt, 28);
  EXPECT_EQ(none->tapExtra(), 0);
}

TEST_F(QkControlsTest, SegmentedForms) {
  struct Row {
    bool compact, fill;
    double height, text;
  };
  // The control is 4 higher than its segments. Compact and fill together cancel out to the 28 and
  // 13 of the plain form.
  for (const Row r : {Row{false, false, 28, 13}, Row{true, false, 20, 11}, Row{false, true, 34, 14},
                      Row{true, true, 28, 13}}) {
    QkSegmented s({{"A"}, {"B"}});
    s.setCompact(r.compact);
    s.setFill(r.fill);
    EXPECT_EQ(s.segmentHeight(), r.height) << r.compact << r.fill;
    EXPECT_EQ(s.textSize(), r.text) << r.compact << r.fill;
    EXPECT_EQ(s.sizeHint().height(), int(r.height + 4));
  }
  QkSegmented fill({{"One"}, {"Two"}, {"Three"}}, window.get());
  fill.setFill(true);
  fill.resize(302, 38);
  const auto rects = fill.segmentRects();
  ASSERT_EQ(rects.size(), 3);
  EXPECT_DOUBLE_EQ(rects[0].width(), rects[2].width());
  // Of 302, the edges take 4 and the two gaps of 2 another 4, which leaves 294, or 98 for each
  // segment. The texts differ in length, so equal widths show that fill ignores them.
  EXPECT_DOUBLE_EQ(rects[0].width(), (302 - 4 - 4) / 3.0);
  EXPECT_DOUBLE_EQ(rects[1].left(), rects[0].right() + 2);
}

TEST_F(QkControlsTest, SegmentedReadOnlyAndFocus) {
  auto* s = new QkSegmented({{"A"}, {"B"}}, window.get());
  s->move(10, 10);
  s->resize(s->sizeHint());
  s->show();
  QTest::mouseClick(s, Qt::LeftButton, {}, s->segmentRects()[1].center().toPoint());
  EXPECT_TRUE(taps.isEmpty());
  s->setFocusedIndex(1);
  auto* ring = s->findChild<QWidget*>("qk-focus-ring");
  // The ring may belong to the control or to the window around it, so both are searched.
  if (!ring) ring = window->findChild<QWidget*>("qk-focus-ring");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  // -1 means that no segment has the focus, which hides the ring.
  s->setFocusedIndex(-1);
  EXPECT_FALSE(ring->isVisible());
}

TEST_F(QkControlsTest, ChipForms) {
  struct Row {
    bool large, compact;
    double height, pad, text;
  };
  // The last row sets both flags and expects the sizes of the first: large wins over compact.
  for (const Row r : {Row{true, false, 34, 13, 13}, Row{false, true, 26, 9, 11.5},
                      Row{false, false, 30, 11, 12.5}, Row{true, true, 34, 13, 13}}) {
    QkChip c("1.00");
    c.setLarge(r.large);
    c.setCompact(r.compact);
    EXPECT_EQ(c.chipHeight(), r.height);
    EXPECT_EQ(c.paddingH(), r.pad);
    EXPECT_EQ(c.textSize(), r.text);
    EXPECT_EQ(c.sizeHint().height(), int(r.height));
  }
  int taps = 0;
  auto* chip = new QkChip("0.10", window.get());
  chip->setOnTap([&] { ++taps; });
  chip->setSemanticLabel("Volume 0.10");
  chip->move(20, 20);
  chip->resize(chip->sizeHint());
  chip->show();
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(chip->accessibleName(), "Volume 0.10");
  chip->setIcon(QkGlyph::plus);
  // With an icon the text no longer counts towards the width: 15 for the icon and twice the
  // padding of 11 make 37.
  EXPECT_EQ(chip->sizeHint().width(), 15 + 22);
}

TEST_F(QkControlsTest, IconButtonSizes) {
  QkIconButton b(QkGlyph::close, "Close");
  EXPECT_EQ(b.sizeHint(), QSize(24, 24));
  EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
  b.setDense(true);
  EXPECT_EQ(b.sizeHint().height(), 19);
  EXPECT_EQ(b.accessibleName(), "Close");
  b.setDense(false);
  b.setBoxed(true);
  b.setText("Close all");
  // Without a text the sum would be 34, so a larger width shows that the text got room.
  EXPECT_GT(b.sizeHint().width(), 14 + 4 + 16);

  int taps = 0;
  auto* w = new QkIconButton(QkGlyph::close, "Close", window.get());
  w->setOnPressed([&] { ++taps; });
  w->move(5, 5);
  w->resize(w->sizeHint());
  w->show();
  // A point in the corner, away from the glyph, shows that the whole box takes the click.
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(taps, 1);
}

TEST_F(QkControlsTest, AddButtonAndRemoveMark) {
  int adds = 0, removes = 0;
  auto* add = new QkAddButton("Add take profit", window.get());
  add->setOnTap([&] { ++adds; });
  add->setGeometry(10, 10, 300, 44);
  add->show();
  EXPECT_EQ(add->sizeHint().height(), 44);
  QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(2, 22));
  EXPECT_EQ(adds, 1);
  // The outline is dashed: along the top edge both colours alternate.
  const QImage img = test::grabImage(window.get());
  int stroke = 0, gap = 0;
  // Row 10 is the button's top edge, as it starts at y = 10. The scan leaves out 40 pixels at the
  // left end and 20 at the right, away from the corners. Of the 240 pixels read, each colour must
  // cover more than 60, which a solid line couldn't do.
  for (int x = 40; x < 280; ++x) {
    const QRgb px = img.pixel(10 + x, 10);
    if (test::near(px, tokens().borderStrong, 40)) ++stroke;
    else if (test::near(px, tokens().bg, 10)) ++gap;
  }
  EXPECT_GT(stroke, 60);
  EXPECT_GT(gap, 60);

  auto* mark = new QkRemoveMark("Remove take profit", window.get());
  mark->setOnTap([&] { ++removes; });
  mark->move(10, 80);
  mark->resize(mark->sizeHint());
  mark->show();
  EXPECT_EQ(mark->size(), QSize(14, 14));
  QTest::mouseClick(mark, Qt::LeftButton);
  EXPECT_EQ(removes, 1);
  EXPECT_EQ(mark->accessibleName(), "Remove take profit");
}

TEST_F(QkControlsTest, KeyCapMeasure) {
  // Measured without creating a widget. The width must exceed 22, and the height is the line
  // height of text at 10.5 plus 4.
  const QSizeF s = QkKeyCap::measure("Esc");
  EXPECT_GT(s.width(), 12 + 10);
  EXPECT_NEAR(s.height(), 10.5 * QkText::numberHeight() + 4, 0.01);
}

TEST_F(QkControlsTest, SpinnerFollowsReducedMotion) {
  auto* s = new QkSpinner(16, window.get());
  s->show();
  EXPECT_TRUE(s->isTurning());
  // Waits with the event loop running, since the spinner can't advance while the test blocks it.
  QTest::qWait(120);
  const double moving = s->angle();
  EXPECT_GT(moving, 0);
  // Switches motion off under a spinner that is already turning. It must stop where it is, with
  // its angle kept, and go on once motion is allowed again.
  QkMotion::setReduceMotion(true);
  EXPECT_FALSE(s->isTurning());
  const double stopped = s->angle();
  QTest::qWait(60);
  EXPECT_EQ(s->angle(), stopped);
  QkMotion::setReduceMotion(false);
  EXPECT_TRUE(s->isTurning());
  // A hidden spinner must not go on turning where nobody sees it.
  s->hide();
  EXPECT_FALSE(s->isTurning());

  // Shown under reduced motion: drawn unturned and never starts.
  QkMotion::setReduceMotion(true);
  auto* still = new QkSpinner(16, window.get());
  still->show();
  QTest::qWait(30);
  EXPECT_FALSE(still->isTurning());
  EXPECT_EQ(still->angle(), 0);
  EXPECT_EQ(still->icon(), QkGlyph::spinner);
}

}  // namespace
}  // namespace qk

#include <QAccessible>

namespace qk {
namespace {

// A selected chip is announced as a checked button. Without a semantic label, its text serves as
// the name.
TEST_F(QkControlsTest, PressablesAreAnnouncedAsButtons) {
  auto* chip = new QkChip("0.10", window.get());
  chip->setSelected(true);
  chip->show();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chip);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_TRUE(a->state().checked);
  EXPECT_EQ(a->text(QAccessible::Name), "0.10");
}

}  // namespace
}  // namespace qk
