// The notices around the shell content on a real connection: the content
// stays the same widget, the order of the column, the margin warning held
// back by a margin call, the stop-out sheet once per event, and the
// trading-disabled slot kept until its banner is gone.
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/frame_clock.h"
#include "core/public_demo/public_demo.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/screen_check.h"
#include "trade/changes/account_notices_view.h"
#include "trade/changes/changes_fixture.h"
#include "trade/changes/held_order_card.h"
#include "trade/changes/held_orders_store.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/server_messages.h"

namespace qk::test {
namespace {

// Shows the real notices view in a window, fed by the real controller and stores. Messages change
// the controllers and stores at once, while the column and the sheets follow in a frame, so a test
// sends, calls frame and then looks. Two clocks are involved: the fixture's clock moves gateway
// time, and frameTime drives what is on screen.
class AccountNoticesViewTest : public ChangesFixture {
 protected:
  void SetUp() override {
    ChangesFixture::SetUp();
    // Banners then come and go without an animation, so a single frame is enough to see the
    // result.
    QkMotion::setReduceMotion(true);
  }
  void TearDown() override {
    // The window goes first, because the view inside it holds plain pointers to the controller and
    // both stores. Those are disposed next, while the connection they were built on still exists.
    // The null checks cover a test that never called start.
    window.reset();
    if (held) held->dispose();
    if (notices) notices->dispose();
    if (pending) pending->dispose();
    held.reset();
    notices.reset();
    pending.reset();
    ChangesFixture::TearDown();
  }

  // Builds the whole screen and returns the view. It must run before any other helper, as they use
  // the view, the window or the stores made here.
  AccountNoticesView& start() {
    openConnected();
    listSymbols();
    notices = std::make_unique<AccountNoticesController>(*conn);
    pending = std::make_unique<PendingOrdersStore>(*conn, &frames);
    held = std::make_unique<HeldOrdersStore>(*conn);
    held->attachOutbox(*outbox);
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    // Theme and language are put on the window before the view is created inside it, so they are
    // in place when it builds its texts.
    QkThemeHost::install(window.get(), AppTheme::light(kTestAccent));
    new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    content = new QLineEdit(QStringLiteral("typed by the user"));
    view = new AccountNoticesView({.controller = notices.get(),
                                   .child = content,
                                   .heldOrders = held.get(),
                                   .pendingOrders = pending.get(),
                                   .desktop = true,
                                   .clock = &frameTime,
                                   .frames = &frames},
                                  window.get());
    layout->addWidget(view);
    window->show();
    // Clicks and grabs need a window that is really on screen. EXPECT is used because gtest's
    // ASSERT needs a function that returns void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *view;
  }

