// A fired alert's "Chart" (on its toast and on its row in the notification
// centre) and the Alerts tab's new alert, over the real shell with its chart
// panel and page, the real deep-link router and a gateway that fires alerts.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "alerts/alert_editor.h"
#include "alerts/alert_notice_host.h"
#include "alerts/alerts_scope.h"
#include "alerts/alerts_screen.h"
#include "alerts/alerts_store.h"
#include "app_shell.h"
#include "chart/screen/chart_screen.h"
#include "core/deep_link/deep_link.h"
#include "l10n/localization_scope.h"
#include "notifications/notifications_controller.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/settings_controller_fixture.h"
#include "settings/settings_scope.h"
#include "shell/shell_menus.h"
#include "test_gateway/gateway_alerts.h"

namespace qk::test {
namespace {

// Wires the real stores, router and shell to a test gateway under one virtual clock. Each test
// calls makeShell first: the root, the shell and the notice host are null until then. The path
// under test runs from a fired alert to a toast or a notification row, then through the link
// router to a chart tab.
class AlertChartLinkTest : public SettingsControllerFixture {
 protected:
  // The connection comes before the symbol list, which is sent to the gateway's last peer. The
  // gateway's alerts read the same clock as the client, so their times agree.
  void SetUp() override {
    SettingsControllerFixture::SetUp();
    makeController();
    connect();
    alerts = std::make_unique<GatewayAlerts>(gateway);
    alerts->nowUs = [this] { return clock.nowUs(); };
    listSymbols();
  }
  // The order matters: widgets under the root hold raw pointers to the store and the
  // notifications, the notifications hold the store, and the store refers to the connection. Each
  // goes before what it uses, and the base class ends last.
  void TearDown() override {
    delete root;
    root = nullptr;
    notifications.reset();
    store.reset();
    pump(20);
    SettingsControllerFixture::TearDown();
  }

