#include "chart_page_fixture.h"

#include <cstring>

#include "qk_ui/theme/app_theme.h"

#include <QWebEnginePage>

#include <signal.h>

namespace qk::test {
namespace {

ChartDrawing segment(const QString& id, int64_t t0, int64_t p0, int64_t t1, int64_t p1) {
  return ChartDrawing{id, "segment", {{t0, p0}, {t1, p1}}, std::nullopt, std::nullopt,
                      std::nullopt, false, false};
}

using ChartBridgePage = ChartPageFixture;

TEST_F(ChartBridgePage, ReadyResendsTheKeptStateInOrder) {
  // Everything set before the page is ready is kept and sent on "ready".
  ChartBridge& b = bridge();
  b.setTradeLines({ChartTradeLine{"p1", ChartTradeLine::Kind::positionOpen, true, 108'100, "Buy 0.10"}});
  b.setCovers({QRectF(10, 10, 100, 40)});
  b.setStyle(ChartStyle::bars);
  b.setInfoBar(true);
  b.setLeftInset(44);
  b.setDrawings({segment("a", 1'700'000'000'000'000LL, 108'000, 1'700'003'600'000'000LL, 108'200)});
  b.setDrawingsHidden(true);
  b.addIndicator("QK_MA", true, std::nullopt);
  b.addIndicator("QK_RSI", false, std::nullopt);
  b.setIndicatorHidden("QK_RSI", true);

  const int from = int(commands.size());
  const int readyBefore = readyCount();
  host->view().reload();
  ASSERT_TRUE(waitReady(readyBefore + 1));
  const QStringList expected = {"boot",     "theme",    "labels",     "load",
                                "lines",    "covers",   "view",       "info_bar",
                                "left_inset", "drawings", "hide_drawings", "indicator",
                                "indicator", "indicator_visible"};
  EXPECT_EQ(commandTypes(from), expected);
  EXPECT_EQ(commandsOf("indicator_visible", from)[0]["visible"], false);
  EXPECT_EQ(commandsOf("load", from)[0]["timeframe"], "H1");
  EXPECT_TRUE(std::get<ChartReady>(statuses.last()).adapter);

  // A second "ready" makes the bridge send it all again.
  const int again = int(commands.size());
  host->view().channelObject()->post(QStringLiteral(R"({"t":"ready","adapter":true})"));
  EXPECT_EQ(commandTypes(again), expected.mid(1));
  settle();
  EXPECT_EQ(host->failure(), std::nullopt);
}

TEST_F(ChartBridgePage, BarsReachThePageAndTheSequenceOutlivesReloads) {
  ChartBridge& b = bridge();
  const v0::Bars page = makeBars(120, 1'700'000'000'000'000LL + 80 * 3'600'000'000LL);
  b.setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  auto bars = commandsOf("bars");
  ASSERT_EQ(bars.size(), 1);
  EXPECT_EQ(bars[0]["mode"], "set");
  EXPECT_EQ(bars[0]["seq"], 1);
  EXPECT_EQ(bars[0]["n"], 120);
  EXPECT_EQ(statusCount<ChartPageAck>(), 1);

  // Older bars overlapping the series: only those before the oldest sent go.
  const v0::Bars older = makeBars(100, 1'700'000'000'000'000LL);
  b.prependBars(older);
  bars = commandsOf("bars");
  ASSERT_EQ(bars.size(), 2);
  EXPECT_EQ(bars[1]["mode"], "prepend");
  EXPECT_EQ(bars[1]["n"], 80);
  EXPECT_EQ(bars[1]["seq"], 2);
  // Nothing older: no command.
  b.prependBars(makeBars(10, 1'700'000'000'000'000LL + 90 * 3'600'000'000LL));
  EXPECT_EQ(commandsOf("bars").size(), 2);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 2; }));

  // The page shows the last bar's close, formatted with the symbol's digits.
  settle();
  b.scrollToLatest();
  const auto readouts = eventsOf<ChartReadout>();
  ASSERT_FALSE(readouts.isEmpty());
  ASSERT_TRUE(readouts.last().bar);
  EXPECT_EQ(readouts.last().bar->c, QString::number(page.close(119) / 1e5, 'f', 5));

  // Zero bars: "set" with n 0 and empty data, and no oldest time is kept.
  v0::Bars none;
  none.set_symbol("EURUSD");
  none.set_timeframe(v0::TIMEFRAME_H1);
  b.setBars(none);
  EXPECT_EQ(commandsOf("bars").last()["n"], 0);
  EXPECT_EQ(commandsOf("bars").last()["data"], "");
  b.prependBars(makeBars(7));
  EXPECT_EQ(commandsOf("bars").last()["n"], 7);

  // Bars for another series, or before "ready", are dropped.
  v0::Bars other = makeBars(3);
  other.set_symbol("GBPUSD");
  b.setBars(other);
  EXPECT_EQ(commandsOf("bars").size(), 4);
  const int readyBefore = readyCount();
  // Between the page load and "ready" the bars are dropped.
  QObject::connect(&host->view(), &InAppChartWebView::pageLoaded, host, [&] { b.setBars(page); });
  host->view().reload();
  ASSERT_TRUE(waitReady(readyBefore + 1));
  EXPECT_EQ(commandsOf("bars").size(), 4);
  b.setBars(page);
  EXPECT_EQ(commandsOf("bars").last()["seq"], 5);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 5; }));
}

