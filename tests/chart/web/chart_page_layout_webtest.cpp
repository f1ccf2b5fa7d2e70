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
#include <QRegularExpression>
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
  // Every text the page's canvases draw from now on, with its rectangle in
  // the chart's own pixels: recorded here, on the test's side, by wrapping
  // the canvas's fillText, so what is checked is what was drawn.
  struct Drawn {
    QString text;
    QRectF rect;
  };
  void recordTexts() {
    evalPage(QStringLiteral(R"JS((function () {
      if (window.qkDrawn) { window.qkDrawn.length = 0; return; }
      var drawn = window.qkDrawn = [], fill = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (text, x, y, maxWidth) {
        var t = this.getTransform(), r = this.canvas.getBoundingClientRect();
        var o = document.getElementById('chart').getBoundingClientRect();
        var sx = r.width ? this.canvas.width / r.width : 1;
        var w = this.measureText(text).width;
        if (maxWidth !== undefined) w = Math.min(w, maxWidth);
        var m = /(\d+(?:\.\d+)?)px/.exec(this.font), size = m ? +m[1] : 12;
        var left = this.textAlign === 'right' || this.textAlign === 'end' ? x - w : (this.textAlign === 'center' ? x - w / 2 : x);
        var b = this.textBaseline, top = b === 'top' ? y : (b === 'middle' ? y - size / 2 : y - size);
        drawn.push({ text: String(text), x: r.left - o.left + (t.a * left + t.e) / sx,
          y: r.top - o.top + (t.d * top + t.f) / sx, w: t.a * w / sx, h: t.d * size / sx });
        return fill.apply(this, arguments);
      };
    })())JS"));
  }
  // Everything drawn again, as after a resize.
  void redraw() {
    evalPage(QStringLiteral("window.dispatchEvent(new Event('resize'))"));
    pump(100);
    settle();
  }
  QList<Drawn> drawnTexts() {
    const QVariant v = evalPage(QStringLiteral("JSON.stringify(window.qkDrawn || [])"));
    QList<Drawn> out;
    for (const auto& d : QJsonDocument::fromJson(v.toString().toUtf8()).array()) {
      const QJsonObject o = d.toObject();
      out << Drawn{o["text"].toString(), QRectF(o["x"].toDouble(), o["y"].toDouble(), o["w"].toDouble(), o["h"].toDouble())};
    }
    return out;
  }
  static QRectF rectOf(const QJsonObject& o) {
    return QRectF(o["x"].toDouble(), o["y"].toDouble(), o["w"].toDouble(), o["h"].toDouble());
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

// An indicator's own scale, its crosshair label and its values write their
// figures out in the indicator's precision: a MACD near 0.0006 reads
// "0.00060", never the engine's folded "0.0{3}60".
TEST_F(ChartPageLayout, IndicatorScalesWriteTheirFiguresOutInTheIndicatorsPrecision) {
  // Closes rising about 9 points a bar with a small swing: MACD and its
  // signal settle near 0.00063.
  v0::Bars page;
  page.set_symbol("EURUSD");
  page.set_timeframe(v0::TIMEFRAME_H1);
  int64_t close = 108'000;
  for (int i = 0; i < 160; ++i) {
    const int64_t open = close;
    close = open + 9 + ((i % 6) - 3) * 2;
    page.add_open_us(1'700'000'000'000'000LL + int64_t(i) * 3'600'000'000LL);
    page.add_open(open);
    page.add_high(std::max(open, close) + 3);
    page.add_low(std::min(open, close) - 3);
    page.add_close(close);
    page.add_tick_volume(100);
  }
  bridge().setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  bridge().addIndicator("QK_MACD", false, std::nullopt);
  settle();
  QStringList ticks;
  int top = 0;
  ASSERT_TRUE(waitFor([&] {
    const QJsonArray panes = inspect()[QStringLiteral("panes")].toArray();
    if (panes.size() != 2) return false;
    top = panes[0].toObject()[QStringLiteral("height")].toInt();
    ticks.clear();
    for (const auto& t : panes[1].toObject()[QStringLiteral("ticks")].toArray()) ticks << t.toString();
    return ticks.size() >= 2;
  })) << ticks.join(", ").toStdString();
  const QRegularExpression fiveDecimals(QStringLiteral("^-?\\d+\\.\\d{5}$"));
  bool nearValues = false;
  for (const QString& t : ticks) {
    EXPECT_TRUE(fiveDecimals.match(t).hasMatch()) << t.toStdString();
    nearValues = nearValues || (t.toDouble() > 0.0001 && t.toDouble() < 0.001);
  }
  EXPECT_TRUE(nearValues) << ticks.join(", ").toStdString();

  // The crosshair over the MACD pane: its label, and every other text the
  // page draws then, has no folded figure either.
  recordTexts();
  redraw();
  QWidget* surface = host->view().widget()->focusProxy();
  ASSERT_NE(surface, nullptr);
  for (int x : {300, 360, 400}) {
    QTest::mouseMove(surface, QPoint(x, top + 40));
    QTest::qWait(30);
  }
  ASSERT_TRUE(waitFor([&] { return lastReadout() && lastReadout()->crosshair; }));
  QList<Drawn> drawn;
  QStringList figures;
  ASSERT_TRUE(waitFor([&] {
    drawn = drawnTexts();
    figures.clear();
    for (const Drawn& d : drawn)
      if (d.rect.top() > top && fiveDecimals.match(d.text).hasMatch()) figures << d.text;
    return figures.size() > ticks.size();  // the scale and the crosshair's label
  })) << figures.join(", ").toStdString();
  for (const Drawn& d : drawn) EXPECT_FALSE(d.text.contains('{')) << d.text.toStdString();
  const auto chips = lastReadout()->chips;
  ASSERT_FALSE(chips.isEmpty());
  for (const auto& [id, chip] : chips)
    for (const ChartChipValue& v : chip.values)
      if (!v.text.isEmpty()) EXPECT_TRUE(fiveDecimals.match(v.text).hasMatch()) << v.text.toStdString();
}

// A position with its stops 17 points off and a Buy Limit next to it, all at
// the price of the engine's high mark: every label and close mark has a
// place of its own, no label covers a figure the engine draws (its high and
// low marks, the live price label, the scale), each mark closes its own
// line, and each kind of line shows in its own colour and style.
TEST_F(ChartPageLayout, TradeLinesKeepTheirMarksOnTheirOwnLabelsClearOfTheEnginesMarks) {
  // Falling bars: the visible high is the leftmost bar's, where the labels sit.
  v0::Bars page;
  page.set_symbol("EURUSD");
  page.set_timeframe(v0::TIMEFRAME_H1);
  int64_t close = 110'000;
  for (int i = 0; i < 300; ++i) {
    const int64_t open = close;
    close = open - 3 + ((i % 4) - 2);
    page.add_open_us(1'700'000'000'000'000LL + int64_t(i) * 3'600'000'000LL);
    page.add_open(open);
    page.add_high(std::max(open, close) + 2);
    page.add_low(std::min(open, close) - 2);
    page.add_close(close);
    page.add_tick_volume(100);
  }
  bridge().setInfoBar(true);  // as in a tile: the program's legend, not the engine's
  bridge().setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  settle();
  const int paneWidth = host->width() - 90;  // left of the price scale
  // The engine's high mark: the topmost figure drawn inside the price pane.
  recordTexts();
  redraw();
  const QRegularExpression price(QStringLiteral("^\\d+\\.\\d{5}$"));
  std::optional<Drawn> high;
  ASSERT_TRUE(waitFor([&] {
    for (const Drawn& d : drawnTexts())
      if (price.match(d.text).hasMatch() && d.rect.right() < paneWidth && (!high || d.rect.top() < high->rect.top()))
        high = d;
    return high.has_value();
  }));
  ASSERT_LT(high->rect.left(), 60) << "the high mark sits where the labels start";
  const int64_t at = std::llround(high->text.toDouble() * 100'000);

  ChartTradeLine open = line("p1:open", ChartTradeLine::Kind::positionOpen, at, "Buy 0.10");
  open.buy = true;
  open.profit = QStringLiteral("+12.40");
  ChartTradeLine sl = line("p1:sl", ChartTradeLine::Kind::stopLoss, at - 17, "SL");
  sl.buy = true;
  ChartTradeLine tp = line("p1:tp", ChartTradeLine::Kind::takeProfit, at + 17, "TP");
  tp.buy = true;
  ChartTradeLine limit = line("o2:price", ChartTradeLine::Kind::orderPrice, at - 8, "Buy Limit 0.05");
  limit.buy = true;
  recordTexts();
  bridge().setTradeLines({open, sl, tp, limit});
  settle();
  redraw();

  QMap<QString, QRectF> labels, marks;
  ASSERT_TRUE(waitFor([&] {
    labels.clear();
    marks.clear();
    for (const auto& b : inspect()[QStringLiteral("labels")].toArray()) {
      const QJsonObject o = b.toObject();
      labels[o["id"].toString()] = rectOf(o);
      if (o.contains("mark")) marks[o["id"].toString()] = rectOf(o["mark"].toObject());
    }
    return labels.size() == 4;
  })) << labels.size();
  ASSERT_EQ(marks.keys(), QStringList({"o2:price", "p1:open"})) << "the closable lines have a mark";
  const QList<QRectF> boxes = labels.values();
  for (int i = 0; i < boxes.size(); ++i)
    for (int j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(boxes[i].intersects(boxes[j])) << labels.keys()[i].toStdString() << " and " << labels.keys()[j].toStdString();
  for (auto it = marks.begin(); it != marks.end(); ++it) {
    EXPECT_TRUE(labels[it.key()].contains(*it)) << it.key().toStdString() << ": the mark sits on its own label";
    EXPECT_GE(it->width(), 14);
  }
  EXPECT_FALSE(marks["p1:open"].intersects(marks["o2:price"]));

  // What the page drew: a close mark in each mark's place, and no label over
  // a figure of the engine's.
  const QList<Drawn> drawn = drawnTexts();
  QList<QRectF> crosses;
  int engineFigures = 0;
  for (const Drawn& d : drawn) {
    if (d.text == QStringLiteral("×")) crosses << d.rect;
    if (!price.match(d.text).hasMatch()) continue;
    ++engineFigures;
    for (auto it = labels.begin(); it != labels.end(); ++it)
      EXPECT_FALSE(it->intersects(d.rect)) << it.key().toStdString() << " covers " << d.text.toStdString();
  }
  EXPECT_GT(engineFigures, 3) << "the high and low marks, the live price and the scale";
  // (Each frame draws them again.)
  for (auto it = marks.begin(); it != marks.end(); ++it)
    EXPECT_TRUE(std::any_of(crosses.begin(), crosses.end(), [&](const QRectF& c) { return it->contains(c.center()); }))
        << it.key().toStdString() << " shows no close mark";
  for (const QRectF& c : crosses)
    EXPECT_TRUE(marks["p1:open"].contains(c.center()) || marks["o2:price"].contains(c.center()))
        << c.x() << "," << c.y() << ": a close mark off its place";
  // The labels had to make room: one of them would have covered the high mark.
  bool stepped = false;
  for (const QRectF& l : labels) stepped = stepped || l.left() > 8;
  EXPECT_TRUE(stepped);

  // Each kind in its own look: the open line's label filled in the side's
  // solid colour, the others outlined in the colour of their kind.
  const json colours = commandsOf("theme").last()["colors"];
  auto rgb = [&](const char* role) {
    const QString css = QString::fromStdString(colours[role].get<std::string>());
    return qRgb(css.mid(1, 2).toInt(nullptr, 16), css.mid(3, 2).toInt(nullptr, 16), css.mid(5, 2).toInt(nullptr, 16));
  };
  const QImage shot = grabImage(host);
  auto border = [&](const QString& id) {
    const QRectF r = labels[id];
    return shot.pixel(int(r.left() + r.width() / 2), int(r.top()));
  };
  auto inside = [&](const QString& id) {
    const QRectF r = labels[id];
    return shot.pixel(int(r.left() + 3), int(r.top() + r.height() / 2));
  };
  EXPECT_TRUE(near(inside("p1:open"), rgb("buySolid"), 40)) << std::hex << inside("p1:open");
  EXPECT_TRUE(near(border("p1:sl"), rgb("sell"), 40)) << std::hex << border("p1:sl");
  EXPECT_TRUE(near(border("p1:tp"), rgb("buy"), 40)) << std::hex << border("p1:tp");
  EXPECT_TRUE(near(border("o2:price"), rgb("buy"), 40)) << std::hex << border("o2:price");
  for (const char* id : {"p1:sl", "p1:tp", "o2:price"})
    EXPECT_FALSE(near(inside(id), rgb("buySolid"), 40)) << id;

  // A press on each mark closes its own line.
  QWidget* surface = host->view().widget()->focusProxy();
  ASSERT_NE(surface, nullptr);
  for (const QString& id : {QStringLiteral("p1:open"), QStringLiteral("o2:price")}) {
    const QPoint p = marks[id].center().toPoint();
    const int before = int(eventsOf<ChartLineClose>().size());
    QTest::mouseMove(surface, p + QPoint(-30, 0));
    QTest::qWait(30);
    QTest::mouseMove(surface, p);
    QTest::qWait(30);
    QTest::mousePress(surface, Qt::LeftButton, {}, p);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, p);
    ASSERT_TRUE(waitFor([&] { return eventsOf<ChartLineClose>().size() > before; }, std::chrono::seconds(3)))
        << id.toStdString();
    EXPECT_EQ(eventsOf<ChartLineClose>().last().id, id);
    QTest::qWait(700);  // the engine's own click counting settles
  }
}

// Ticks change a position's profit text, so the program sends a new list of
// lines while the trader drags one: the held line keeps following the mouse
// (the page draws it and its label where the pointer is), and the release
// reports where it was let go.
TEST_F(ChartPageLayout, ATradeLineHeldByTheMouseFollowsItThroughANewListOfLines) {
  const v0::Bars page = makeBars(120);
  bridge().setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  const int64_t at = page.close(119);
  // A sell, its stop loss above it.
  ChartTradeLine open = line("p1:open", ChartTradeLine::Kind::positionOpen, at, "Sell 0.10");
  open.buy = false;
  open.profit = QStringLiteral("+1.20");
  ChartTradeLine sl = line("p1:sl", ChartTradeLine::Kind::stopLoss, at + 100, "SL");
  sl.buy = false;
  bridge().setTradeLines({open, sl});
  settle();
  QRectF box, openBox;
  int pane = 0;
  ASSERT_TRUE(waitFor([&] {
    const QJsonObject seen = inspect();
    pane = seen[QStringLiteral("panes")].toArray().first().toObject()[QStringLiteral("height")].toInt();
    for (const auto& b : seen[QStringLiteral("labels")].toArray()) {
      if (b.toObject()["id"].toString() == "p1:sl") box = rectOf(b.toObject());
      if (b.toObject()["id"].toString() == "p1:open") openBox = rectOf(b.toObject());
    }
    return !box.isEmpty() && !openBox.isEmpty();
  }));
  // The stop's label sits on its own line: clear of the open line's, with
  // room above it in the pane.
  ASSERT_LT(box.bottom(), openBox.top() - 20) << box.bottom() << " / " << openBox.top();
  ASSERT_GT(box.top(), 60);
  ASSERT_LT(box.bottom(), pane);
  QWidget* surface = host->view().widget()->focusProxy();
  ASSERT_NE(surface, nullptr);
  const QPoint from(int(box.left()) + 4, int(box.center().y()));
  QTest::mouseMove(surface, from);
  QTest::qWait(30);
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  QTest::qWait(30);
  QPoint to = from;
  auto moveUp = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      to -= QPoint(0, 4);
      QTest::mouseMove(surface, to);
      QTest::qWait(30);
    }
  };
  moveUp(4);
  ASSERT_TRUE(waitFor([&] { return !eventsOf<ChartLineDrag>().isEmpty(); })) << "the press took the line";

  // A tick: the same lines with a new profit.
  open.profit = QStringLiteral("+1.35");
  bridge().setTradeLines({open, sl});
  settle();
  recordTexts();
  moveUp(4);
  settle();
  // The held line's label is drawn where the pointer is, not back at its price.
  std::optional<Drawn> label;
  for (const Drawn& d : drawnTexts())
    if (d.text == QStringLiteral("SL")) label = d;
  ASSERT_TRUE(label.has_value()) << "the label was drawn";
  EXPECT_NEAR(label->rect.center().y(), to.y(), 4) << "drawn at " << label->rect.center().y() << ", its price at "
                                                   << box.center().y();

  QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
  ASSERT_TRUE(waitFor([&] {
    const auto drags = eventsOf<ChartLineDrag>();
    return !drags.isEmpty() && drags.last().released;
  }));
  const ChartLineDrag released = eventsOf<ChartLineDrag>().last();
  EXPECT_EQ(released.id, "p1:sl");
  EXPECT_GT(released.price, sl.price) << "let go above where it was pressed";
}

}  // namespace
}  // namespace qk::test
