// The root state's order sending: the shared outbox opens outbox.sqlite in
// the support folder at start, the journal follows the connection at once
// and the outbox once it is open, and the account screens' callbacks count
// and forget an account's orders.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "account/account_data.h"
#include "app_shell.h"
#include "core/connection/connection.h"
#include "shell/journal_log.h"
#include "shell/shell_menus.h"
#include "support/await_task.h"
#include "support/root_app_fixture.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_sign_in.h"
#include "market/watchlist.h"
#include "trade/outbox_db.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"
#include "trade/shared_outbox.h"
#include "trade/ticket/quick_volumes.h"

namespace qk::test {
namespace {

// Runs the whole root against the local gateway and follows orders, positions, stored volumes and
// sign-ins through the stores they reach. Tests first poll until the root exists and its
// connection has reached the needed state, then act through the outbox, the connection or messages
// sent from the gateway's side. Results are read from the root's stores, and in places from the
// files in the support folder. What must be on disk or set at the gateway for the first sign-in is
// prepared before the start.
class RootTradingTest : public RootAppFixture {
 protected:
  // Keeps the journal's order, oldest first, so front() is the first event of the start and back()
  // the latest. The root must exist.
  std::vector<JournalEvent> journalEvents() const {
    std::vector<JournalEvent> events;
    for (const auto& e : app()->journal().entries()) events.push_back(e.event);
    return events;
  }

  GatewayOrders orders{gateway};
};

TEST_F(RootTradingTest, TheOutboxOpensAtStartAndTheJournalAndAccountScreensFollowIt) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  // The outbox pointer stays null until its file is open, and opening is independent of the
  // connection, so both are awaited before the dereference below.
  ASSERT_TRUE(waitFor([&] { return root.sharedOutbox().outbox() && root.connection().currentState().is(SessionState::Kind::connected); }));
  OrderOutbox& outbox = *root.sharedOutbox().outbox();
  EXPECT_EQ(outbox.server(), gateway.url());
  EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("outbox.sqlite"))));
  // Being connected is not enough: the outbox takes up the account separately, and the order below
  // has to belong to account 1.
  ASSERT_TRUE(waitFor([&] { return outbox.currentAccountId() == 1; }));

  // With the gateway's answer held back the order stays unconfirmed, which gives the count below a
  // steady 1; after the release it falls to 0.
  orders.hold(true);
  v0::NewOrder order;
  order.set_symbol("EURUSD");
  order.set_side(v0::SIDE_BUY);
  order.set_type(v0::ORDER_TYPE_MARKET);
  order.set_volume(1000);
  const OutboxEntry e = awaitTask(outbox.submitOrder(order));
  UnconfirmedOrdersCallback unconfirmed = AccountDataScope::maybeUnconfirmedOf(&root);
  ASSERT_TRUE(unconfirmed);
  EXPECT_EQ(awaitTask(unconfirmed(1)), 1);
  orders.release();
  ASSERT_TRUE(waitFor([&] { return outbox.entry(e.key)->state == OutboxState::confirmed; }));
  EXPECT_EQ(awaitTask(unconfirmed(1)), 0);
  const std::vector<JournalEvent> events = journalEvents();
  // Four is the least a full run leaves: connecting, connected, orderSent and orderConfirmed. It
  // also keeps the size() - 2 index below in range.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), JournalEvent::connecting);
  EXPECT_EQ(std::count(events.begin(), events.end(), JournalEvent::connected), 1);
  EXPECT_EQ(events[events.size() - 2], JournalEvent::orderSent);
  EXPECT_EQ(events.back(), JournalEvent::orderConfirmed);
  // The order's volume of 1000 is journalled as 0.10.
  EXPECT_EQ(root.journal().entries().back().target, QStringLiteral("0.10 EURUSD"));

  // Forgetting the account's data drops its orders from the outbox and the file.
  awaitTask(AccountDataScope::maybeRemoveOf(&root)(1));
  EXPECT_FALSE(outbox.entry(e.key));
  // Reads the file through a second database object, so the check does not rest on the outbox's
  // own memory.
  auto db = OutboxDb::file(QDir(folder.path()).filePath(QStringLiteral("outbox.sqlite")));
  EXPECT_TRUE(awaitTask(db->loadAll()).empty());
}

