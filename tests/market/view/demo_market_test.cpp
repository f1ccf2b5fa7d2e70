#include <gtest/gtest.h>

#include "market/market_messages.h"
#include "market/trading_sessions.h"
#include "market/view/market_watch_fixture.h"

namespace qk {
namespace {

// The demo broker's market: its symbols, their specifications and session
// windows, ticks only for subscribed symbols and the day's figures with a
// subscription.
class DemoMarketTest : public test::MarketWatchFixture {};

TEST_F(DemoMarketTest, SymbolsSpecificationsSessionsAndTicks) {
  const auto symbols = test::demoMarketSymbols();
  EXPECT_GE(symbols.size(), 38u);
  market->serveDemo(symbols, std::chrono::milliseconds(20));
  list = symbols;
  online();
  std::map<QString, v0::SymbolSpec> specs;
  MarketMessages listen(*conn, {.symbolSpec = [&](const v0::SymbolSpec& s) {
                          specs[QString::fromStdString(s.name())] = s;
                        }});
  for (const char* name : {"EURUSD", "XAUUSD", "US500", "BTCUSD", "NOPE"}) {
    v0::ClientMessage m;
    m.mutable_symbol_spec_request()->set_symbol(name);
    conn->sendCommand(m);
  }
  ASSERT_TRUE(test::waitFor([&] { return specs.size() == 4; }));
  // A Wednesday 12:00 UTC and a Saturday 12:00 UTC.
  const int64_t wednesday = 1'767'787'200'000'000LL, saturday = 1'768'046'400'000'000LL;
  auto phase = [&](const char* n, int64_t at) { return sessionNow(specs[n].sessions(), at)->phase; };
  EXPECT_EQ(phase("EURUSD", wednesday), SessionPhase::open);
  EXPECT_EQ(phase("EURUSD", saturday), SessionPhase::closed);
  EXPECT_EQ(phase("US500", wednesday), SessionPhase::closed) << "before the exchange opens";
  EXPECT_EQ(phase("BTCUSD", saturday), SessionPhase::allWeek);
  EXPECT_EQ(specs["EURUSD"].execution_mode(), "instant");
  EXPECT_EQ(specs["XAUUSD"].execution_mode(), "market");
  EXPECT_EQ(specs["BTCUSD"].price_origin(), v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL);
  // Ticks and day figures only for what is subscribed.
  int ticks = 0, other = 0, days = 0;
  QObject::connect(&conn->messages(), &MessageChannel::received, &conn->messages(), [&](const ServerMessagePtr& m) {
    if (m->has_tick()) (m->tick().symbol() == "GBPUSD" ? ticks : other)++;
    if (m->has_day_stats() && m->day_stats().symbol() == "GBPUSD") ++days;
  });
  conn->subscribe({QStringLiteral("GBPUSD")});
  ASSERT_TRUE(test::waitFor([&] { return ticks > 3; }));
  EXPECT_EQ(other, 0);
  // The day's figures on subscribing, and again whenever a tick widens the
  // day's range (the demo walk may do so at once).
  EXPECT_GE(days, 1);
}

}  // namespace
}  // namespace qk
