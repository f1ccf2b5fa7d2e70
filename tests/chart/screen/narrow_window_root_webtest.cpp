// The window as the app root builds it, chart tools in the toolbar and the
// Market Watch open, at the runner's smallest width and wider: nothing in
// the toolbar or the Market Watch overlaps, and no text is cut.

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "chart/screen/chart_screen.h"
#include "core/connection/connection.h"
#include "market/view/market_watch_screen.h"
#include "market/watchlist.h"
#include "shell/panel_divider.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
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
    // A layout reset shows the Market Watch at its stored 316; its wider
    // columns scroll sideways inside it.
    shell->_resetLayout();
    pump(400);
    const QImage toolbar = checkedGrab(bar);
    const QImage panel = checkedGrab(mw);
    EXPECT_EQ(shell->currentLayout().marketWatchWidth, 316);
    EXPECT_EQ(shell->findChild<ShellRegions*>()->marketWatchDivider()->params().size, 316);
    // The toolbar's middle ends at a whole tool, with no bare scroll bar.
    QScrollArea* middle = bar->middle();
    EXPECT_FALSE(middle->horizontalScrollBar()->isVisible());
    const int end = middle->horizontalScrollBar()->value() + middle->viewport()->width();
    for (QWidget* w : middle->widget()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(middle->widget()) || !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) continue;
      const int left = w->mapTo(middle->widget(), QPoint(0, 0)).x();
      EXPECT_FALSE(left < end && left + w->width() > end) << w->objectName().toStdString() << " cut at " << end;
    }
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
