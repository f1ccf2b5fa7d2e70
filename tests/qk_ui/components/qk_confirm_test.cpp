// Confirmations: the one-shot answer (first Enter only, never a key repeat),
// Escape and the close icon, showQkConfirm's results and layout rules.
#include "qk_ui/components/qk_confirm.h"

#include <QAccessible>
#include <QPointer>
#include <QTest>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_help_tip.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {
namespace {

// The callbacks from spec() count and do nothing else. They don't close the route, so a dialog
// stays open after its answer and the tests can go on sending it keys to prove that a second
// answer is ignored.
class QkConfirmTest : public test::KitWindow {
 protected:
  // The window is wider than the 420 a dialog may take, so the width check further down tests the
  // dialog's own limit and not the window's.
  void SetUp() override {
    KitWindow::SetUp();
    QkMotion::setReduceMotion(true);
    window->resize(640, 480);
  }
  // Returned by value, so a test can change its copy before opening a dialog. The callbacks hold
  // this, so they must not run after the fixture is gone.
  QkConfirmDialogSpec spec() {
    QkConfirmDialogSpec s;
    s.title = "Close 2 positions";
    s.lines = {{"EURUSD", "buy", "0.10", "+12.40", tokens().buy},
               {"XAUUSD", "sell", "1.00", "−3.10", tokens().sell}};
    s.total = {"Total", "9.30", std::nullopt, "USD"};
    s.note = "Prices may move before the orders are filled.";
    s.cancelLabel = "Cancel";
    s.confirmLabel = "Close all";
    s.closeTooltip = "Close";
    s.onCancel = [this] { ++cancels; };
    s.onConfirm = [this] { ++confirms; };
    return s;
  }
  // d is set when showQkDialog runs the builder, which must happen before this returns or the
  // caller gets null. The pumps let the dialog be shown and take the focus before a test looks at
  // it.
  QkConfirmDialog* open(const QkConfirmDialogSpec& s) {
    QkConfirmDialog* d = nullptr;
    showQkDialog(window.get(), [&](QWidget* parent) { return d = new QkConfirmDialog(s, parent); });
    test::pump();
    test::pump();
    return d;
  }
  // Hands the event straight to the widget, whichever one has the focus, and can mark it as an
  // auto-repeat, which QTest::keyClick doesn't offer. Return carries "\r" as its text, as a real
  // key press does; other keys carry none.
  static void sendKey(QWidget* w, QEvent::Type type, int key, bool repeat) {
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Return ? QString("\r") : QString(), repeat);
    QApplication::sendEvent(w, &e);
  }
  int cancels = 0;
  int confirms = 0;
};

// The first press gives the answer. Everything after it, from repeats to a click and Escape, must
// leave both counters alone.
TEST_F(QkConfirmTest, EnterConfirmsOnceEvenWhenHeldOrPressedAgain) {
  QkConfirmDialog* d = open(spec());
  ASSERT_TRUE(d->hasFocus()) << "the dialog takes the keyboard focus when shown";
  // A held Enter: press, then auto-repeats.
  sendKey(d, QEvent::KeyPress, Qt::Key_Return, false);
  for (int i = 0; i < 5; ++i) sendKey(d, QEvent::KeyPress, Qt::Key_Return, true);
  sendKey(d, QEvent::KeyRelease, Qt::Key_Return, false);
  // A second, separate Enter, numpad Enter, a click on Confirm and Escape.
  sendKey(d, QEvent::KeyPress, Qt::Key_Return, false);
  // Qt::Key_Enter is the numpad key and has a different code from Qt::Key_Return, so a dialog has
  // to handle both.
  sendKey(d, QEvent::KeyPress, Qt::Key_Enter, false);
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  sendKey(d, QEvent::KeyPress, Qt::Key_Escape, false);
  EXPECT_EQ(confirms, 1);
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(d->answered());
}

// Covers a dialog that was itself opened with Enter: the key is still down, and its repeats must
// not answer a question nobody has read.
TEST_F(QkConfirmTest, AutoRepeatAloneNeverConfirms) {
  QkConfirmDialog* d = open(spec());
  // Enter held down before the dialog opened reaches it only as repeats.
  for (int i = 0; i < 3; ++i) sendKey(d, QEvent::KeyPress, Qt::Key_Return, true);
  EXPECT_EQ(confirms, 0);
  EXPECT_FALSE(d->answered());
}

TEST_F(QkConfirmTest, EscapeAndCloseIconCancel) {
  QkConfirmDialog* d = open(spec());
  sendKey(d, QEvent::KeyPress, Qt::Key_Escape, false);
  EXPECT_EQ(cancels, 1);
  // onCancel counts without closing anything, so one route must still be there. A count of 0 would
  // mean that the key had travelled on from the dialog to the route.
  EXPECT_EQ(QkRouteStack::of(window.get())->routes().size(), 1)
      << "the dialog's own Escape does not also dismiss the route";
  // Opens above the first dialog, which is still there. The counter is shared, so it goes from 1
  // to 2.
  QkConfirmDialog* d2 = open(spec());
  auto* close = d2->findChild<QkIconButton*>("qk-confirm-close");
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_EQ(cancels, 2);
  // Enter after a cancel does nothing.
  sendKey(d2, QEvent::KeyPress, Qt::Key_Return, false);
  EXPECT_EQ(confirms, 0);
}

