// The modify dialog over a real window, on a real outbox and connection to
// the local test gateway: editing, the side rule, the keys, one write per
// press, and the status view following the command.
#include <QAccessible>
#include <QApplication>
#include <QDateTimeEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/frame_clock.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/screen_check.h"
#include "trade/changes/changes_fixture.h"
#include "trade/changes/close_position_flow.h"
#include "trade/changes/enter_key_tracker.h"
#include "trade/changes/modify_dialog.h"
#include "trade/ticket/ticket_fields.h"

namespace qk::test {
namespace {

// Drives the modify dialog with typed text, keys and clicks, then checks what it shows and which
// messages reached the test gateway. A test usually calls connectWith to send a snapshot and show
// a window, opens a dialog for a position or a pending order, edits fields and waits for the
// message, since a command passes through the outbox and the connection first. EURUSD prices are
// whole points (1.09000 is 109'000), money counts 100'000'000 to one currency unit, and times are
// in microseconds. connectWith must run before openPosition, which reads the store it creates.
constexpr int64_t kT0 = 1'767'225'600'000'000LL;

// The fixture owns what an open dialog points into: the positions store here, the connection and
// the outbox in the base class. Whatever is added must outlive the window, because the dialogs are
// found among its children.
class ModifyDialogTest : public ChangesFixture {
 protected:
  void SetUp() override {
    ChangesFixture::SetUp();
    // With motion reduced, the tests can read sizes and the closing state without stepping an
    // animation; the frame clock of this fixture is never run by hand.
    QkMotion::setReduceMotion(true);
    // The tracker has to be in place before the first key press, or a dialog could not know that
    // Enter was already down when it opened.
    EnterKeyTracker::install();
  }
  void TearDown() override {
    // The window goes first because its dialogs hold a pointer to the store's view and to the
    // outbox. The store goes next, as it was built on the connection that the base class still
    // holds at this point.
    window.reset();
    positions.reset();
    ChangesFixture::TearDown();
  }