  void event(v0::AccountEventKind kind, std::vector<int64_t> ids = {}, int64_t levelBp = 0) {
    v0::ServerMessage m;
    m.mutable_account_event()->set_kind(kind);
    m.mutable_account_event()->set_margin_level_bp(levelBp);
    for (auto id : ids) m.mutable_account_event()->add_closed_position_ids(id);
    send(m);
  }
  // The margin level is fixed at 15'000, which the warning's text shows as 150.00%.
  void update(v0::AccountStatus status, std::optional<uint32_t> warnPct = std::nullopt) {
    v0::ServerMessage m;
    auto* a = m.mutable_account_update();
    a->set_account_id(account);
    a->set_currency("USD");
    a->set_status(status);
    a->set_margin(100'000'000);
    a->set_margin_level_bp(15'000);
    if (warnPct) a->set_margin_warning_call_level_pct(*warnPct);
    send(m);
  }
  // The keys of the column's shown rows, top to bottom.
  QStringList column() const {
    QStringList keys;
    auto* layout = view->column()->layout();
    for (int i = 0; i < layout->count(); ++i)
      if (QWidget* w = layout->itemAt(i)->widget(); w && !w->isHidden()) keys << w->objectName();
    return keys;
  }
  QString text(const QString& key) const {
    // A missing text gives an empty string, so the comparison fails with a readable message
    // instead of a crash.
    auto* v = view->findChild<QkTextView*>(key);
    return v ? v->plainText() : QString();
  }
  void frame() {
    // Time moves before the frame runs, so the frame already sees the new time.
    frameTime.advance(std::chrono::milliseconds(16));
    frames.runFrame();
  }
  QList<QkRoute*> sheets() const { return view->openSheets(); }
  // The shown window active and order `id` requoted with 20 s to answer
  // on gateway time: its card, or none.
  HeldOrderCard* requotedCard(uint64_t id) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(held->serverNowUs()) << "the card counts down on gateway time";
    // The EXPECT above does not stop the function, and the optional is read below.
    if (!held->serverNowUs()) return nullptr;
    auto requote = report(id, v0::ORDER_STATUS_REQUOTED);
    requote.set_dealer_price(108'050);
    // The deadline is in microseconds, so 20'000'000 is 20 s. It counts from gateway time, not
    // from frameTime, which the two clocks would not agree on.
    requote.set_answer_by_us(*held->serverNowUs() + 20'000'000);
    sendReport(requote);
    frame();
    return view->heldCards()->cardFor(id);
  }

  VirtualClock frameTime;
  FrameClock frames{frameTime, false};
  std::unique_ptr<AccountNoticesController> notices;
  std::unique_ptr<PendingOrdersStore> pending;
  std::unique_ptr<HeldOrdersStore> held;
  std::unique_ptr<QWidget> window;
  // Both are owned by the window and are not valid after it is reset.
  QLineEdit* content = nullptr;
  AccountNoticesView* view = nullptr;
};

TEST_F(AccountNoticesViewTest, TheContentStaysTheSameWidgetAsNoticesComeAndGo) {
  AccountNoticesView& v = start();
  EXPECT_FALSE(v.column()->isVisible()) << "no notices: the content alone";
  // The negative balance is raised before the margin call, yet the call is expected on top: the
  // column has its own order and does not follow arrival.
  event(v0::ACCOUNT_EVENT_KIND_NEGATIVE_BALANCE_RESET);
  event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL, {}, 8'000);
  sendReport(report(3, v0::ORDER_STATUS_AWAITING_DEALER));
  frame();
  EXPECT_EQ(column(), (QStringList{"margin-call-banner", "negative-balance-banner", "held-order-cards"}))
      << column().join(",").toStdString();
  // The level of 8'000 sent above, shown as a percentage.
  EXPECT_EQ(text("margin-call-banner-text"), "Margin call: margin level 80.00%. Add funds or close positions.");
  // The text alone could have been copied to a new widget, so identity and parent are checked as
  // well.
  EXPECT_EQ(v.child(), content);
  EXPECT_EQ(content->text(), "typed by the user");
  EXPECT_EQ(content->parentWidget(), &v);
  const QImage shot = checkedGrab(window.get());
  EXPECT_FALSE(shot.isNull());

  QTest::mouseClick(v.findChild<QkIconButton*>(QStringLiteral("negative-balance-banner-dismiss")), Qt::LeftButton);
  frame();
  QTest::mouseClick(v.findChild<QkIconButton*>(QStringLiteral("margin-call-banner-dismiss")), Qt::LeftButton);
  frame();
  EXPECT_EQ(column(), (QStringList{"held-order-cards"}));
  // The expiry takes away the last held card, which leaves the column empty, and an empty column
  // is hidden.
  sendReport(report(3, v0::ORDER_STATUS_EXPIRED));
  frame();
  EXPECT_FALSE(v.column()->isVisible());
  EXPECT_EQ(content->text(), "typed by the user");
}

TEST_F(AccountNoticesViewTest, AMarginCallEvenDismissedHoldsTheWarningBack) {
  start();
  update(v0::ACCOUNT_STATUS_ACTIVE, 100);
  frame();
  EXPECT_EQ(column(), (QStringList{"margin-warning-banner"}));
  EXPECT_EQ(text("margin-warning-banner-text"), "Your margin level is 150.00%. Margin call at 100%.");
  event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL, {}, 8'000);
  // A dismissed call stays in the controller's state with its flag set; the view looks at that and
  // not at whether a banner is showing.
  notices->dismissMarginCall();
  frame();
  EXPECT_EQ(column(), QStringList{}) << "a dismissed call still holds the warning back";
  // No new update is sent: the warning was still in the state and only waited for the call to end.
  event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED);
  frame();
  EXPECT_EQ(column(), (QStringList{"margin-warning-banner"}));
}

TEST_F(AccountNoticesViewTest, EachStopOutOpensOneSheetAndClosingItClearsTheNotice) {
  start();
  event(v0::ACCOUNT_EVENT_KIND_STOP_OUT, {41, 42});
  EXPECT_TRUE(sheets().isEmpty()) << "after the current frame";
  frame();
  ASSERT_EQ(sheets().size(), 1);
  QWidget* sheet = sheets()[0]->content();
  EXPECT_TRUE(sheet->findChild<QkTextView*>(QStringLiteral("stop-out-position-41")));
  EXPECT_EQ(sheet->findChild<QkTextView*>(QStringLiteral("stop-out-position-42"))->plainText(), "Ticket 42");
  notices->dismissClose(1);  // another change of the state opens nothing more
  frame();
  EXPECT_EQ(sheets().size(), 1);
  // The first sheet is still open, so the second is added on top of it instead of replacing it.
  event(v0::ACCOUNT_EVENT_KIND_STOP_OUT, {41, 42});
  frame();
  EXPECT_EQ(sheets().size(), 2) << "the same ids again are a new stop-out";
  // Index 1 is the later sheet. Its button clears the notice although the first sheet stays open.
  QTest::mouseClick(sheets()[1]->content()->findChild<QkButton*>(QStringLiteral("stop-out-sheet-ok")), Qt::LeftButton);
  EXPECT_FALSE(notices->current().stopOut) << "the first sheet to close clears it";
  // The sheet leaves the list some time after the click, so this waits while the notice above is
  // checked at once.
  ASSERT_TRUE(waitFor([&] { return sheets().size() == 1; }));
  sheets()[0]->dismiss();

  // A stop-out without ids still opens a sheet, with no position lines but with its button.
  event(v0::ACCOUNT_EVENT_KIND_STOP_OUT);
  frame();
  // Waits until the sheet dismissed above has left the list, so that index 0 is the new one.
  ASSERT_TRUE(waitFor([&] { return sheets().size() == 1; }));
  EXPECT_TRUE(sheets()[0]->content()->findChildren<QkTextView*>(QRegularExpression("^stop-out-position-")).isEmpty());
  EXPECT_TRUE(sheets()[0]->content()->findChild<QkButton*>(QStringLiteral("stop-out-sheet-ok")));
}

TEST_F(AccountNoticesViewTest, TheTradingSlotStaysUntilTheBannerIsGone) {
  AccountNoticesView& v = start();
  update(v0::ACCOUNT_STATUS_TRADING_DISABLED);
  frame();
  EXPECT_EQ(column(), (QStringList{"trading-disabled-banner-slot"}));
  ASSERT_TRUE(v.tradingBanner());
  EXPECT_EQ(v.tradingBanner()->progress(), 1) << "reduced motion: at once";
  // The status changes at once, but the slot must outlive it: taking it away now would cut off a
  // banner that is still leaving.
  update(v0::ACCOUNT_STATUS_ACTIVE);
  // Applies the pending change without running a frame, which makes the state in between visible
  // to the test.
  v.flush();
  EXPECT_TRUE(v.tradingBannerShown()) << "until the banner reports it is gone";
  EXPECT_EQ(column(), (QStringList{"trading-disabled-banner-slot"}));
  frame();
  EXPECT_FALSE(v.tradingBannerShown());
  EXPECT_EQ(column(), QStringList{});
}

TEST_F(AccountNoticesViewTest, ClosedAndTriggeredLinesWithUnknownsAsDashes) {
  start();
  // XAUUSD is not among the listed symbols, and no account message has been sent, so neither the
  // price nor the profit can be written.
  v0::Position p = positionOf(5, "XAUUSD", v0::SIDE_SELL, 1000, 200'000, 1);
  p.set_closed(true);
  p.set_close_reason(v0::CLOSE_REASON_DEALER_CLOSE);
  p.set_close_price(199'000);
  p.set_profit(250'000'000);
  v0::ServerMessage m;
  *m.mutable_position_update()->mutable_position() = p;
  send(m);
  frame();
  EXPECT_EQ(text("closed-position-text-5"),
            QStringLiteral("XAUUSD Sell 0.10 closed by the broker at \u2014. Profit \u2014."))
      << "not listed: no price; no account currency yet: no money";
  auto* demo = new PublicDemoScope(window.get(), true, {});
  // Setting the same controller again makes the view write its texts anew, now that the demo scope
  // is on the window.
  view->setController(notices.get());
  EXPECT_EQ(text("closed-position-text-5"),
            QStringLiteral("XAUUSD Sell 0.10 closed by staff at \u2014. Profit \u2014."));
  // The rest of the test runs without the demo scope, and dismissing works as before.
  delete demo;
  QTest::mouseClick(view->findChild<QkIconButton*>(QStringLiteral("closed-position-dismiss-5")), Qt::LeftButton);
  frame();
  EXPECT_EQ(column(), QStringList{});
}

TEST_F(AccountNoticesViewTest, ATriggeredOrderKnownOnlyFromTheGatewayCanBeDismissed) {
  start();
  // Seeded by the gateway: no client order id, no details on this device.
  for (auto [id, outcome] : {std::pair{uint64_t(41), v0::ORDER_STATUS_ROUTED}, {uint64_t(42), v0::ORDER_STATUS_REJECTED}}) {
    v0::ExecutionReport resting = report(id, v0::ORDER_STATUS_PENDING, "");
    resting.clear_client_order_id();
    // The order is first seen resting and then with an outcome; that change is what makes it a
    // triggered order.
    sendReport(resting);
    v0::ExecutionReport triggered = resting;
    triggered.set_status(outcome);
    sendReport(triggered);
  }
  frame();
  // Both orders share one row of the column.
  ASSERT_EQ(column(), (QStringList{"triggered-order-lines"}));
  for (const char* id : {"41", "42"}) {
    auto* line = view->findChild<QWidget*>(QStringLiteral("triggered-order-") + id);
    ASSERT_TRUE(line && line->isVisible()) << id;
  }
  // A second loop, because the first has to see both lines before a click removes one. The frame
  // after each click lets the view catch up before the next button is looked for.
  for (const char* id : {"41", "42"}) {
    SCOPED_TRACE(id);
    auto* dismiss = view->findChild<QkIconButton*>(QStringLiteral("triggered-order-dismiss-") + id);
    ASSERT_TRUE(dismiss);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    frame();
  }
  EXPECT_EQ(column(), QStringList{});
  // Dismissing must reach the store and not just hide the line, or the order would come back with
  // the next change.
  EXPECT_TRUE(pending->triggered().value()->empty());
}

TEST_F(AccountNoticesViewTest, APressOnAHeldCardsAcceptSpansACountdownTickAndSendsOneAnswer) {
  AccountNoticesView& v = start();
  HeldOrderCard* card = requotedCard(8);
  ASSERT_TRUE(card);
  // A QPointer turns null when its widget is deleted, so a card or button that was rebuilt shows
  // up in the checks instead of leaving a dangling pointer.
  QPointer<HeldOrderCard> cardBefore(card);
  QPointer<QkButton> accept = card->findChild<QkButton*>(QStringLiteral("held-order-accept-8"));
  QPointer<QkButton> decline = card->findChild<QkButton*>(QStringLiteral("held-order-decline-8"));
  ASSERT_TRUE(accept && decline);
  EXPECT_EQ(card->statusText(), "You have 20 s to answer.");

  // The focus on a button stays through the ticks.
  decline->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(decline->hasFocus());
  // Moves both clocks by the same second: gateway time gives the number in the text, and frameTime
  // makes the card write it again. Deferred deletes are carried out here too, so a button replaced
  // by the tick would really be gone.
  auto tick = [&] {
    clock.advance(std::chrono::seconds(1));      // the gateway time moves on
    frameTime.advance(std::chrono::seconds(1));  // the card's ticker
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop would
  };
  tick();
  EXPECT_EQ(card->statusText(), "You have 19 s to answer.");
  EXPECT_TRUE(decline && decline->hasFocus());

  // Press, a tick, then the release: one RequoteAnswer that accepts.
  QTest::mousePress(accept, Qt::LeftButton);
  tick();
  EXPECT_EQ(card->statusText(), "You have 18 s to answer.");
  ASSERT_TRUE(accept) << "the pressed button is the same widget after the tick";
  EXPECT_TRUE(accept->isVisible());
  EXPECT_EQ(card->findChild<QkButton*>(QStringLiteral("held-order-accept-8")), accept.data());
  QTest::mouseRelease(accept, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kRequoteAnswer) == 1; }));
  EXPECT_TRUE(gateway.receivedOf(Body::kRequoteAnswer)[0].requote_answer().accept());
  EXPECT_EQ(gateway.receivedOf(Body::kRequoteAnswer)[0].requote_answer().order_id(), 8u);
  // Frames are run inside the wait, so the view follows the store as the request makes progress.
  ASSERT_TRUE(waitFor([&] {
    frame();
    return held->cards().value()->front().request.has_value();
  }));
  EXPECT_EQ(v.heldCards()->cardFor(8), cardBefore.data()) << "the request's progress updates the same card";
  // One more tick and a short pump give a second answer the chance to be sent before the count is
  // checked again.
  tick();
  pump(20);
  EXPECT_EQ(gateway.countOf(Body::kRequoteAnswer), 1);
}

// The order's confirmation popover is still open when the trader reaches
// for Accept: the press closes it, and the release still answers.
TEST_F(AccountNoticesViewTest, APressOnAcceptThatClosesTheConfirmationPopoverStillAnswersOnRelease) {
  start();
  HeldOrderCard* card = requotedCard(9);
  ASSERT_TRUE(card);
  QPointer<QkButton> accept = card->findChild<QkButton*>(QStringLiteral("held-order-accept-9"));
  ASSERT_TRUE(accept);

  ConfirmArgs a;
  a.context = window.get();
  // The anchor is in screen coordinates, hence the mapping from a point inside the window.
  a.anchor = QRect(window->mapToGlobal(QPoint(700, 400)), QSize(40, 20));
  a.messages = serverMessagesOf(*conn);
  a.outbox = outbox.get();
  a.policy = &conn->priceDelayPolicy();
  a.pricesDelayed = &conn->pricesDelayed();
  a.session = &conn->state();
  a.side = v0::SIDE_BUY;
  a.brief.set_name("EURUSD");
  a.brief.set_digits(5);
  a.volume = 1000;
  Quote q;
  q.symbol = QStringLiteral("EURUSD");
  q.digits = 5;
  q.bid = 108'000;
  q.ask = 108'015;
  a.quote = makeQuote(q);
  // The popover runs on the same clock and frames as the view, so the tick below reaches both.
  a.clock = &frameTime;
  a.frames = &frames;
  showConfirmWindow(a);
  QPointer<ConfirmWindow> popover = openConfirmWindowWidget();
  ASSERT_TRUE(popover && popover->isVisible());

  QTest::mousePress(accept, Qt::LeftButton);
  // Closing may hide the popover or delete it, and either counts. Deferred deletes are run by hand
  // so that a deletion does take place.
  ASSERT_TRUE(waitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !popover || !popover->isVisible();
  })) << "a press outside the popover closes it";
  // A countdown tick falls between press and release here as well, so the button has to outlive
  // both the closing popover and the tick.
  clock.advance(std::chrono::seconds(1));
  frameTime.advance(std::chrono::seconds(1));
  pump(5);
  ASSERT_TRUE(accept);
  QTest::mouseRelease(accept, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kRequoteAnswer) == 1; }));
  EXPECT_TRUE(gateway.receivedOf(Body::kRequoteAnswer)[0].requote_answer().accept());
  EXPECT_EQ(gateway.receivedOf(Body::kRequoteAnswer)[0].requote_answer().order_id(), 9u);
}

