/*
 * Checks how a PositionsStore turns the gateway's symbols, snapshots, position updates and ticks
 * into one published view, and how it computes profit in the account currency. Messages go through
 * a real connection to the test gateway, and each send waits until the connection has forwarded
 * it. Symbols are normally sent before positions, as digits, contract size and conversion pairs
 * come from them. Ticks change the view only when a frame is run by hand, while the virtual clock
 * drives the loading deadline and reconnects. Tests compare record pointers and count change
 * signals to prove that untouched positions are not rebuilt or republished.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "trade/positions_fixture.h"
#include "trade/positions_store.h"

namespace qk::test {
namespace {

constexpr int64_t kLot = 10'000;  // volume units of one lot
// A base open time in microseconds. Tests add small offsets to it, because only the order of the
// open times matters.
constexpr int64_t kT0 = 1'767'225'600'000'000LL;

class PositionsStoreTest : public TradeStoresFixture {
 protected:
  // Connects before building the store, which takes the live connection by reference.
  PositionsStore& makeStore() {
    connect();
    store = std::make_unique<PositionsStore>(*conn, &frames);
    return *store;
  }
  void TearDown() override {
    // The store has to go while the connection and frame clock it was given still exist.
    store.reset();
    TradeStoresFixture::TearDown();
  }
  const PositionsView& view() const { return *store->view().value(); }
  std::vector<uint64_t> ids() const {
    std::vector<uint64_t> out;
    for (const auto& p : view().positions) out.push_back(p->id());
    return out;
  }
  // Returns the record itself, not a copy, so comparing two results shows whether the store kept
  // the same object.
  DisplayPositionPtr byId(uint64_t id) const {
    for (const auto& p : view().positions) {
      if (p->id() == id) return p;
    }
    return nullptr;
  }
  std::unique_ptr<PositionsStore> store;
};

TEST_F(PositionsStoreTest, ProfitOfATradeInTheAccountCurrency) {
  PositionsStore& s = makeStore();
  sendSymbols();
  // The symbol is listed, but the account currency arrives only with the snapshot, so there is no
  // result rather than a figure in the wrong currency.
  const auto eurusd = s.profitAtE8("EURUSD", v0::SIDE_BUY, kLot, 110'000, 110'500);
  EXPECT_FALSE(eurusd) << "no account currency yet";
  sendSnapshot({});
  // No frame is run in this test: profitAtE8() has to use the latest tick directly. The two sums
  // of bid and ask used below are 300'000 and 224'002.
  sendTick("USDJPY", 149'990, 150'010);
  sendTick("CHFUSD", 112'000, 112'002);

  // Profits are in units of 10^-8. The part lot: 1 step × 3 volume units × 100'000 contract size ×
  // 10^8 / (10^4 × 10^5) = 30'000, negative for a sell. For EURJPY 10^13 × 2'000 / 300'000 is cut
  // to 66'666'666'666. An empty expected value means that no profit can be given.
  const struct {
    const char* name;
    const char* symbol;
    v0::Side side;
    int64_t volume, open, close;
    std::optional<int64_t> expected;
  } cases[] = {
      // 50 points on one lot of EURUSD is 500 USD.
      {"buy", "EURUSD", v0::SIDE_BUY, kLot, 110'000, 110'500, 500'00000000},
      {"sell", "EURUSD", v0::SIDE_SELL, kLot, 110'000, 110'500, -500'00000000},
      {"sell, a part lot", "EURUSD", v0::SIDE_SELL, 3, 110'000, 110'001, -30000},
      // 100,000 JPY through USDJPY (account + quote): × 2 × 10^3 / (bid + ask).
      {"divided by the pair", "EURJPY", v0::SIDE_BUY, kLot, 160'000, 161'000, 66'666'666'666},
      // 100 CHF through CHFUSD (quote + account): × (bid + ask) / (2 × 10^5).
      {"multiplied by the pair", "EURCHF", v0::SIDE_BUY, kLot, 95'000, 95'100, 11'200'100'000},
      {"unlisted symbol", "GBPUSD", v0::SIDE_BUY, kLot, 1, 2, std::nullopt},
      {"no pair listed", "NOPAIR", v0::SIDE_BUY, kLot, 1, 2, std::nullopt},
      // 10^9 × 10^9 × 10^6 × 10^4 needs more than 64 bits; the result does not.
      {"wide steps, narrow result", "BIG", v0::SIDE_BUY, 1'000'000, 0, 1'000'000'000, 10'000'000'000},
      {"result beyond 64 bits", "BIG", v0::SIDE_BUY, 1'000'000, 0, 1'000'000'000'000'000'000, std::nullopt},
      {"steps beyond 128 bits", "BIG", v0::SIDE_BUY, INT64_MAX, INT64_MIN, INT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.profitAtE8(c.symbol, c.side, c.volume, c.open, c.close), c.expected) << c.name;
  }

  // A pair quoted at zero offers no rate.
  sendTick("USDJPY", 0, 0);
  // The rate divides by bid + ask, which is zero here.
  EXPECT_FALSE(s.profitAtE8("EURJPY", v0::SIDE_BUY, kLot, 160'000, 161'000));
  sendTick("CHFUSD", 0, 0);
  // This pair multiplies, so a zero quote would yield a believable profit of 0; no result is
  // expected instead.
  EXPECT_FALSE(s.profitAtE8("EURCHF", v0::SIDE_BUY, kLot, 95'000, 95'100));
}

TEST_F(PositionsStoreTest, SnapshotAndUpdatesKeepTheListByOpenTime) {
  PositionsStore& s = makeStore();
  sendSymbols();
  EXPECT_EQ(view().state, PositionsLoadState::loading);
  // A record already marked closed inside a snapshot must not become a row, hence ids 2 and 1
  // only.
  auto closed = positionOf(4, "EURUSD", v0::SIDE_BUY, kLot, 1, kT0);
  closed.set_closed(true);
  sendSnapshot({positionOf(1, "EURUSD", v0::SIDE_BUY, kLot, 110'000, kT0 + 20, 7),
                positionOf(2, "EURJPY", v0::SIDE_SELL, kLot, 160'000, kT0 + 10), closed});
  EXPECT_EQ(view().state, PositionsLoadState::ready);
  // Position 2 opened 10 µs before position 1, so it comes first although it was sent second.
  EXPECT_EQ(ids(), (std::vector<uint64_t>{2, 1}));
  ASSERT_TRUE(view().account);
  EXPECT_EQ(view().account->currency(), "USD");
  // Without a price the gateway's profit stays.
  EXPECT_EQ(byId(1)->profitE8, 7);
  EXPECT_FALSE(byId(1)->closePrice);

  // Held to compare pointers after position 1 changes.
  const DisplayPositionPtr two = byId(2);
  auto moved = positionOf(1, "EURUSD", v0::SIDE_BUY, kLot, 110'000, kT0 + 20, 9);
  moved.set_sl(109'000);
  sendUpdate(moved);
  EXPECT_EQ(byId(1)->position->sl(), 109'000);
  EXPECT_EQ(byId(2), two) << "an unchanged position keeps its record";
  // Its open time of +15 lies between +10 and +20, so a new position is inserted in place, not
  // appended.
  sendUpdate(positionOf(3, "EURUSD", v0::SIDE_SELL, kLot, 110'100, kT0 + 15));
  EXPECT_EQ(ids(), (std::vector<uint64_t>{2, 3, 1}));
  auto gone = positionOf(2, "EURJPY", v0::SIDE_SELL, kLot, 160'000, kT0 + 10);
  gone.set_closed(true);
  sendUpdate(gone);
  EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 1}));

  QSignalSpy changes(&s.view(), &ObservableBase::changed);
  auto unknown = positionOf(99, "EURUSD", v0::SIDE_BUY, kLot, 1, kT0);
  unknown.set_closed(true);
  sendUpdate(unknown);
  EXPECT_EQ(changes.count(), 0) << "closing an unknown position changes nothing";

  // The local variable hides the fixture's figures(), which is why the next line calls it through
  // this.
  v0::ServerMessage figures;
  *figures.mutable_account_update() = this->figures();
  figures.mutable_account_update()->set_equity(5);
  send(figures);
  // An account update replaces the figures and leaves the positions as they were.
  EXPECT_EQ(view().account->equity(), 5);
  EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 1}));
}

TEST_F(PositionsStoreTest, OneRowPerIdWithinASnapshotTheLastRecordWinning) {
  makeStore();
  sendSymbols();
  // Same id and time as an open record earlier in the snapshot; being later, the closed one has to
  // win.
  auto closedAgain = positionOf(3, "EURUSD", v0::SIDE_BUY, kLot, 1, kT0 + 3);
  closedAgain.set_closed(true);
  // The final open times are +10 for 1, +20 for 2 and +40 for 4, which gives the order 1, 2, 4.
  sendSnapshot({positionOf(1, "EURUSD", v0::SIDE_BUY, kLot, 110'000, kT0 + 30, 1),
                positionOf(2, "EURJPY", v0::SIDE_SELL, kLot, 160'000, kT0 + 20),
                positionOf(1, "EURUSD", v0::SIDE_BUY, 2 * kLot, 110'000, kT0 + 10, 2),
                positionOf(3, "EURUSD", v0::SIDE_BUY, kLot, 1, kT0 + 3), closedAgain,
                positionOf(4, "NOPAIR", v0::SIDE_BUY, kLot, 1, kT0 + 5), positionOf(4, "EURCHF", v0::SIDE_SELL, kLot, 1,
                                                                                  kT0 + 40)});
  // The later record of 1 moved it before 2; a later closed record of 3
  // removed it; 4 took its later symbol and time.
  EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 2, 4}));
  EXPECT_EQ(byId(1)->position->volume(), 2 * kLot);
  EXPECT_EQ(byId(1)->profitE8, 2);
  EXPECT_EQ(byId(4)->symbol(), QStringLiteral("EURCHF"));
  // NOPAIR is gone with the first record of 4. USDJPY and CHFUSD are there because EURJPY and
  // EURCHF convert through them.
  EXPECT_EQ(store->symbolsInUse(), (SymbolSet{"EURJPY", "EURUSD", "EURCHF", "USDJPY", "CHFUSD"}))
      << "the replaced record's symbol is no longer in use";

  // Updates after it find the one row.
  auto gone = positionOf(1, "EURUSD", v0::SIDE_BUY, kLot, 110'000, kT0 + 10);
  // If the snapshot had left two rows for id 1, one would still be listed after this single close.
  gone.set_closed(true);
  sendUpdate(gone);
  EXPECT_EQ(ids(), (std::vector<uint64_t>{2, 4}));
}

TEST_F(PositionsStoreTest, TicksRepriceOnlyWhatDependsOnThemOncePerFrame) {
  PositionsStore& s = makeStore();
  sendSymbols();
  sendSnapshot({positionOf(1, "EURUSD", v0::SIDE_BUY, kLot, 110'000, kT0 + 1),
                positionOf(2, "EURUSD", v0::SIDE_SELL, kLot, 110'000, kT0 + 2),
                positionOf(3, "EURJPY", v0::SIDE_BUY, kLot, 160'000, kT0 + 3, 42)});
  QSignalSpy changes(&s.view(), &ObservableBase::changed);
  const DisplayPositionPtr jpy = byId(3);
  // Only the last tick counts, 110'100 / 110'110. On one lot the buy gains 100 steps, or 100 USD,
  // and the sell loses 110.
  for (int i = 1; i <= 10; ++i) sendTick("EURUSD", 110'000 + i * 10, 110'010 + i * 10);
  EXPECT_EQ(changes.count(), 0) << "ticks wait for the frame";
  frames.runFrame();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(byId(1)->closePrice, 110'100);  // the bid for a buy
  EXPECT_EQ(byId(1)->profitE8, 100'00000000);
  EXPECT_EQ(byId(2)->closePrice, 110'110);  // the ask for a sell
  EXPECT_EQ(byId(2)->profitE8, -110'00000000);
  EXPECT_EQ(byId(3), jpy) << "a tick of another symbol leaves it alone";

  // EURJPY has its price but no rate until USDJPY ticks: the close price
  // shows at once, the gateway's profit stays, and the pair's tick
  // reprices it.
  sendTick("EURJPY", 161'000, 161'020);
  frames.runFrame();
  // The 42 sent by the gateway must stay: a profit in JPY without a rate must not be shown as USD.
  EXPECT_EQ(byId(3)->profitE8, 42);
  EXPECT_EQ(byId(3)->closePrice, 161'000) << "a price without a conversion rate";
  sendTick("USDJPY", 149'990, 150'010);
  frames.runFrame();
  // No new EURJPY tick came, so the stored close of 161'000 is converted at the mid rate of 150:
  // 100'000 JPY becomes 666.66666666 USD.
  EXPECT_EQ(byId(3)->profitE8, 66'666'666'666);
  EXPECT_EQ(byId(3)->closePrice, 161'000);
  // One publication per frame that had news: EURUSD, EURJPY, then USDJPY.
  EXPECT_EQ(changes.count(), 3);
  frames.runFrame();
  EXPECT_EQ(changes.count(), 3) << "nothing new, nothing published";
  EXPECT_EQ(s.tickPublications(), 3);
}

TEST_F(PositionsStoreTest, SymbolsInUseNameConversionPairsAndNeverAnEmptyName) {
  PositionsStore& s = makeStore();
  sendSymbols();
  sendSnapshot({positionOf(1, "EURJPY", v0::SIDE_BUY, kLot, 1, kT0), positionOf(2, "EURCHF", v0::SIDE_BUY, kLot, 1, kT0),
                positionOf(3, "", v0::SIDE_BUY, kLot, 1, kT0), positionOf(4, "NOPAIR", v0::SIDE_BUY, kLot, 1, kT0),
                positionOf(5, "EURUSD", v0::SIDE_BUY, kLot, 1, kT0)});
  // NOPAIR is in use itself even though no pair converts it, EURUSD needs no pair, and the empty
  // symbol of position 3 is left out.
  EXPECT_EQ(s.symbolsInUse(),
            (SymbolSet{"CHFUSD", "EURCHF", "EURJPY", "EURUSD", "NOPAIR", "USDJPY"}));
  // Created after the snapshot, so that only changes caused by the tick are counted.
  QSignalSpy inUse(&s.symbolsInUseNotifier(), &ObservableBase::changed);
  sendTick("EURJPY", 1, 2);
  frames.runFrame();
  EXPECT_EQ(inUse.count(), 0) << "prices do not change the set";
}

TEST_F(PositionsStoreTest, NoSnapshotWithinTenSecondsIsAnErrorThatRetryClears) {
  PositionsStore& s = makeStore();
  // One millisecond short of the limit, to pin the deadline to exactly 10'000 ms.
  clock.advance(std::chrono::milliseconds(9999));
  EXPECT_EQ(view().state, PositionsLoadState::loading);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(view().state, PositionsLoadState::error);
  sendTick("EURUSD", 1, 2);  // the session stays alive
  s.retry();
  EXPECT_EQ(view().state, PositionsLoadState::loading);
  // Five seconds after the retry the snapshot arrives; ten more pass the deadline the retry
  // started, which must no longer turn a ready view into an error.
  clock.advance(std::chrono::seconds(5));
  sendSnapshot({positionOf(1, "EURUSD", v0::SIDE_BUY, kLot, 1, kT0)});
  clock.advance(std::chrono::seconds(10));
  EXPECT_EQ(view().state, PositionsLoadState::ready);
  s.retry();
  EXPECT_EQ(view().state, PositionsLoadState::ready) << "retry clears only an error";
}

TEST_F(PositionsStoreTest, AnAccountChangeStartsOverAndTheSameAccountKeepsItsList) {
  makeStore();
  sendSymbols();
  sendSnapshot({positionOf(1, "EURUSD", v0::SIDE_BUY, kLot, 1, kT0)});
  // A new session of the same account keeps the list until its snapshot.
  peer().abort();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  // Lets the wait before the next connection attempt run out on the virtual clock.
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitKind(Kind::connected));
  // No snapshot has been sent in the new session, so the list shown is the one kept from before.
  EXPECT_EQ(view().state, PositionsLoadState::ready);
  EXPECT_EQ(ids(), std::vector<uint64_t>{1});

  // Set before the connection is dropped, because the gateway reads it when it answers the next
  // login.
  account = 2;
  peer().abort();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitFor([&] { return conn->currentState().is(Kind::connected) && conn->currentState().accountId() == 2; }));
  EXPECT_EQ(view().state, PositionsLoadState::loading);
  EXPECT_TRUE(ids().empty());
  EXPECT_FALSE(view().account);
  // The new account gets its own ten seconds, and without a snapshot they end in an error.
  clock.advance(std::chrono::seconds(10));
  EXPECT_EQ(view().state, PositionsLoadState::error);
}

}  // namespace
}  // namespace qk::test
