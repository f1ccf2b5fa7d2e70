#pragma once

// An order outbox on a real outbox.sqlite in a temporary support folder,
// sending through a real Connection to the local test gateway over the
// pinned TLS socket. The connection and the outbox each run on their own
// virtual clock, so the outbox's display timers can move a minute on
// without the connection noticing a silence.

#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <memory>

#include "core/connection/connection_fixture.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "support/await_task.h"
#include "test_gateway/gateway_orders.h"
#include "trade/order_outbox.h"
#include "trade/outbox_db.h"
#include "trade/server_messages.h"

namespace qk::test {

// Keeps the outbox file's worker busy with a job of the test's own until
// released, so the outbox's insert waits behind it for as long as needed.
struct WorkerHold {
  explicit WorkerHold(OutboxDb& db) : released(std::make_shared<std::atomic<bool>>(false)) {
    started = std::make_shared<std::atomic<bool>>(false);
    db.sqlite().run([r = released, s = started](SQLite::Database&) {
      *s = true;
      while (!*r) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    waitFor([&] { return bool(*started); });
  }
  void release() { *released = true; }
  ~WorkerHold() { release(); }
  std::shared_ptr<std::atomic<bool>> released;
  std::shared_ptr<std::atomic<bool>> started;
};


class OutboxFixture : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    setAppSupportDirectory(dir.path());
    // Each login opens a new session of the account chosen at that moment.
    gateway.on(Body::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage&) {
      LoginAckFields f;
      f.sessionId = QStringLiteral("session-%1").arg(++sessions);
      f.accountId = account;
      peer.send(loginAck(f));
    });
    gateway.on(Body::kHeartbeat, [](GatewayPeer& peer, const v0::ClientMessage& m) {
      peer.send(heartbeatEcho(wallNowUs(), m.heartbeat().ts_us()));
    });
  }

  void TearDown() override {
    if (outbox) outbox->dispose();
    outbox.reset();
    ConnectionFixture::TearDown();
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
  }

  QString path() const { return dir.filePath(QStringLiteral("outbox.sqlite")); }

  OutboxLink link() { return outboxLinkOf(*conn, server, &outboxClock); }

  // Connects (as `account`) and opens the outbox over the connection.
  OrderOutbox& openConnected() {
    make().start();
    EXPECT_TRUE(waitKind(Kind::connected));
    return openOutbox();
  }

  OrderOutbox& openOutbox() {
    if (!db) db = OutboxDb::file(path());
    outbox = awaitTask(OrderOutbox::open(db, link()));
    return *outbox;
  }

  // Drops the socket and lets the connection log in again, as whichever
  // account is set now.
  void reconnect() {
    const int before = sessions;
    peer().abort();
    ASSERT_TRUE(waitKind(Kind::reconnecting));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return sessions > before && conn->currentState().is(Kind::connected); }));
  }

  static v0::NewOrder marketOrder(const QString& symbol = QStringLiteral("EURUSD"), int64_t volume = 1000) {
    v0::NewOrder o;
    o.set_symbol(symbol.toStdString());
    o.set_side(v0::SIDE_BUY);
    o.set_type(v0::ORDER_TYPE_MARKET);
    o.set_volume(volume);
    o.set_price(108'000);
    return o;
  }

  OutboxEntry submit(v0::NewOrder order = marketOrder()) { return awaitTask(outbox->submitOrder(std::move(order))); }

  OutboxState stateOf(const QString& key) const { return outbox->entry(key)->state; }

  bool waitState(const QString& key, OutboxState s) {
    return waitFor([&] { return outbox->entry(key) && outbox->entry(key)->state == s; });
  }

  // Waits until the gateway's answers to `key` have been forwarded.
  bool waitArrivals(const QString& key, int n) {
    return waitFor([&] { return orders.arrivals(key) >= n; });
  }

  QTemporaryDir dir;
  GatewayOrders orders{gateway};
  VirtualClock outboxClock;
  QString server = QStringLiteral("wss://gateway.test/");
  uint64_t account = 1;
  int sessions = 0;
  std::shared_ptr<OutboxDb> db;
  std::unique_ptr<OrderOutbox> outbox;
};

}  // namespace qk::test
