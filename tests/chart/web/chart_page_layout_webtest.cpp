// The real chart page laid out as a trader sees it: the legend's bar once the
// pointer has left, the price pane's room on a short chart, trade-line labels
// that never cover each other, and the view's first colour.
#include "chart/web/chart_page_fixture.h"

#include "qk_ui/theme/qk_style_context.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>

namespace qk::test {
namespace {

class ChartPageLayout : public ChartPageFixture {
 protected:
  // What the page reports of its own layout.
  QJsonObject inspect() {
    const QVariant v = evalPage(QStringLiteral("qkChart.inspect()"));
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
  }
  QMap<QString, int> paneHeights() {
    QMap<QString, int> out;
    for (const auto& p : inspect()[QStringLiteral("panes")].toArray())
      out[p.toObject()[QStringLiteral("id")].toString()] = p.toObject()[QStringLiteral("height")].toInt();
    return out;
  }
  void resizeTo(int height) {
    window->resize(900, height);
    host->setGeometry(0, 0, 900, height);
    pump(100);
    settle();
  }
  std::optional<ChartReadout> lastReadout() const {
    const auto all = eventsOf<ChartReadout>();
    if (all.isEmpty()) return std::nullopt;
    return all.last();
  }
  static ChartTradeLine line(const QString& id, ChartTradeLine::Kind kind, int64_t price, const QString& label) {
    ChartTradeLine l;
    l.id = id;
    l.kind = kind;
    l.price = price;
    l.label = label;
    l.draggable = true;
    l.closable = kind == ChartTradeLine::Kind::positionOpen || kind == ChartTradeLine::Kind::orderPrice;
    return l;
  }
};

TEST_F(ChartPageLayout, TheViewShowsTheThemesBackgroundBeforeThePageDraws) {
  // Set with the theme, so a dark chart never flashes white while loading.
  EXPECT_EQ(host->view().page()->backgroundColor(), QColor::fromRgba(QkStyleContext::qk(host).bg));
}

TEST_F(ChartPageLayout, AfterThePointerLeavesTheLegendFollowsTheNewBar) {
  const v0::Bars page = makeBars(120);
  bridge().setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  QWidget* surface = host->view().widget()->focusProxy();
  ASSERT_NE(surface, nullptr);
  // The pointer over an older bar: the readout is that bar's, from the crosshair.
  for (int x : {200, 260, 300}) {
    QTest::mouseMove(surface, QPoint(x, 200));
    QTest::qWait(20);
  }
  ASSERT_TRUE(waitFor([&] { return lastReadout() && lastReadout()->crosshair; }));
  const QString hovered = lastReadout()->bar->c;
  // The pointer leaves the chart.
  QTest::mouseMove(surface, QPoint(-20, -20));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(surface, &leave);
  ASSERT_TRUE(waitFor([&] { return lastReadout() && !lastReadout()->crosshair; }));
  // A new live bar: the legend shows its close, not the hovered bar's.
  v0::BarUpdate u;
  u.set_symbol("EURUSD");
  u.set_timeframe(v0::TIMEFRAME_H1);
  u.set_open_us(page.open_us(119) + 3'600'000'000LL);
  u.set_open(109'000);
  u.set_high(109'120);
  u.set_low(108'990);
  u.set_close(109'077);
  u.set_tick_volume(5);
  bridge().updateBar(u);
  ASSERT_TRUE(waitFor([&] { return lastReadout() && lastReadout()->bar && lastReadout()->bar->c == "1.09077"; },
                      std::chrono::seconds(5)))
      << (lastReadout() && lastReadout()->bar ? lastReadout()->bar->c.toStdString() : std::string("no readout"));
  EXPECT_NE(hovered, QStringLiteral("1.09077"));
  EXPECT_FALSE(lastReadout()->crosshair);
}

TEST_F(ChartPageLayout, OnAShortChartThePricePaneKeepsItsRoomAndIndicatorPanesGiveWay) {
  bridge().setBars(makeBars(120));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  bridge().addIndicator("QK_MA", true, std::nullopt);
  bridge().addIndicator("QK_RSI", false, std::nullopt);
  resizeTo(230);
  // Two panes: the price pane keeps at least 120 px, RSI has the rest.
  QMap<QString, int> h = paneHeights();
  ASSERT_EQ(h.size(), 2) << inspect()[QStringLiteral("panes")].toArray().size();
  EXPECT_GE(h.value("candle_pane"), 120);
  int others = 0;
  for (auto it = h.begin(); it != h.end(); ++it)
    if (it.key() != "candle_pane") {
      EXPECT_GT(it.value(), 0) << it.key().toStdString();
      others += it.value();
    }
  // A third pane shares the indicators' room; the price pane keeps its own.
  bridge().addIndicator("QK_MACD", false, std::nullopt);
  settle();
  h = paneHeights();
  ASSERT_EQ(h.size(), 3);
  EXPECT_GE(h.value("candle_pane"), 120);
  // Tall again: indicator panes get their full height back.
  resizeTo(520);
  h = paneHeights();
  for (auto it = h.begin(); it != h.end(); ++it)
    if (it.key() != "candle_pane") EXPECT_EQ(it.value(), 90) << it.key().toStdString();
  EXPECT_GT(h.value("candle_pane"), 200);
  EXPECT_GT(others, 0);
}

TEST_F(ChartPageLayout, TradeLineLabelsAtNearbyPricesDoNotOverlap) {
  const v0::Bars page = makeBars(120);
  bridge().setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  const int64_t at = page.close(119);
  // A position with its stop loss 2 points away, a pending order and a TP
  // next to them: all labels within a few pixels of each other.
  ChartTradeLine open = line("p1:open", ChartTradeLine::Kind::positionOpen, at, "Buy 0.10");
  open.profit = QStringLiteral("−4.20");
  ChartTradeLine second = line("p2:open", ChartTradeLine::Kind::positionOpen, at + 1, "Buy 0.01");
  second.profit = QStringLiteral("+1.88");
  bridge().setTradeLines({open, second, line("p1:sl", ChartTradeLine::Kind::stopLoss, at - 2, "SL"),
                          line("p2:tp", ChartTradeLine::Kind::takeProfit, at + 3, "TP"),
                          line("o3:price", ChartTradeLine::Kind::orderPrice, at - 1, "Buy limit 0.05")});
  settle();
  QList<QRectF> boxes;
  ASSERT_TRUE(waitFor([&] {
    boxes.clear();
    for (const auto& b : inspect()[QStringLiteral("labels")].toArray()) {
      const QJsonObject o = b.toObject();
      boxes << QRectF(o["x"].toDouble(), o["y"].toDouble(), o["w"].toDouble(), o["h"].toDouble());
    }
    return boxes.size() == 5;
  })) << boxes.size();
  for (int i = 0; i < boxes.size(); ++i) {
    EXPECT_GT(boxes[i].width(), 20) << i;
    for (int j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " and " << j;
  }
}

TEST_F(ChartPageLayout, LabelsOfLinesBelowThePaneStackUpInsideItsBottomEdge) {
  const v0::Bars page = makeBars(120);
  bridge().setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  const int64_t at = page.close(119), far = at - 5'000;
  // A position on the chart whose stops, and an order's, lie far below it.
  bridge().setTradeLines({line("p1:open", ChartTradeLine::Kind::positionOpen, at, "Buy 0.10"),
                          line("p1:sl", ChartTradeLine::Kind::stopLoss, far, "SL"),
                          line("o2:price", ChartTradeLine::Kind::orderPrice, far - 10, "Buy limit 0.01"),
                          line("o2:sl", ChartTradeLine::Kind::stopLoss, far - 20, "SL")});
  settle();
  QList<QRectF> boxes;
  int pane = 0;
  ASSERT_TRUE(waitFor([&] {
    const QJsonObject seen = inspect();
    pane = seen[QStringLiteral("panes")].toArray().first().toObject()[QStringLiteral("height")].toInt();
    boxes.clear();
    for (const auto& b : seen[QStringLiteral("labels")].toArray()) {
      const QJsonObject o = b.toObject();
      boxes << QRectF(o["x"].toDouble(), o["y"].toDouble(), o["w"].toDouble(), o["h"].toDouble());
    }
    return boxes.size() == 4 && pane > 100;
  })) << boxes.size() << " labels, pane " << pane;
  for (int i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i].top(), 0) << i;
    EXPECT_LE(boxes[i].bottom(), pane) << i << " runs past the pane's bottom";
    for (int j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " and " << j;
  }
}

}  // namespace
}  // namespace qk::test
