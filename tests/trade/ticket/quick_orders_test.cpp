/*
 * Tests orders placed straight from a menu, without the ticket: what blocks a press, what the
 * account's order style makes of it, and how the outcome is told in a note on the window. A press
 * either goes through the outbox to the gateway or is handed to the ticket or confirm callback. A
 * sent order gets a follower, which watches its outbox entry and shows the notes. An unanswered
 * order blocks the next one for the same symbol, so tests that send repeatedly wait for it to
 * close. Notes and the no-answer limit run on outboxClock, which the tests move by hand.
 */
#include <QWidget>
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/locale_id.h"
#include "support/qt_wait.h"
#include "trade/ticket/ticket_fixture.h"
#include "trade/ticket/order_styles.h"
#include "trade/ticket/quick_orders.h"
#include "trade/ticket/quick_toast.h"

namespace qk::test {
namespace {

using S = OutboxState;

// By default one click is allowed, consented to (any time other than 0) and has no volume guard: a
// confirmAbove of 0 means no limit, not that everything asks.
AccountSettingsValue settingsWith(OrderStyle style, int64_t confirmAbove = 0, bool allowed = true,
                                  int64_t consentUs = 1) {
  return AccountSettingsValue(style, OrderStyle::confirm, consentUs, confirmAbove, QString(), QString(), allowed);
}

// Stale and cached both make a quote unfit to trade on, even with valid numbers in it.
QuotePtr quote(int64_t bid, int64_t ask, bool stale = false, bool cached = false) {
  Quote q;
  q.symbol = QStringLiteral("EURUSD");
  q.digits = 5;
  q.bid = bid;
  q.ask = ask;
  q.stale = stale;
  q.cached = cached;
  return makeQuote(q);
}

class QuickOrdersTest : public TicketFixture {
 protected:
  // Looked up once and kept for the process, so the returned reference stays valid between calls.
  const AppLocalizations& en() {
    static const auto l = lookupAppLocalizations(LocaleId::fromTag(u"en"));
    return *l;
  }

  // Everything a quick press needs, with a price and one click as the defaults; tests overwrite
  // single fields to get their case.
  QuickPress press(v0::Side side, OrderStyle style = OrderStyle::oneClick, int64_t volume = 1000) {
    QuickPress p;
    p.side = side;
    p.brief = eurusd();
    p.volumeUnits = volume;
    p.settings = settingsWith(style);
    p.outbox = outbox.get();
    // A snapshot of the session at this moment, so a press should be built after connecting and
    // not reused across a change of state.
    p.session = conn->state().value();
    p.freshQuote = quote(108'000, 108'015);
    p.clock = &outboxClock;
    return p;
  }

  // Gives an empty string when there is no note, so it can be polled inside waitFor.
  QString noteText() const {
    QWidget* note = currentQuickNote(window.get());
    if (!note) return {};
    auto* toast = note->findChild<QuickToast*>();
    return toast ? toast->plainText() : QString();
  }

