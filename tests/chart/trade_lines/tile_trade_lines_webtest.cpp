// A chart tile's chart area carries the trade lines: its page gets the lines
// of the tab's symbol, the chip sits 36 px above the chart's bottom, and the
// close control opens the close window or the pending-order edit.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "chart/tile/bars_subscriptions.h"
#include "chart/tile/chart_tile.h"
#include "chart/trade_lines/trade_lines_fixture.h"
#include "qk_ui/theme/qk_motion.h"
#include "trade/changes/modify_dialog.h"
#include "trade/confirm/confirm_window.h"

namespace qk::test {
namespace {

class TileTradeLinesTest : public TradeLinesFixture {
 protected:
  void SetUp() override {
    TradeLinesFixture::SetUp();
    QkMotion::setReduceMotion(true);
  }
  void TearDown() override {
    window.reset();
    subs.reset();
    TradeLinesFixture::TearDown();
  }

  ChartTile& openTile() {
    makeWindow();
    subs = std::make_unique<BarsSubscriptions>(*conn);
    ChartTileInputs in;
    in.tab.id = QStringLiteral("tab-0");
    in.tab.symbol = QStringLiteral("EURUSD");
    in.tab.timeframe = v0::TIMEFRAME_M1;
    in.connection = conn.get();
    in.subscriptions = subs.get();
    in.digitsFor = [](const QString&) { return 5; };
    in.trading = ChartTrading{pending.get(), outbox.get(), positions.get()};
    in.clock = &clock;
    in.chordClock = &clock;
    tile = new ChartTile(std::move(in), window.get());
    tile->setGeometry(0, 0, 900, 520);
    QObject::connect(&tile->host().bridge(), &ChartBridge::commandSent, tile, [this](const QString& c) {
      const json j = json::parse(c.toStdString());
      if (j["t"] == "lines") linesSent << j["lines"];
    });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(waitFor([&] { return tile->pageLoads() >= 1; }, std::chrono::seconds(20)));
    chart = &tile->tradeLines();
    return *tile;
  }

  template <typename T>
  static T* shown() {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
  }

  std::unique_ptr<BarsSubscriptions> subs;
  ChartTile* tile = nullptr;
};

TEST_F(TileTradeLinesTest, TheTilesChartShowsTheLinesAndOpensTheCloseAndTheEdit) {
  startStores({position(13, v0::SIDE_BUY, 108'500, 108'000, 109'000, 25),
               position(21, v0::SIDE_BUY, 126'000, 0, 0, 0, "GBPUSD")});
  const DisplayPendingOrder order = placeOrder(buyLimit(107'000));
  ChartTile& t = openTile();
  ASSERT_TRUE(chart->controller());
  ASSERT_TRUE(waitFor([&] { return !sentLine("p13:open").is_null(); }));
  EXPECT_FALSE(sentLine(orderSubjectKey(order.orderId) + ":price").is_null());
  EXPECT_TRUE(sentLine("p21:open").is_null()) << "only the tab's symbol";
  EXPECT_EQ(chart->geometry(), t.chartArea()->rect()) << "where the host sat";

  // The question sits 36 px above the chart's bottom; no settings: not one click.
  drop("p13:sl", 107'900);
  EXPECT_EQ(chart->chip().text(), "Move SL to 1.07900?");
  EXPECT_EQ(chart->chip().geometry().bottom() + 1, chart->height() - 36);
  EXPECT_TRUE(wire().isEmpty());
  lines().cancel();

  // The close control: the close window for the position, the edit for the order.
  report(R"({"t":"action","action":"line_close","id":"p13:open","x":120,"y":140})");
  ASSERT_TRUE(waitFor([&] { return shown<ConfirmWindow>() != nullptr; }));
  report(json{{"t", "action"}, {"action", "line_close"}, {"id", (orderSubjectKey(order.orderId) + ":price").toStdString()}}
             .dump());
  ASSERT_TRUE(waitFor([&] { return shown<ModifyDialog>() != nullptr; }));

  // The tab's symbol moves the lines along; no trading takes them away.
  ChartTabState tab = t.tab();
  tab.symbol = QStringLiteral("GBPUSD");
  t.setTab(tab);
  ASSERT_TRUE(waitFor([&] { return !sentLine("p21:open").is_null(); }));
  EXPECT_TRUE(sentLine("p13:open").is_null());
  t.setTrading(std::nullopt, std::nullopt);
  EXPECT_FALSE(chart->controller());
  ASSERT_TRUE(waitFor([&] { return linesSent.last().empty(); }));
}

}  // namespace
}  // namespace qk::test