TEST_F(ChartBridgePage, BarColumnsTravelAsTheirDoublesInBase64) {
  ChartBridge& b = bridge();
  constexpr int64_t kMax = 9007199254740991LL;  // 2^53 - 1
  for (int n : {1, 2, 3, 7, 50}) {
    v0::Bars page = makeBars(n);
    if (n == 7) {  // the edges of the exact range, and a negative value
      page.set_open(0, kMax);
      page.set_low(1, -kMax);
      page.set_tick_volume(2, -1);
    }
    b.setBars(page);
    const json cmd = commandsOf("bars").last();
    ASSERT_EQ(cmd["n"], n);
    const std::string text = cmd["data"].get<std::string>();
    EXPECT_EQ(text.size(), size_t(n) * 64) << "48 bytes a bar, no padding";
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
    ASSERT_EQ(bytes.size(), n * 48);
    const google::protobuf::RepeatedField<int64_t>* cols[6] = {&page.open_us(), &page.open(),  &page.high(),
                                                               &page.low(),     &page.close(), &page.tick_volume()};
    for (int c = 0; c < 6; ++c)
      for (int i = 0; i < n; ++i) {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= uint64_t(uint8_t(bytes[(c * n + i) * 8 + k])) << (8 * k);
        double d;
        std::memcpy(&d, &bits, 8);
        EXPECT_EQ(d, double(cols[c]->Get(i))) << "n " << n << " column " << c << " bar " << i;
      }
    // The command text is the encoder's own: members in order, data last.
    EXPECT_EQ(cmd.dump().substr(0, 24), R"({"t":"bars","mode":"set")");
  }
  // The page decoded them: its readout shows the last bar's close.
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 5; }));
  settle();
  b.scrollToLatest();
  const v0::Bars last = makeBars(50);
  ASSERT_TRUE(waitFor([&] {
    const auto r = eventsOf<ChartReadout>();
    return !r.isEmpty() && r.last().bar && r.last().bar->c == QString::number(last.close(49) / 1e5, 'f', 5);
  }));
}

