// The History tab as the app root builds it: the Statements action is
// offered by the account in use, and follows a change of that account
// while the tab (and its rows) stays.

#include <gtest/gtest.h>

#include "account/saved_accounts.h"
#include "app_shell.h"
#include "core/connection/connection.h"
#include "history/history_screen.h"
#include "qk_ui/components/qk_button.h"
#include "support/root_app_fixture.h"

namespace qk::test {
namespace {

class HistoryRootTest : public RootAppFixture {
 protected:
  QkButton* statements() const {
    auto* screen = app()->findChild<HistoryScreen*>();
    return screen ? screen->findChild<QkButton*>(QStringLiteral("history-statements")) : nullptr;
  }
};

TEST_F(HistoryRootTest, TheStatementsActionFollowsTheAccountInUse) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  ASSERT_TRUE(waitFor([&] { return root.findChild<AppShell*>() != nullptr; }));
  root.findChild<AppShell*>()->_selectToolboxTab(ToolboxTab::history);
  ASSERT_TRUE(waitFor([&] { return root.findChild<HistoryScreen*>() != nullptr; }));
  HistoryScreen* screen = root.findChild<HistoryScreen*>();

  // An account not among the saved ones offers statements.
  ASSERT_TRUE(waitFor([&] { return statements() != nullptr; }));

  // The same account known as a demo one: after the session comes back the
  // action is gone, in the same tab.
  root.savedAccounts().rememberDemo(1, QStringLiteral("USD"), 100, QStringLiteral("demo"), QStringLiteral("Demo"));
  ASSERT_TRUE(waitFor([&] { return root.savedAccounts().byId(1).has_value(); }));
  gateway.lastPeer()->abort();
  ASSERT_TRUE(waitFor([&] { return !root.connection().currentState().is(SessionState::Kind::connected); }));
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }, std::chrono::seconds(15)));
  ASSERT_TRUE(waitFor([&] { return statements() == nullptr; }));
  EXPECT_EQ(root.findChild<HistoryScreen*>(), screen);
}

}  // namespace
}  // namespace qk::test