  // The parent that the notes and followers attach to; it is never shown.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(QuickOrdersTest, BlockReasonsComeInTheirOrder) {
  openConnected();
  const SessionState& connected = *conn->state().value();
  const QString sym = QStringLiteral("EURUSD");
  const auto live = quote(108'000, 108'015);
  // Rows carry more than one obstacle on purpose: the first is unconnected, delayed and without a
  // price at once, and only the connection is told. After it comes the delay, then the price. The
  // policy picks the wording of the delay, and under warnOnly the delay blocks nothing.
  struct Case {
    const char* name;
    SessionStatePtr session;
    bool delayed;
    PriceDelayPolicy policy;
    QuotePtr quote;
    std::optional<QString> reason;
  };
  const Case cases[] = {
      {"not connected beats everything", SessionState::connecting(), true,
       PriceDelayPolicy::pauseAll, nullptr, QStringLiteral("Not connected.")},
      {"delayed, new orders paused", conn->state().value(), true, PriceDelayPolicy::pauseNewOrders, nullptr,
       QStringLiteral("Prices delayed. New orders are paused.")},
      {"delayed, all paused", conn->state().value(), true, PriceDelayPolicy::pauseAll, live,
       QStringLiteral("Prices delayed. New orders and closes are paused.")},
      {"delayed under warn-only goes on to the price", conn->state().value(), true, PriceDelayPolicy::warnOnly,
       nullptr, QStringLiteral("No current price for EURUSD. Trading resumes when prices return.")},
      {"stale quote", conn->state().value(), false, PriceDelayPolicy::warnOnly, quote(1, 2, true),
       QStringLiteral("No current price for EURUSD. Trading resumes when prices return.")},
      {"seeded quote", conn->state().value(), false, PriceDelayPolicy::warnOnly, quote(1, 2, false, true),
       QStringLiteral("No current price for EURUSD. Trading resumes when prices return.")},
      {"nothing in the way", conn->state().value(), false, PriceDelayPolicy::warnOnly, live, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quickBlockReason(en(), c.delayed, outbox.get(), c.policy, c.quote, *c.session, sym), c.reason)
        << c.name;

  // An unanswered order for the symbol blocks it, not another symbol.
  orders.hold(true);
  // The gateway keeps its answer back, so this EURUSD order stays open while the checks below run.
  submit();
  EXPECT_EQ(quickBlockReason(en(), false, outbox.get(), PriceDelayPolicy::warnOnly, live, connected, sym),
            QStringLiteral("Waiting for the last EURUSD order"));
  EXPECT_EQ(quickBlockReason(en(), false, outbox.get(), PriceDelayPolicy::warnOnly, live, connected,
                             QStringLiteral("GBPUSD")),
            std::nullopt);
  orders.release();
  // Waits until the released answer has closed the entry, so the test doesn't end with an order on
  // its way.
  ASSERT_TRUE(waitFor([&] { return !openNewOrderFor(*outbox, connected, sym); }));
}

TEST_F(QuickOrdersTest, OneClickSendsOneMarketOrderAtTheShownPriceAndTellsTheFill) {
  openConnected();
  quickMenuPress(window.get(), press(v0::SIDE_BUY));
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  // Without this wait the sell would be refused as long as the buy is unanswered.
  ASSERT_TRUE(waitFor([&] { return !openNewOrderFor(*outbox, *conn->state().value(), "EURUSD"); }));
  quickMenuPress(window.get(), press(v0::SIDE_SELL));
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 2; }));
  const auto sent = sentOrders();
  EXPECT_EQ(sent[0].type(), v0::ORDER_TYPE_MARKET);
  EXPECT_EQ(sent[0].side(), v0::SIDE_BUY);
  EXPECT_EQ(sent[0].price(), 108'015);  // the ask
  EXPECT_EQ(sent[1].side(), v0::SIDE_SELL);
  EXPECT_EQ(sent[1].price(), 108'000);  // the bid
  for (const auto& o : sent) {
    // Zero deviation: the order allows no slippage from the price that was shown.
    EXPECT_EQ(o.max_deviation_points(), 0u);
    EXPECT_EQ(o.volume(), 1000);
    EXPECT_EQ(o.symbol(), "EURUSD");
  }
  // The sell was pressed last, so its note is the one to wait for; the ticket number varies, hence
  // only the beginning is compared.
  ASSERT_TRUE(waitFor([&] { return noteText().startsWith(QStringLiteral("Sold 0.10 EURUSD at 1.08000. Ticket #")); }))
      << noteText().toStdString();
  // The fill note is timed.
  outboxClock.advance(std::chrono::milliseconds(4001));
  // The clock was moved 4,001 ms, which is enough for the timed note to go.
  ASSERT_TRUE(waitFor([&] { return !currentQuickNote(window.get()); }));
}

TEST_F(QuickOrdersTest, TwoPressesWhileTheInsertWaitsSendOne) {
  openConnected();
  {
    // Holds the database worker so the first order can't be stored yet. The second press has to be
    // refused all the same, or both would be sent when the hold ends with this block.
    WorkerHold lock(*db);
    quickMenuPress(window.get(), press(v0::SIDE_BUY));
    pump(20);
    quickMenuPress(window.get(), press(v0::SIDE_BUY));
    pump(20);
    EXPECT_EQ(noteText(), QStringLiteral("Waiting for the last EURUSD order"));
  }
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  // Leaves time for a second order to show up before counting; the outbox must hold just the one
  // entry too.
  pump(100);
  EXPECT_EQ(sentOrders().size(), 1);
  EXPECT_EQ(outbox->entries().value()->size(), 1u);
}

TEST_F(QuickOrdersTest, EachStyleActsAsItSays) {
  openConnected();
  // The guard asks only above its value: 1,000 units against 500 go to confirm, against 1,000 they
  // are sent. One click also falls back to confirm when the account doesn't allow it or consent is
  // missing.
  struct Case {
    const char* name;
    AccountSettingsValue settings;
    int64_t volume;
    const char* acted;
  };
  const Case cases[] = {
      {"ticket", settingsWith(OrderStyle::ticket), 1000, "ticket"},
      {"confirm", settingsWith(OrderStyle::confirm), 1000, "confirm"},
      {"one click above the guard asks", settingsWith(OrderStyle::oneClick, 500), 1000, "confirm"},
      {"one click at the guard sends", settingsWith(OrderStyle::oneClick, 1000), 1000, "sent"},
      {"one click not allowed asks", settingsWith(OrderStyle::oneClick, 0, false), 1000, "confirm"},
      {"one click without consent asks", settingsWith(OrderStyle::oneClick, 0, true, 0), 1000, "confirm"},
  };
  for (const Case& c : cases) {
    QString acted;
    // The style passed here doesn't matter, because the settings are replaced by those of the row
    // on the next line.
    QuickPress p = press(v0::SIDE_SELL, OrderStyle::oneClick, c.volume);
    p.settings = c.settings;
    p.ticket = [&](v0::Side side, int64_t v) {
      EXPECT_EQ(side, v0::SIDE_SELL);
      EXPECT_EQ(v, c.volume);
      acted = QStringLiteral("ticket");
    };
    p.confirm = [&](v0::Side, int64_t v) {
      EXPECT_EQ(v, c.volume);
      acted = QStringLiteral("confirm");
    };
    // Earlier rows may have sent orders, so only the growth of the count is compared.
    const auto before = sentOrders().size();
    quickMenuPress(window.get(), p);
    if (QLatin1String(c.acted) == QLatin1String("sent")) {
      ASSERT_TRUE(waitFor([&] { return sentOrders().size() == before + 1; })) << c.name;
      // The next row would be blocked, and so fail for the wrong reason, while this order is still
      // open.
      ASSERT_TRUE(waitFor([&] { return !openNewOrderFor(*outbox, *conn->state().value(), "EURUSD"); }));
    } else {
      EXPECT_EQ(acted, QLatin1String(c.acted)) << c.name;
      // Gives an order that should not exist the time to arrive.
      pump(20);
      EXPECT_EQ(sentOrders().size(), before) << c.name;
    }
  }
}

TEST_F(QuickOrdersTest, ABlockedOneClickShowsAStayingNoteAndAFailedStoreSaysNothingWasSent) {
  openConnected();
  QuickPress p = press(v0::SIDE_BUY);
  p.freshQuote = nullptr;
  quickMenuPress(window.get(), p);
  EXPECT_EQ(noteText(), QStringLiteral("No current price for EURUSD. Trading resumes when prices return."));
  // Well past the four seconds after which a fill note has gone.
  outboxClock.advance(std::chrono::seconds(10));
  pump(10);
  EXPECT_TRUE(currentQuickNote(window.get())) << "an untimed note stays";

  outbox->dispose();  // storing now fails
  // The quote is good this time, so the press gets as far as storing and fails there. Its note
  // replaces the one that stayed.
  quickMenuPress(window.get(), press(v0::SIDE_BUY));
  ASSERT_TRUE(waitFor([&] { return noteText() == QStringLiteral("Could not save the order. Nothing was sent."); }));
  EXPECT_TRUE(sentOrders().isEmpty());
}

TEST_F(QuickOrdersTest, ARefusalIsToldWithItsReason) {
  openConnected();
  OrderStep refused = OrderStep::report(v0::ORDER_STATUS_REJECTED);
  refused.rejectCode = v0::REJECT_CODE_NO_MONEY;
  // Set before the press, so that this order is the one refused.
  orders.script({refused});
  quickMenuPress(window.get(), press(v0::SIDE_BUY));
  ASSERT_TRUE(
      waitFor([&] { return noteText() == QStringLiteral("Not filled: Not enough free margin for this order."); }))
      << noteText().toStdString();
}

TEST_F(QuickOrdersTest, AFollowerEndsWithItsEntryOrWithTheNoAnswerNote) {
  openConnected();
  // Followers are children of the window and are found by object name; the count falls to zero
  // once they have ended and been deleted.
  auto followers = [&] { return window->findChildren<QObject*>(QStringLiteral("quick-order-follower")).size(); };
  orders.hold(true);
  // An answer that never comes: the "no answer yet" note is the last.
  const OutboxEntry unanswered = submit();
  // Started directly and not through a press, so the test holds the key of the entry that is being
  // followed.
  followQuickOrder(window.get(), *outbox, unanswered.key, eurusd(), nullptr, &outboxClock);
  EXPECT_EQ(followers(), 1);
  // One millisecond past the limit after which an order counts as unanswered.
  outboxClock.advance(std::chrono::microseconds(OrderOutbox::kUnknownAfterUs + 1000));
  ASSERT_TRUE(waitFor([&] { return noteText().startsWith(QStringLiteral("No answer about the EURUSD order yet.")); }))
      << noteText().toStdString();
  // The follower ends although its order is still open at the gateway: after this note it has
  // nothing more to tell.
  ASSERT_TRUE(waitFor([&] { return followers() == 0; }));

  // An entry that leaves the outbox ends its follower too.
  const OutboxEntry forgotten = submit();
  followQuickOrder(window.get(), *outbox, forgotten.key, eurusd(), nullptr, &outboxClock);
  EXPECT_EQ(followers(), 1);
  // Removes the account's entries from the outbox, so the follower's key no longer leads anywhere;
  // it must end without waiting for an answer.
  awaitTask(outbox->forgetAccount(account));
  ASSERT_FALSE(outbox->entry(forgotten.key));
  ASSERT_TRUE(waitFor([&] { return followers() == 0; }));
}

TEST_F(QuickOrdersTest, MenuEntriesShowVolumeStyleAndReason) {
  // The style is worked out for the volume shown: 12,500 units are 1.25 lots and above the guard
  // of 5,000, so one click turns into Confirm in the menu.
  const auto entries = quickMenuEntries(
      en(), QStringLiteral("EURUSD"), QStringLiteral("Not connected."),
      [](int64_t v) { return effectiveStyle(settingsWith(OrderStyle::oneClick, 5000), v); },
      [] { return int64_t(12'500); });
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].key, QStringLiteral("quote-menu-quick-sell"));
  EXPECT_EQ(entries[0].label, QStringLiteral("Sell 1.25 EURUSD"));
  EXPECT_EQ(entries[1].label, QStringLiteral("Buy 1.25 EURUSD"));
  EXPECT_EQ(entries[1].styleName, QStringLiteral("Confirm"));
  // A reason turns the entry off and is shown as its detail; the label keeps volume and symbol.
  EXPECT_FALSE(entries[1].enabled);
  EXPECT_EQ(entries[1].iconRole, QkColorRole::textDisabled);
  EXPECT_EQ(entries[1].detail, QStringLiteral("Not connected."));
  // Two entries and a closing divider, so a caller appending its own items needs no separator.
  EXPECT_TRUE(entries[2].divider);
  EXPECT_EQ(entries[2].height, 16);
  // Without a reason the entries are on and take the colours of their sides.
  const auto open = quickMenuEntries(en(), QStringLiteral("EURUSD"), std::nullopt,
                                     [](int64_t) { return OrderStyle::oneClick; }, [] { return int64_t(1000); });
  EXPECT_TRUE(open[0].enabled);
  EXPECT_EQ(open[0].iconRole, QkColorRole::sell);
  EXPECT_EQ(open[1].iconRole, QkColorRole::buy);
  EXPECT_EQ(open[0].styleName, QStringLiteral("One click"));
}

TEST(OrderStyles, EffectiveAndPickable) {
  // A guard of 0 is no limit, so even 100 lots stay one click.
  EXPECT_EQ(effectiveStyle(settingsWith(OrderStyle::oneClick, 0), 1'000'000), OrderStyle::oneClick);
  EXPECT_EQ(effectiveStyle(settingsWith(OrderStyle::oneClick, 1000), 1001), OrderStyle::confirm);
  EXPECT_EQ(effectiveStyle(settingsWith(OrderStyle::oneClick, 1000), 1000), OrderStyle::oneClick);
  // The guard only turns one click into confirm; the ticket style stays as it is above it.
  EXPECT_EQ(effectiveStyle(settingsWith(OrderStyle::ticket, 1000), 5000), OrderStyle::ticket);
  // Settings that were never filled in lead to the asking style, not to one click.
  EXPECT_EQ(effectiveStyle(AccountSettingsValue(), 1000), OrderStyle::confirm);
  // Where one click isn't allowed it isn't offered either; the rest keep their order.
  EXPECT_EQ(pickableStyles(settingsWith(OrderStyle::confirm, 0, false)),
            (QList<OrderStyle>{OrderStyle::confirm, OrderStyle::ticket}));
  EXPECT_EQ(pickableStyles(settingsWith(OrderStyle::confirm)),
            (QList<OrderStyle>{OrderStyle::oneClick, OrderStyle::confirm, OrderStyle::ticket}));
}

}  // namespace
}  // namespace qk::test
