// Help tip: hover and leave delays in virtual time, pinning, focus, the one
// open tip of the application, Escape and placement.
#include "qk_ui/components/qk_help_tip.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "../../support/qt_wait.h"
#include "core/clock.h"
#include "kit_fixture.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {
namespace {

using namespace std::chrono_literals;

// One 600 by 400 window holds a text field on the left and a help tip to its right, with the
// pointer parked in the far corner. The tip takes its time from `clock`, so hover and leave delays
// run out only when a test calls advance(), never through real waiting.
class QkHelpTipTest : public test::KitWindow {
 protected:
  void SetUp() override {
    KitWindow::SetUp();
    QkMotion::setReduceMotion(true);
    window->resize(600, 400);
    field = new QLineEdit(window.get());
    field->setGeometry(20, 20, 160, 28);
    field->show();
    tip = makeTip(200, 20, "A short help text.");
    // The point lies inside the window but clear of the field and the tip, so the first hover() of
    // a test is a true entry and leaveAll() a true exit.
    away = QPoint(590, 390);
    QTest::mouseMove(window.get(), away);
    test::pump();
  }
  // The tip has no layout to size it, hence the resize to its own hint. The parent widget owns the
  // returned pointer; without a `parent` argument that is the window.
  QkHelpTip* makeTip(int x, int y, const QString& message, QWidget* parent = nullptr) {
    auto* t = new QkHelpTip("Volume", message, false, parent ? parent : window.get(), &clock);
    t->move(x, y);
    t->resize(t->sizeHint());
    t->show();
    return t;
  }
  // The result is in window coordinates, so `w` must be a descendant of the window. This also has
  // to hold for a popover passed to hover().
  QPoint centreOf(QWidget* w) { return w->mapTo(window.get(), w->rect().center()); }
  void hover(QWidget* w) {
    QTest::mouseMove(window.get(), centreOf(w));
    test::pump();
  }
  void leaveAll() {
    QTest::mouseMove(window.get(), away);
    test::pump();
  }
  // Pumping after the clock moves lets events queued by a due timer take effect before the caller
  // checks anything.
  void advance(std::chrono::milliseconds ms) {
    clock.advance(ms);
    test::pump();
  }