// A plain box lies under a confirmation. The first Escape must close the confirmation alone, and
// the second one the box.
TEST_F(QkConfirmTest, EscapeReachesOnlyTheTopmostLayer) {
  bool lowerClosed = false;
  QkRoute* lower = showQkDialog(window.get(), [](QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedSize(300, 200);
    return box;
  });
  lower->onClosed([&](std::optional<QVariant>) { lowerClosed = true; });
  test::pump();
  QkConfirmDialogSpec s = spec();
  QkConfirmDialog* d = nullptr;
  // Replaces the counting callback with one that also closes the route. d is captured by reference
  // because it is still null here and is set when the dialog is built.
  s.onCancel = [&] {
    ++cancels;
    popOwnRoute(d);
  };
  showQkDialog(window.get(), [&](QWidget* parent) { return d = new QkConfirmDialog(s, parent); });
  test::pump();
  test::pump();
  // Goes to the widget with the focus, as a real key press would, and not directly to the dialog.
  // That also tests that the focus is in the top layer.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  test::pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(lowerClosed) << "only the confirmation closes";
  EXPECT_EQ(QkRouteStack::of(window.get())->top(), lower);
  // By now the focus must have moved to the lower layer for this key to reach it. The check
  // follows without a pump, so onClosed has to run during the key event.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(lowerClosed);
}

