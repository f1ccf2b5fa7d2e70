/*
 * Fixes the order in which the notification tests start and stop, builds the messages they send
 * from the gateway's side and reads back what was stored. ready() is the usual way in; a test that
 * needs other inputs takes inputs(), changes it and makes the controller itself. The controller
 * writes under kServer and stored() reads under the same key, so the two always look at the same
 * rows.
 */
#pragma once

// A signed-in connection to the local test gateway in virtual time, the
// alerts store over it, and a notifications controller writing a real
// notifications.sqlite in a temporary application support folder.

#include <QTemporaryDir>
#include <memory>

#include "alerts/alerts_fixture.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "notifications/notifications_controller.h"
#include "notifications/notifications_db.h"

namespace qk::test {

class NotificationsFixture : public AlertsFixture {
 protected:
  static inline const QString kServer = QStringLiteral("wss://test-gateway/");

  void SetUp() override {
    AlertsFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    // Must happen before the first database is opened, since the file is placed in this folder.
    setAppSupportDirectory(dir.path());
  }
  void TearDown() override {
    // The controller goes first because it holds plain pointers to the connection, the store and
    // the clock. The files are closed before the folder setting is cleared, and the folder itself
    // is deleted later, with dir.
    controller.reset();
    AlertsFixture::TearDown();
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
  }

  // Call it once conn and store exist: their pointers are taken as they are at this moment, and
  // both objects must outlive the controller.
  NotificationsInputs inputs() {
    NotificationsInputs in;
    in.connection = conn.get();
    in.alerts = store.get();
    in.digitsOf = [](const QString& s) -> std::optional<int> {
      if (s == "EURUSD") return 5;
      if (s == "USDJPY") return 3;
      // No digits are known for other symbols.
      return std::nullopt;
    };
    in.nowUs = [this] { return clock.nowUs(); };
    in.serverKey = [] { return kServer; };
    in.clock = &clock;
    return in;
  }
  // The store loaded and a controller whose list is ready.
  NotificationsController& ready() {
    // A store that a test made itself is kept.
    if (!store) loadedStore();
    controller = std::make_unique<NotificationsController>(inputs());
    EXPECT_TRUE(waitFor([&] { return controller->phase() == NotificationsPhase::ready; }));
    return *controller;
  }

  // A filledUs of 0 stands for no fill time; the entry then takes the clock's time.
  static v0::ServerMessage report(uint64_t orderId, uint64_t dealId, uint64_t positionId, int64_t volume = 10000,
                                  int64_t price = 110005, int64_t filledUs = 0,
                                  v0::OrderStatus status = v0::ORDER_STATUS_FILLED, bool duplicate = false) {
    v0::ServerMessage m;
    auto* r = m.mutable_execution_report();
    r->set_order_id(orderId);
    r->set_status(status);
    r->set_filled_volume(volume);
    r->set_fill_price(price);
    r->set_deal_id(dealId);
    r->set_position_id(positionId);
    r->mutable_ts()->set_filled_us(filledUs);
    r->set_duplicate(duplicate);
    return m;
  }
  static v0::Position position(uint64_t id, const char* symbol, bool closed = false,
                               v0::CloseReason reason = v0::CLOSE_REASON_UNSPECIFIED) {
    v0::Position p;
    p.set_position_id(id);
    p.set_symbol(symbol);
    p.set_closed(closed);
    p.set_close_reason(reason);
    return p;
  }
  static v0::ServerMessage update(const v0::Position& p) {
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = p;
    return m;
  }
  static v0::ServerMessage accountEvent(v0::AccountEventKind kind, int64_t tsUs, int64_t levelBp = 0,
                                        int closed = 0) {
    v0::ServerMessage m;
    auto* e = m.mutable_account_event();
    e->set_kind(kind);
    e->set_ts_us(tsUs);
    e->set_margin_level_bp(levelBp);
    // Only the number of ids matters to the tests: closed = 3 gives 900, 901 and 902, and a count
    // of 3.
    for (int i = 0; i < closed; ++i) e->add_closed_position_ids(900 + i);
    return m;
  }
  // The rows stored for the signed-in account, newest first.
  QList<NotificationEntry> stored(int64_t account = 1) {
    // Goes to the database and not to the controller's list, so it shows only what has been
    // written; call drain() first if a write may still be under way.
    auto db = NotificationsDb::file(QString::fromLatin1(NotificationsDb::kFileName));
    auto rows = awaitTask(db->load(account, kServer));
    awaitTask(db->sqlite().close());
    return rows;
  }
  // Lets the worker and the event loop finish what is under way.
  void drain() { settle(150); }

  QTemporaryDir dir;
  std::unique_ptr<NotificationsController> controller;
};

}  // namespace qk::test
