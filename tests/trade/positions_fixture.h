#pragma once

// A real Connection to the local test gateway with the symbols, account
// figures, positions and ticks the trade stores follow, on virtual time and
// a frame clock stepped by hand.

#include <QDateTime>
#include <gtest/gtest.h>

#include "core/connection/connection_fixture.h"
#include "core/frame_clock.h"
#include "test_gateway/gateway_market.h"

namespace qk::test {

inline v0::SymbolBrief listedSymbol(const char* name, uint32_t digits, int64_t contractSize, const char* quote) {
  v0::SymbolBrief s;
  s.set_name(name);
  s.set_digits(digits);
  s.set_contract_size(contractSize);
  s.set_quote_currency(quote);
  s.set_min_volume(100);
  s.set_volume_step(100);
  s.set_max_volume(1'000'000);
  return s;
}

inline v0::Position positionOf(uint64_t id, const char* symbol, v0::Side side, int64_t volume, int64_t open,
                               int64_t openTsUs, int64_t profit = 0) {
  v0::Position p;
  p.set_position_id(id);
  p.set_symbol(symbol);
  p.set_side(side);
  p.set_volume(volume);
  p.set_open_price(open);
  p.set_open_ts_us(openTsUs);
  p.set_profit(profit);
  return p;
}

// A Snapshot of the active USD account 1, for a test to add its positions
// and orders to.
inline v0::ServerMessage usdAccountSnapshot() {
  v0::ServerMessage m;
  auto* account = m.mutable_snapshot()->mutable_account();
  account->set_account_id(1);
  account->set_currency("USD");
  account->set_status(v0::ACCOUNT_STATUS_ACTIVE);
  return m;
}

// A buy of 0.10 EURUSD, order 77, placed elsewhere and held by the dealer:
// its report in `status`, the dealer deciding within `decideIn` and a
// requote to be answered within `answerIn`; filled at the requote's price.
inline v0::ServerMessage heldOrderReport(v0::OrderStatus status, int64_t decideInUs, int64_t answerInUs) {
  v0::ServerMessage m;
  v0::ExecutionReport& r = *m.mutable_execution_report();
  r.set_order_id(77);
  r.set_client_order_id("elsewhere-77");
  r.set_status(status);
  r.set_symbol("EURUSD");
  r.set_side(v0::SIDE_BUY);
  r.set_volume(1000);
  const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
  if (status == v0::ORDER_STATUS_AWAITING_DEALER) r.set_decide_by_us(now + decideInUs);
  if (status == v0::ORDER_STATUS_REQUOTED) {
    r.set_dealer_price(108'050);
    r.set_answer_by_us(now + answerInUs);
  }
  if (status == v0::ORDER_STATUS_FILLED) {
    r.set_filled_volume(1000);
    r.set_fill_price(108'050);
  }
  return m;
}

class TradeStoresFixture : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    gateway.on(Body::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage&) {
      LoginAckFields f;
      f.sessionId = QStringLiteral("session-%1").arg(++sessions);
      f.accountId = account;
      peer.send(loginAck(f));
    });
  }

  // EURUSD and the pairs EURJPY converts through (USDJPY: divide) and
  // EURCHF converts through (CHFUSD: multiply).
  static std::vector<v0::SymbolBrief> symbols() {
    return {listedSymbol("EURUSD", 5, 100'000, "USD"), listedSymbol("USDJPY", 3, 100'000, "JPY"),
            listedSymbol("EURJPY", 3, 100'000, "JPY"), listedSymbol("EURCHF", 5, 100'000, "CHF"),
            listedSymbol("CHFUSD", 5, 100'000, "USD"), listedSymbol("BIG", 18, 1'000'000'000, "USD"),
            listedSymbol("NOPAIR", 2, 1, "SEK")};
  }

  void sendSymbols() {
    v0::ServerMessage m;
    for (const auto& s : symbols()) *m.mutable_symbol_list()->add_symbols() = s;
    send(m);
  }

  v0::AccountUpdate figures(const char* currency = "USD") const {
    v0::AccountUpdate a;
    a.set_account_id(account);
    a.set_currency(currency);
    a.set_balance(1'000'000'000'000);
    a.set_equity(1'000'000'000'000);
    return a;
  }

  void sendSnapshot(const std::vector<v0::Position>& positions, const std::vector<v0::ExecutionReport>& orders = {},
                    const char* currency = "USD") {
    v0::ServerMessage m;
    *m.mutable_snapshot()->mutable_account() = figures(currency);
    for (const auto& p : positions) *m.mutable_snapshot()->add_positions() = p;
    for (const auto& o : orders) *m.mutable_snapshot()->add_pending_orders() = o;
    send(m);
  }

  void sendUpdate(const v0::Position& p) {
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = p;
    send(m);
  }

  void sendTick(const QString& symbol, int64_t bid, int64_t ask) { send(tickOf(symbol, bid, ask)); }

  // Sends and waits until the connection has forwarded it.
  void send(const v0::ServerMessage& m) {
    const int before = forwarded.size();
    peer().send(m);
    ASSERT_TRUE(waitFor([&] { return forwarded.size() > before; }));
  }

  void connect() {
    make().start();
    ASSERT_TRUE(waitKind(Kind::connected));
  }

  uint64_t account = 1;
  int sessions = 0;
  VirtualClock frameTime;
  FrameClock frames{frameTime, false};
};

}  // namespace qk::test