// Compares the two forms: the dialog has one total, the sheet lists all of its totals and draws
// the first one larger.
TEST_F(QkConfirmTest, DialogShowsSingleTotalSheetShowsAllFirstNormal) {
  QkConfirmDialog* d = open(spec());
  EXPECT_EQ(d->findChildren<QWidget*>("qk-confirm-total").size(), 1);
  EXPECT_LE(d->width(), 420);
  EXPECT_EQ(d->confirmButton()->objectName(), "confirm-ok");
  EXPECT_EQ(d->cancelButton()->objectName(), "confirm-cancel");

  QkConfirmSheetSpec s;
  s.title = "Delete orders";
  s.lines = {{"#1234", "", "", "", tokens().textPrimary}};
  s.totals = {{"Orders", "3", std::nullopt, {}},
              {"Margin freed", "120.00", std::nullopt, "USD"},
              {"Swap", "0.40", std::nullopt, {}}};
  s.cancelLabel = "Cancel";
  s.confirmLabel = "Delete";
  s.onConfirm = [this] { ++confirms; };
  // Built without a route, as a direct child of the window, so the test has to set its size. The
  // height is asked for the width of 400, since text may wrap.
  auto* sheet = new QkConfirmSheet(s, window.get());
  sheet->resize(400, sheet->heightForWidth(400));
  sheet->show();
  test::pump();
  const auto totals = sheet->findChildren<QWidget*>("qk-confirm-total");
  ASSERT_EQ(totals.size(), 3);
  auto firstLabel = totals[0]->findChildren<QkTextView*>().first();
  // Taken from the third total, which has no currency; the one in between has a currency and is
  // checked as money below. Totals after the first have labels of 12.5 instead of 14.
  auto secondLabel = totals[2]->findChildren<QkTextView*>().first();
  EXPECT_EQ(firstLabel->baseStyle().size, 14);
  EXPECT_EQ(secondLabel->baseStyle().size, 12.5);
  // A money total drawn small keeps its value at 13.5; only the weight changes.
  auto* money = totals[1]->findChild<QkMoney*>();
  ASSERT_NE(money, nullptr);
  EXPECT_EQ(money->spans()[0].style->size, 13.5);
  EXPECT_EQ(money->spans()[0].style->weight, 500);
  // The currency is smaller than the amount: 13.5 * 0.78 = 10.53. The tiny tolerance allows for
  // rounding in the floating-point product.
  EXPECT_NEAR(money->spans()[1].style->size, 10.53, 1e-9);
  // A line with nothing but the id still takes 40 and keeps the blanks.
  auto* line = sheet->findChild<QWidget*>("qk-confirm-line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->height(), 40);
  // The side and the volume are empty, but the separators before them stay, hence the two spaces
  // after the id.
  EXPECT_EQ(line->findChild<QkTextView*>("qk-confirm-line-text")->plainText(), "#1234  ");
  // Buttons share 10 : 14 of the width.
  const double ratio = double(sheet->cancelButton()->width()) / sheet->confirmButton()->width();
  EXPECT_NEAR(ratio, 10.0 / 14.0, 0.03);
  // A tip goes with the note, as in the dialog.
  QkConfirmSheetSpec tipOnly = s;
  tipOnly.tip = AppTipSpec{"Margin freed", "Margin the orders no longer hold."};
  // Lives on the stack although the window is its parent. It is destroyed at the end of the test,
  // before the window, and takes itself off the window's list of children.
  QkConfirmSheet bare(tipOnly, window.get());
  EXPECT_EQ(bare.findChild<AppTip*>(), nullptr);
  tipOnly.note = "Deleted orders cannot be restored.";
  QkConfirmSheet noted(tipOnly, window.get());
  EXPECT_NE(noted.findChild<AppTip*>(), nullptr);
  // The sheet answers once too.
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  // The double click brings further presses on a button that has already answered. The dialog
  // opened above was never answered, so the one confirm comes from the sheet.
  QTest::mouseDClick(sheet->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(confirms, 1);
}

// value starts as true, so a false seen later must come from the callback; done tells whether the
// callback ran at all.
struct Answer {
  bool done = false;
  bool value = true;
};

TEST_F(QkConfirmTest, ShowQkConfirmResults) {
  // Returns the route of the question just asked. Each question is answered before the next one
  // opens, so top() is the right one.
  auto ask = [&](Answer& a, const QkConfirmOptions& o = {}) {
    showQkConfirm(window.get(), "Cancel", "Remove", "Remove all drawings?", o, [&a](bool v) {
      a.done = true;
      a.value = v;
    });
    test::pump();
    test::pump();
    return QkRouteStack::of(window.get())->top();
  };
  Answer outside;
  ask(outside);
  // A point near the window's corner, beyond the question. A click there counts as a no.
  test::clickAt(window.get(), QPoint(5, 5));
  test::pump();
  EXPECT_TRUE(outside.done);
  EXPECT_FALSE(outside.value);

  Answer escape;
  QkRoute* r = ask(escape);
  // The focus widget can be null, for example when the window isn't active; the key then goes to
  // the route itself.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : r, Qt::Key_Escape);
  EXPECT_TRUE(escape.done);
  EXPECT_FALSE(escape.value);

  Answer yes;
  r = ask(yes);
  auto* ok = r->findChild<QkButton*>("confirm-ok");
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  EXPECT_TRUE(yes.done);
  EXPECT_TRUE(yes.value);

  Answer cancel;
  r = ask(cancel);
  auto* no = r->findChild<QkButton*>("confirm-cancel");
  QTest::mouseClick(no, Qt::LeftButton, {}, no->rect().center());
  EXPECT_TRUE(cancel.done);
  EXPECT_FALSE(cancel.value);
}

TEST_F(QkConfirmTest, ShowQkConfirmBodyAndTipRow) {
  Answer a;
  showQkConfirm(window.get(), "Cancel", "Remove", "Remove account?", {}, [&a](bool v) { a.value = v; });
  test::pump();
  QkRoute* plain = QkRouteStack::of(window.get())->top();
  EXPECT_EQ(plain->findChild<QkTextView*>("qk-confirm-body"), nullptr);
  EXPECT_EQ(plain->findChild<QkHelpTip*>(), nullptr);
  auto* title = plain->findChild<QkTextView*>("qk-confirm-title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
  // Read before the dismissal, while the content still exists, and compared with the height of the
  // second question.
  const int plainHeight = plain->content()->height();
  plain->dismiss();

  showQkConfirm(window.get(), "Cancel", "Remove", "Remove account?", {.tip = "It stays on the server."},
                [](bool) {});
  test::pump();
  QkRoute* withTip = QkRouteStack::of(window.get())->top();
  auto* tip = withTip->findChild<QkHelpTip*>();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->label(), "Remove account?") << "labelled with the title without a tipLabel";
  EXPECT_FALSE(tip->largeTarget());
  EXPECT_EQ(withTip->findChild<QkTextView*>("qk-confirm-body"), nullptr);
  // Both questions have the same title and no body, so the tip's row accounts for the whole
  // difference: its own height and a gap of 8.
  EXPECT_EQ(withTip->content()->height(), plainHeight + 8 + tip->height());
}

// Here the keys go to whatever has the focus inside the question, in contrast to the tests that
// send them to a QkConfirmDialog.
TEST_F(QkConfirmTest, ShowQkConfirmEnterAnswersOnceAndIgnoresRepeats) {
  int results = 0;
  bool value = false;
  showQkConfirm(window.get(), "Cancel", "Reset", "Reset the demo account?", {}, [&](bool v) {
    ++results;
    value = v;
  });
  test::pump();
  test::pump();
  QkRoute* r = QkRouteStack::of(window.get())->top();
  // Answering may delete the focused widget. The QPointer turns null in that case, and the checks
  // below then skip the remaining keys instead of using a dangling pointer.
  QPointer<QWidget> focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(r->isAncestorOf(focus)) << "the question takes the keyboard focus";
  for (int i = 0; i < 3; ++i) sendKey(focus, QEvent::KeyPress, Qt::Key_Return, true);
  EXPECT_EQ(results, 0) << "an Enter held since before the question never answers it";
  sendKey(focus, QEvent::KeyPress, Qt::Key_Return, false);
  for (int i = 0; i < 3; ++i)
    if (focus) sendKey(focus, QEvent::KeyPress, Qt::Key_Return, true);
  if (focus) sendKey(focus, QEvent::KeyPress, Qt::Key_Return, false);
  test::pump();
  EXPECT_EQ(results, 1);
  EXPECT_TRUE(value);
}

}  // namespace
}  // namespace qk
