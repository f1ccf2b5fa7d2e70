// The demo broker's money as a signed-in terminal sees it: figures that
// follow the open positions and prices, a balance that follows closed
// trades, the profit of server closes, the day's range following the price,
// ids a restarted gateway never gives out again, and a history that pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/connection/connection_fixture.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/demo_dealing.h"
#include "test_gateway/demo_money.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_history.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_positions.h"

namespace qk::test {
namespace {

constexpr int64_t kE8 = 100'000'000;

DemoBrokerSettings quickFigures() {
  DemoBrokerSettings s;
  s.figuresInterval = std::chrono::milliseconds(20);
  return s;
}

class DemoBrokerMoneyTest : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    market.onPrice = [this](const QString& s, int64_t bid, int64_t ask) {
      broker.positions().onPrice(s, bid, ask);
      broker.dealing().onPrice(s, bid, ask);
    };
    market.sendTick("EURUSD", 110'000, 110'010);
    market.sendTick("GBPUSD", 127'000, 127'010);
    market.sendTick("USDJPY", 150'000, 150'020);
    market.sendTick("EURJPY", 165'000, 165'030);
    market.sendTick("XAUUSD", 250'000, 250'050);
  }
  Connection& signIn() {
    Connection& c = make();
    c.start();
    EXPECT_TRUE(waitKind(Kind::authFailed));
    c.submitLogin(QStringLiteral("demo"), broker.settings().password);
    EXPECT_TRUE(waitKind(Kind::connected));
    EXPECT_TRUE(waitFor([&] { return bool(c.account().value()); }));
    return c;
  }
  const v0::AccountUpdate& figures() const { return *conn->account().value(); }
  GatewayPositions::Book& book() { return broker.positions().book(broker.settings().accountId); }
  // The last position update of `id` the terminal was sent.
  std::optional<v0::Position> lastUpdateOf(uint64_t id) const {
    std::optional<v0::Position> out;
    for (const auto& m : forwarded)
      if (m->has_position_update() && m->position_update().position().position_id() == id)
        out = m->position_update().position();
    return out;
  }
  DemoMoney money() {
    return DemoMoney(DemoBroker::symbols(), QStringLiteral("USD"),
                     [this](const QString& s) { return broker.positions().priceOf(s); });
  }

  DemoBroker broker{gateway, quickFigures()};
  GatewayMarket market{gateway};
};

