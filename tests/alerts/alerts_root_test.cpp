// The root state's alerts: the store, the notifications controller, the
// scope and the toast host it makes at start, a fired alert reaching both
// the toasts and notifications.sqlite, and the account's notifications
// going with its local data.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "account/account_data.h"
#include "alerts/alert_notice_host.h"
#include "alerts/alerts_scope.h"
#include "alerts/alerts_store.h"
#include "core/connection/connection.h"
#include "notifications/notifications_controller.h"
#include "notifications/notifications_db.h"
#include "support/await_task.h"
#include "support/root_app_fixture.h"
#include "test_gateway/gateway_alerts.h"
#include "test_gateway/gateway_messages.h"

namespace qk::test {
namespace {

class AlertsRootTest : public RootAppFixture {
 protected:
  GatewayAlerts alerts{gateway};
};

TEST_F(AlertsRootTest, TheRootMakesTheAlertsPartsAndAFiredAlertReachesToastsAndTheCentre) {
  v0::AlertSet spec;
  spec.set_symbol("EURUSD");
  spec.set_condition(v0::AlertSet::CONDITION_BID_ABOVE);
  spec.set_price(110000);
  const uint64_t id = alerts.add(spec, wallNowUs() - 1000);
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));

  AlertsScope* scope = AlertsScope::maybeOf(&root);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->store(), &root.alerts());
  EXPECT_EQ(scope->notifications(), &root.notifications());
  EXPECT_NE(scope->push(), nullptr);
  EXPECT_EQ(scope->links(), &root.links());
  ASSERT_TRUE(waitFor([&] { return root.alerts().phase() == AlertsPhase::loaded && root.alerts().activeCount() == 1; }));
  ASSERT_TRUE(waitFor([&] { return root.notifications().phase() == NotificationsPhase::ready; }));
  EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("notifications.sqlite"))));

  alerts.fire(QString(), id, wallNowUs());
  ASSERT_TRUE(waitFor([&] { return root.alertNotices().notices().size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return scope->unreadCount() == 1; }));
  EXPECT_EQ(root.notifications().entries().front().kind, NotificationKind::alert);

  // Removing the account's local data takes its notifications with it.
  awaitTask(AccountDataScope::maybeRemoveOf(&root)(1));
  EXPECT_TRUE(root.notifications().entries().isEmpty());
  auto db = NotificationsDb::file(QDir(folder.path()).filePath(QStringLiteral("notifications.sqlite")));
  EXPECT_TRUE(awaitTask(db->load(1, gateway.url())).isEmpty());
}

}  // namespace
}  // namespace qk::test
