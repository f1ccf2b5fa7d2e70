/*
 * Builds rows for the gateway's book and wires a history screen to a connection, a virtual clock
 * and a fake save panel. deal(), ledger() and position() make the messages a test puts in book(),
 * from which the gateway answers the screen. A test makes its connection first, since inputs()
 * takes pointers into `conn`, which has to outlive the screen; then it calls open() and waits with
 * loaded(). `panel` and `traded` record what the screen asked for.
 */
#pragma once

// A signed-in connection to the local test gateway (pinned TLS, virtual
// time) whose history comes from a hand-made book, and a themed window to
// show the history screen in.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#include "account/security/security_fixture.h"
#include "core/platform/export_sink.h"
#include "core/public_demo/public_demo.h"
#include "history/history_api.h"
#include "history/history_screen.h"
#include "test_gateway/gateway_history.h"

namespace qk::test {

// A save panel that answers with a path in a temporary folder, or cancels.
class FakeSavePanel final : public SavePanel {
 public:
  // The call is noted before the cancel check, so a cancelled save counts in `asked` too. Nothing
  // is awaited, so the answer is ready as soon as the call returns.
  QCoro::Task<std::optional<QString>> choosePath(QString suggestedName, SaveFileType type) override {
    asked << suggestedName;
    types << type;
    if (cancel) co_return std::nullopt;
    co_return answer.isEmpty() ? folder.filePath(suggestedName) : answer;
  }
  QTemporaryDir folder;
  QString answer;  // empty: the suggested name in `folder`
  bool cancel = false;
  QStringList asked;
  QList<SaveFileType> types;
};

// Amounts count 1e-8 of a currency unit and costs are negative, so net is a plain sum: profit
// 1'500'000'000 and commission -35'000'000 give 1'465'000'000, or 14.65. Prices are whole numbers
// in the symbol's digits: 108'100 with 5 digits is 1.08100.
inline v0::DealRow deal(uint64_t id, const char* symbol, v0::Side side, const char* entry, int64_t volume,
                        int64_t price, int64_t tsUs, int64_t profitE8 = 0, int64_t commissionE8 = 0,
                        int64_t swapE8 = 0, uint64_t positionId = 0) {
  v0::DealRow d;
  d.set_deal_id(id);
  d.set_position_id(positionId);
  d.set_symbol(symbol);
  d.set_side(side);
  d.set_entry(entry);
  d.set_volume(volume);
  d.set_price(price);
  d.set_ts_us(tsUs);
  d.set_profit_e8(profitE8);
  d.set_commission_e8(commissionE8);
  d.set_swap_e8(swapE8);
  d.set_net_e8(profitE8 + commissionE8 + swapE8);
  return d;
}

// The balance and credit after the entry are taken as given, not worked out from the amount, so a
// test can pass figures that do not add up.
inline v0::LedgerRow ledger(uint64_t id, const char* type, int64_t amountE8, int64_t balanceAfterE8, int64_t tsUs,
                            const char* note = "", int64_t creditAfterE8 = 0) {
  v0::LedgerRow l;
  l.set_entry_id(id);
  l.set_type(type);
  l.set_amount_e8(amountE8);
  l.set_balance_after_e8(balanceAfterE8);
  l.set_credit_after_e8(creditAfterE8);
  l.set_ts_us(tsUs);
  l.set_note(note);
  return l;
}

// A position from its deals: volume from the "in" deal, sums from all.
inline v0::PositionRow position(uint64_t id, const char* symbol, v0::Side side, std::vector<v0::DealRow> deals,
                                int64_t remaining = 0, v0::CloseReason reason = v0::CLOSE_REASON_CLIENT) {
  v0::PositionRow p;
  p.set_position_id(id);
  p.set_symbol(symbol);
  p.set_side(side);
  int64_t commission = 0, swap = 0, profit = 0;
  for (auto& d : deals) {
    // `deals` is a copy, so the id is stamped on the rows of this position and the caller's own
    // DealRow keeps its id.
    d.set_position_id(id);
    if (d.entry() == "in") {
      p.set_volume(d.volume());
      p.set_open_price(d.price());
      p.set_open_ts_us(d.ts_us());
    } else if (d.entry() == "out") {
      // A later close overwrites an earlier one, so the position ends with the time and price of
      // its last "out" deal. With no such deal both stay 0.
      p.set_close_ts_us(d.ts_us());
      p.set_close_price(d.price());
    }
    commission += d.commission_e8();
    swap += d.swap_e8();
    profit += d.profit_e8();
    *p.add_deals() = d;
  }
  // Not derived from the deals: with 2'000 opened and 1'000 closed, the caller passes 1'000.
  p.set_remaining_volume(remaining);
  p.set_close_reason(reason);
  p.set_commission_e8(commission);
  p.set_swap_e8(swap);
  p.set_profit_e8(profit);
  p.set_net_e8(commission + swap + profit);
  return p;
}

class HistoryFixture : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    history = std::make_unique<GatewayHistory>(gateway);
    panel = std::make_shared<FakeSavePanel>();
    host->resize(1300, 700);
  }
  void TearDown() override {
    // `host` is the screen's parent and deletes it, so the pointer is just cleared.
    screen = nullptr;
    SecurityFixture::TearDown();
  }

  GatewayHistory::Book& book() { return history->book(0); }

  // Sends the symbol list and the account figures as a gateway would.
  void sendAccount(const QString& currency = QStringLiteral("USD"), int64_t balanceE8 = 1'234'567'000'000LL) {
    v0::ServerMessage list;
    for (const auto& [name, digits] : std::vector<std::pair<const char*, int>>{
             {"EURUSD", 5}, {"USDJPY", 3}, {"XAUUSD", 2}, {"GBPUSD", 5}}) {
      v0::SymbolBrief* s = list.mutable_symbol_list()->add_symbols();
      s->set_name(name);
      s->set_digits(digits);
    }
    peer().send(list);
    v0::ServerMessage figures;
    figures.mutable_account_update()->set_currency(currency.toStdString());
    figures.mutable_account_update()->set_balance(balanceE8);
    figures.mutable_account_update()->set_credit(5'000'000'000LL);
    peer().send(figures);
    // The messages arrive through the event loop, so the wait holds until both figures are in. A
    // failed ASSERT leaves just this function, not the test that called it.
    ASSERT_TRUE(waitFor([&] { return conn->accountCurrency().value() == currency && conn->account().value(); }));
  }

  HistoryScreenInputs inputs() {
    HistoryScreenInputs in;
    in.api = std::make_shared<ConnectionHistoryApi>(*conn);
    in.symbols = &conn->symbols();
    in.currency = &conn->accountCurrency();
    in.account = &conn->account();
    in.session = &conn->state();
    in.now = [this] { return clock.nowUs(); };
    in.sink = std::make_shared<PlatformExportSink>(PlatformExportSink::csvType(), panel);
    in.onTrade = [this](uint64_t id) { traded << id; };
    // In UTC a day starts at a multiple of 86'400 s, which tests use to work out dates.
    in.zone = QTimeZone::utc();
    return in;
  }

  HistoryScreen* open(HistoryScreenInputs in) {
    screen = place(new HistoryScreen(std::move(in), host.get()));
    return screen;
  }
  HistoryScreen* open() { return open(inputs()); }

  bool loaded() {
    return waitFor([&] { return screen->phase() == HistoryScreen::Phase::loaded; });
  }
  // Lets the screen's next-frame work run.
  void frames(int n = 5) {
    for (int i = 0; i < n; ++i) QTest::qWait(5);
  }
  int requests() const { return int(history->requests.size()); }

  std::unique_ptr<GatewayHistory> history;
  std::shared_ptr<FakeSavePanel> panel;
  HistoryScreen* screen = nullptr;
  QList<uint64_t> traded;
};

}  // namespace qk::test