TEST_F(ChartBridgePage, BarArgumentErrorsStayTypedAndSendNothing) {
  ChartBridge& b = bridge();
  v0::Bars bad = makeBars(5);
  bad.add_close(1);
  try {
    b.setBars(bad);
    FAIL();
  } catch (const ChartArgumentError& e) {
    EXPECT_STREQ(e.what(), "Bars EURUSD: columns have different lengths");
  }
  v0::Bars huge = makeBars(5);
  huge.set_high(2, (int64_t(1) << 53));
  try {
    b.setBars(huge);
    FAIL();
  } catch (const ChartArgumentError& e) {
    EXPECT_STREQ(e.what(), "outside the exact Float64 range");
    EXPECT_EQ(e.name(), "value");
  }
  v0::BarUpdate u;
  u.set_symbol("EURUSD");
  u.set_timeframe(v0::TIMEFRAME_H1);
  u.set_open_us(1);
  u.set_close(-(int64_t(1) << 54));
  EXPECT_THROW(b.updateBar(u), ChartArgumentError);
  EXPECT_TRUE(commandsOf("bars").isEmpty());
  EXPECT_TRUE(commandsOf("update").isEmpty());
  // The sequence did not move for the refused pages.
  b.setBars(makeBars(2));
  EXPECT_EQ(commandsOf("bars").last()["seq"], 1);
}

