/*
 * Drives the order ticket through its setters, presses and typed keys against a test gateway, then
 * checks both what it shows and which orders arrived. The fixture holds the connection, outbox,
 * quote and account, and the ticket is built over pointers to them. A test connects first, usually
 * sets a quote, makes the ticket, edits it and presses. Sending and answering are asynchronous, so
 * results are awaited with waitFor, and a change that rebuilds the form needs settle() before its
 * new widgets are looked up. Orders are counted at the gateway, so a refused press is proved by
 * nothing having been sent.
 */
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_input.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/result_card.h"
#include "qk_ui/components/ticket_parts.h"
#include "qk_ui/components/trade_buttons.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_text.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_positions.h"
#include "trade/ticket/order_ticket.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/quick_orders.h"
#include "trade/ticket/order_ticket_dock.h"
#include "trade/ticket/symbol_now.h"
#include "trade/ticket/ticket_fields.h"
#include "trade/ticket/ticket_fixture.h"

namespace qk::test {
namespace {

// Keeps a plain pointer to the ticket; root is its parent and owns it. The callbacks handed to the
// ticket capture this fixture.
class OrderTicketTest : public TicketFixture {
 protected:
  // The session, outbox, symbol, currency and live quote of every ticket here.
  OrderTicketInputs inputs() {
    OrderTicketInputs in;
    // These are addresses of fixture members, not snapshots, so later changes to the session or
    // currency can reach the ticket.
    in.session = &conn->state();
    in.outbox = outbox.get();
    in.brief = eurusd();
    in.accountCurrency = &currency;
    // The symbol asked for is ignored: whichever symbol the ticket switches to, it reads the same
    // notifier.
    in.liveQuote = [this](const QString&) { return LiveOnly(&notifier); };
    return in;
  }

  // The default size is tall enough for tests that don't care about scrolling. A symbol list is
  // passed by address, so the caller keeps it; without one the ticket gets a null list.
  OrderTicket& makeTicket(const char* locale = "en", bool dark = true, QSize size = {344, 760},
                          Observable<SymbolListPtr>* symbolList = nullptr) {
    // The root has to exist before the ticket, which takes it as parent and sits in its layout.
    makeRoot(size, locale, dark);
    OrderTicketInputs in = inputs();
    in.symbols = symbolList;
    in.pricesDelayed = &delayed;
    in.policy = &policy;
    in.marketStates = &states;
    in.retryNow = [this] { ++retries; };
    in.showTrade = [this] { ++tradeShown; };
    in.close = [this] { ++closed; };
    ticket = new OrderTicket(std::move(in), root);
    root->layout()->addWidget(ticket);
    root->show();
    // Lets the show and layout events run, so that the returned ticket has its real geometry.
    pump(10);
    return *ticket;
  }

  // Waits for the queued rebuild.
  void settle() { pump(20); }

