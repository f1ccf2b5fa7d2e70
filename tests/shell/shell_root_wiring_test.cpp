// The shell as the app root builds it: what its parts hand to each other
// (the Market Watch's list changes to the journal, the layout's information
// block to the Market Watch, the account notices around the regions, the
// in-app links to the shell while it lives).

#include <QLayout>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "core/deep_link/deep_link.h"
#include "market/market_watch_state.h"
#include "market/watchlist.h"
#include "market/view/market_watch_screen.h"
#include "shell/desktop_layout_store.h"
#include "shell/journal_log.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "shell/shell_toolbar.h"
#include "settings/view/settings_screen.h"
#include "support/root_app_fixture.h"
#include "trade/changes/account_notices_view.h"
#include "notifications/notifications_screen.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk::test {
namespace {

// A session whose symbol list does not hold EURUSD.
class ShellRootWiringTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    listSymbolsAtLogin({"USDJPY", "GBPUSD", "AUDUSD"});
  }

  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }

  // Starts the root and waits for the shell with its Market Watch listing
  // the session's symbols.
  AppShell& startShell() {
    start();
    EXPECT_TRUE(waitFor([&] { return app() != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return shell() && shell()->layoutReady() && shell()->marketWatch(); }));
    MarketWatchScreen* mw = shell()->marketWatch();
    EXPECT_TRUE(waitFor([&] { return mw->listView().rows.size() == 3 && app()->watchlist().ready(); }));
    return *shell();
  }

  QList<JournalEntry> listEntries() const {
    QList<JournalEntry> out;
    for (const auto& e : app()->journal().entries())
      if (e.event == JournalEvent::listHidden || e.event == JournalEvent::listSorted ||
          e.event == JournalEvent::listReset)
        out << e;
    return out;
  }
};

TEST_F(ShellRootWiringTest, HideSortAndResetOfTheListReachTheJournal) {
  AppShell& s = startShell();
  MarketWatchScreen& mw = *s.marketWatch();

  mw.hideSymbol(QStringLiteral("GBPUSD"));
  mw.sortList(WatchlistSort::symbol);
  mw.resetList();

  const QList<JournalEntry> entries = listEntries();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].event, JournalEvent::listHidden);
  EXPECT_EQ(entries[0].target, QStringLiteral("GBPUSD"));
  EXPECT_EQ(entries[1].event, JournalEvent::listSorted);
  EXPECT_EQ(entries[1].target, QStringLiteral("symbol"));
  EXPECT_EQ(entries[2].event, JournalEvent::listReset);
}

TEST_F(ShellRootWiringTest, LayoutResetAndItsUndoKeepTheInformationBlockAndTheStoredLayoutEqual) {
  AppShell& s = startShell();
  MarketWatchScreen& mw = *s.marketWatch();
  DesktopLayoutStore& store = app()->layoutStore();
  ASSERT_FALSE(DesktopLayout::defaults().infoOpen);

  // The trader opens the information block.
  mw.setInfoCollapsed(false);
  s._commitLayout();
  ASSERT_TRUE(s.currentLayout().infoOpen);
  ASSERT_TRUE(waitFor([&] { return store.layout().infoOpen; }));

  s._resetLayout();
  EXPECT_FALSE(s.currentLayout().infoOpen);
  EXPECT_TRUE(waitFor([&] { return !store.layout().infoOpen; }));
  EXPECT_TRUE(mw.state().infoCollapsed().value()) << "the block closes with the layout it shows";

  s._undoLayoutReset();
  EXPECT_TRUE(s.currentLayout().infoOpen);
  EXPECT_TRUE(waitFor([&] { return store.layout().infoOpen; }));
  EXPECT_FALSE(mw.state().infoCollapsed().value()) << "the undo opens it again";
}

TEST_F(ShellRootWiringTest, AccountNoticesLieBelowTheToolbarAroundTheRegionsOnly) {
  AppShell& s = startShell();
  auto* notices = app()->findChild<AccountNoticesView*>();
  ASSERT_NE(notices, nullptr);
  // The notices wrap the regions, not the toolbar or the settings view.
  EXPECT_EQ(notices->child(), s.regions());
  EXPECT_FALSE(notices->isAncestorOf(s.findChild<ShellToolbar*>()));
  EXPECT_FALSE(notices->isAncestorOf(s.settingsView()));
  EXPECT_TRUE(s.body()->isAncestorOf(notices));
  // In the column of the working area the toolbar comes first, the notices
  // (with the regions inside) below it.
  QWidget* underlay = notices->parentWidget();
  auto* column = underlay->layout();
  ASSERT_NE(column, nullptr);
  EXPECT_LT(column->indexOf(s.findChild<ShellToolbar*>()), column->indexOf(notices));
}

TEST_F(ShellRootWiringTest, ALinkAfterTheShellIsGoneWaitsForTheNextShell) {
  AppShell& s = startShell();
  DeepLinkRouter& links = app()->links();
  ASSERT_TRUE(links.ready());

  // The shell goes (as when a gate replaces it) while the session stays.
  delete &s;
  ASSERT_TRUE(app()->connection().currentState().is(SessionState::Kind::connected));
  EXPECT_FALSE(links.ready()) << "the router is detached with the shell";
  EXPECT_FALSE(links.open(QStringLiteral("qk://trade"))) << "not opened now";
  ASSERT_TRUE(links.pending().has_value()) << "the link is kept, not opened into nothing";

  // A new shell takes it at once.
  bool shown = false;
  QObject owner;
  links.attach(&owner, [](const QString&) {}, [&] { shown = true; });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(links.pending().has_value());
}

}  // namespace
// The notifications panel titles its list once: the list, narrower than
// its wide form inside the panel's border, leaves its own header out.
TEST_F(ShellRootWiringTest, TheNotificationsPanelShowsItsHeadingOnce) {
  AppShell& s = startShell();
  app()->window()->resize(1280, 800);
  app()->window()->show();
  pump(10);
  s._toggleNotifications();
  NotificationsScreen* list = nullptr;
  ASSERT_TRUE(waitFor([&] {
    list = s.findChild<NotificationsScreen*>();
    return list && list->isVisible();
  }));
  pump(10);
  ASSERT_FALSE(list->isWide()) << list->width();
  int headings = 0;
  for (QkTextView* v : s.findChildren<QkTextView*>())
    if (v->isVisible() && v->plainText() == QStringLiteral("Notifications")) ++headings;
  EXPECT_EQ(headings, 1);
  QWidget* header = list->findChild<QWidget*>(QStringLiteral("notifications-header-row"));
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(header->isVisible());
  // Narrower still, it stays once.
  app()->window()->resize(600, 800);
  pump(20);
  headings = 0;
  for (QkTextView* v : s.findChildren<QkTextView*>())
    if (v->isVisible() && v->plainText() == QStringLiteral("Notifications")) ++headings;
  EXPECT_EQ(headings, 1);
}

}  // namespace qk::test