TEST_F(RootTradingTest, TheTradeStoresFollowTheSessionAndFeedTheWatchlistsKeepSet) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.sharedOutbox().outbox() && root.connection().currentState().is(SessionState::Kind::connected); }));
  OrderOutbox& outbox = *root.sharedOutbox().outbox();
  ASSERT_TRUE(waitFor([&] { return outbox.currentAccountId() == 1; }));
  // No snapshot has been sent yet, so being connected alone must not make the positions ready.
  EXPECT_EQ(root.positions().view().value()->state, PositionsLoadState::loading);
  // Set up before any message goes out, so that no change of the keep set is missed.
  QSignalSpy keepChanges(root.watchlist().keepChanged(), &ObservableBase::changed);

  v0::ServerMessage list;
  // EURJPY is quoted in JPY while the account below is in USD, so USDJPY is listed as the pair
  // that links the two. GBPUSD is already quoted in USD.
  for (const auto& [name, quote] : {std::pair{"EURJPY", "JPY"}, {"USDJPY", "JPY"}, {"GBPUSD", "USD"}}) {
    auto* s = list.mutable_symbol_list()->add_symbols();
    s->set_name(name);
    s->set_digits(3);
    s->set_contract_size(100'000);
    s->set_quote_currency(quote);
  }
  // The symbols go first, so they are known when the snapshot brings a position in one of them.
  gateway.lastPeer()->send(list);
  v0::ServerMessage snapshot;
  snapshot.mutable_snapshot()->mutable_account()->set_currency("USD");
  auto* p = snapshot.mutable_snapshot()->add_positions();
  p->set_position_id(1);
  p->set_symbol("EURJPY");
  p->set_volume(1000);
  gateway.lastPeer()->send(snapshot);
  ASSERT_TRUE(waitFor([&] { return root.positions().view().value()->state == PositionsLoadState::ready; }));

  // A pending order placed through the outbox is described by the store it
  // was attached to.
  v0::NewOrder order;
  order.set_symbol("GBPUSD");
  order.set_side(v0::SIDE_BUY);
  order.set_type(v0::ORDER_TYPE_BUY_LIMIT);
  order.set_volume(1000);
  order.set_price(120'000);
  awaitTask(outbox.submitOrder(order));
  ASSERT_TRUE(waitFor([&] { return root.pendingOrders().orders().value()->size() == 1; }));
  EXPECT_TRUE(root.pendingOrders().orders().value()->front()->described);
  // EURJPY comes from the position and GBPUSD from the pending order. USDJPY has neither and is
  // kept for converting JPY to the account's USD.
  EXPECT_EQ(root.watchlist().keep(), (std::set<QString>{"EURJPY", "GBPUSD", "USDJPY"}));
  // The position and the later pending order each change the set, hence at least two signals; the
  // exact number is left open.
  EXPECT_GE(keepChanges.count(), 2);
}

TEST_F(RootTradingTest, SigningInReadsTheStoredQuickVolumesForEveryQuickOrder) {
  {
    // A separate instance writes the file and is closed before the start, so the shared one has to
    // get 2500 from disk.
    QuickVolumes before(QDir(folder.path()).filePath(QStringLiteral("quick_volume.sqlite")));
    awaitTask(before.load());
    before.setUnits(QStringLiteral("EURUSD"), 2500);
    awaitTask(before.close());
  }
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  // No menu, panel or ticket has asked: the sign-in itself reads them.
  ASSERT_TRUE(waitFor([&] { return QuickVolumes::shared().ready(); }));
  EXPECT_EQ(QuickVolumes::shared().stored(QStringLiteral("EURUSD")), 2500);
}

}  // namespace
}  // namespace qk::test

namespace qk::test {
namespace {

// The root's screens refer to the stores it holds: at its end they must go
// while those still live (the shell withdraws its menus from the menu host
// in its destructor).
TEST_F(RootTradingTest, TheScreensGoBeforeTheStoresTheyReferTo) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  ASSERT_TRUE(waitFor([&] { return root.findChild<AppShell*>() != nullptr; }));
  // Lives outside the root because the handlers below append to it while the root is being
  // destroyed.
  QStringList ended;
  QObject::connect(root.findChild<AppShell*>(), &QObject::destroyed, [&] { ended << QStringLiteral("shell"); });
  QObject::connect(&root.menuHost(), &QObject::destroyed, [&] { ended << QStringLiteral("menu host"); });
  QObject::connect(&root.positions(), &QObject::destroyed, [&] { ended << QStringLiteral("positions"); });
  delete starter;
  // The starter is already deleted here; clearing the pointer keeps app() and the fixture from
  // using it again.
  starter = nullptr;
  // value(0) gives an empty string when nothing was recorded, so a failure is reported instead of
  // reading past the end.
  EXPECT_EQ(ended.value(0), QStringLiteral("shell")) << ended.join(u',').toStdString();
  // All three must end within the delete. Only the shell's place is fixed; the menu host and the
  // positions may follow in either order.
  EXPECT_EQ(ended.size(), 3);
}

}  // namespace
// A fresh profile whose first sign-in the gateway refuses journals no
// "Signed out": nothing was signed in yet. A sign-out after a session does.
TEST_F(RootTradingTest, AFreshProfileJournalsNoSignedOutBeforeItsFirstSignIn) {
  GatewaySignIn signIn(gateway);
  signIn.addAccount({QStringLiteral("demo"), QStringLiteral("demo1234"), 1, {}, {}});
  // Set before the start, because the first sign-in attempt is made by the start itself.
  signIn.setFault(SignInFault::tokenRefused);
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().isAuthFailed(); }));
  ASSERT_FALSE(signIn.logins().isEmpty()) << "the start tried to sign in";
  // An entry that must not appear cannot be waited for, so the event loop gets a few turns to let
  // a late one show up.
  pump(10);
  const std::vector<JournalEvent> before = journalEvents();
  EXPECT_EQ(std::count(before.begin(), before.end(), JournalEvent::signedOut), 0);

  signIn.setFault(SignInFault::none);
  root.connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  root.connection().leaveSession();
  // Leaving a session ends in the same state as the refused start above, so the state alone cannot
  // decide whether to journal a sign-out; an earlier session has to count.
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().isAuthFailed(); }));
  pump(5);
  const std::vector<JournalEvent> events = journalEvents();
  // Exactly one over the whole run: the refusal added none and leaving the session added one, as
  // the last entry.
  EXPECT_EQ(std::count(events.begin(), events.end(), JournalEvent::signedOut), 1);
  EXPECT_EQ(events.back(), JournalEvent::signedOut);
}

}  // namespace qk::test