  void listSymbols() {
    v0::ServerMessage list;
    for (const char* n : {"EURUSD", "GBPUSD", "XAU/USD"}) {
      auto* b = list.mutable_symbol_list()->add_symbols();
      b->set_name(n);
      b->set_digits(5);
      b->set_min_volume(1000);
      b->set_max_volume(1'000'000);
      b->set_volume_step(1000);
      b->set_contract_size(100'000);
    }
    gateway.lastPeer()->send(list);
    // Waits until the client has the list, because digitsOf dereferences it. A fatal failure
    // during SetUp keeps the test body from running.
    ASSERT_TRUE(waitFor([&] { return conn->symbols().value() && conn->symbols().value()->size() == 3; }));
  }
  // An empty result means an unknown symbol; the router uses this as its test for whether a symbol
  // exists.
  std::optional<int> digitsOf(const QString& symbol) const {
    for (const v0::SymbolBrief& s : *conn->symbols().value())
      if (QString::fromStdString(s.name()) == symbol) return int(s.digits());
    return std::nullopt;
  }

  // The root's alert parts, then the shell; `waitForCharts`: until the
  // panel has its first tab.
  AppShell& makeShell(bool waitForCharts = true) {
    // The store has to be loaded before the notifications are built on it.
    store = std::make_unique<AlertsStore>(*conn, [this] { return clock.nowUs(); });
    EXPECT_TRUE(waitFor([&] { return store->phase() == AlertsPhase::loaded; }));
    notifications = std::make_unique<NotificationsController>(
        NotificationsInputs{.connection = conn.get(),
                            .alerts = store.get(),
                            .digitsOf = [this](const QString& s) { return digitsOf(s); },
                            .nowUs = [this] { return clock.nowUs(); },
                            .serverKey = [this] { return server(); },
                            .clock = &clock});
    EXPECT_TRUE(waitFor([&] { return notifications->phase() == NotificationsPhase::ready; }));

    root = new QWidget;
    root->resize(1400, 860);
    QkThemeHost::install(root, AppTheme::dark(0xff3b82f6));
    new LocalizationScope(root, LocaleId::fromTag(QStringLiteral("en")));
    new SettingsScope(root, controller.get());
    new AlertsScope(root, {.store = store.get(), .notifications = notifications.get(), .links = &links});
    // The host does not open a chart itself: it hands a link to the router, which decides whether
    // the symbol can be opened. The sound is an empty function, so nothing plays.
    notices = new AlertNoticeHost(root, {.store = store.get(),
                                         .digitsOf = [this](const QString& s) { return digitsOf(s); },
                                         .openChart = [this](const QString& s) { links.open(chartLinkFor(s)); },
                                         .sound = [] {}});
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copied to locals so that the factory below captures plain pointers by value; it may run
    // after this function has returned.
    Connection* c = conn.get();
    VirtualClock* virtualClock = &clock;
    shell = new AppShell({.connection = c,
                          .links = &links,
                          .menuHost = &menus,
                          .clock = &clock,
                          .makeChartScreen =
                              [c, virtualClock](AppShell&, QWidget* parent) {
                                return new ChartScreen({.connection = c, .clock = virtualClock}, parent);
                              }},
                         root);
    layout->addWidget(shell);
    root->show();
    // Skipping the wait lets a test see the shell while the chart panel is still loading; such a
    // test calls waitForTabs itself later.
    if (waitForCharts) waitForTabs();
    return *shell;
  }
  void waitForTabs() {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
    EXPECT_TRUE(waitFor([&] { return shell->hasChartTabs(); }));
    pump(50);
  }
  // Valid only once the panel has its chart screen, so after waitForTabs.
  ChartTabsController& tabs() { return shell->chartScreen()->tabs(); }

  // The gateway fires a new alert on `symbol`.
  void fire(const char* symbol) {
    v0::AlertSet spec;
    spec.set_symbol(symbol);
    spec.set_price(127'000);
    spec.set_condition(v0::AlertSet::CONDITION_BID_ABOVE);
    // Fires the alert directly by its id; no quote is sent to make the condition true.
    const uint64_t id = alerts->add(spec, clock.nowUs());
    alerts->fire(QString(), id, clock.nowUs());
  }
  // Counts from 0 with the earliest shown toast first, and gives null when there are fewer toasts
  // or no such button.
  QkButton* toastChart(int toast) {
    const QList<QkToast*> shown = notices->toasts();
    if (toast >= shown.size()) return nullptr;
    return shown[toast]->findChild<QkButton*>(QStringLiteral("alert-notice-chart"));
  }
  // The editor of a new alert, opened from the Alerts tab (the symbol is
  // read as it opens).
  AlertEditor* newAlert() {
    shell->_selectToolboxTab(ToolboxTab::alerts);
    AlertsScreen* screen = nullptr;
    // The result of the wait is not used; the pointer tells whether the screen was found.
    waitFor([&] { return (screen = shell->findChild<AlertsScreen*>()) != nullptr; });
    if (!screen) return nullptr;
    screen->_edit(std::nullopt);
    AlertEditor* editor = nullptr;
    // Searches from the root, not from the shell.
    waitFor([&] { return (editor = root->findChild<AlertEditor*>(QStringLiteral("alert-editor"))) != nullptr; });
    return editor;
  }
  void closeEditor(AlertEditor* editor) {
    // The guarded pointer turns null when the editor is destroyed. Waiting for that keeps a later
    // search by the same object name from finding the old editor.
    QPointer<AlertEditor> gone(editor);
    editor->close();
    EXPECT_TRUE(waitFor([&] { return !gone; }));
  }

  std::unique_ptr<GatewayAlerts> alerts;
  std::unique_ptr<AlertsStore> store;
  std::unique_ptr<NotificationsController> notifications;
  // Built before SetUp has made the connection. That works because both functions capture the
  // fixture and read the connection only when called: the first asks whether the symbol is known,
  // the second whether the session is connected.
  DeepLinkRouter links{[this](const QString& s) { return digitsOf(s).has_value(); },
                       [this] { return conn->currentState().is(SessionState::Kind::connected); }};
  ShellMenuHost menus;
  // Owned by the fixture and deleted in TearDown; the shell and the notice host are built under
  // it, so they are not deleted separately.
  QWidget* root = nullptr;
  AppShell* shell = nullptr;
  AlertNoticeHost* notices = nullptr;
};

TEST_F(AlertChartLinkTest, ChartOnTheToastAndOnTheCentresRowOpensThatSymbolsChartTab) {
  AppShell& s = makeShell();
  ASSERT_EQ(tabs().active().symbol, QStringLiteral("EURUSD"));
  fire("XAU/USD");
  fire("GBPUSD");
  ASSERT_TRUE(waitFor([&] { return notices->toasts().size() == 2; }));

  // The toast's Chart: its toast goes; a "/" is no symbol name's, so the
  // link opens no chart.
  ASSERT_NE(toastChart(0), nullptr);
  QTest::mouseClick(toastChart(0), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return notices->toasts().size() == 1; }));
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
  // tab change time to show.
  pump(20);
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("EURUSD"));
  EXPECT_EQ(notices->notices().front().symbol, QStringLiteral("GBPUSD"));
  // The refused link is dropped, not kept for a later attempt.
  EXPECT_FALSE(links.pending());

