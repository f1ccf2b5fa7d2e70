// The first chart tab as the app root builds the shell: it opens on the
// first symbol the server lists, never on a symbol the list lacks.

#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "chart/screen/chart_screen.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "support/root_app_fixture.h"

namespace qk::test {
namespace {

class FirstChartRootTest : public RootAppFixture {};

TEST_F(FirstChartRootTest, AListWithoutEurusdOpensItsFirstSymbol) {
  chartPanel = true;
  listSymbolsAtLogin({"USDJPY", "GBPUSD"});
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  AppShell* shell = nullptr;
  ASSERT_TRUE(waitFor([&] {
    shell = app()->findChild<AppShell*>();
    return shell && shell->chartScreen() != nullptr;
  }, std::chrono::seconds(20)));
  ChartScreen* charts = shell->chartScreen();
  // The list comes right after the login answer, here after the chart was
  // made: the first tab follows it.
  ASSERT_TRUE(waitFor([&] {
    const auto list = shell->connection().symbols().value();
    return list && !list->empty();
  }));
  EXPECT_EQ(shell->_defaultChartSymbol(), QStringLiteral("USDJPY"));
  ASSERT_EQ(charts->tabs().tabs().size(), 1);
  EXPECT_EQ(charts->tabs().active().symbol, QStringLiteral("USDJPY"));

  // A later list leaves the tab where it is.
  charts->showSymbol(QStringLiteral("GBPUSD"));
  shell->_followFirstSymbols();
  EXPECT_EQ(charts->tabs().active().symbol, QStringLiteral("GBPUSD"));
}

}  // namespace
}  // namespace qk::test