  // Brings up the connection, the store, the snapshot and the window, in that order. The store is
  // created before the snapshot is sent, so it is there to receive the positions. An empty list
  // gives a connected account without positions, which is what the pending order tests start from.
  void connectWith(const std::vector<v0::Position>& list) {
    openConnected();
    positions = std::make_unique<PositionsStore>(*conn, &frames);
    // The symbols are listed before a dialog opens, because the brief that openPosition asks for
    // is looked up on the connection by symbol name.
    listSymbols({"EURUSD", "USDJPY"});
    v0::ServerMessage snapshot;
    snapshot.mutable_snapshot()->mutable_account()->set_account_id(account);
    snapshot.mutable_snapshot()->mutable_account()->set_currency("USD");
    for (const auto& p : list) *snapshot.mutable_snapshot()->add_positions() = p;
    send(snapshot);
    window = std::make_unique<QWidget>();
    window->resize(900, 760);
    QkThemeHost::install(window.get(), AppTheme::light(kTestAccent));
    // Created on the window and not deleted by the fixture; the pointer is kept so that a test can
    // switch the language while a dialog is open.
    l10n = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
    window->show();
    // A failed ASSERT leaves just this helper, not the test that called it, so the test would go
    // on and report further failures.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // A buy of EURUSD opened at 1.10000 with a stop loss 1000 points below. A take profit of 0 means
  // none and a trailing value of 0 means off. The charges are −1.25 and −0.305: the half cent in
  // the swap is what makes the rounding tests below meaningful.
  static v0::Position buyPosition(int64_t sl = 109'000, int64_t tp = 0, uint32_t trailing = 0) {
    v0::Position p = positionOf(11, "EURUSD", v0::SIDE_BUY, 1000, 110'000, kT0);
    p.set_sl(sl);
    p.set_tp(tp);
    p.set_trailing_points(trailing);
    p.set_commission(-125'000'000);
    p.set_swap(-30'500'000);
    return p;
  }

  // Opens the dialog on a copy of the position plus the live view, so a later gateway update can
  // differ from what the dialog was opened with. Without a profitAt callback it stays empty, for
  // tests that do not look at the result at a stop.
  ModifyDialog& openPosition(const v0::Position& p, ProfitAt profitAt = {}) {
    ModifyDialogInputs in;
    in.target = ModifyTarget::position;
    in.position = p;
    in.positions = &positions->view();
    // The same number as the open price in buyPosition, so break even, the side rule and the pip
    // distance all turn at 1.10000 in these tests.
    in.nowPrice = 110'000;
    in.profitAt = std::move(profitAt);
    in.accountCurrency = QStringLiteral("USD");
    in.outbox = outbox.get();
    in.brief = briefFor(*conn, QString::fromStdString(p.symbol()));
    return open(std::move(in));
  }

  // A buy limit at 1.08000 with stops 1000 points to either side and no expiration. With described
  // false just the two ids are filled in, as for an order whose details this device does not have.
  static DisplayPendingOrder order(bool described = true) {
    DisplayPendingOrder o;
    o.orderId = 77;
    o.clientOrderId = QStringLiteral("k-77");
    if (described) {
      o.described = true;
      o.symbol = QStringLiteral("EURUSD");
      o.type = v0::ORDER_TYPE_BUY_LIMIT;
      o.volume = 2000;
      o.price = 108'000;
      o.sl = 107'000;
      o.tp = 109'000;
      o.placedUs = kT0;
      o.currentPrice = 108'500;
    }
    return o;
  }

  // Goes through openPendingOrderEdit instead of filling the inputs here, so the test also covers
  // how an order is turned into dialog inputs.
  ModifyDialog& openOrder(const DisplayPendingOrder& o) {
    openPendingOrderEdit(window.get(), *conn, o, *outbox);
    return dialog();
  }

  ModifyDialog& open(ModifyDialogInputs in) {
    showModifyDialog(window.get(), std::move(in));
    return dialog();
  }

  // The open dialog (a closed one may linger until deleted).
  ModifyDialog& dialog() {
    // Closing dialogs are skipped, so a test that opens a second dialog gets the new one even
    // while the first still exists among the window's children.
    ModifyDialog* open = nullptr;
    for (auto* d : window->findChildren<ModifyDialog*>())
      if (!qkEnclosingRoute(d)->isClosing()) open = d;
    EXPECT_TRUE(open);
    // Lets the event loop run once, so that posted work such as layout is done before the caller
    // reads texts and sizes.
    QTest::qWait(1);
    return *open;
  }
  // Counts a dialog as open if it is visible and its route is not closing, so the answer turns
  // false as soon as closing starts, not when the widget is deleted.
  bool dialogOpen() const {
    for (auto* d : window->findChildren<ModifyDialog*>())
      if (d->isVisible() && !qkEnclosingRoute(d)->isClosing()) return true;
    return false;
  }

  template <typename T>
  T* find(ModifyDialog& d, const char* name) {
    return d.findChild<T*>(QString::fromLatin1(name));
  }
  // Gives an empty string for a missing or a hidden view alike. A comparison with "" therefore
  // means that nothing is shown, not that the view exists.
  QString textOf(ModifyDialog& d, const char* name) {
    auto* v = find<QkTextView>(d, name);
    return v && v->isVisible() ? v->plainText() : QString();
  }
  // Types into a field as the user does: everything selected, then the keys.
  static void type(TicketPriceField* f, const QString& text) {
    // Real key events go to the inner line edit, because setting the text from code would not pass
    // through the same input handling as a user's typing.
    QLineEdit* le = f->lineEdit();
    le->setFocus();
    le->selectAll();
    // keyClicks with an empty text sends no event at all, so clearing needs a Backspace on the
    // selection.
    if (text.isEmpty()) QTest::keyClick(le, Qt::Key_Backspace);
    else QTest::keyClicks(le, text);
  }
  // Needs the submit button to exist. A dialog for an order without details has none, and its test
  // looks for the button itself instead.
  bool submitEnabled(ModifyDialog& d) { return find<QkButton>(d, "modify-dialog-submit")->isActionEnabled(); }

  // Collects the position changes the gateway has received so far. The size is zero right after a
  // press, so callers poll it with waitFor, or settle first when they expect nothing.
  QList<v0::ModifyPosition> modifies() const {
    QList<v0::ModifyPosition> out;
    for (const auto& m : gateway.receivedOf(Body::kModifyPosition)) out << m.modify_position();
    return out;
  }

  // Sends a position update as the gateway would. It is built from buyPosition with just the stop
  // given, so it also sets the live take profit and trailing value to 0, whatever the snapshot
  // said.
  void moveLiveSl(int64_t sl) {
    v0::Position p = buyPosition(sl);
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = p;
    send(m);
  }

  VirtualClock frameTime;
  // Declared after frameTime because it refers to that clock from its constructor on.
  FrameClock frames{frameTime, false};
  std::unique_ptr<PositionsStore> positions;
  std::unique_ptr<QWidget> window;
  LocalizationScope* l10n = nullptr;
};

// An untouched field follows the live position while a touched one does not, field by field.
// Editing the take profit must not freeze the stop loss, or Modify would quietly put back an
// outdated stop.
TEST_F(ModifyDialogTest, TheLiveStopLossIsFollowedUntilTouched) {
  connectWith({buyPosition(109'000, 111'000)});
  ModifyDialog& d = openPosition(buyPosition(109'000, 111'000));
  EXPECT_EQ(textOf(d, "modify-dialog-title"), "Modify position");
  moveLiveSl(109'100);
  EXPECT_EQ(d.sl(), 109'100) << "the gateway moved it";
  EXPECT_EQ(d.slField()->lineEdit()->text(), "1.09100");
  // The stop differs from the one the dialog opened with, yet Modify stays off: a change made by
  // the gateway is not the user's edit.
  EXPECT_FALSE(submitEnabled(d)) << "nothing changed";

  // Only the take profit edited: the sent stop loss is the live one.
  type(d.tpField(), QStringLiteral("1.11500"));
  // This second move comes after the edit. The message must carry 109'200, not 109'000 from the
  // opening or 109'100 from the first move.
  moveLiveSl(109'200);
  ASSERT_TRUE(submitEnabled(d));
  d.pressModify();
  ASSERT_TRUE(waitFor([&] { return modifies().size() == 1; }));
  EXPECT_EQ(modifies()[0].sl(), 109'200);
  EXPECT_EQ(modifies()[0].tp(), 111'500);
  EXPECT_EQ(modifies()[0].trailing_points(), 0u);
  EXPECT_EQ(modifies()[0].position_id(), 11u);
}

// The reverse of the test before: once typed into, the stop loss field ignores the live move to
// 109'300 and sends the typed 1.08500.
TEST_F(ModifyDialogTest, AfterAnEditTheFieldKeepsTheUsersValue) {
  connectWith({buyPosition()});
  ModifyDialog& d = openPosition(buyPosition());
  type(d.slField(), QStringLiteral("1.08500"));
  moveLiveSl(109'300);
  EXPECT_EQ(d.sl(), 108'500);
  d.pressModify();
  ASSERT_TRUE(waitFor([&] { return modifies().size() == 1; }));
  EXPECT_EQ(modifies()[0].sl(), 108'500);
}

// The dialog open while the language changes shows the new language at once,
// the same fields keeping what was typed and the focus.
TEST_F(ModifyDialogTest, AnOpenDialogFollowsALanguageSwitchKeepingWhatWasTyped) {
  connectWith({buyPosition()});
  ModifyDialog& d = openPosition(buyPosition());
  // A QPointer turns null when its object is deleted, so the checks below show that the switch
  // relabelled the existing dialog and field and did not build new ones.
  const QPointer<ModifyDialog> same(&d);
  type(d.slField(), QStringLiteral("1.08500"));
  QLineEdit* sl = d.slField()->lineEdit();
  const QPointer<QLineEdit> sameSl(sl);
  // Open 110'000 less the typed 108'500 is 1500 points, and ten points make one pip, hence 150.0.
  EXPECT_EQ(textOf(d, "modify-sl-distance"), QStringLiteral("150.0 pips below open"));

  l10n->setLocale(LocaleId::fromTag(u"zh-Hant"));
  QTest::qWait(1);

  ASSERT_TRUE(same);
  ASSERT_TRUE(sameSl);
  EXPECT_EQ(d.slField()->lineEdit(), sl);
  EXPECT_EQ(sl->text(), QStringLiteral("1.08500"));
  // The check is skipped when no widget has the focus, as can happen when the platform does not
  // make the test window active.
  if (QApplication::focusWidget()) EXPECT_EQ(QApplication::focusWidget(), sl);
  EXPECT_EQ(textOf(d, "modify-dialog-title"), QString::fromUtf8("修改持倉"));
  EXPECT_EQ(find<QkButton>(d, "modify-dialog-submit")->label(), QString::fromUtf8("修改"));
  EXPECT_EQ(find<QkButton>(d, "modify-dialog-dismiss")->label(), QString::fromUtf8("取消"));
  EXPECT_EQ(find<ModifyLinkButton>(d, "modify-dialog-break-even")->label(), QString::fromUtf8("保本"));
  EXPECT_EQ(textOf(d, "modify-block-open-label"), QString::fromUtf8("開倉"));
  EXPECT_EQ(textOf(d, "modify-sl-distance"), QString::fromUtf8("低於開倉價 150.0 點"));
  d.pressModify();
  ASSERT_TRUE(waitFor([&] { return modifies().size() == 1; }));
  EXPECT_EQ(modifies()[0].sl(), 108'500);
  // The second switch waits for the status view, so that it is the status view's texts that have
  // to follow. There the same button reads Done and no longer Cancel.
  ASSERT_TRUE(waitFor([&] { return d.findChild<ModifyStatusContent*>() != nullptr; }));
  l10n->setLocale(LocaleId::fromTag(u"en"));
  QTest::qWait(1);
  EXPECT_EQ(find<QkButton>(d, "modify-dialog-dismiss")->label(), QStringLiteral("Done"));
}

// Break even copies the open price into the stop and counts as an edit. Clearing the field gives
// 0, which is sent as no stop loss and still counts as a change.
TEST_F(ModifyDialogTest, BreakEvenClearingAndTheTrailingRange) {
  connectWith({buyPosition(109'000, 111'000)});
  ModifyDialog& d = openPosition(buyPosition(109'000, 111'000));
  find<ModifyLinkButton>(d, "modify-dialog-break-even")->press();
  EXPECT_EQ(d.sl(), 110'000);
  EXPECT_TRUE(d.slEdited());
  EXPECT_TRUE(submitEnabled(d));
  EXPECT_EQ(textOf(d, "modify-sl-distance"), "At the open price");
  type(d.slField(), QString());
  EXPECT_EQ(d.sl(), 0);

  QLineEdit* trailing = d.trailingField()->edit();
  EXPECT_EQ(trailing->text(), "0");
  EXPECT_TRUE(d.trailingField()->offShown());
  // For assistive technology the field is named by its label and reads "Off" while off.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(trailing)->text(QAccessible::Name), "Trailing Stop (points)");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(trailing)->text(QAccessible::Description), "Off");
  struct Case {
    const char* text;
    bool valid;
    uint32_t points;
  };
  // The order of the cases matters: a rejected text leaves the last valid number in place. The
  // empty text therefore still reports 25, and 4294967296, one more than 32 bits can hold, still
  // reports 4294967295.
  const Case cases[] = {{"25", true, 25}, {"", false, 25}, {"4294967295", true, 4294967295u},
                        {"4294967296", false, 4294967295u}, {"0", true, 0}};
  for (const Case& c : cases) {
    trailing->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(d.trailingPoints(), c.points) << c.text;
    EXPECT_EQ(d.canSend(), c.valid) << c.text;  // the cleared stop loss is a change
  }
  trailing->setText(QStringLiteral("25"));
  EXPECT_FALSE(d.trailingField()->offShown());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(trailing)->text(QAccessible::Description), "");
  d.pressModify();
  ASSERT_TRUE(waitFor([&] { return modifies().size() == 1; }));
  EXPECT_EQ(modifies()[0].sl(), 0) << "a cleared stop is removed";
  EXPECT_EQ(modifies()[0].tp(), 111'000);
  EXPECT_EQ(modifies()[0].trailing_points(), 25u);
}

// A buy needs its stop below the price and its take profit above it. A stop on the wrong side
// warns but can be sent; a text that cannot be read as a price has no value to send, so that alone
// switches Modify off.
TEST_F(ModifyDialogTest, AWrongSideShowsAMessageButNeverDisablesModify) {
  connectWith({buyPosition()});
  ModifyDialog& d = openPosition(buyPosition());
  const QString sentence = "Order price, SL or TP too close to market, or wrong side.";
  // Exactly at the price already counts as the wrong side: 110'000 against a price of 110'000.
  type(d.slField(), QStringLiteral("1.10000"));
  EXPECT_EQ(d.slField()->messageText(), sentence);
  EXPECT_TRUE(submitEnabled(d)) << "the gateway judges the stops";
  type(d.slField(), QStringLiteral("1.10500"));
  EXPECT_EQ(d.slField()->messageText(), sentence);
  type(d.tpField(), QStringLiteral("1.09000"));
  EXPECT_EQ(d.tpField()->messageText(), sentence);
  type(d.tpField(), QStringLiteral("1.11000"));
  EXPECT_EQ(d.tpField()->messageText(), "");
  type(d.slField(), QStringLiteral("1.0a"));
  EXPECT_EQ(d.slField()->messageText(), sentence) << "an unreadable text";
  EXPECT_FALSE(submitEnabled(d));
}

TEST_F(ModifyDialogTest, HintsShowTheDistanceAndTheRoundedNetIfHit) {
  connectWith({buyPosition()});
  // A price result of +10.004 at the stop: with commission −1.25 and swap
  // −0.305 the net 8.449 shows as +8.45.
  ModifyDialog& d = openPosition(buyPosition(), [](const QString&, v0::Side, int64_t, int64_t, int64_t) {
    // The callback ignores its arguments and returns 10.004 in money units. Less 1.25 and 0.305
    // that is 8.449, and the three shown parts 10.00, −1.25 and −0.30 add up to the shown 8.45.
    return std::optional<int64_t>(1'000'400'000);
  });
  type(d.slField(), QStringLiteral("1.09880"));
  EXPECT_EQ(textOf(d, "modify-sl-distance"), "12.0 pips below open");
  EXPECT_EQ(textOf(d, "modify-sl-if-hit"), " · If hit: +8.45 USD");
  EXPECT_EQ(textOf(d, "modify-sl-breakdown"),
            QStringLiteral("price +10.00 · commission \u22121.25 · swap \u22120.30 so far"));
  checkedGrab(window.get()).save(screenshotDir() + "/modify-dialog-hint-money.png");
  // The stop is now above the open price of a buy. The callback would still return a number, so
  // the empty text shows that the side rule is what hides the money result.
  type(d.slField(), QStringLiteral("1.10100"));
  EXPECT_EQ(textOf(d, "modify-sl-distance"), "10.0 pips above open");
  EXPECT_EQ(textOf(d, "modify-sl-if-hit"), "") << "wrong side: no money result";
  EXPECT_EQ(find<QWidget>(d, "modify-dialog-footnote")->toolTip().isEmpty(), true);
  // Net −1.555 rounds to −1.56; the price part is what is left: −0.01.
  EXPECT_EQ(textOf(d, "modify-block-pnl"), QStringLiteral("\u22121.56 USD"));
  EXPECT_EQ(textOf(d, "modify-block-pnl-breakdown"),
            QStringLiteral("price \u22120.01 · commission \u22121.25 · swap \u22120.30 so far"));
  const QImage shot = checkedGrab(window.get());
  EXPECT_FALSE(shot.isNull());
  shot.save(screenshotDir() + "/modify-dialog-hints.png");
}

// With both charges zero the breakdown shrinks to its price part, and the trade block shows no
// breakdown at all. The keys are looked up inside the hint because a view placed elsewhere would
// still be found in the dialog.
TEST_F(ModifyDialogTest, WithoutCommissionOrSwapTheHintShowsEachPartOnceUnderItsKey) {
  v0::Position p = buyPosition();
  p.set_commission(0);
  p.set_swap(0);
  connectWith({p});
  // A price result of −63.59 at the stop.
  ModifyDialog& d = openPosition(p, [](const QString&, v0::Side, int64_t, int64_t, int64_t) {
    return std::optional<int64_t>(-6'359'000'000);
  });
  type(d.slField(), QStringLiteral("1.09500"));
  auto* hint = find<QWidget>(d, "modify-dialog-sl-hint");
  ASSERT_TRUE(hint && hint->isVisible());
  EXPECT_EQ(textOf(d, "modify-sl-distance"), "50.0 pips below open");
  EXPECT_EQ(textOf(d, "modify-sl-if-hit"), QStringLiteral(" · If hit: \u221263.59 USD"));
  EXPECT_EQ(textOf(d, "modify-sl-breakdown"), QStringLiteral("price \u221263.59"));
  // Every part lies inside the hint and shows once: no second breakdown
  // line, in the hint or in the trade block (no commission, no swap).
  int priceLines = 0;
  for (auto* v : d.findChildren<QkTextView*>()) {
    if (v->isVisible() && v->plainText().startsWith(QStringLiteral("price "))) ++priceLines;
  }
  EXPECT_EQ(priceLines, 1);
  for (const char* part : {"modify-sl-distance", "modify-sl-if-hit", "modify-sl-breakdown"}) {
    SCOPED_TRACE(part);
    auto* w = find<QWidget>(d, part);
    ASSERT_TRUE(w);
    EXPECT_TRUE(hint->isAncestorOf(w));
  }
  EXPECT_FALSE(find<QWidget>(d, "modify-tp-if-hit") && find<QWidget>(d, "modify-tp-if-hit")->isVisible())
      << "no take profit: no hint";
  // The footnote tip carries its sentence.
  auto* tip = d.findChild<AppTip*>(QStringLiteral("modify-dialog-footnote"));
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->message(), "Swap is charged each night, so the result changes if the trade stays open past the next swap.");
  checkedGrab(window.get()).save(screenshotDir() + "/modify-dialog-hint-no-commission.png");
  // The tip follows the take profit group at the body's spacing: the groups
  // keep their own heights, no empty area opens between them.
  QWidget* tpGroup = find<QWidget>(d, "modify-dialog-tp-hint")->parentWidget();
  EXPECT_EQ(tpGroup->height(), tpGroup->sizeHint().height());
  EXPECT_EQ(tip->mapTo(&d, QPoint()).y() - (tpGroup->mapTo(&d, QPoint()).y() + tpGroup->height()), 18);
}

// Covers a pending order from edit to saved, then the deletion of the same order in a second
// dialog. The order is passed by value, so that second dialog starts from the original numbers.
TEST_F(ModifyDialogTest, APendingOrderFromTheChartEditsPriceAndDeletesOnce) {
  connectWith({});
  ModifyDialog& d = openOrder(order());
  EXPECT_EQ(textOf(d, "modify-dialog-title"), "Modify order");
  EXPECT_EQ(textOf(d, "modify-block-at"), "at 1.08000");
  EXPECT_EQ(textOf(d, "modify-sl-distance"), "100.0 pips below the order price");
  EXPECT_EQ(textOf(d, "modify-sl-if-hit"), "") << "opened from the chart: distances only";
  EXPECT_FALSE(submitEnabled(d));
  type(d.priceField(), QStringLiteral("1.08100"));
  EXPECT_TRUE(submitEnabled(d));
  // Modify compares values, not whether a field was touched, so typing the old price back switches
  // it off again.
  type(d.priceField(), QStringLiteral("1.08000"));
  EXPECT_FALSE(submitEnabled(d)) << "typed back";
  type(d.priceField(), QString());
  // The new take profit is a real change by itself. Modify being off here is thus due to the empty
  // price: an order cannot do without one, while an empty stop just means none.
  type(d.tpField(), QStringLiteral("1.09500"));
  EXPECT_FALSE(submitEnabled(d)) << "an emptied price";
  type(d.priceField(), QStringLiteral("1.08050"));
  ASSERT_TRUE(submitEnabled(d));
  // The gateway's answer is held back, so that "Sending…" can be read before the command finishes;
  // without this the status might already say "Saved.".
  orders.hold(true);
  d.pressModify();
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kModifyOrder) == 1; }));
  const v0::ModifyOrder m = gateway.receivedOf(Body::kModifyOrder)[0].modify_order();
  EXPECT_EQ(m.order_id(), 77u);
  EXPECT_EQ(m.price(), 108'050);
  // Fields that were not edited are sent as well, with the order's own values. Here that is the
  // stop loss, plus 0 for no expiration.
  EXPECT_EQ(m.sl(), 107'000);
  EXPECT_EQ(m.tp(), 109'500);
  EXPECT_EQ(m.expiration_us(), 0);
  auto* status = d.findChild<ModifyStatusContent*>();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "Sending…");
  orders.release();
  ASSERT_TRUE(waitFor([&] { return status->text() == "Saved."; }));
  QTest::keyClick(&d, Qt::Key_Return);
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kModifyOrder), 1) << "Enter does nothing in the status view";
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_FALSE(dialogOpen());

  ModifyDialog& again = openOrder(order());
  // Two presses follow each other without the event loop running between them, so the dialog has
  // to refuse the second one itself, before any answer arrives.
  again.pressDelete();
  again.pressDelete();
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kCancelOrder) == 1; }));
  auto* deleted = again.findChild<ModifyStatusContent*>();
  ASSERT_TRUE(deleted);
  ASSERT_TRUE(waitFor([&] { return deleted->text() == "Order cancelled."; }));
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kCancelOrder), 1) << "two quick Deletes write one CancelOrder";
}

// With just the id known there is nothing to edit, so the title falls back to the order number.
// Enter must not stand in for Delete here, as a stray key would cancel the order; it takes a
// click.
TEST_F(ModifyDialogTest, AnOrderWithoutDetailsOffersOnlyDelete) {
  connectWith({});
  ModifyDialog& d = openOrder(order(false));
  EXPECT_EQ(textOf(d, "modify-dialog-title"), "Order #77");
  EXPECT_FALSE(find<QkButton>(d, "modify-dialog-submit"));
  QTest::keyClick(&d, Qt::Key_Return);
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kCancelOrder), 0);
  QTest::mouseClick(find<QkButton>(d, "modify-dialog-delete"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kCancelOrder) == 1; }));
  EXPECT_EQ(gateway.receivedOf(Body::kCancelOrder)[0].cancel_order().order_id(), 77u);
}

TEST_F(ModifyDialogTest, EnterHeldAtOpenAndModifiedKeysSendNothing) {
  connectWith({buyPosition()});
  window->setFocus();
  // A press without a release, so Enter is still down when the dialog opens.
  QTest::keyPress(window.get(), Qt::Key_Return);
  ModifyDialog& d = openPosition(buyPosition());
  EXPECT_TRUE(d.enterHeld());
  type(d.tpField(), QStringLiteral("1.12000"));
  d.setFocus();
  // Stands for the key still being held: the take profit is edited and Modify could be pressed, so
  // the held state is the one thing that stops this press.
  QTest::keyPress(&d, Qt::Key_Return);
  settle(50);
  EXPECT_EQ(modifies().size(), 0) << "the press that opened it";
  // Enter with Shift must not send and Escape with Control must not close. Both keys are tried
  // while there is an unsent edit that could be lost.
  QTest::keyClick(&d, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(&d, Qt::Key_Escape, Qt::ControlModifier);
  settle(50);
  EXPECT_EQ(modifies().size(), 0);
  EXPECT_TRUE(dialogOpen());
  QTest::keyRelease(&d, Qt::Key_Return);
  EXPECT_FALSE(d.enterHeld());
  // The numpad key is Key_Enter, not Key_Return, and carries the keypad modifier. The rule against
  // modified keys has to let this one through.
  QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(waitFor([&] { return modifies().size() == 1; })) << "numpad Enter after a release sends";
}

// The release reaches a child widget, so a dialog that watched its own key events alone would stay
// in the held state and ignore Enter from then on.
TEST_F(ModifyDialogTest, AnEnterHeldAtOpenIsReleasedWhereverTheFocusIs) {
  connectWith({buyPosition()});
  window->setFocus();
  QTest::keyPress(window.get(), Qt::Key_Return);
  ModifyDialog& d = openPosition(buyPosition());
  ASSERT_TRUE(d.enterHeld());
  type(d.tpField(), QStringLiteral("1.12000"));
  // As a keyboard delivers them: the release and the next press both go to
  // the focused field, never to the dialog itself.
  QWidget* focused = QApplication::focusWidget();
  ASSERT_EQ(focused, d.tpField()->lineEdit());
  QTest::keyRelease(focused, Qt::Key_Return);
  EXPECT_FALSE(d.enterHeld());
  QTest::keyPress(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return modifies().size() == 1; })) << "Enter after the release sends";
  EXPECT_EQ(modifies()[0].tp(), 112'000);
}

TEST_F(ModifyDialogTest, APastExpirationKeepsModifyOffUntilAFutureTimeIsShown) {
  connectWith({});
  DisplayPendingOrder o = order();
  // Two hours ahead: milliseconds times 1000 gives microseconds, plus 7'200'000'000.
  o.expirationUs = QDateTime::currentMSecsSinceEpoch() * 1000 + 7'200'000'000LL;
  ModifyDialog& d = openOrder(o);
  ExpirationField* f = d.expirationField();
  ASSERT_TRUE(f);
  type(d.tpField(), QStringLiteral("1.09500"));
  ASSERT_TRUE(submitEnabled(d));
  const QDateTime past = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - 3'600'000);
  f->picker()->setDateTime(past);
  EXPECT_EQ(f->messageText(), QStringLiteral("Choose a time in the future."));
  EXPECT_FALSE(submitEnabled(d)) << "the shown time is not the one that would be sent";
  // Enter from a field and a direct call to pressModify are both tried, because a disabled button
  // by itself stops neither.
  d.tpField()->lineEdit()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  d.pressModify();
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kModifyOrder), 0);

  QDateTime later = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + 3 * 3'600'000);
  // Seconds are cut off so that the sent microseconds can be compared exactly with the chosen
  // time. This takes away less than a minute, so the time is still nearly three hours ahead.
  later.setTime(QTime(later.time().hour(), later.time().minute()));
  f->picker()->setDateTime(later);
  EXPECT_EQ(f->messageText(), QString());
  ASSERT_TRUE(submitEnabled(d));
  d.pressModify();
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kModifyOrder) == 1; }));
  EXPECT_EQ(gateway.receivedOf(Body::kModifyOrder)[0].modify_order().expiration_us(),
            later.toMSecsSinceEpoch() * 1000);
}