  // While this is empty the ticket treats the market as open; a test closes it by setting an entry
  // under the symbol's name.
  Observable<MarketStateMap> states;
  OrderTicket* ticket = nullptr;
  int retries = 0, tradeShown = 0, closed = 0;
};

TEST_F(OrderTicketTest, PlacesAMarketOrderWithStopsOnceAndShowsTheFill) {
  openConnected();
  // Bid, then ask, at five digits: 1.08000 and 1.08015. A buy is shown and sent at the ask.
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket();
  EXPECT_EQ(t.reason(), std::nullopt);
  EXPECT_EQ(t.tile(v0::SIDE_BUY)->content().priceText, QStringLiteral("1.08015"));
  // 0.10 lot at 1.08015, 1 %: 108.02 USD (rounded to cents).
  EXPECT_EQ(t.preview()->values().at(0).value, QStringLiteral("108.02"));
  EXPECT_EQ(t.preview()->values().at(0).unit, QStringLiteral("USD"));
  // 0.20 lot is 2,000 in the units the order carries.
  t.setVolumeText(QStringLiteral("0.20"));
  t.setSl(107'500);
  t.setTp(109'000);
  t.press(v0::SIDE_BUY);
  t.press(v0::SIDE_BUY);  // a second press while the first is on its way
  // Both conditions are needed, because the lines below use the card and not just the phase.
  ASSERT_TRUE(waitFor([&] { return t.phase() == OrderTicket::Phase::result && t.resultCard(); }));
  ASSERT_EQ(sentOrders().size(), 1);
  const v0::NewOrder o = sentOrders()[0];
  EXPECT_EQ(o.type(), v0::ORDER_TYPE_MARKET);
  EXPECT_EQ(o.side(), v0::SIDE_BUY);
  EXPECT_EQ(o.price(), 108'015);
  EXPECT_EQ(o.volume(), 2000);
  EXPECT_EQ(o.sl(), 107'500);
  EXPECT_EQ(o.tp(), 109'000);
  // Zero means that the order carries no expiry.
  EXPECT_EQ(o.expiration_us(), 0);
  EXPECT_EQ(t.resultCard()->kind(), QkResultKind::filled);
  settle();
  const QImage image = checkedGrab(root);
  image.save(screenshotDir() + QStringLiteral("/order-ticket-filled.png"));
  EXPECT_TRUE(root->findChild<QWidget*>(QStringLiteral("order-ticket-show-trade")));
  // Going back to the form is a rebuild too, so pointers to tiles taken before the result must not
  // be used after it.
  t.newOrder();
  settle();
  EXPECT_EQ(t.phase(), OrderTicket::Phase::form);
  EXPECT_TRUE(t.tile(v0::SIDE_SELL));
}

TEST_F(OrderTicketTest, PlacesAPendingOrderWithItsTypePriceAndStops) {
  openConnected();
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket();
  // The place button belongs to the pending form, so the kind and then the type have to settle
  // before it can be asked for.
  t.setKind(OrderTicket::Kind::pending);
  settle();
  t.setPendingType(v0::ORDER_TYPE_SELL_STOP);
  settle();
  ASSERT_TRUE(t.placeButton());
  // A sell stop above the bid would fill at once.
  t.setPriceValue(108'500);
  t.placePending();
  EXPECT_FALSE(t.priceMessage().isEmpty());
  // 1.07000 is below the bid of 1.08000, as a sell stop must be. From here on only the stop loss
  // is wrong.
  t.setPriceValue(107'000);
  t.setSl(106'000);  // below a sell's price: wrong side
  t.placePending();
  EXPECT_EQ(t.slMessage(), QStringLiteral("The stop loss of a sell must be above 1.07000."));
  EXPECT_TRUE(sentOrders().isEmpty());
  // 1.07800 is above the order's price but below the market. It is accepted because stops of a
  // pending order are measured from its own price, not from the current bid.
  t.setSl(107'800);
  t.setTp(106'000);
  settle();
  const QImage form = checkedGrab(root);
  form.save(screenshotDir() + QStringLiteral("/order-ticket-pending.png"));
  t.placePending();
  ASSERT_TRUE(waitFor([&] { return t.phase() == OrderTicket::Phase::result && t.resultCard(); }));
  ASSERT_EQ(sentOrders().size(), 1);
  const v0::NewOrder o = sentOrders()[0];
  EXPECT_EQ(o.type(), v0::ORDER_TYPE_SELL_STOP);
  EXPECT_EQ(o.side(), v0::SIDE_SELL);
  EXPECT_EQ(o.price(), 107'000);
  EXPECT_EQ(o.sl(), 107'800);
  EXPECT_EQ(o.tp(), 106'000);
  // A pending order that was accepted uses the filled kind of card too, although nothing has been
  // traded yet.
  EXPECT_EQ(t.resultCard()->kind(), QkResultKind::filled);
}

TEST_F(OrderTicketTest, AWrongSideStopOfAPendingOrderIsRefusedAsTypedNotPreviewed) {
  openConnected();
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket();
  t.setKind(OrderTicket::Kind::pending);
  settle();
  t.setPendingType(v0::ORDER_TYPE_BUY_LIMIT);
  settle();
  t.setPriceValue(107'000);
  t.setVolumeText(QStringLiteral("1.00"));
  // Below the buy limit's price of 1.07000, so on the right side: no message, and the outcome is
  // shown as a loss.
  t.setSl(106'500);
  settle();
  EXPECT_EQ(t.slField()->messageText(), QString());
  // Visibility is asked relative to the ticket, so the answer doesn't depend on the state of the
  // window around it.
  EXPECT_TRUE(t.slResult()->isVisibleTo(&t)) << "a stop below a buy's price shows its outcome";
  EXPECT_FALSE(t.slResult()->gain());
  // Above a buy limit's price: refused at once, with the ticket's sentence.
  t.setSl(107'500);
  settle();
  // No press is needed for this message; changing the stop alone brings it up.
  EXPECT_EQ(t.slField()->messageText(), QStringLiteral("The stop loss of a buy must be below 1.07000."));
  EXPECT_FALSE(t.slResult()->isVisibleTo(&t)) << "never previewed as a profit";
  EXPECT_TRUE(sentOrders().isEmpty());
  // Going back to a right-side stop must clear the message and bring the outcome back, so the
  // refusal leaves nothing behind.
  t.setSl(106'500);
  settle();
  EXPECT_EQ(t.slField()->messageText(), QString());
  EXPECT_TRUE(t.slResult()->isVisibleTo(&t));
}

TEST_F(OrderTicketTest, RefusesVolumesOffTheBriefAndSendsNothing) {
  openConnected();
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket();
  // The brief allows 0.10 to 100.00 lots in steps of 0.10. 0.05 breaks both the minimum and the
  // step, and the minimum is the one told; 100.10 is on the step and fails only the maximum.
  // 0.12345 is finer than the unit of 0.0001 lot, so it counts as unreadable, like letters or
  // zero.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0.15", "The volume must be a multiple of 0.10 lots."},
      {"0.05", "The smallest volume is 0.10 lots."},
      {"100.10", "The largest volume is 100.00 lots."},
      {"abc", "Enter a volume in lots, like 0.10."},
      {"0", "Enter a volume in lots, like 0.10."},
      {"0.12345", "Enter a volume in lots, like 0.10."},
  };
  for (const auto& c : cases) {
    t.setVolumeText(QString::fromLatin1(c.text));
    // The press is what runs the check and sets the message.
    t.press(v0::SIDE_SELL);
    EXPECT_EQ(t.volumeMessage(), QString::fromLatin1(c.message)) << c.text;
  }
  // Nothing can be awaited when no order should come, so this leaves time for a wrong one to
  // arrive before the count.
  pump(50);
  EXPECT_TRUE(sentOrders().isEmpty());
  EXPECT_EQ(t.phase(), OrderTicket::Phase::form);
}

TEST_F(OrderTicketTest, ReasonsTurnTheButtonsOff) {
  openConnected();
  // Made before any quote is set, to see the reason for a price that has never come.
  OrderTicket& t = makeTicket();
  EXPECT_EQ(t.reason(), QStringLiteral("Waiting for the first price of EURUSD."));
  // The last argument marks the quote as stale: the numbers are there but must not be traded on.
  setQuote(108'000, 108'015, true);
  EXPECT_EQ(t.reason(), QStringLiteral("No current price for EURUSD. Trading resumes when prices return."));
  setQuote(108'000, 108'015);
  states.set({{QStringLiteral("EURUSD"), MarketState::closed(QStringLiteral("Mon 00:05"))}});
  // Up to the disconnect, reasons and tiles are read straight after the change with no pump, so
  // the ticket has to update them synchronously.
  EXPECT_EQ(t.reason(), QStringLiteral("Market closed. Opens Mon 00:05."));
  EXPECT_EQ(t.tile(v0::SIDE_BUY)->content().state, QkTileState::disabled);
  // This press must be dropped, not kept: the market opens again below, and the count of sent
  // orders is taken only after that.
  t.press(v0::SIDE_BUY);
  states.set({});
  delayed.set(true);
  EXPECT_EQ(t.reason(), QStringLiteral("Prices delayed. New orders are paused."));
  delayed.set(false);
  EXPECT_EQ(t.reason(), std::nullopt);
  EXPECT_EQ(t.tile(v0::SIDE_BUY)->content().state, QkTileState::rest);
  pump(20);
  EXPECT_TRUE(sentOrders().isEmpty());
  // Cuts the connection from the gateway's side; the client learns of it through the event loop,
  // hence the wait.
  peer().abort();
  ASSERT_TRUE(waitFor([&] { return t.reason() == QStringLiteral("Not connected."); }));
  QWidget* retry = find("order-ticket-retry");
  ASSERT_TRUE(retry);
  EXPECT_TRUE(retry->isVisible());
}

TEST_F(OrderTicketTest, ARejectionShowsItsSentenceAndALanguageChangeKeepsTheForm) {
  openConnected();
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket("zh-Hant", false);
  EXPECT_EQ(t.tile(v0::SIDE_SELL)->content().label, QStringLiteral("市價賣出"));
  const QImage zh = checkedGrab(root);
  zh.save(screenshotDir() + QStringLiteral("/order-ticket-zh-light.png"));
  OrderStep refused = OrderStep::report(v0::ORDER_STATUS_REJECTED);
  refused.rejectCode = v0::REJECT_CODE_VOLUME_BAD_STEP;
  // The script has to be in place before the press, since it decides how the gateway answers that
  // order.
  orders.script({refused});
  t.press(v0::SIDE_SELL);
  ASSERT_TRUE(waitFor([&] { return t.resultCard() && t.resultCard()->kind() == QkResultKind::rejected; }));
  // Only the beginning is compared, because this code also has a tip and the body may go on after
  // the sentence.
  EXPECT_TRUE(t.resultCard()->bodyView()->plainText().startsWith(QStringLiteral("手數不是手數步長的倍數。")));
}

// A language switch reaches the ticket as it stands: the same fields keep
// what was typed and the focus, and only the words change.
TEST_F(OrderTicketTest, ALanguageSwitchKeepsTheTypedFieldsAndFocusAndChangesTheLabels) {
  openConnected();
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket("en");
  auto* volume = root->findChild<QkBareLineEdit*>(QStringLiteral("order-ticket-volume-field"));
  ASSERT_TRUE(volume);
  volume->setFocus();
  // Typing then replaces the volume already in the field instead of adding to it.
  volume->selectAll();
  QTest::keyClicks(volume, QStringLiteral("0.3"));
  QLineEdit* sl = t.slField()->lineEdit();
  // A widget reports focus only while its window is active, so the window is activated before the
  // focus is set and checked.
  root->activateWindow();
  QApplication::setActiveWindow(root);
  sl->setFocus();
  QTest::keyClicks(sl, QStringLiteral("1.0795"));
  // A position inside the text shows up a field that was filled again: setText would move the
  // cursor to the end.
  sl->setCursorPosition(3);
  ASSERT_TRUE(sl->hasFocus());
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(t.tile(v0::SIDE_SELL)->content().label, en->ticketSellByMarket());
  // A QPointer turns null when its object is deleted, so these tell a kept field from one that was
  // replaced.
  const QPointer<QLineEdit> sameSl(sl);
  const QPointer<QkBareLineEdit> sameVolume(volume);
  // Counted as well as watched, since a second set of fields could be made while the old ones live
  // on.
  const int edits = root->findChildren<QLineEdit*>().size();

  LocalizationScope::of(root)->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump(10);

  ASSERT_TRUE(sameSl);
  ASSERT_TRUE(sameVolume);
  EXPECT_EQ(t.slField()->lineEdit(), sl);
  EXPECT_EQ(root->findChildren<QLineEdit*>().size(), edits) << "nothing made again";
  EXPECT_EQ(sl->text(), QStringLiteral("1.0795"));
  EXPECT_EQ(sl->cursorPosition(), 3);
  EXPECT_TRUE(sl->hasFocus());
  EXPECT_EQ(volume->text(), QStringLiteral("0.3"));
  EXPECT_EQ(t.tile(v0::SIDE_SELL)->content().label, zh->ticketSellByMarket());
  QStringList shown;
  // Gathers the text of all text views in the ticket, so a label left in English is found wherever
  // it sits.
  for (auto* v : t.findChildren<QkTextView*>()) shown << v->plainText();
  EXPECT_TRUE(shown.contains(zh->ticketStopLoss()));
  EXPECT_TRUE(shown.contains(zh->ticketVolume()));
  EXPECT_FALSE(shown.contains(en->ticketStopLoss()));
  EXPECT_EQ(volume->accessibleName(), zh->ticketVolume());
  checkedGrab(root).save(screenshotDir() + QStringLiteral("/order-ticket-switched-to-zh.png"));
  // What was typed is what is sent.
  t.press(v0::SIDE_BUY);
  ASSERT_TRUE(waitFor([&] { return !sentOrders().isEmpty(); }));
  // 0.3 lot is 3,000 units, and the typed 1.0795 is padded to five digits as 107,950.
  EXPECT_EQ(sentOrders().front().volume(), 3000);
  EXPECT_EQ(sentOrders().front().sl(), 107'950);
}

// The numbers font reaches the numbers the ticket shows, in the same fields.
TEST_F(OrderTicketTest, ANumbersFontChangeReachesTheShownNumbersInPlace) {
  openConnected();
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket("en");
  t.setSl(107'900);
  auto* volume = root->findChild<QkBareLineEdit*>(QStringLiteral("order-ticket-volume-field"));
  ASSERT_TRUE(volume);
  const QPointer<QkBareLineEdit> same(volume);
  const QString family = QkText::numberFamily();
  const double height = QkText::numberHeight();
  // Picks whichever family is not in use now, so the change is a real one whatever the default is.
  const QString other = family == QStringLiteral("IBM Plex Mono") ? QStringLiteral("Roboto Mono")
                                                                  : QStringLiteral("IBM Plex Mono");
  // The number font is shared by the whole process. The guard puts it back even when an ASSERT
  // leaves the test early, so later tests don't inherit it.
  const auto restore = qScopeGuard([&] {
    QkText::setNumberFont(family, height);
    live_texts::sendNumberFontChange();
  });
  QkText::setNumberFont(other, 1.3);
  // Setting the font only stores it; this tells the live widgets to take it up.
  live_texts::sendNumberFontChange();
  pump(5);
  ASSERT_TRUE(same);
  EXPECT_EQ(volume->font().families().value(0), other);
  EXPECT_EQ(t.slField()->lineEdit()->font().families().value(0), other);
  // The stop of 107,900 is still written with all five decimals after the font change.
  EXPECT_EQ(t.slField()->lineEdit()->text(), QStringLiteral("1.07900"));
}

// A market order the demo dealer holds and that ends without a fill (the
// trader cancels it, or declines the dealer's requote) shows as not filled,
// on the card and in the quick note alike.
TEST_F(OrderTicketTest, AHeldMarketOrderEndingUnfilledShowsAsNotFilled) {
  // The two ways a held order can end here. A cancel carries no reject code, so its body is the
  // unknown-reason sentence.
  struct Case {
    const char* name;
    bool requote;  // else cancelled while held
    const char* body;
  };
  const Case cases[] = {
      {"cancelled while held", false, "The order was rejected for an unknown reason."},
      {"requote declined", true, "The requote was not accepted."},
  };
  GatewayPositions book(orders);
  // The book starts without positions, which is what lets an empty book at the end of a case prove
  // that nothing opened.
  book.setSeeding(false);
  // The dealer refers to the book and the gateway's orders, so it is declared after the book and
  // destroyed before it.
  GatewayDealer dealer(gateway, orders, book, account, [this] {
    v0::AccountUpdate a;
    a.set_account_id(account);
    a.set_currency("USD");
    return a;
  });
  openConnected();
  setQuote(108'000, 108'015);
  OrderTicket& t = makeTicket();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Given before the press and again in each round, so that the order about to be sent is held
    // and not filled.
    dealer.run(QStringLiteral("hold 30"));
    // Orders add up over the rounds, so the new one is recognised by the count having grown.
    const int before = sentOrders().size();
    t.press(v0::SIDE_BUY);
    std::optional<OutboxEntry> held;
    ASSERT_TRUE(waitFor([&] {
      for (const OutboxEntry& e : *outbox->entries().value()) {
        // The entry of an earlier round may still be in the outbox, but it has ended and no longer
        // awaits the dealer, so only the new order matches.
        if (e.command->has_new_order() && e.report && e.report->status() == v0::ORDER_STATUS_AWAITING_DEALER &&
            sentOrders().size() > before)
          held = e;
      }
      return held.has_value();
    }));
    // The id comes from the gateway's report, which is why the entry must have been answered with
    // the hold before it can be cancelled or requoted.
    const uint64_t id = held->report->order_id();
    if (c.requote) {
      dealer.run(QStringLiteral("requote %1 20 10").arg(id));
      ASSERT_TRUE(waitFor([&] {
        // The held entry is a copy taken earlier, so the current state has to be read from the
        // outbox by its key.
        const auto e = outbox->entry(held->key);
        return e && e->report && e->report->status() == v0::ORDER_STATUS_REQUOTED;
      }));
      // False declines the requote.
      awaitTask(outbox->submitRequoteAnswer(id, false));
    } else {
      v0::CancelOrder cancel;
      cancel.set_order_id(id);
      awaitTask(outbox->submitCancel(cancel));
    }
    ASSERT_TRUE(waitFor([&] { return t.resultCard() && t.resultCard()->kind() == QkResultKind::rejected; }));
    const OutboxEntry ended = *outbox->entry(held->key);
    // The outbox keeps the two endings apart as rejected and cancelled, while the card shows the
    // same kind for both.
    EXPECT_EQ(ended.report->status(), c.requote ? v0::ORDER_STATUS_REJECTED : v0::ORDER_STATUS_CANCELLED);
    QStringList shown;
    for (auto* v : t.resultCard()->findChildren<QkTextView*>()) shown << v->plainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Not filled"))) << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.join(u'|').contains(QStringLiteral("Bought")));
    EXPECT_EQ(t.resultCard()->bodyView()->plainText(), QString::fromUtf8(c.body));
    // Built from the same ended entry as the card, so the two can't tell different stories about
    // one order.
    const auto note = quickOutcomeText(textsAt(ticket), *outbox, ended, eurusd(), false);
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, QStringLiteral("Not filled: ") + QString::fromUtf8(c.body));
    EXPECT_TRUE(book.book(account).positions.empty()) << "nothing opened";
    // Returns to the form, since the next round needs its tiles to press.
    t.newOrder();
    settle();
  }
}

TEST_F(OrderTicketTest, InALowPlaceItScrollsInsteadOfSqueezingItsFields) {
  openConnected();
  setQuote(108'000, 108'015);
  v0::SymbolBrief gbp = eurusd();
  gbp.set_name("GBPUSD");
  gbp.set_description("Pound vs US Dollar");
  // Two symbols are enough to see that the menu lists both and that choosing the second one
  // switches the ticket.
  Observable<SymbolListPtr> list{std::make_shared<const std::vector<v0::SymbolBrief>>(
      std::vector<v0::SymbolBrief>{eurusd(), gbp})};
  // 420 pixels is too low for the pending form, which has more fields than the market one.
  OrderTicket& t = makeTicket("en", true, {344, 420}, &list);
  t.setKind(OrderTicket::Kind::pending);
  settle();
  auto* scroll = root->findChild<QScrollArea*>(QStringLiteral("order-ticket-scroll"));
  ASSERT_TRUE(scroll);
  // A maximum above zero means that the content is taller than the view, so the form kept its
  // height and scrolls.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // The body fades towards the edge beyond which more lies.
  auto* fades = root->findChild<QkScrollEdgeFades*>(QStringLiteral("ticket-body"));
  ASSERT_TRUE(fades);
  EXPECT_EQ(fades->controller(), scroll);
  EXPECT_EQ(fades->axis(), Qt::Vertical);
  EXPECT_FALSE(fades->startFadeShown());
  EXPECT_TRUE(fades->endFadeShown());
  EXPECT_TRUE(root->findChild<QWidget*>(QStringLiteral("ticket-body-fade-end"))->isVisibleTo(fades));
  // At the bottom the fades swap: content now lies only above.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  EXPECT_TRUE(fades->startFadeShown());
  EXPECT_FALSE(fades->endFadeShown());
  scroll->verticalScrollBar()->setValue(0);
  // The header stays; every field keeps the height it asks for.
  EXPECT_TRUE(t.header()->isVisible());
  EXPECT_FALSE(scroll->isAncestorOf(t.header()));
  for (const char* key : {"order-ticket-sl-field", "order-ticket-tp-field"}) {
    QWidget* field = find(key);
    ASSERT_TRUE(field) << key;
    // A squeezed field would end up lower than its size hint.
    EXPECT_GE(field->height(), field->sizeHint().height()) << key;
  }
  ASSERT_TRUE(t.placeButton());
  EXPECT_GE(t.placeButton()->height(), t.placeButton()->sizeHint().height());

  // The symbol menu opens without waiting on it and switches the symbol.
  ASSERT_TRUE(t.header()->fields().onSymbolTap);
  // Calls the callback that a tap on the symbol would run. It has to return with the menu still
  // open; a menu that ran its own event loop would stop the test here.
  t.header()->fields().onSymbolTap();
  auto* menu = root->findChild<QMenu*>(QStringLiteral("order-ticket-symbols"));
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->isVisible());
  ASSERT_EQ(menu->actions().size(), 2);
  // The actions follow the order of the list, so index 1 is GBPUSD.
  menu->actions().at(1)->trigger();
  menu->close();
  settle();
  EXPECT_EQ(t.symbol(), QStringLiteral("GBPUSD"));
}

TEST_F(OrderTicketTest, WithoutADockItSlidesInAsAPanelAndCloses) {
  openConnected();
  setQuote(108'000, 108'015);
  makeRoot({1000, 700});
  // Without motion the panel is at its final place after one short pump, so its geometry can be
  // compared exactly.
  QkMotion::setReduceMotion(true);
  QWidget* panel = showOrderTicketPanel(root, [&](QWidget* parent) {
    return new OrderTicket(inputs(), parent);
  });
  root->show();
  pump(10);
  QWidget* body = root->findChild<QWidget*>(QStringLiteral("order-ticket-panel-body"));
  ASSERT_TRUE(body);
  // 344 wide at the right edge of a 1,000 wide root, so it starts at 656 and takes the full
  // height.
  EXPECT_EQ(body->geometry(), QRect(1000 - 344, 0, 344, 700));
  QPointer<QWidget> watch(panel);
  // Called by name through the meta-object, so renaming dismiss breaks this at run time and not at
  // compile time.
  QMetaObject::invokeMethod(panel, "dismiss");
  pump(20);
  // The panel has to be deleted, not just hidden.
  EXPECT_FALSE(watch);
  // The setting is global, so it is put back for the tests that follow.
  QkMotion::setReduceMotion(false);
}


TEST_F(OrderTicketTest, SitsInTheDockDockedAndFloatingWithItsMiddleBlockAndClosesIt) {
  openConnected();
  setQuote(108'000, 108'015);
  makeRoot({1000, 760});
  // Stands for the chart area that the floating panel lies over; it ends at 640, left of the
  // docked panel at 656.
  auto* pane = new QWidget(root);
  pane->setGeometry(0, 0, 640, 760);
  root->show();
  VirtualClock slides;
  // Fixed answers for the middle block: -2,500 units are read as -0.25 lots, next to two pending
  // orders.
  TicketDockController dock(symbolNowMiddle({.openVolume = [](const QString&) { return int64_t(-2500); },
                                             .pendingCount = [](const QString&) { return 2; },
                                             .showTrade = [this] { ++tradeShown; }}));
  dock.show(QStringLiteral("EURUSD"), orderTicketForDock(inputs()));
  auto* docked = new DockedTicketPanel(dock, &slides, root);
  docked->setGeometry(1000 - 344, 0, 344, 760);
  docked->show();
  // The slide runs on this clock, so moving it on by 300 ms finishes the slide without real
  // waiting.
  slides.advance(std::chrono::milliseconds(300));
  pump(20);
  auto* ticket = qobject_cast<OrderTicket*>(dock.currentTicket());
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(docked->isAncestorOf(ticket));
  auto* now = ticket->findChild<SymbolNow*>();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->lineText(), QStringLiteral("EURUSD: -0.25 lots open · 2 pending"));
  // One pixel narrower than the 344 of the panel around it.
  EXPECT_EQ(ticket->geometry().size(), QSize(343, 760));
  checkedGrab(root).save(screenshotDir() + QStringLiteral("/order-ticket-docked.png"));
  // Floating over the chart: the same ticket, what was typed kept.
  ticket->setVolumeText(QStringLiteral("0.30"));
  auto* floating = new FloatingTicketPanel(dock, pane);
  floating->show();
  // The floating panel is made first and takes the ticket over. Deleting a widget deletes its
  // children, so a ticket still inside the docked panel would be lost with it.
  delete docked;
  pump(20);
  EXPECT_EQ(dock.currentTicket(), ticket);
  EXPECT_TRUE(floating->isAncestorOf(ticket));
  EXPECT_EQ(ticket->volume(), 3000);
  checkedGrab(root).save(screenshotDir() + QStringLiteral("/order-ticket-floating.png"));
  ticket->press(v0::SIDE_SELL);
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  EXPECT_EQ(sentOrders()[0].volume(), 3000);
  // The ticket's close button closes the dock.
  auto* close = ticket->header()->closeButton();
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_FALSE(dock.isOpen());
  // The panel refers to the dock, a local that goes before the fixture's root does, so the panel
  // is deleted by hand first.
  delete floating;
}

}  // namespace
}  // namespace qk::test