TEST_F(DemoBrokerMoneyTest, EquityMarginAndLevelFollowTheOpenPositionsAndPrices) {
  signIn();
  ASSERT_FALSE(book().positions.empty());
  const DemoMoney m = money();
  int64_t floating = 0, margin = 0;
  for (const auto& [id, p] : book().positions) {
    floating += *m.profitE8(p, p.volume(), *m.closePriceOf(p));
    margin += *m.marginE8(p);
  }
  EXPECT_GT(margin, 0);
  EXPECT_EQ(figures().balance(), 10'000 * kE8);
  EXPECT_EQ(figures().equity(), figures().balance() + floating);
  EXPECT_EQ(figures().margin(), margin);
  EXPECT_EQ(figures().free_margin(), figures().equity() - margin);
  EXPECT_EQ(figures().margin_level_bp(), figures().equity() * 10'000 / margin);

  // One lot of EURUSD at 1.10000 holds 1,100 USD at the 1 % rate; 10 points
  // up on a buy is 10 USD a lot, in the figures without any request.
  v0::Position buy;
  buy.set_symbol("EURUSD");
  buy.set_side(v0::SIDE_BUY);
  buy.set_volume(10'000);
  buy.set_open_price(110'000);
  EXPECT_EQ(m.marginE8(buy), 1'100 * kE8);
  EXPECT_EQ(m.profitE8(buy, 10'000, 110'010), 10 * kE8);
  const int64_t before = figures().equity();
  market.sendTick("EURUSD", 110'300, 110'310);  // short of the seeded take profit
  ASSERT_TRUE(waitFor([&] { return figures().equity() != before; }));
  EXPECT_EQ(figures().balance(), 10'000 * kE8) << "open trades leave the balance";
}

TEST_F(DemoBrokerMoneyTest, ClosesByStopLossTheDealerAndTheClientReportTheirProfitAndMoveTheBalance) {
  signIn();
  // The seeded EURUSD buy carries a stop loss below its open price.
  uint64_t withSl = 0;
  int64_t sl = 0;
  for (const auto& [id, p] : book().positions)
    if (p.symbol() == "EURUSD" && p.sl() != 0) withSl = id, sl = p.sl();
  ASSERT_NE(withSl, 0u);
  const v0::Position slPosition = book().positions.at(withSl);
  const int64_t expectedSl = *money().profitE8(slPosition, slPosition.volume(), sl - 10);
  EXPECT_LT(expectedSl, 0);
  market.sendTick("EURUSD", sl - 10, sl);
  ASSERT_TRUE(waitFor([&] { return lastUpdateOf(withSl) && lastUpdateOf(withSl)->closed(); }));
  EXPECT_EQ(lastUpdateOf(withSl)->close_reason(), v0::CLOSE_REASON_SL);
  EXPECT_EQ(lastUpdateOf(withSl)->profit(), expectedSl);
  ASSERT_TRUE(waitFor([&] { return figures().balance() == 10'000 * kE8 + expectedSl; }));

  // The dealer closes the USDJPY sell at the ask.
  uint64_t jpy = 0;
  for (const auto& [id, p] : book().positions)
    if (p.symbol() == "USDJPY") jpy = id;
  ASSERT_NE(jpy, 0u);
  const v0::Position jpyPosition = book().positions.at(jpy);
  const int64_t expectedDealer = *money().profitE8(jpyPosition, jpyPosition.volume(), 150'020);
  EXPECT_NE(expectedDealer, 0);
  broker.dealer().run(QStringLiteral("close dealer %1").arg(jpy));
  ASSERT_TRUE(waitFor([&] { return lastUpdateOf(jpy) && lastUpdateOf(jpy)->closed(); }));
  EXPECT_EQ(lastUpdateOf(jpy)->close_reason(), v0::CLOSE_REASON_DEALER_CLOSE);
  EXPECT_EQ(lastUpdateOf(jpy)->profit(), expectedDealer);
  ASSERT_TRUE(waitFor([&] { return figures().balance() == 10'000 * kE8 + expectedSl + expectedDealer; }));

  // The terminal closes the rest of one position itself.
  const auto& [id, rest] = *book().positions.begin();
  const uint64_t closing = id;
  const int64_t expectedClient = *money().profitE8(rest, rest.volume(), *money().closePriceOf(rest));
  v0::ClientMessage close;
  close.mutable_close_position()->set_client_order_id("close-1");
  close.mutable_close_position()->set_position_id(closing);
  ASSERT_TRUE(conn->sendCommand(close));
  ASSERT_TRUE(waitFor([&] { return lastUpdateOf(closing) && lastUpdateOf(closing)->closed(); }));
  EXPECT_EQ(lastUpdateOf(closing)->profit(), expectedClient);
  ASSERT_TRUE(waitFor(
      [&] { return figures().balance() == 10'000 * kE8 + expectedSl + expectedDealer + expectedClient; }));
}

// The dealer's "close sl" and "close tp" close at the position's own stop
// loss or take profit, and only a position that has one.
TEST_F(DemoBrokerMoneyTest, TheDealersStopAndTargetClosesAreAtThePositionsOwnLevels) {
  signIn();
  uint64_t eurusd = 0, usdjpy = 0, eurjpy = 0;
  for (const auto& [id, p] : book().positions) {
    if (p.symbol() == "EURUSD") eurusd = id;
    if (p.symbol() == "USDJPY") usdjpy = id;
    if (p.symbol() == "EURJPY") eurjpy = id;
  }
  ASSERT_TRUE(eurusd && usdjpy && eurjpy);
  const v0::Position buy = book().positions.at(eurusd);   // stop loss and take profit
  const v0::Position sell = book().positions.at(usdjpy);  // a stop loss only
  ASSERT_NE(buy.tp(), 0);
  ASSERT_EQ(sell.tp(), 0);
  ASSERT_NE(sell.sl(), 0);
  ASSERT_EQ(book().positions.at(eurjpy).sl(), 0);

  struct Case {
    QString command;
    uint64_t closes;  // 0: none
    v0::CloseReason reason;
    int64_t at;
    bool gains;
  };
  const Case cases[] = {
      {QStringLiteral("close tp %1").arg(eurjpy), 0, v0::CLOSE_REASON_TP, 0, false},  // it has no take profit
      {QStringLiteral("close sl %1").arg(eurjpy), 0, v0::CLOSE_REASON_SL, 0, false},
      {QStringLiteral("close tp"), eurusd, v0::CLOSE_REASON_TP, buy.tp(), true},
      {QStringLiteral("close tp"), 0, v0::CLOSE_REASON_TP, 0, false},  // none left with one
      {QStringLiteral("close sl"), usdjpy, v0::CLOSE_REASON_SL, sell.sl(), false},
  };
  int64_t balance = 10'000 * kE8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.toStdString());
    const size_t before = book().positions.size();
    const QString said = broker.dealer().run(c.command);
    if (!c.closes) {
      EXPECT_EQ(said, QStringLiteral("no such position"));
      EXPECT_EQ(book().positions.size(), before);
      continue;
    }
    const v0::Position open = c.closes == eurusd ? buy : sell;
    const int64_t expected = *money().profitE8(open, open.volume(), c.at);
    ASSERT_TRUE(waitFor([&] { return lastUpdateOf(c.closes) && lastUpdateOf(c.closes)->closed(); }));
    EXPECT_EQ(lastUpdateOf(c.closes)->close_reason(), c.reason);
    EXPECT_EQ(lastUpdateOf(c.closes)->close_price(), c.at);
    EXPECT_EQ(lastUpdateOf(c.closes)->profit(), expected);
    EXPECT_EQ(expected > 0, c.gains) << "a take profit wins, a stop loss loses";
    balance += expected;
    ASSERT_TRUE(waitFor([&] { return figures().balance() == balance; }));
  }
}

// The history a terminal reads adds up to the balance the figures show, at
// sign-in and after the session's own closes.
TEST_F(DemoBrokerMoneyTest, TheHistoryAddsUpToTheBalance) {
  signIn();
  const GatewayHistory::Book& history = broker.history().book(broker.settings().accountId);
  EXPECT_EQ(GatewayHistory::balanceOf(history), figures().balance());

  // A close by the terminal and one by the server.
  const uint64_t first = book().positions.begin()->first;
  v0::ClientMessage close;
  close.mutable_close_position()->set_client_order_id("close-1");
  close.mutable_close_position()->set_position_id(first);
  ASSERT_TRUE(conn->sendCommand(close));
  ASSERT_TRUE(waitFor([&] { return lastUpdateOf(first) && lastUpdateOf(first)->closed(); }));
  broker.dealer().run(QStringLiteral("close dealer"));
  ASSERT_TRUE(waitFor([&] { return book().positions.size() == 2; }));
  ASSERT_TRUE(waitFor([&] { return GatewayHistory::balanceOf(history) == figures().balance(); }));
  EXPECT_NE(figures().balance(), 10'000 * kE8);

  // What the history's totals of today say is what the balance moved today.
  v0::HistoryRequest today;
  today.set_kind(v0::HistoryRequest::KIND_DEALS);
  today.set_from_us(wallNowUs() - 3'600'000'000LL);
  today.set_to_us(wallNowUs() + 60'000'000);
  const v0::HistoryPage page = GatewayHistory::pageFor(history, today);
  EXPECT_EQ(page.totals().net_e8(), figures().balance() - 10'000 * kE8);
}

TEST_F(DemoBrokerMoneyTest, AMarginWarningTellsTheAccountsOwnLevelAndLastsThroughLaterFigures) {
  signIn();
  broker.dealer().run(QStringLiteral("warning 100"));
  ASSERT_TRUE(waitFor([&] { return figures().has_margin_warning_call_level_pct(); }));
  EXPECT_GT(figures().margin(), 0);
  EXPECT_EQ(figures().margin_level_bp(), figures().equity() * 10'000 / figures().margin());
  market.sendTick("GBPUSD", 127'500, 127'510);
  market.sendTick("EURUSD", 109'000, 109'010);
  const int updates = forwardedOf(ServerMessage_Body::accountUpdate);
  ASSERT_TRUE(waitFor([&] { return forwardedOf(ServerMessage_Body::accountUpdate) > updates; }));
  EXPECT_TRUE(figures().has_margin_warning_call_level_pct()) << "the warning stands until cleared";
  broker.dealer().run(QStringLiteral("margin-clear"));
  ASSERT_TRUE(waitFor([&] { return !figures().has_margin_warning_call_level_pct(); }));
}

TEST(DemoBrokerIds, ARestartedBrokerNeverGivesAnIdAgain) {
  DemoBrokerSettings settings;
  settings.idsFromClock = true;
  auto idsOf = [](DemoBroker& b) {
    std::vector<uint64_t> ids;
    for (const auto& [id, p] : b.positions().book(1001).positions) ids.push_back(id);
    // Pending orders only the orders login's book is seeded with.
    for (const auto& [id, o] : b.positions().book(b.settings().ordersAccountId).orders) ids.push_back(id);
    return ids;
  };
  std::vector<uint64_t> first;
  {
    TestGateway gateway;
    DemoBroker broker(gateway, settings);
    first = idsOf(broker);
  }
  TestGateway gateway;
  DemoBroker again(gateway, settings);
  const std::vector<uint64_t> second = idsOf(again);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(second.size(), first.size());
  const uint64_t lastBefore = *std::max_element(first.begin(), first.end());
  for (uint64_t id : second) EXPECT_GT(id, lastBefore);
  // Still exact in the chart page's numbers (below 2^53).
  EXPECT_LT(*std::max_element(second.begin(), second.end()), uint64_t(1) << 53);
}

// The generated months add up: each money row's balance after is the
// movements and deal nets before it, the last row (the demo reset, after
// the last deal) leaves the balance asked for, and the deals stay in the
// sizes such a balance takes.
TEST(DemoBrokerHistory, TheGeneratedBookAddsUpToTheBalanceItEndsAt) {
  const int64_t now = wallNowUs();
  for (const int64_t balance : {int64_t(10'000) * kE8, int64_t(234'567) * kE8 / 100}) {
    SCOPED_TRACE(balance);
    const auto book = GatewayHistory::demoBook(1001, now, balance);
    EXPECT_EQ(GatewayHistory::balanceOf(book), balance);
    const std::vector<v0::DealRow> deals = GatewayHistory::dealsOf(book);
    ASSERT_FALSE(deals.empty());
    ASSERT_FALSE(book.ledger.empty());
    EXPECT_EQ(book.ledger.back().type(), "demo_reset");
    EXPECT_EQ(book.ledger.back().balance_after_e8(), balance);
    EXPECT_LT(deals.back().ts_us(), book.ledger.back().ts_us()) << "no deal after the reset";
    int64_t running = 0;
    size_t next = 0;
    for (const v0::LedgerRow& l : book.ledger) {
      for (; next < deals.size() && deals[next].ts_us() <= l.ts_us(); ++next) running += deals[next].net_e8();
      if (l.type() != "credit") running += l.amount_e8();
      EXPECT_EQ(l.balance_after_e8(), running) << l.type();
    }
    // No month of trading moves more than the balance itself.
    std::map<int64_t, int64_t> byMonth;
    for (const auto& d : deals) byMonth[(now - d.ts_us()) / (30 * 86'400'000'000LL)] += d.net_e8();
    for (const auto& [month, net] : byMonth) EXPECT_LT(std::abs(net), 10'000 * kE8) << "month " << month;
  }
}

TEST(DemoBrokerHistory, TheLastThreeMonthsHoldMoreThanFourHundredDeals) {
  const int64_t now = wallNowUs();
  const auto book = GatewayHistory::demoBook(1001, now);
  int recent = 0;
  for (const auto& d : GatewayHistory::dealsOf(book)) recent += d.ts_us() >= now - 90LL * 86'400'000'000LL;
  EXPECT_GT(recent, 400);
  // Asked a page at a time, the first page has a cursor to the next.
  v0::HistoryRequest r;
  r.set_kind(v0::HistoryRequest::KIND_DEALS);
  r.set_from_us(now - 90LL * 86'400'000'000LL);
  r.set_to_us(now);
  r.set_limit(200);
  const v0::HistoryPage page = GatewayHistory::pageFor(book, r);
  EXPECT_FALSE(page.next_cursor().empty());
}

class DemoMarketDayTest : public ConnectionFixture {};

TEST_F(DemoMarketDayTest, TheDaysHighAndLowFollowThePrice) {
  GatewayMarket market(gateway);
  gateway.installBasicSession();
  market.serveDemo(DemoBroker::symbols(), std::chrono::milliseconds(5));
  Connection& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  c.subscribe({"EURUSD"});
  ASSERT_TRUE(waitFor([&] { return forwardedOf(ServerMessage_Body::dayStats) >= 1; }));
  // Each new high or low is told as it happens, not only at subscribing.
  ASSERT_TRUE(waitFor([&] { return forwardedOf(ServerMessage_Body::dayStats) >= 3; }, std::chrono::seconds(10)));
  int64_t open = 0, high = 0, low = 0;
  for (const auto& m : forwarded) {
    if (!m->has_day_stats()) continue;
    open = m->day_stats().day_open();
    high = m->day_stats().day_high();
    low = m->day_stats().day_low();
  }
  EXPECT_TRUE(high > open || low < open);
  EXPECT_LE(low, high);
}

}  // namespace
}  // namespace qk::test