TEST_F(ModifyDialogTest, AFailedWriteSendsNothingAndStaysInEditing) {
  LogCapture log;
  // An outbox with no session yet: no account to place the command for.
  window = std::make_unique<QWidget>();
  QkThemeHost::install(window.get(), AppTheme::light(kTestAccent));
  l10n = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
  window->resize(900, 760);
  window->show();
  make();  // never started: no session yet
  openOutbox();
  ModifyDialogInputs in;
  in.target = ModifyTarget::position;
  in.position = buyPosition();
  in.nowPrice = 110'000;
  in.outbox = outbox.get();
  ModifyDialog& d = open(std::move(in));
  // No brief is given here, so the dialog knows no digits for the symbol and the price is typed as
  // plain points.
  type(d.tpField(), QStringLiteral("112000"));
  d.pressModify();
  // Failure is reported inside the dialog and not in the status view: the edit stays on screen and
  // the user can press Modify again.
  ASSERT_TRUE(waitFor([&] { return d.saveFailed(); }));
  EXPECT_EQ(textOf(d, "modify-dialog-save-failed"), "Could not save the request. Nothing was sent. Try again.");
  EXPECT_FALSE(d.busy());
  EXPECT_EQ(d.tp(), 112'000) << "the edited values stay";
  EXPECT_TRUE(submitEnabled(d)) << "Modify can be pressed again";
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("modify dialog: ")));
  bool context = false;
  for (const QString& l : log.lines()) context |= l.endsWith(" (while writing a modify to the outbox)");
  EXPECT_TRUE(context);
}