  VirtualClock clock;
  QLineEdit* field = nullptr;
  QkHelpTip* tip = nullptr;
  QPoint away;
};

TEST_F(QkHelpTipTest, HoverOpensOnlyAfter250ms) {
  hover(tip);
  advance(200ms);
  EXPECT_FALSE(tip->isShown());
  leaveAll();
  // The 200 ms already spent hovering must be forgotten on leaving. If they still counted, the
  // second hover below would open the tip after 50 ms instead of 250.
  advance(1000ms);
  EXPECT_FALSE(tip->isShown());

  hover(tip);
  // 249 ms and then 1 ms pin the limit exactly: still closed just before 250 ms, open when it is
  // reached.
  advance(249ms);
  EXPECT_FALSE(tip->isShown());
  advance(1ms);
  ASSERT_TRUE(tip->isShown());
  ASSERT_NE(tip->popover(), nullptr);
  EXPECT_EQ(tip->popover()->objectName(), "qk-help-tip-popover");
  EXPECT_TRUE(tip->popover()->isVisible());
  EXPECT_EQ(QkHelpTip::openTip(), tip);
}

TEST_F(QkHelpTipTest, PointerCrossingToPopoverKeepsItOpenAndLeavingClosesAfter150ms) {
  hover(tip);
  advance(250ms);
  ASSERT_TRUE(tip->isShown());
  QWidget* pop = tip->popover();
  // The clock stands still while the pointer crosses, so the 150 ms leave delay cannot run out on
  // the way. The full second that follows shows that arriving on the popover cancels the close
  // rather than postponing it.
  hover(pop);
  advance(1000ms);
  EXPECT_TRUE(tip->isShown()) << "crossing onto the popover keeps it open";
  leaveAll();
  advance(149ms);
  EXPECT_TRUE(tip->isShown());
  advance(1ms);
  EXPECT_FALSE(tip->isShown());
  EXPECT_EQ(QkHelpTip::openTip(), nullptr);
}

TEST_F(QkHelpTipTest, ClickPinsAndSecondClickCloses) {
  hover(tip);
  advance(250ms);
  // The tip is already open by hover here, so this first click pins it instead of closing it. Only
  // a click on a pinned tip closes it.
  QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
  test::pump();
  EXPECT_TRUE(tip->isPinned());
  leaveAll();
  advance(1000ms);
  EXPECT_TRUE(tip->isShown()) << "a pinned tip stays open without hover";
  hover(tip);
  QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
  test::pump();
  EXPECT_FALSE(tip->isShown());
  // Dismissed: hovering again does not reopen it until the pointer has left.
  advance(1000ms);
  EXPECT_FALSE(tip->isShown());
  // Leaving and entering again lifts the dismissal, after which the usual 250 ms delay applies
  // from the start.
  leaveAll();
  hover(tip);
  advance(250ms);
  EXPECT_TRUE(tip->isShown());
}

TEST_F(QkHelpTipTest, TabOpensWithFocusRingAndTabAwayCloses) {
  QkFocusHighlight::instance().setTraditional(true);
  field->setFocus();
  test::pump();
  // Qt's default tab order follows creation order, so the tip, created right after the field, is
  // the next stop. A widget created between the two in SetUp() would take the focus instead.
  QTest::keyClick(field, Qt::Key_Tab);
  test::pump();
  ASSERT_TRUE(tip->hasFocus());
  // The clock has not moved since the key press: opening by focus skips the hover delay.
  EXPECT_TRUE(tip->isShown());
  EXPECT_TRUE(tip->focusRingShown());
  QTest::keyClick(tip, Qt::Key_Tab);
  test::pump();
  EXPECT_FALSE(tip->hasFocus());
  EXPECT_FALSE(tip->isShown());
}

TEST_F(QkHelpTipTest, EnterActivatesOnceAndRepeatsDoNothing) {
  tip->setFocus(Qt::TabFocusReason);
  test::pump();
  ASSERT_TRUE(tip->isShown());
  // Open by focus: the first Enter closes it (second activation), repeats do nothing.
  QTest::keyPress(tip, Qt::Key_Return);
  test::pump();
  EXPECT_FALSE(tip->isShown());
  // QTest::keyPress sends a fresh press, so a held key is imitated with a hand-made event whose
  // auto-repeat flag is true. The tip has to accept it as well as ignore it, otherwise Qt would
  // offer the event to the parent widget.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
  QApplication::sendEvent(tip, &repeat);
  EXPECT_TRUE(repeat.isAccepted());
  EXPECT_FALSE(tip->isShown());
  // The release ends the hold. Space is then a new activation, and since the tip is closed it
  // opens it pinned.
  QTest::keyRelease(tip, Qt::Key_Return);
  QTest::keyClick(tip, Qt::Key_Space);
  EXPECT_TRUE(tip->isShown());
  EXPECT_TRUE(tip->isPinned());
}

TEST_F(QkHelpTipTest, OpeningSecondTipClosesFirstWithoutMovingFocus) {
  QkHelpTip* second = makeTip(300, 20, "Another help text.");
  field->setFocus();
  test::pump();
  hover(tip);
  advance(250ms);
  ASSERT_TRUE(tip->isShown());
  hover(second);
  advance(250ms);
  EXPECT_TRUE(second->isShown());
  EXPECT_FALSE(tip->isShown());
  EXPECT_EQ(QkHelpTip::openTip(), second);
  EXPECT_TRUE(field->hasFocus());
  // Pinning one closes the other too.
  QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
  // No time has passed since the click, so `second` closes because another tip opened and not
  // because its own 150 ms leave delay ran out.
  test::pump();
  EXPECT_TRUE(tip->isShown());
  EXPECT_FALSE(second->isShown());
}

TEST_F(QkHelpTipTest, EscapeClosesTipOnlyAndGivesFocusBack) {
  bool dialogClosed = false;
  QkHelpTip* inner = nullptr;
  QLineEdit* innerField = nullptr;
  QkRoute* route = showQkDialog(window.get(), [&](QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedSize(300, 160);
    innerField = new QLineEdit(box);
    innerField->setGeometry(10, 10, 150, 28);
    inner = new QkHelpTip("Price", "Help inside a dialog.", false, box, &clock);
    inner->move(200, 10);
    inner->resize(inner->sizeHint());
    return box;
  });
  route->onClosed([&](std::optional<QVariant>) { dialogClosed = true; });
  test::pump();
  // The field needs the focus before the click, because the tip must remember where the focus came
  // from to give it back on Escape.
  innerField->setFocus();
  test::pump();
  ASSERT_TRUE(innerField->hasFocus());
  QTest::mouseClick(inner, Qt::LeftButton, {}, inner->rect().center());
  test::pump();
  ASSERT_TRUE(inner->isShown());
  ASSERT_TRUE(inner->hasFocus());

  // Press without release: Escape counts as held until the keyRelease further down, and the
  // repeats in between belong to the press that closed the tip.
  QTest::keyPress(inner, Qt::Key_Escape);
  test::pump();
  EXPECT_FALSE(inner->isShown());
  EXPECT_FALSE(dialogClosed) << "the Escape that closed the tip must not reach the dialog";
  EXPECT_TRUE(innerField->hasFocus()) << "focus returns to the field that had it before the click";
  // Held Escape: repeats are swallowed too.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
  // The repeat goes to the field, which has the focus by now. Swallowing it therefore cannot
  // depend on the tip still being focused.
  QApplication::sendEvent(innerField, &repeat);
  test::pump();
  EXPECT_FALSE(dialogClosed);
  QTest::keyRelease(innerField, Qt::Key_Escape);
  test::pump();
  EXPECT_FALSE(dialogClosed);
  // A fresh Escape now reaches the dialog.
  QTest::keyClick(innerField, Qt::Key_Escape);
  test::pump();
  EXPECT_TRUE(dialogClosed);
}

TEST_F(QkHelpTipTest, TapOutsideClosesAndScrollingMoreThanHalfPixelCloses) {
  QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
  test::pump();
  ASSERT_TRUE(tip->isShown());
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
  test::pump();
  EXPECT_FALSE(tip->isShown());

  auto* area = new QScrollArea(window.get());
  area->setGeometry(20, 100, 300, 120);
  // Created without a parent, since setWidget() hands ownership to the scroll area. At 600 px high
  // inside a 120 px area it leaves room to scroll.
  auto* content = new QWidget();
  content->resize(280, 600);
  area->setWidget(content);
  area->show();
  QkHelpTip* inList = makeTip(20, 30, "In a list.", content);
  test::pump();
  QTest::mouseClick(inList, Qt::LeftButton, {}, inList->rect().center());
  test::pump();
  ASSERT_TRUE(inList->isShown());
  // Scroll bar values are whole numbers, so 1 is the smallest step that exceeds half a pixel.
  area->verticalScrollBar()->setValue(1);
  test::pump();
  EXPECT_FALSE(inList->isShown());
}

TEST_F(QkHelpTipTest, PopoverFollowsItsButtonAndWindow) {
  QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
  test::pump();
  ASSERT_TRUE(tip->isShown());
  const QRect before = tip->popover()->geometry();
  tip->move(tip->pos() + QPoint(40, 30));
  test::pump();
  // The popover shifts by exactly the button's own (40, 30), which holds as long as neither
  // position is pushed inwards by a window edge.
  EXPECT_EQ(tip->popover()->geometry(), before.translated(40, 30));
  // A window too small for the popover below the button puts it above.
  window->resize(600, tip->geometry().bottom() + 30);
  test::pump();
  EXPECT_LE(tip->popover()->geometry().bottom(), tip->geometry().top());
}

// The arguments are the area, the anchor point, the gap and the popover size. The first case gives
// x = 100 - 200 / 2 = 0, raised to the margin of 8, and y = 50 + 12 = 62. In the second, 392 + 60
// passes 400, so y = 380 - 12 - 60 = 308. In the third, above would be -42, so y stays 30 + 12 =
// 42. A width of 210 cannot hold 200 plus two margins, giving (210 - 200) / 2 = 5. The last x is
// 600 - 200 - 8 = 392.
TEST(QkHelpTipPlacement, BelowAboveAndCentred) {
  const QSizeF area(600, 400);
  // Room below: it goes below.
  EXPECT_EQ(QkHelpTip::placePopover(area, {100, 50}, 12, {200, 60}), QPointF(8, 62));
  // Near the bottom: above.
  EXPECT_EQ(QkHelpTip::placePopover(area, {300, 380}, 12, {200, 60}), QPointF(200, 308));
  // Neither fits: below, clamped to the bottom margin.
  EXPECT_EQ(QkHelpTip::placePopover({600, 70}, {300, 30}, 12, {200, 60}).y(), 42);
  // A narrow window: centred.
  EXPECT_EQ(QkHelpTip::placePopover({210, 400}, {20, 50}, 12, {200, 60}).x(), 5);
  // Right edge clamp.
  EXPECT_EQ(QkHelpTip::placePopover(area, {590, 50}, 12, {200, 60}).x(), 392);
  // Each side loses the margin of 8 twice, and the width is capped at 320: 500 - 16 = 484, while
  // 984 becomes 320. An area smaller than its margins gives 0, not a negative size.
  EXPECT_EQ(QkHelpTip::popoverLimits({1000, 500}), QSizeF(320, 484));
  EXPECT_EQ(QkHelpTip::popoverLimits({10, 10}), QSizeF(0, 0));
}

TEST_F(QkHelpTipTest, PopoverOpensAboveNearBottomAndLongMessageWrapsAt320) {
  const QString longText =
      "This is a long help message that explains in detail what the field means, how it is "
      "used and what happens when the value is changed.";
  QkHelpTip* low = makeTip(300, 370, longText);
  QTest::mouseClick(low, Qt::LeftButton, {}, low->rect().center());
  test::pump();
  ASSERT_TRUE(low->isShown());
  QWidget* pop = low->popover();
  // The window would allow 600 - 16 = 584 px, so it is the 320 px cap that decides the width and
  // forces the text to wrap.
  EXPECT_EQ(pop->width(), 320);
  EXPECT_LT(pop->geometry().bottom(), low->geometry().top() + 1);
  auto* text = pop->findChild<QkTextView*>();
  ASSERT_NE(text, nullptr);
  EXPECT_GT(text->lineCountFor(text->width()), 1);
}

TEST_F(QkHelpTipTest, AppTipLabelInBothLanguages) {
  AppTip en("New password", "Use at least 8 characters.", window.get());
  EXPECT_EQ(en.accessibleName(), "Help: New password");
  auto* zhHost = new QWidget(window.get());
  // The scope is attached to the host before the tip is built under it. Only the "Help:" prefix
  // follows the language; the title and message passed in are shown as given.
  new LocalizationScope(zhHost, LocaleId{"zh", "Hant", ""});
  AppTip zh("New password", "Use at least 8 characters.", zhHost);
  EXPECT_EQ(zh.accessibleName(), QString::fromUtf8("說明：New password"));
  EXPECT_EQ(zh.accessibleDescription(), "Use at least 8 characters.");
}

}  // namespace
}  // namespace qk
