// The root state's alerts: the store, the notifications controller, the
// scope and the toast host it makes at start, a fired alert reaching both
// the toasts and notifications.sqlite, the account's notifications going
// with its local data, and the shell's Alerts tab following a language
// switch in place.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "account/account_data.h"
#include "alerts/alert_notice_host.h"
#include "alerts/alerts_scope.h"
#include "alerts/alerts_screen.h"
#include "app_shell.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/kit_fixture.h"
#include "support/screen_check.h"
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
  // Built on the base's gateway before start() is called, so alerts added early are there when the
  // app asks for its first list.
  GatewayAlerts alerts{gateway};
};

TEST_F(AlertsRootTest, TheRootMakesTheAlertsPartsAndAFiredAlertReachesToastsAndTheCentre) {
  v0::AlertSet spec;
  spec.set_symbol("EURUSD");
  spec.set_condition(v0::AlertSet::CONDITION_BID_ABOVE);
  spec.set_price(110000);
  // Times are in microseconds, so this alert was made 1 ms ago. It is added before start(), which
  // is why the root's store later counts one active alert.
  const uint64_t id = alerts.add(spec, wallNowUs() - 1000);
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));

  AlertsScope* scope = AlertsScope::maybeOf(&root);
  ASSERT_NE(scope, nullptr);
  // Compares addresses: the scope must hand out the root's own store and controller, since a
  // second store would have a state of its own.
  EXPECT_EQ(scope->store(), &root.alerts());
  EXPECT_EQ(scope->notifications(), &root.notifications());
  EXPECT_NE(scope->push(), nullptr);
  EXPECT_EQ(scope->links(), &root.links());
  // The alert is fired only once the store has loaded and the notifications are ready, so that
  // neither receiver can miss it because it was still starting.
  ASSERT_TRUE(waitFor([&] { return root.alerts().phase() == AlertsPhase::loaded && root.alerts().activeCount() == 1; }));
  ASSERT_TRUE(waitFor([&] { return root.notifications().phase() == NotificationsPhase::ready; }));
  EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("notifications.sqlite"))));

  alerts.fire(QString(), id, wallNowUs());
  ASSERT_TRUE(waitFor([&] { return root.alertNotices().notices().size() == 1; }));
  // The one fired message has two receivers, and each is waited for by itself because they need
  // not finish together.
  ASSERT_TRUE(waitFor([&] { return scope->unreadCount() == 1; }));
  EXPECT_EQ(root.notifications().entries().front().kind, NotificationKind::alert);

  // Removing the account's local data takes its notifications with it.
  awaitTask(AccountDataScope::maybeRemoveOf(&root)(1));
  EXPECT_TRUE(root.notifications().entries().isEmpty());
  // Opens the file a second time and loads the entries of the same account, so the check covers
  // what is on disk and not just the list the controller holds in memory.
  auto db = NotificationsDb::file(QDir(folder.path()).filePath(QStringLiteral("notifications.sqlite")));
  EXPECT_TRUE(awaitTask(db->load(1, gateway.url())).isEmpty());
}

