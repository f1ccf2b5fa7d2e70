/*
 * Drives the test gateway's bar history and live bars through the fixture's client connection,
 * then checks the period arithmetic on its own. A request goes out through conn, and its answer is
 * looked up by request id in the forwarded list, which also holds the live updates collected since
 * the test began. The price function given to the bars reads the fixture's bid, so the last close
 * of a newest page can be compared with it. Subscribing travels over the connection while onPrice
 * is called directly on the gateway's side, so the tests wait for the gateway to know the
 * subscription before they push a price.
 */
#include "core/connection/connection_fixture.h"
#include "test_gateway/gateway_bars.h"
#include "test_gateway/gateway_market.h"

namespace qk {
namespace {

class GatewayBarsTest : public test::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // The lambda reads bid when it is called, not when it is made; a symbol other than these two
    // has no price.
    bars = std::make_unique<test::GatewayBars>(gateway, test::demoMarketSymbols(),
                                               [this](const QString& s) -> std::optional<int64_t> {
                                                 if (s == "XAUUSD" || s == "EURUSD") return bid;
                                                 return std::nullopt;
                                               });
    connected();
  }
  void TearDown() override {
    // The bars were built on the gateway and call back into this fixture, so they go before the
    // base takes its part down.
    bars.reset();
    ConnectionFixture::TearDown();
  }
  // Sends one request and waits for its answer.
  v0::Bars page(const QString& symbol, v0::Timeframe tf, int64_t toUs) {
    v0::ClientMessage m;
    // The counter gives r1, r2 and so on, so an answer to an earlier page, still in forwarded,
    // cannot match this request.
    m.mutable_bars_request()->set_request_id(("r" + std::to_string(++sent)).c_str());
    m.mutable_bars_request()->set_symbol(symbol.toStdString());
    m.mutable_bars_request()->set_timeframe(tf);
    m.mutable_bars_request()->set_to_us(toUs);
    const std::string id = m.bars_request().request_id();
    conn->sendCommand(m);
    v0::Bars out;
    // A timeout records a failure but still returns, with a page of no bars.
    EXPECT_TRUE(test::waitFor([&] {
      for (const auto& f : forwarded)
        if (f->has_bars() && f->bars().request_id() == id) {
          out = f->bars();
          return true;
        }
      return false;
    }));
    return out;
  }
  QList<v0::BarUpdate> updates() const {
    QList<v0::BarUpdate> out;
    for (const auto& f : forwarded)
      if (f->has_bar_update()) out << f->bar_update();
    return out;
  }

  int64_t bid = 108'512;
  int sent = 0;
  std::unique_ptr<test::GatewayBars> bars;
};

TEST_F(GatewayBarsTest, EveryTimeframePagesBackToAnEmptyPageAndEndsAtTheLiveBid) {
  // The loop casts plain numbers, so it relies on the enum running without gaps from M1 to MN1.
  for (int t = v0::TIMEFRAME_M1; t <= v0::TIMEFRAME_MN1; ++t) {
    const auto tf = v0::Timeframe(t);
    v0::Bars newest = page("XAUUSD", tf, 0);
    // Months reach back to 2000 only: less than one page.
    if (tf == v0::TIMEFRAME_MN1) ASSERT_GT(newest.open_us_size(), 300);
    else ASSERT_EQ(newest.open_us_size(), test::GatewayBars::kPageSize) << t;
    // The page is a set of parallel columns: index i is the same bar in each, oldest first.
    EXPECT_EQ(newest.close(newest.close_size() - 1), bid);
    EXPECT_EQ(newest.close_size(), newest.high_size());
    for (int i = 1; i < newest.open_us_size(); ++i) {
      EXPECT_LT(newest.open_us(i - 1), newest.open_us(i));
      EXPECT_EQ(newest.open(i), newest.close(i - 1));
      EXPECT_GE(newest.high(i), std::max(newest.open(i), newest.close(i)));
      EXPECT_LE(newest.low(i), std::min(newest.open(i), newest.close(i)));
    }
    // The oldest open time becomes the next upper bound. It is exclusive, so the bar at that time
    // is not sent twice.
    int64_t to = newest.open_us(0);
    int pages = 1;
    while (true) {
      v0::Bars older = page("XAUUSD", tf, to);
      if (older.open_us_size() == 0) break;
      EXPECT_LT(older.open_us(older.open_us_size() - 1), to);
      to = older.open_us(0);
      // Allows 19 pages, the newest included, so a history that never runs out fails here instead
      // of looping for ever.
      ASSERT_LT(++pages, 20);
    }
    EXPECT_GE(pages, t == v0::TIMEFRAME_MN1 ? 1 : 2) << t;
  }
}