TEST_F(ChartBridgePage, LiveUpdatesCoolDownInVirtualTime) {
  ChartBridge& b = bridge();
  b.setBars(makeBars(50));
  auto update = [&](int64_t openUs, int64_t close) {
    v0::BarUpdate u;
    u.set_symbol("EURUSD");
    u.set_timeframe(v0::TIMEFRAME_H1);
    u.set_open_us(openUs);
    u.set_open(108'000);
    u.set_high(std::max<int64_t>(close, 108'000) + 5);
    u.set_low(std::min<int64_t>(close, 108'000) - 5);
    u.set_close(close);
    u.set_tick_volume(10);
    b.updateBar(u);
  };
  const int64_t last = 1'700'000'000'000'000LL + 49 * 3'600'000'000LL;
  update(last, 108'010);
  ASSERT_EQ(commandsOf("update").size(), 1);  // the first after a quiet spell goes at once
  update(last, 108'020);
  update(last, 108'030);
  EXPECT_EQ(commandsOf("update").size(), 1);
  clock.advance(std::chrono::milliseconds(99));
  EXPECT_EQ(commandsOf("update").size(), 1);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(commandsOf("update").size(), 2);
  EXPECT_EQ(commandsOf("update")[1]["bars"].dump(),
            json::array({json::array({last, 108000, 108035, 107995, 108030, 10, 0})}).dump());

  // Three bars within one cooldown go as one command, in time order.
  const int64_t h = 3'600'000'000LL;
  update(last + 2 * h, 108'050);
  update(last + h, 108'040);
  update(last, 108'000);
  EXPECT_EQ(commandsOf("update").size(), 2);
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_EQ(commandsOf("update").size(), 3);
  const json rows = commandsOf("update")[2]["bars"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], last);
  EXPECT_EQ(rows[1][0], last + h);
  EXPECT_EQ(rows[2][0], last + 2 * h);
  // A quiet cooldown ends it; the next update goes at once again.
  clock.advance(std::chrono::milliseconds(100));
  update(last + 2 * h, 108'060);
  EXPECT_EQ(commandsOf("update").size(), 4);
  // The page took the newest bar as the last one.
  settle();
  settle();
  ASSERT_FALSE(eventsOf<ChartReadout>().isEmpty());
  EXPECT_EQ(eventsOf<ChartReadout>().last().bar->c, "1.08060");
}

TEST_F(ChartBridgePage, ALargePageGoesInTurnAndANewerSetOrLoadSupersedesIt) {
  ChartBridge& b = bridge();
  const int64_t start = 1'700'000'000'000'000LL;
  const auto lastClose = [&](const v0::Bars& page) {
    return QString::number(double(page.close(page.close_size() - 1)) / 1e5, 'f', 5);
  };
  const auto showsClose = [&](const QString& close) {
    return waitFor([&] {
      settle();
      b.scrollToLatest();
      const auto r = eventsOf<ChartReadout>();
      return !r.isEmpty() && r.last().bar && r.last().bar->c == close;
    });
  };
  const auto liveRow = [&](int64_t openUs) {
    v0::BarUpdate u;
    u.set_symbol("EURUSD");
    u.set_timeframe(v0::TIMEFRAME_H1);
    u.set_open_us(openUs);
    u.set_open(108'000);
    u.set_high(108'010);
    u.set_low(107'990);
    u.set_close(108'005);
    b.updateBar(u);
  };

  // A large page is written away from the window: it leaves when it is
  // ready, and a command made after it waits for it.
  const v0::Bars large = makeBars(20'000, start, 2);
  int from = int(commands.size());
  b.setBars(large);
  b.scrollToLatest();
  EXPECT_TRUE(commandsOf("bars").isEmpty());
  EXPECT_TRUE(commandsOf("latest").isEmpty());
  ASSERT_TRUE(waitFor([&] { return !commandsOf("latest").isEmpty(); }));
  EXPECT_EQ(commandTypes(from), (QStringList{"bars", "latest"}));
  EXPECT_EQ(commandsOf("bars")[0]["n"], 20'000);
  EXPECT_EQ(commandsOf("bars")[0]["seq"], 1);
  EXPECT_EQ(commandsOf("bars")[0]["data"].get<std::string>().size(), size_t(20'000) * 64);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  EXPECT_TRUE(showsClose(lastClose(large)));

  // A newer set while a large one is still being written: the older one and
  // the live row made for it never go; commands of other kinds keep their
  // turn; the sequence counts the page that never went.
  from = int(commands.size());
  b.setBars(makeBars(30'000, start, 3));
  liveRow(start + 29'999 * 3'600'000'000LL);
  b.setStyle(ChartStyle::bars);
  const v0::Bars newer = makeBars(40, start, 4);
  b.setBars(newer);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 2; }));
  EXPECT_EQ(commandTypes(from), (QStringList{"view", "bars"}));
  EXPECT_EQ(commandsOf("bars", from)[0]["n"], 40);
  EXPECT_EQ(commandsOf("bars", from)[0]["seq"], 3);
  EXPECT_TRUE(showsClose(lastClose(newer)));

  // A load of another timeframe: the old series' page still waiting goes
  // with it; the new series' own page comes after.
  from = int(commands.size());
  b.setBars(makeBars(30'000, start, 5));
  b.load(QStringLiteral("EURUSD"), v0::TIMEFRAME_H4, 5);
  v0::Bars h4 = makeBars(30, start, 6);
  h4.set_timeframe(v0::TIMEFRAME_H4);
  b.setBars(h4);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 3; }));
  pump(100);
  EXPECT_EQ(commandTypes(from), (QStringList{"load", "bars"}));
  EXPECT_EQ(commandsOf("bars", from)[0]["n"], 30);
  EXPECT_TRUE(showsClose(lastClose(h4)));

  EXPECT_EQ(host->failure(), std::nullopt);
}

TEST_F(ChartBridgePage, ANewSeriesLeavesNothingOfTheLastOnesReadout) {
  ChartBridge& b = bridge();
  b.setBars(makeBars(50));
  ASSERT_TRUE(waitFor([&] {
    const auto r = eventsOf<ChartReadout>();
    return !r.isEmpty() && r.last().bar;
  }));
  // A symbol whose bars the chart refuses (18 digits): until bars come the
  // header must not keep the previous symbol's close.
  const int before = int(eventsOf<ChartReadout>().size());
  b.load(QStringLiteral("BIG18"), v0::TIMEFRAME_H1, 18);
  ASSERT_TRUE(waitFor([&] { return int(eventsOf<ChartReadout>().size()) > before; }));
  EXPECT_FALSE(eventsOf<ChartReadout>().last().bar);
}

TEST_F(ChartBridgePage, MalformedReportsAreLoggedAndDropped) {
  struct Case {
    const char* report;
    const char* line;  // exact log line, or "" for none
  };
  const Case cases[] = {
      {"not json", "chart bridge: unreadable message from the page ("},
      {"[1,2]", "chart bridge: unreadable message from the page (not a JSON object)"},
      {R"({"t":"wave"})", "chart bridge: unknown message type wave"},
      {R"({"x":1})", "chart bridge: unknown message type null"},
      {R"({"t":"ack","seq":3.0,"n":1,"decodeMs":1})", ""},
      {R"({"t":"drawn","seq":3,"n":"1"})", ""},
      {R"({"t":"error","code":"engine","detail":"no canvas"})", "chart page error: engine no canvas"},
      {R"({"t":"error","code":7})", "chart page error: 7 "},
      {R"({"t":"action","action":"history_key","key":"Z","ctrl":true,"meta":false,"shift":false})",
       "chart bridge: unknown or malformed action "},
      {R"({"t":"action","action":"key","key":"ab"})", "chart bridge: unknown or malformed action "},
      {R"({"t":"action","action":"key","key":"7"})", "chart bridge: unknown or malformed action "},
      {R"({"t":"action","action":"need_older","toUs":1.5})", "chart bridge: unknown or malformed action "},
      {R"({"t":"action","action":"readout","chips":{"a":{"label":"x","values":[["#fff"]]}}})",
       "chart bridge: unknown or malformed action "},
      {R"({"t":"action","action":"fly"})", "chart bridge: unknown or malformed action "},
      {R"({"t":"action","action":"drawing_selected","symbol":"EURUSD"})",
       "chart bridge: malformed selection report"},
      {R"({"t":"action","action":"drawing_selected","symbol":"EURUSD","id":""})",
       "chart bridge: malformed selection report"},
      {R"({"t":"action","action":"drawings","symbol":"EURUSD","drawings":{}})",
       "chart bridge: malformed drawings report"},
      {R"({"t":"action","action":"drawings","symbol":"EURUSD","drawings":[{"id":"a","name":"segment","points":[{"timeUs":1,"price":2.5}]}]})",
       "chart bridge: malformed drawings report (not a drawing point)"},
      {R"({"t":"action","action":"drawing_deleted","symbol":"EURUSD","drawing":{"id":1}})",
       "chart bridge: malformed deleted-drawing report (not a drawing)"},
      {R"({"t":"action","action":"drawing_moved","symbol":"EURUSD","id":"a","from":[],"to":[]})",
       "chart bridge: malformed moved-drawing report"},
      {R"({"t":"action","action":"drawings","symbol":"GBPUSD","drawings":7})", ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const int statusesBefore = int(statuses.size()), actionsBefore = int(actions.size());
    host->view().channelObject()->post(QString::fromUtf8(c.report));
    const QString expected = QString::fromUtf8(c.line);
    if (expected.isEmpty()) {
      EXPECT_TRUE(log.lines().isEmpty()) << c.report;
    } else if (expected.endsWith(QLatin1Char('(')) || expected.endsWith(QLatin1Char(' '))) {
      ASSERT_EQ(log.lines().size(), 1) << c.report;
      EXPECT_TRUE(log.lines()[0].startsWith(expected)) << log.lines()[0].toStdString();
      if (expected.contains("malformed action"))
        EXPECT_EQ(log.lines()[0], expected + QString::fromUtf8(c.report));
    } else {
      EXPECT_EQ(log.lines(), QStringList{expected}) << c.report;
    }
    const bool isError = QString::fromUtf8(c.report).contains("\"error\"");
    EXPECT_EQ(int(statuses.size()), statusesBefore + (isError ? 1 : 0)) << c.report;
    EXPECT_EQ(int(actions.size()), actionsBefore) << c.report;
  }
  EXPECT_EQ(std::get<ChartFailed>(statuses.last()).code, "unknown");
  // Valid corners: "line_close" without x and y, "drawing_selected" with null.
  host->view().channelObject()->post(R"({"t":"action","action":"line_close","id":"p1"})");
  ASSERT_EQ(eventsOf<ChartLineClose>().size(), 1);
  EXPECT_FALSE(eventsOf<ChartLineClose>()[0].x);
  // A report that is no string is ignored by the handler.
  const int before = int(reports.size());
  host->view().channelObject()->post(QVariant(3));
  EXPECT_EQ(int(reports.size()), before);
}

TEST_F(ChartBridgePage, LoadOfAnotherSymbolSwapsItsDrawings) {
  ChartBridge& b = bridge();
  b.setDrawings({segment("a", 1'700'000'000'000'000LL, 108'000, 1'700'003'600'000'000LL, 108'100)});
  int from = int(commands.size());
  ChartHostInputs in = host->inputs();
  in.timeframe = v0::TIMEFRAME_M5;
  host->setInputs(in);
  EXPECT_EQ(commandTypes(from), QStringList{"load"});
  ASSERT_TRUE(waitFor([&] { return loads >= 2; }));  // onLoad after the frame
  from = int(commands.size());
  in.symbol = "GBPUSD";
  host->setInputs(in);
  EXPECT_EQ(commandTypes(from), (QStringList{"load", "drawings"}));
  EXPECT_TRUE(commands.last()["drawings"].empty());
  EXPECT_TRUE(b.tools().value().drawings.isEmpty());
  in.symbol = "EURUSD";
  host->setInputs(in);
  EXPECT_EQ(b.tools().value().drawings.size(), 1);
  // A new description alone re-sends the labels only.
  from = int(commands.size());
  in.description = "Euro";
  host->setInputs(in);
  EXPECT_EQ(commandTypes(from), QStringList{"labels"});
  EXPECT_EQ(commands.last()["labels"]["description"], "Euro");
  // Left inset: NaN, negative and infinite values are 0.
  from = int(commands.size());
  b.setLeftInset(std::nan(""));
  b.setLeftInset(-3);
  b.setLeftInset(INFINITY);
  EXPECT_TRUE(commandTypes(from).isEmpty());
}

TEST_F(ChartBridgePage, KilledRendererBringsEverythingBack) {
  ChartBridge& b = bridge();
  b.addIndicator("QK_MA", true, std::nullopt);
  b.setBars(makeBars(60));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  const qint64 pid = host->view().page()->renderProcessPid();
  ASSERT_GT(pid, 0);
  const int readyBefore = readyCount(), loadsBefore = loads;
  const int from = int(commands.size());
  ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
  ASSERT_TRUE(waitReady(readyBefore + 1));
  EXPECT_EQ(commandTypes(from).mid(0, 4), (QStringList{"boot", "theme", "labels", "load"}));
  EXPECT_TRUE(commandTypes(from).contains("indicator"));
  EXPECT_GT(loads, loadsBefore);  // the owner asks for bars again
  b.setBars(makeBars(60));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 2; }));
  EXPECT_EQ(host->failure(), std::nullopt);
}

TEST_F(ChartBridgePage, ScriptErrorsLeaveTheChartUsableOtherErrorsDoNot) {
  LogCapture log;
  // A real error thrown in the page.
  evalPage("setTimeout(function () { throw new Error('boom'); }, 0); 1");
  settle();
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartFailed>() >= 1; }));
  const ChartFailed f = std::get<ChartFailed>(statuses.last());
  EXPECT_EQ(f.code, "script");
  // Errors of a script from outside the page reach it muted ("Script error.").
  EXPECT_TRUE(f.detail && !f.detail->isEmpty());
  EXPECT_FALSE(host->failure());

  host->view().channelObject()->post(R"({"t":"error","code":"engine","detail":"gone"})");
  ASSERT_TRUE(host->failure());
  EXPECT_EQ(host->failure()->code, "engine");
  // The failure stays under a ready without an adapter, and a second such
  // ready keeps it.
  host->view().channelObject()->post(R"({"t":"ready"})");
  EXPECT_EQ(host->failure()->code, "engine");
  host->view().channelObject()->post(R"({"t":"ready","adapter":true})");
  EXPECT_FALSE(host->failure());
  host->view().channelObject()->post(R"({"t":"ready","adapter":false})");
  EXPECT_EQ(host->failure()->code, "adapter_missing");
  host->view().channelObject()->post(R"({"t":"ready","adapter":false})");
  EXPECT_EQ(host->failure()->code, "adapter_missing");
  EXPECT_EQ(host->unavailableText(), "Chart unavailable");
  EXPECT_TRUE(log.contains("chart page error: engine gone"));
}

}  // namespace
}  // namespace qk::test
