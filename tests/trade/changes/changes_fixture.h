/*
 * Lets a test speak for the gateway: it builds a protocol message, sends it through the peer and
 * returns once the client side has forwarded it. The report, snapshot and symbol list helpers
 * share that one path through send(), so a test can check the result right after the call.
 */
#pragma once

// A real connection to the local test gateway, a real outbox on
// outbox.sqlite, EURUSD listed with 5 digits, and helpers that push the
// gateway's reports and account messages.

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

#include "support/await_task.h"
#include "trade/outbox_fixture.h"
#include "trade/positions_fixture.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qk::test {

class ChangesFixture : public OutboxFixture {
 protected:
  // The count is taken before sending; taken afterwards, a quick arrival would be missed and the
  // wait would time out. A failed ASSERT_TRUE leaves this helper but not the calling test.
  void send(const v0::ServerMessage& m) {
    const int before = forwarded.size();
    peer().send(m);
    ASSERT_TRUE(waitFor([&] { return forwarded.size() > before; }));
  }

  void listSymbols(std::initializer_list<const char*> names = {"EURUSD"}) {
    v0::ServerMessage m;
    for (const char* n : names) *m.mutable_symbol_list()->add_symbols() = listedSymbol(n, 5, 100'000, "USD");
    send(m);
  }

  // An empty or null symbol also leaves side and volume unset, giving a report that does not
  // describe its order.
  static v0::ExecutionReport report(uint64_t id, v0::OrderStatus status, const char* symbol = "EURUSD",
                                    int64_t volume = 1000) {
    v0::ExecutionReport r;
    r.set_order_id(id);
    r.set_client_order_id(QStringLiteral("c-%1").arg(id).toStdString());
    r.set_status(status);
    if (symbol && *symbol) {
      r.set_symbol(symbol);
      r.set_side(v0::SIDE_BUY);
      r.set_volume(volume);
    }
    return r;
  }

  void sendReport(const v0::ExecutionReport& r) {
    v0::ServerMessage m;
    *m.mutable_execution_report() = r;
    send(m);
  }

  void sendSnapshot(uint64_t accountId, const std::vector<v0::ExecutionReport>& orders,
                    v0::AccountStatus status = v0::ACCOUNT_STATUS_ACTIVE) {
    v0::ServerMessage m;
    auto* a = m.mutable_snapshot()->mutable_account();
    a->set_account_id(accountId);
    a->set_currency("USD");
    a->set_status(status);
    for (const auto& o : orders) *m.mutable_snapshot()->add_pending_orders() = o;
    send(m);
  }
};

}  // namespace qk::test