TEST_F(ModifyDialogTest, ARefusalOffersTryAgainUnlessTradingIsOff) {
  connectWith({buyPosition()});
  ModifyDialog& d = openPosition(buyPosition());
  // The gateway's answer is scripted before the press, so it is ready when the command arrives.
  orders.script({OrderStep{.ok = false, .rejectCode = v0::REJECT_CODE_INVALID_STOPS}});
  type(d.tpField(), QStringLiteral("1.12000"));
  d.pressModify();
  ModifyStatusContent* status = nullptr;
  // The status view is looked up in every poll, because it appears after the press and shows
  // "Sending…" before the refusal.
  ASSERT_TRUE(waitFor([&] {
    status = d.findChild<ModifyStatusContent*>();
    return status && status->text() == "Order price, SL or TP too close to market, or wrong side.";
  }));
  ASSERT_TRUE(status->tryAgain()->isVisible());
  QTest::qWait(50);
  EXPECT_EQ(d.frame()->height(), d.frame()->sizeHint().height()) << "the card follows its body";
  EXPECT_LT(d.frame()->height(), 300) << "the status view is short";
  QTest::mouseClick(status->tryAgain(), Qt::LeftButton);
  // Waits for both signs that editing is back: the field exists again and no sent action is left.
  ASSERT_TRUE(waitFor([&] { return d.tpField() && !d.sentAction(); }));
  EXPECT_EQ(d.tp(), 112'000) << "back with the values as written";

  orders.script({OrderStep{.ok = false, .rejectCode = v0::REJECT_CODE_TRADING_DISABLED}});
  d.pressModify();
  ASSERT_TRUE(waitFor([&] {
    status = d.findChild<ModifyStatusContent*>();
    // sentAction is part of the condition so that a status view left from the first attempt, with
    // its old refusal text, cannot satisfy the wait.
    return status && d.sentAction() && !status->text().isEmpty() && status->text() != "Sending…";
  }));
  EXPECT_FALSE(status->tryAgain()->isVisible()) << "no Try again while trading is off";
  QTest::mouseClick(find<QkButton>(d, "modify-dialog-dismiss"), Qt::LeftButton);
  EXPECT_FALSE(dialogOpen());
}

TEST_F(ModifyDialogTest, AJpyAccountShowsWholeYenThatAddUp) {
  connectWith({});
  v0::Position p = positionOf(12, "USDJPY", v0::SIDE_SELL, 1000, 150'000, kT0);
  p.set_commission(-1'250'000'000);  // −12.5 yen
  p.set_swap(-350'000'000);          // −3.5 yen
  // The net is 1000.6 − 12.5 − 3.5 = 984.6, shown as 985. The halves go to the even number, −12.5
  // to −12 and −3.5 to −4, and the price part is what remains: 985 + 12 + 4 = 1001.
  p.set_profit(100'060'000'000);     // +1,000.6 yen
  ModifyDialogInputs in;
  in.target = ModifyTarget::position;
  in.position = p;
  in.nowPrice = 149'000;
  in.accountCurrency = QStringLiteral("JPY");
  in.outbox = outbox.get();
  in.brief = briefFor(*conn, QStringLiteral("USDJPY"));
  ModifyDialog& d = open(std::move(in));
  EXPECT_EQ(textOf(d, "modify-block-pnl"), "+985 JPY");
  EXPECT_EQ(textOf(d, "modify-block-pnl-breakdown"),
            QStringLiteral("price +1,001 · commission \u221212 · swap \u22124 so far"));
  EXPECT_EQ(textOf(d, "modify-block-tag"), "SELL");
}

}  // namespace
}  // namespace qk::test