// A language switch with the Alerts tab scrolled, a row's delete button
// focused and a failed delete's note showing: the same rows, button and note
// stay, with their focus and scroll, and say everything in the new language.
TEST_F(AlertsRootTest, ALanguageSwitchKeepsTheAlertsTabsRowsFocusAndScroll) {
  v0::AlertSet spec;
  spec.set_symbol("EURUSD");
  spec.set_condition(v0::AlertSet::CONDITION_BID_ABOVE);
  spec.set_price(110000);
  QList<uint64_t> ids;
  // Forty rows are enough to make the list scroll. Each alert is 1 µs older than the one before,
  // so no two share a creation time.
  for (int i = 0; i < 40; ++i) ids << alerts.add(spec, wallNowUs() - 1000 - i);
  offerBothLanguages();
  ASSERT_TRUE(startToShell());
  QkApp& root = *app();
  root.window()->resize(1280, 800);
  root.window()->show();
  // QApplication::focusWidget() is null while no window of the application is active, so the focus
  // checks below depend on this.
  QApplication::setActiveWindow(root.window());
  AppShell* shell = root.findChild<AppShell*>();
  shell->_setToolboxVisible(true);
  shell->_selectToolboxTab(ToolboxTab::alerts);
  ASSERT_TRUE(waitFor([&] { return root.findChild<AlertsScreen*>() != nullptr; }));
  auto* screen = root.findChild<AlertsScreen*>();
  // Searches afresh on every call, so comparing its result with a pointer kept from before the
  // switch tells whether the widget was replaced.
  const auto named = [&](const QString& name) { return screen->findChild<QWidget*>(name); };
  ASSERT_TRUE(waitFor([&] { return named(QStringLiteral("alert-%1").arg(ids.last())) != nullptr; }));

  // A delete the gateway refuses leaves its note.
  alerts.remove = {GatewayAlerts::Reply::notOk, {}, {}, 1};
  // The refusal covers this one delete. The alert stays in the list, so all forty rows and the
  // heading's count of 40 remain.
  screen->_delete(root.alerts().active().front());
  ASSERT_TRUE(waitFor([&] { return named(QStringLiteral("alerts-note")) && named(QStringLiteral("alerts-note"))->isVisible(); }));

  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("alerts-scroll"));
  ASSERT_NE(scroll, nullptr);
  // A range over 100 puts the halfway position at 50 or more, well away from the top, where a lost
  // scroll position would go unseen.
  ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 100; }));
  // A row from the middle of the list; its index 20 is used again below to read the row's name.
  const uint64_t focusedId = ids[20];
  QPointer<QkIconButton> del = screen->findChild<QkIconButton*>(QStringLiteral("alert-delete-%1").arg(focusedId));
  ASSERT_TRUE(del);
  del->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == del.data(); }));
  // Set after the focus, so that any scrolling caused by the focus move is over before the
  // position is recorded.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
  pump(5);
  const int scrolled = scroll->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);

  // QPointers, because a rebuilt row would leave a plain pointer dangling, while these turn null
  // and can be checked.
  QList<QPointer<QWidget>> rows;
  for (uint64_t id : ids) rows << named(QStringLiteral("alert-%1").arg(id));
  QPointer<QWidget> note = named(QStringLiteral("alerts-note"));
  QPointer<QWidget> heading = named(QStringLiteral("alerts-active-heading"));

  // All that is compared below was recorded before this call; nothing is clicked, focused or
  // scrolled again afterwards.
  chooseLanguage(AppLanguage::zhHant);

  for (int i = 0; i < ids.size(); ++i) {
    // The null check comes first and stops the test; the lookup after it shows that the row under
    // this name is the same object and not a second one.
    ASSERT_TRUE(rows[i]) << "row " << i << " outlived the switch";
    EXPECT_EQ(named(QStringLiteral("alert-%1").arg(ids[i])), rows[i].data());
  }
  ASSERT_TRUE(del && note && heading);
  // A rebuilt button could have the right text and still lose the keyboard focus, so focus and
  // scroll position are checked apart from the words.
  EXPECT_EQ(QApplication::focusWidget(), del.data());
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(named(QStringLiteral("alerts-active-heading")), heading.data());
  EXPECT_EQ(static_cast<QkTextView*>(heading.data())->plainText(), QString::fromUtf8("生效中 · 40"));
  EXPECT_EQ(del->accessibleName(), QString::fromUtf8("刪除 EURUSD 提醒"));
  EXPECT_EQ(rows[20]->accessibleName(), QString::fromUtf8("編輯 EURUSD 提醒"));
  // The alerts were added without an expiry time, so the row shows the text for no expiry.
  EXPECT_EQ(screen->findChild<QkTextView*>(QStringLiteral("alert-expiry-%1").arg(focusedId))->plainText(),
            QString::fromUtf8("無到期日"));
  EXPECT_EQ(screen->findChild<QkButton*>(QStringLiteral("alerts-new"))->label(), QString::fromUtf8("新增提醒"));
  EXPECT_EQ(named(QStringLiteral("alerts-note")), note.data());
  // Only the opening sentence is compared, as the note goes on with the reason for the failure.
  EXPECT_TRUE(static_cast<QkBanner*>(note.data())->plainText().startsWith(QString::fromUtf8("無法刪除提醒。")))
      << static_cast<QkBanner*>(note.data())->plainText().toStdString();
  EXPECT_EQ(screen->findChild<QkButton*>(QStringLiteral("alerts-note-retry"))->label(), QString::fromUtf8("重試"));
  checkedGrab(screen).save(screenshotDir() + QStringLiteral("/alerts-tab-after-switch-zh-Hant.png"));
}

}  // namespace
}  // namespace qk::test