TEST_F(AccountNoticesViewTest, LinesAreKeptByIdAndAPressOnADismissSpansANewNotice) {
  AccountNoticesView& v = start();
  auto close = [&](uint64_t id) {
    v0::Position p = positionOf(id, "EURUSD", v0::SIDE_BUY, 1000, 108'000, 1);
    p.set_closed(true);
    p.set_close_reason(v0::CLOSE_REASON_TP);
    p.set_close_price(108'500);
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = p;
    send(m);
  };
  close(5);
  frame();
  QPointer<QWidget> line5 = v.findChild<QWidget*>(QStringLiteral("closed-position-5"));
  QPointer<QkIconButton> dismiss5 = v.findChild<QkIconButton*>(QStringLiteral("closed-position-dismiss-5"));
  ASSERT_TRUE(line5 && dismiss5);
  // EURUSD is listed, so 108'500 is written with five digits as 1.08500, and the volume of 1000
  // reads 0.10. Without an account currency the profit stays a dash.
  EXPECT_EQ(text("closed-position-text-5"), "EURUSD Buy 0.10 closed by take profit at 1.08500. Profit \u2014.");

  QTest::mousePress(dismiss5, Qt::LeftButton);
  close(6);
  frame();
  // A line that had been replaced would be deleted here, and the pointers below would be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(line5) << "a new line above leaves the shown line as it is";
  ASSERT_TRUE(dismiss5);
  EXPECT_TRUE(v.findChild<QWidget*>(QStringLiteral("closed-position-6")));
  QTest::mouseRelease(dismiss5, Qt::LeftButton);
  // The release changes the controller's state directly, so no frame is needed before this check.
  ASSERT_EQ(notices->current().closes.size(), 1u) << "the release dismissed line 5";
  EXPECT_EQ(notices->current().closes[0].positionId, 6u);
  frame();
  // The line may be deleted or just hidden; both mean that it is gone from the screen.
  EXPECT_TRUE(!line5 || line5->isHidden());
  EXPECT_EQ(text("closed-position-text-6"), "EURUSD Buy 0.10 closed by take profit at 1.08500. Profit \u2014.");
}

}  // namespace
}  // namespace qk::test
