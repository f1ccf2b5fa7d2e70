// The window as the app root builds it, chart tools in the toolbar and the
// Market Watch open, at the runner's smallest width and wider: nothing in
// the toolbar or the Market Watch overlaps, and no text is cut.

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "chart/screen/chart_screen.h"
#include "core/connection/connection.h"
#include "market/view/market_watch_screen.h"
#include "market/watchlist.h"
#include "shell/shell_toolbar.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"

namespace qk::test {
namespace {

class NarrowWindowRootTest : public RootAppFixture {
 protected:
  static QString outputDir() {
    QString dir = qEnvironmentVariable("QK_TEST_OUTPUT_DIR");
#ifdef QK_TEST_OUTPUT_DEFAULT
    if (dir.isEmpty()) dir = QStringLiteral(QK_TEST_OUTPUT_DEFAULT);
#endif
    return dir;
  }
};

TEST_F(NarrowWindowRootTest, TheToolbarAndTheMarketWatchFitFrom1024Up) {
  chartPanel = true;
  listSymbolsAtLogin({"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "AUDUSD", "USDCHF"});
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QWidget* top = app()->window();
  top->move(0, 0);
  top->resize(1024, 640);
  top->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  AppShell* shell = nullptr;
  ASSERT_TRUE(waitFor([&] {
    shell = app()->findChild<AppShell*>();
    return shell && shell->layoutReady() && shell->marketWatch() && shell->chartScreen();
  }, std::chrono::seconds(20)));
  ShellToolbar* bar = shell->findChild<ShellToolbar*>();
  ASSERT_TRUE(bar);
  ASSERT_TRUE(waitFor([&] { return bar->chartSlot()->isVisible(); }, std::chrono::seconds(30)))
      << "the chart's tools come with the loaded chart";
  MarketWatchScreen* mw = shell->marketWatch();
  ASSERT_TRUE(waitFor([&] { return mw->listView().rows.size() == 6; }));
  // Every optional column: the widest table the panel must fit.
  for (MwColumn c : {MwColumn::spread, MwColumn::highLow, MwColumn::time})
    if (!mw->state().columnsStore().columns().value().count(c)) mw->toggleColumn(c);

  for (int width : {1024, 1280, 1600}) {
    SCOPED_TRACE(width);
    top->resize(width, width == 1024 ? 640 : 800);
    pump(300);
    // A layout reset gives the Market Watch the width of its columns.
    shell->_resetLayout();
    pump(400);
    const QImage toolbar = checkedGrab(bar);
    const QImage panel = checkedGrab(mw);
    // The columns fit the panel: no sideways scroll bar over them.
    EXPECT_LE(mw->table()->width(), mw->width()) << "table " << mw->table()->width() << " in " << mw->width();
    // The order-sending control keeps one line.
    QWidget* label = bar->findChild<QWidget*>(QStringLiteral("toolbar-order-style-label"));
    ASSERT_TRUE(label);
    EXPECT_LE(label->height(), 20);
    const QString dir = outputDir();
    if (!dir.isEmpty()) {
      QDir().mkpath(dir);
      top->grab().save(QDir(dir).filePath(QStringLiteral("narrow-window-%1.png").arg(width)));
    }
  }
}

}  // namespace
}  // namespace qk::test