  // The centre's row of the GBPUSD alert: the panel closes, its chart tab is in front.
  ASSERT_TRUE(waitFor([&] {
    // Counts only alert entries that already have an id, since the row is looked up by an object
    // name built from it, "notification-" and the number.
    int filed = 0;
    for (const auto& e : notifications->entries()) filed += e.kind == NotificationKind::alert && e.id != 0;
    return filed == 2;
  }));
  int64_t gbp = 0;
  for (const auto& e : notifications->entries())
    if (e.kind == NotificationKind::alert && e.symbol == QStringLiteral("GBPUSD")) gbp = e.id;
  auto* bell = s.findChild<QWidget*>(QStringLiteral("shell-bell"));
  ASSERT_NE(bell, nullptr);
  QTest::mouseClick(bell, Qt::LeftButton);
  QWidget* row = nullptr;
  ASSERT_TRUE(waitFor([&] {
    row = s.findChild<QWidget*>(QStringLiteral("notification-%1").arg(gbp));
    // Being found is not enough: the row must also be visible to take the click.
    return row && row->isVisible();
  }));
  EXPECT_EQ(row->accessibleName(), QStringLiteral("Open Price alert"));
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
  ASSERT_TRUE(waitFor([&] { return tabs().active().symbol == QStringLiteral("GBPUSD"); }));
  EXPECT_FALSE(s.notificationsOpen());
  QStringList symbols;
  for (const auto& t : tabs().tabs()) symbols << t.symbol;
  // Opening the chart adds a tab and leaves the first one in place.
  EXPECT_EQ(symbols, (QStringList{"EURUSD", "GBPUSD"}));
  // The toast of that alert stays until it is used or dismissed.
  EXPECT_EQ(notices->toasts().size(), 1);
}

TEST_F(AlertChartLinkTest, ANewAlertStartsOnTheActiveChartTabsSymbolOnceThePanelHasLoaded) {
  AppShell& s = makeShell(false);
  // Before the chart panel has loaded: no symbol chosen.
  s._selectToolboxTab(ToolboxTab::alerts);
  auto* screen = s.findChild<AlertsScreen*>();
  ASSERT_NE(screen, nullptr);
  // Guards the premise: if the panel had already loaded, the check below would no longer cover the
  // early case. No chart screen at all also counts as not loaded.
  ASSERT_FALSE(s.chartScreen() && s.chartScreen()->isLoaded());
  screen->_edit(std::nullopt);
  AlertEditor* editor = nullptr;
  ASSERT_TRUE(waitFor([&] { return (editor = root->findChild<AlertEditor*>(QStringLiteral("alert-editor"))); }));
  EXPECT_EQ(editor->symbol(), QString());
  closeEditor(editor);

  waitForTabs();
  editor = newAlert();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->symbol(), QStringLiteral("EURUSD"));
  closeEditor(editor);

  // It follows the tab in front at each opening.
  s._openChart(QStringLiteral("GBPUSD"));
  pump(20);
  // A new editor is needed, because the symbol is taken when it opens and not updated afterwards.
  editor = newAlert();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->symbol(), QStringLiteral("GBPUSD"));
  closeEditor(editor);
}

}  // namespace
}  // namespace qk::test