TEST_F(GatewayBarsTest, LiveUpdatesForSubscribedKeysUntilUnsubscribedAndErrorsForUnknownSymbols) {
  v0::ClientMessage sub;
  sub.mutable_subscribe_bars()->set_symbol("EURUSD");
  sub.mutable_subscribe_bars()->set_timeframe(v0::TIMEFRAME_M1);
  conn->sendCommand(sub);
  ASSERT_TRUE(test::waitFor([&] { return !bars->subscribedOn(peer()).empty(); }));
  bars->onPrice("EURUSD", 108'600, 0);
  ASSERT_TRUE(test::waitFor([&] { return updates().size() == 1; }));
  EXPECT_EQ(updates()[0].close(), 108'600);
  EXPECT_FALSE(updates()[0].closed());
  // A tick in the next minute ends the bar: a closed update, then the new bar.
  const int64_t next = test::GatewayBars::nextPeriod(v0::TIMEFRAME_M1, updates()[0].open_us());
  // One microsecond into the next minute is enough to end the bar.
  bars->onPrice("EURUSD", 108'700, next + 1);
  ASSERT_TRUE(test::waitFor([&] { return updates().size() == 3; }));
  EXPECT_TRUE(updates()[1].closed());
  EXPECT_EQ(updates()[2].open_us(), next);
  // The new bar opens at the last price of the bar before it, 108'600, and not at the tick's
  // 108'700.
  EXPECT_EQ(updates()[2].open(), 108'600);
  v0::ClientMessage unsub;
  unsub.mutable_unsubscribe_bars()->set_symbol("EURUSD");
  unsub.mutable_unsubscribe_bars()->set_timeframe(v0::TIMEFRAME_M1);
  conn->sendCommand(unsub);
  ASSERT_TRUE(test::waitFor([&] { return bars->subscribedOn(peer()).empty(); }));
  bars->onPrice("EURUSD", 108'800, next + 2);
  // No update is expected, so there is no condition to wait for; this leaves time for a stray one
  // to arrive.
  settle(100);
  EXPECT_EQ(updates().size(), 3);

  v0::ClientMessage bad;
  bad.mutable_bars_request()->set_request_id("x");
  bad.mutable_bars_request()->set_symbol("NOPE");
  bad.mutable_bars_request()->set_timeframe(v0::TIMEFRAME_M1);
  // The returned sequence number is what ties the error to this request.
  const auto seq = conn->sendCommand(bad);
  ASSERT_TRUE(seq);
  ASSERT_TRUE(test::waitFor([&] {
    for (const auto& f : forwarded)
      if (f->has_error() && f->error().ref_client_seq() == *seq) return true;
    return false;
  }));
}

TEST(GatewayBarsPeriodTest, PeriodsAlignToMinutesWeeksAndMonths) {
  const int64_t t = 1'767'312'345'000'000LL;  // 2026-01-02 (a Friday) 00:05:45 UTC
  EXPECT_EQ(test::GatewayBars::periodStart(v0::TIMEFRAME_M5, t), 1'767'312'300'000'000LL);
  // The Unix epoch began on a Thursday: rounding down to a multiple of seven days would give
  // Thursday 2026-01-01, so weeks need an offset to start on Monday.
  EXPECT_EQ(test::GatewayBars::periodStart(v0::TIMEFRAME_W1, t), 1'766'966'400'000'000LL);  // Monday 2025-12-29
  EXPECT_EQ(test::GatewayBars::periodStart(v0::TIMEFRAME_MN1, t), 1'767'225'600'000'000LL);  // 2026-01-01
  // Months differ in length, so a fixed step will not do: the step back here is December's 31
  // days.
  EXPECT_EQ(test::GatewayBars::previousPeriod(v0::TIMEFRAME_MN1, 1'767'225'600'000'000LL),
            1'764'547'200'000'000LL);  // 2025-12-01
}

}  // namespace
}  // namespace qk
