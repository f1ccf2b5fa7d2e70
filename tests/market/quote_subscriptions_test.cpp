/*
 * Checks which symbols are subscribed at the gateway and how symbol specifications are fetched,
 * against a test gateway that records the frames it receives. QuoteSubscriptions gathers the
 * symbols needed by watchlist rows, the keep set and SymbolHolds, and sends only the differences
 * as frames. It also asks for specifications, marking each symbol with the session it was asked
 * in. ConnectionSymbolSpecLoader is the one-off way to a specification: a call that ends with a
 * result or a named failure.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/connection/connection_fixture.h"
#include "market/market_messages.h"
#include "market/quote_subscriptions.h"
#include "market/symbol_holds.h"
#include "market/symbol_spec_loader.h"
#include "market/watchlist.h"
#include "core/platform/app_folders.h"
#include "core/quote_cache.h"
#include "core/storage/sqlite_file.h"
#include "market/write_chain.h"
#include "support/await_task.h"
#include "test_gateway/gateway_market.h"

using namespace std::chrono_literals;

namespace qk {
namespace {

using L = QList<QStringList>;
using test::Body;
using test::Kind;

// The names are the whole content of these briefs; other fields stay at their defaults.
SymbolBriefsPtr briefsNamed(std::initializer_list<const char*> names) {
  auto list = std::make_shared<SymbolBriefs>();
  for (const char* n : names) {
    v0::SymbolBrief b;
    b.set_name(n);
    list->push_back(b);
  }
  return list;
}

std::vector<QString> names(const SymbolBriefs& rows) {
  std::vector<QString> out;
  for (const auto& r : rows) out.push_back(QString::fromStdString(r.name()));
  return out;
}

// A market watch's data side in small: the watchlist (account 0, so in
// memory only), the subscriptions part and the message listener, wired as
// the market watch state wires them.
class QuoteSubscriptionsTest : public test::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    market = std::make_unique<test::GatewayMarket>(gateway);
  }
  void TearDown() override {
    // Taken down from user to used: messages calls into subs, subs reads the watchlist, and market
    // sits on the gateway of the base fixture, which therefore goes last.
    messages.reset();
    subs.reset();
    watchlist.reset();
    market.reset();
    ConnectionFixture::TearDown();
  }

  // Connects the parts around c without starting it. The keep set and the selected symbol are read
  // through callbacks, so a test changes the field first and then causes a sync; keep has its own
  // signal, selected has none.
  void build(Connection& c) {
    WatchlistInputs in;
    in.sessionState = &c.state();
    in.serverKey = [] { return QStringLiteral("wss://test/"); };
    in.keep = [this] { return keep; };
    in.keepChanged = &keepChanged;
    in.clock = &clock;
    watchlist = std::make_unique<Watchlist>(std::move(in));
    watchlist->setAllowed(briefsNamed({"A", "B", "C"}));
    subs = std::make_unique<QuoteSubscriptions>(c, *watchlist, [this] { return selected; });
    // With subs as the context object, Qt drops these connections when subs is destroyed, so a
    // later watchlist or state change no longer reaches the lambdas that use it.
    QObject::connect(watchlist.get(), &Watchlist::changed, subs.get(), [this] { subs->syncSubscriptions(); });
    QObject::connect(&c.state(), &ObservableBase::changed, subs.get(), [this] { subs->onSessionState(); });
    messages = std::make_unique<MarketMessages>(
        c, MarketMessages::Handlers{.symbolSpec = [this](const v0::SymbolSpec& s) { subs->storeSpec(s); }});
    subs->start();
  }

  // Waits until the totals since the start of the test match exactly. Frames are counted, not
  // symbols: {A, B, C} sent together is one. An extra frame makes the totals miss each other, so
  // each call also checks that the steps before it sent nothing more.
  bool frames(int subscribes, int unsubscribes) {
    return test::waitFor([&] {
      return market->subscribeFrames().size() == subscribes && market->unsubscribeFrames().size() == unsubscribes;
    });
  }

  std::set<QString> keep;
  ObservableBase keepChanged;
  std::optional<QString> selected;
  std::unique_ptr<test::GatewayMarket> market;
  std::unique_ptr<Watchlist> watchlist;
  std::unique_ptr<QuoteSubscriptions> subs;
  std::unique_ptr<MarketMessages> messages;
};

TEST_F(QuoteSubscriptionsTest, FramesFollowRowsKeepsAndHolds) {
  Connection& c = connected({.accountId = 0});
  build(c);
  ASSERT_TRUE(frames(1, 0));
  EXPECT_EQ(market->subscribeFrames(), L({{"A", "B", "C"}}));

  // A hidden row goes unless something still needs it.
  watchlist->hide("B");
  ASSERT_TRUE(frames(1, 1));
  keep = {"B"};
  emit keepChanged.changed();
  // B is still hidden, but the keep set now needs it, so it is subscribed again in a frame of its
  // own.
  ASSERT_TRUE(frames(2, 1));
  emit keepChanged.changed();  // the same keep set: no sync

  // Holding subscribes at once; two holders keep it until both let go.
  SymbolHolds& holds = SymbolHolds::of(c);
  EXPECT_EQ(&holds, &SymbolHolds::of(c));
  QSignalSpy told(&holds, &SymbolHolds::changed);
  int ticket = 0, chart = 0;
  holds.hold(&ticket, {"X"});
  holds.hold(&chart, {"X"});
  holds.hold(&chart, {"X"});  // the same set: nothing sent, no notice
  // One notice for each holder's first hold, although the second adds no new symbol to subscribe.
  // Notices follow changes in who holds what, frames follow the joined set.
  EXPECT_EQ(told.count(), 2);
  ASSERT_TRUE(frames(3, 1));
  holds.release(&ticket);
  holds.release(&ticket);  // holds nothing: no notice
  EXPECT_EQ(told.count(), 3);
  holds.release(&chart);
  ASSERT_TRUE(frames(3, 2));
  // B's row is hidden, so the keep set was its last need and emptying it gives the third
  // unsubscribe frame.
  keep = {};
  emit keepChanged.changed();
  ASSERT_TRUE(frames(3, 3));
  EXPECT_EQ(market->subscribeFrames(), L({{"A", "B", "C"}, {"B"}, {"X"}}));
  EXPECT_EQ(market->unsubscribeFrames(), L({{"B"}, {"X"}, {"B"}}));
  EXPECT_EQ(subs->subscribed(), (std::vector<QString>{"A", "C"}));
  EXPECT_EQ(market->subscribedOn(peer()), (std::set<QString>{"A", "C"}));

  // Ending the market watch leaves every subscription with the connection.
  subs.reset();
  settle();
  EXPECT_EQ(market->unsubscribeFrames().size(), 3);
  // The connection keeps its own list, and A and C remain on it after subs is gone.
  EXPECT_EQ(c.subscriptions(), (std::vector<QString>{"A", "C"}));
}

TEST_F(QuoteSubscriptionsTest, SpecificationsAreAskedOncePerSymbolAndSession) {
  market->addSpec(test::symbolSpecOf("A", 5, {{0, 0, 1440}}));
  answerLogins({.sessionId = "s1", .accountId = 0});
  Connection& c = make();
  build(c);
  // Nothing announces this change; X is picked up by the sync that runs once the session is
  // connected.
  selected = "X";
  // A mark set while offline would stop the real request later, so an attempt that sends nothing
  // must leave none.
  subs->requestSpec("X");  // not connected: no mark
  EXPECT_TRUE(subs->requestedMarks().isEmpty());
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  // A, B and C from the rows, X as the selected symbol; only A is known.
  ASSERT_TRUE(test::waitFor([&] { return subs->specs().count("A") == 1; }));
  EXPECT_EQ(market->specRequests().size(), 4);
  EXPECT_EQ(subs->specs().at("A").sessions_size(), 1);
  // Runs both triggers again by hand. The marks from session s1 must hold back every repeat, so
  // the total stays at four.
  subs->syncSubscriptions();
  subs->onSessionState();
  settle();
  EXPECT_EQ(market->specRequests().size(), 4);

  // The next session asks again for what got no specification.
  gateway.answer(Body::kLogin, {test::loginAck({.sessionId = "s2", .accountId = 0})});
  // The login answer for the second session is set first, since reconnecting asks for it after the
  // connection breaks.
  peer().abort();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  // The reconnect delay runs on the test clock, so the test has to move it on itself.
  clock.advance(1s);
  ASSERT_TRUE(waitKind(Kind::connected));
  // Three more requests make 4 + 3 = 7. A has its specification and is not asked again, which is
  // why its mark below still names s1.
  ASSERT_TRUE(test::waitFor([&] { return market->specRequests().size() == 7; }));
  QStringList later = market->specRequests().mid(4);
  // Sorted because the order of the requests is not part of what is checked.
  later.sort();
  EXPECT_EQ(later, QStringList({"B", "C", "X"}));
  EXPECT_EQ(subs->requestedMarks().value("B"), "s2");
  EXPECT_EQ(subs->requestedMarks().value("A"), "s1");
}

TEST_F(QuoteSubscriptionsTest, ProvisionalRowsAreNotSubscribedAndTheStoredListIsInOneFrame) {
  QTemporaryDir support;
  ASSERT_TRUE(support.isValid());
  setAppSupportDirectory(support.path());
  {
    // The two files are filled with different lists, C and A as the stored watchlist and B and C
    // as cached quotes, so the rows seen later show their source. Account 5 and the server key
    // must match the login and inputs below, or the saved data would belong to someone else. Both
    // are closed before the parts under test open them.
    auto db = WatchlistDb::file(QStringLiteral("watchlist.sqlite"));
    test::awaitTask(db->save(5, SavedWatchlist{{"C", "A"}, {}, {}}, QStringLiteral("wss://test/"), 1));
    test::awaitTask(db->close());
    auto cached = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
    std::vector<CachedRow> rows(2);
    rows[0].brief.set_name("B");
    rows[1].brief.set_name("C");
    test::awaitTask(cached->save(5, rows, clock.nowUs(), QStringLiteral("wss://test/")));
    test::awaitTask(cached->close());
  }
  auto cache = std::make_unique<QuoteCache>([] { return QStringLiteral("wss://test/"); }, clock);
  // Loaded before the watchlist exists, so that the cached rows are there to show as soon as the
  // session connects.
  test::awaitTask(cache->load());
  // The stored list is read only when the test lets it.
  auto gate = std::make_shared<AsyncDone>();
  answerLogins({.sessionId = "s1", .accountId = 5});
  Connection& c = make();
  WatchlistInputs in;
  in.sessionState = &c.state();
  in.quoteCache = cache.get();
  in.serverKey = [] { return QStringLiteral("wss://test/"); };
  // A coroutine lambda reads its captures from the closure object, which therefore must outlive
  // the suspended task. The gate itself is shared, so test and opener hold the same one.
  in.openDatabase = [gate]() -> QCoro::Task<std::shared_ptr<WatchlistDb>> {
    auto waiting = awaitDone(gate);
    co_await std::move(waiting);
    auto opening = WatchlistDb::openDefault();
    std::shared_ptr<WatchlistDb> db = co_await std::move(opening);
    co_return db;
  };
  in.clock = &clock;
  watchlist = std::make_unique<Watchlist>(std::move(in));
  watchlist->setAllowed(briefsNamed({"A", "B", "C"}));
  subs = std::make_unique<QuoteSubscriptions>(c, *watchlist, [] { return std::nullopt; });
  QObject::connect(watchlist.get(), &Watchlist::changed, subs.get(), [this] { subs->syncSubscriptions(); });
  subs->start();
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_TRUE(watchlist->showingProvisional());
  EXPECT_EQ(names(watchlist->rows()), (std::vector<QString>{"B", "C"}));
  // Gives a wrongly sent frame time to arrive before the list is checked for being empty.
  settle();
  EXPECT_TRUE(market->subscribeFrames().isEmpty());
  gate->complete();
  ASSERT_TRUE(frames(1, 0));
  // The stored order is kept, C before A, and B is never subscribed although it was shown from the
  // cache.
  EXPECT_EQ(market->subscribeFrames(), L({{"C", "A"}}));

  // The watchlist holds a plain pointer to the cache, so it goes first. The files are closed
  // before the temporary directory is removed at the end of the test, and the folder setting is
  // put back for later tests.
  subs.reset();
  watchlist.reset();
  test::awaitTask(cache->dispose());
  test::awaitTask(closeOpenSqliteFiles());
  setAppSupportDirectory(QString());
}

class SymbolSpecLoaderTest : public test::ConnectionFixture {
 protected:
  // The failure of a call that ends now, or none when it gave a spec.
  std::optional<SymbolSpecFailure> failureOf(QCoro::Task<v0::SymbolSpec> task) {
    // Turns the exception into a value that EXPECT_EQ can compare. Exceptions of other types pass
    // through and fail the test.
    try {
      test::awaitTask(std::move(task));
      return std::nullopt;
    } catch (const SymbolSpecException& e) {
      return e.failure();
    }
  }
};

TEST_F(SymbolSpecLoaderTest, AnswersAndTheFourFailures) {
  test::GatewayMarket market(gateway);
  market.addSpec(test::symbolSpecOf("EURUSD", 5, {{0, 60, 1500}}));
  answerLogins({.accountId = 0});
  Connection& c = make();
  ConnectionSymbolSpecLoader loader(c);
  EXPECT_EQ(failureOf(loader.call("EURUSD")), SymbolSpecFailure::offline);
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(market.specRequests().size(), 0);  // offline sent nothing

  const v0::SymbolSpec spec = test::awaitTask(loader.call("EURUSD"));
  EXPECT_EQ(spec.name(), "EURUSD");
  // 1500 lies beyond the 1440 minutes of a day: a session may close after midnight, and the value
  // arrives uncut.
  EXPECT_EQ(spec.sessions(0).close_minute(), 1500u);
  EXPECT_EQ(failureOf(loader.call("NOPE")), SymbolSpecFailure::unknownSymbol);
  market.setSpecReply(test::GatewayMarket::SpecReply::unavailable);
  EXPECT_EQ(failureOf(loader.call("EURUSD")), SymbolSpecFailure::unavailable);

  // Neither an error for another request nor another symbol's specification ends the
  // wait; only the time limit does.
  market.setSpecReply(test::GatewayMarket::SpecReply::otherError);
  auto waiting = loader.call("EURUSD");
  // The fourth request: EURUSD, NOPE and the unavailable EURUSD came before it, and the offline
  // call sent nothing. Waiting for it makes sure the call is listening before the foreign message
  // goes out.
  ASSERT_TRUE(waitCount(Body::kSymbolSpecRequest, 4));
  peer().send(test::symbolSpecMessage(test::symbolSpecOf("GBPUSD")));
  settle();
  // The clock moves 9900 ms and then 100 ms, ten seconds in all, with a pause between for anything
  // that should not end the wait.
  clock.advance(9900ms);
  settle(50);
  clock.advance(100ms);
  EXPECT_EQ(failureOf(std::move(waiting)), SymbolSpecFailure::noAnswer);

  // A specification of that symbol asked for elsewhere is taken as the answer.
  market.setSpecReply(test::GatewayMarket::SpecReply::silent);
  auto shared = loader.call("EURUSD");
  ASSERT_TRUE(waitCount(Body::kSymbolSpecRequest, 5));
  // The gateway stays silent here, so only this pushed message can end the wait. Its 3 digits,
  // against 5 in the stored specification, prove which one was taken.
  peer().send(test::symbolSpecMessage(test::symbolSpecOf("EURUSD", 3)));
  EXPECT_EQ(test::awaitTask(std::move(shared)).digits(), 3u);
  EXPECT_EQ(SymbolSpecException(SymbolSpecFailure::noAnswer).toString(),
            "SymbolSpecException(SymbolSpecFailure.noAnswer)");
}

}  // namespace
}  // namespace qk
