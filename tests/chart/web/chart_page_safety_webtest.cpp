/*
 * Drives the real page through the bridge and judges it by what comes out again: events, raw
 * command and report strings, page state read by script, sockets opened, and pixels of the widget.
 * Commands go out through `bridge()` or the host, while the page answers later, so the tests poll
 * with `waitFor` before they read `eventsOf` or `statusCount`. Those lists grow during a test,
 * which is why several checks take a count first and wait for it to rise. The last test reads
 * label tables and sent commands directly and waits for no answer from the page.
 */
#include "chart_page_fixture.h"

#include "chart/chart_catalogues.h"
#include "l10n/localization_scope.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"

#include <QTcpServer>
#include <QTest>

namespace qk::test {
namespace {

using ChartPageSafety = ChartPageFixture;

// A text drawing anchored at one point, 40 hours after the base time, with its price in whole
// points: 108'050 stands for 1.08050 on a five-decimal symbol.
ChartDrawing textDrawing(const QString& id, const QString& text) {
  return ChartDrawing{id, "qkText", {{1'700'000'000'000'000LL + 40 * 3'600'000'000LL, 108'050}}, text,
                      std::nullopt, std::nullopt, false, false};
}

TEST_F(ChartPageSafety, DrawingsMadeInThePageComeBackWithIntegerPoints) {
  ChartBridge& b = bridge();
  b.setBars(makeBars(80));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  // Place a segment with the mouse: two clicks on the chart. The engine
  // counts clicks with a timer of its own, so on a busy machine a click can
  // be taken as half of a double click; such a placement is cancelled and tried again.
  QWidget* surface = host->view().widget()->focusProxy();
  ASSERT_NE(surface, nullptr);
  auto place = [&] {
    b.startDrawing("segment", std::nullopt);
    // Read without waiting, so the bridge has to record the tool being placed within
    // `startDrawing` itself, not when the page answers.
    EXPECT_EQ(b.tools().value().placing, QString("segment"));
    QPoint at(280, 210);
    for (QPoint p : {QPoint(300, 200), QPoint(520, 140)}) {
      for (int step = 1; step <= 5; ++step) {  // the pointer travels to the spot
        // Moves a fifth of the way at a time: from (280, 210) to (300, 200) the first stop is
        // (284, 208), and step 5 lands exactly on the target, where the press follows.
        QTest::mouseMove(surface, at + (p - at) * step / 5);
        QTest::qWait(20);
      }
      at = p;
      // Counted before the press, so the wait below ends on this press's report and not on an
      // earlier one. If no report comes, the wait just runs out and the attempt is judged by
      // whether a drawing was added.
      const int downs = int(eventsOf<ChartPointerDown>().size());
      QTest::mousePress(surface, Qt::LeftButton, {}, p);
      QTest::mouseRelease(surface, Qt::LeftButton, {}, p);
      waitFor([&] { return eventsOf<ChartPointerDown>().size() > downs; });
      // Keeps the second press far enough from the first that the two are not counted as one
      // double click.
      QTest::qWait(700);
    }
    return waitFor([&] { return !eventsOf<ChartDrawingAdded>().isEmpty(); }, std::chrono::seconds(3));
  };
  bool placed = false;
  for (int attempt = 0; attempt < 4 && !placed; ++attempt) {
    placed = place();
    if (!placed) b.cancelDrawing();
  }
  ASSERT_TRUE(placed);
  const ChartDrawing made = eventsOf<ChartDrawingAdded>().last().drawing;
  EXPECT_EQ(made.name, "segment");
  ASSERT_EQ(made.points.size(), 2);
  // Prices are whole points near the bars' range, times whole microseconds.
  EXPECT_GT(made.points[0].price, 100'000);
  EXPECT_LT(made.points[0].price, 120'000);
  // A remainder of zero means a whole millisecond: a time ending in 123'000 µs passes, one ending
  // in 123'456 fails.
  EXPECT_EQ(made.points[0].timeUs % 1000, 0);
  EXPECT_FALSE(b.tools().value().placing);
  EXPECT_EQ(b.tools().value().drawings.size(), 1);
  // The page's reports carried integers, never "1.08e5" or "108000.0".
  bool sawDrawings = false;
  for (const QString& r : reports)
    if (r.contains("\"action\":\"drawings\"")) {
      sawDrawings = true;
      const json j = json::parse(r.toStdString());
      for (const json& p : j["drawings"][0]["points"]) {
        // The JSON parser keeps the written form: 108000 is an integer, while 108000.0 and 1.08e5
        // are floats even though their value is whole. Checking the parsed struct instead could
        // not tell them apart.
        EXPECT_TRUE(p["price"].is_number_integer());
        EXPECT_TRUE(p["timeUs"].is_number_integer());
      }
    }
  // Without this the loop would pass when no drawings report had arrived at all.
  EXPECT_TRUE(sawDrawings);

  // A copy made by the page arrives as a new drawing with the same points.
  b.copyDrawing(made.id);
  ASSERT_TRUE(waitFor([&] { return eventsOf<ChartDrawingAdded>().size() >= 2; }));
  const ChartDrawing copy = eventsOf<ChartDrawingAdded>().last().drawing;
  EXPECT_NE(copy.id, made.id);
  EXPECT_EQ(copy.points, made.points);
}

TEST_F(ChartPageSafety, HostileTextsShowLiterallyAndTheChartKeepsWorking) {
  ChartBridge& b = bridge();
  QStringList raw;
  // Connected before the first text is sent, so `raw` holds the exact command strings as they
  // leave the bridge.
  QObject::connect(&b, &ChartBridge::commandSent, host, [&](const QString& c) { raw << c; });
  // In turn: markup with an event handler, text that closes a string and a call, text that closes
  // nested brackets and comments out the rest, and the two Unicode line separators, which older
  // JavaScript treats as line ends inside a string literal.
  const QStringList hostile = {
      QStringLiteral("<img src=x onerror=\"window.pwned=1\">"),
      QStringLiteral("\"); window.pwned = 2; qkChart.receive(\""),
      QStringLiteral("})); window.pwned = 3; //"),
      QStringLiteral("line\u2028break\u2029end </script>"),
  };
  QList<ChartDrawing> list;
  for (int i = 0; i < hostile.size(); ++i) list << textDrawing(QStringLiteral("t%1").arg(i), hostile[i]);
  b.setDrawings(list);
  ChartHostInputs in = host->inputs();
  in.description = hostile[1];
  host->setInputs(in);
  for (const QString& c : raw) {
    EXPECT_FALSE(c.contains(QChar(0x2028)));
    EXPECT_FALSE(c.contains(QChar(0x2029)));
  }
  // Shows that the separator was sent as a six-character escape; the two checks above would also
  // pass if it had simply been dropped.
  EXPECT_TRUE(raw.join(QString()).contains("\\u2028"));

  // The page hands the texts back unchanged when it copies the drawings.
  for (int i = 0; i < hostile.size(); ++i) b.copyDrawing(QStringLiteral("t%1").arg(i));
  ASSERT_TRUE(waitFor([&] { return eventsOf<ChartDrawingAdded>().size() >= hostile.size(); }));
  QStringList back;
  for (const auto& a : eventsOf<ChartDrawingAdded>()) back << *a.drawing.text;
  // Compares order and number as well as content: the copies must come back as t0 to t3, and a
  // drawing set by the program must not be reported as added, or the list would be longer than
  // four.
  EXPECT_EQ(back, hostile);

  // Nothing ran, nothing became markup, and the page still takes commands.
  EXPECT_FALSE(evalPage("typeof window.pwned !== 'undefined'").toBool());
  // Text serialises with its bracket as `&lt;`, so a literal `<img` here would mean a real
  // element.
  EXPECT_FALSE(evalPage("document.body.innerHTML.indexOf('<img') >= 0").toBool());
  EXPECT_EQ(evalPage("document.querySelectorAll('img,script[src=x]').length").toInt(), 0);
  b.setBars(makeBars(30));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  EXPECT_FALSE(host->failure());
}

TEST_F(ChartPageSafety, OutsideAddressesNeverReachALocalListener) {
  QTcpServer server;
  // Port 0 lets the system pick a free port, which is then read back to build the address.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
    // One signal can stand for several waiting connections, so the queue is drained until it
    // returns null.
    while (QTcpSocket* s = server.nextPendingConnection()) {
      ++connections;
      s->deleteLater();
    }
  });
  const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort());
  // Each attempt has its own `try`, so one that throws does not stop those after it. The closing
  // `1` gives the script a plain result.
  const QString tries = QStringLiteral(
      "var u = '%1';"
      "try { fetch(u).catch(function(){}); } catch (e) {}"
      "try { var x = new XMLHttpRequest(); x.open('GET', u); x.send(); } catch (e) {}"
      "try { var i = new Image(); i.src = u; } catch (e) {}"
      "try { var f = document.createElement('iframe'); f.src = u; document.body.appendChild(f); } catch (e) {}"
      "try { new WebSocket(u.replace('http', 'ws')); } catch (e) {}"
      "try { navigator.sendBeacon(u, 'x'); } catch (e) {}"
      "try { window.open(u); } catch (e) {}"
      "1").arg(url);
  evalPage(tries);
  // Runs apart from the others and after them, since a navigation that went through would replace
  // the page they run in.
  evalPage(QStringLiteral("location.href = '%1'; 1").arg(url));
  // There is no event for a connection that does not happen, so the test waits a fixed time with
  // the event loop running, which lets the server accept whatever arrives.
  QTest::qWait(1500);
  EXPECT_EQ(connections, 0);
  EXPECT_EQ(host->view().page()->url(), InAppChartWebView::pageUrl());
  // The page itself still answers.
  bridge().setBars(makeBars(10));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  // No context menu of the view's own.
  EXPECT_EQ(host->view().widget()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(ChartPageSafety, ScreenshotsInBothThemesShowTheBarsOnTheThemeBackground) {
  for (bool dark : {true, false}) {
    const AppTheme theme = dark ? AppTheme::dark(kTestAccent) : AppTheme::light(kTestAccent);
    QkThemeHost::install(window.get(), theme);
    ChartBridge& b = bridge();
    b.removeIndicators();
    b.addIndicator("QK_BOLL", true, std::nullopt);
    b.addIndicator("QK_RSI", false, std::nullopt);
    // The second pass reuses the same page, so the draw count carries over from the first; only a
    // rise above it shows that this pass's bars were drawn.
    const int drawnBefore = statusCount<ChartPageDrawn>();
    b.setBars(makeBars(90));
    ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() > drawnBefore; }));
    ASSERT_EQ(commandsOf("theme").last()["dark"], dark);
    QTest::qWait(300);
    const QImage shot = grabImage(host);
    ASSERT_TRUE(shot.save(screenshotDir() + (dark ? "/chart-page-dark.png" : "/chart-page-light.png")));
    const QkColorTokens& t = theme.tokens;
    int bg = 0, buy = 0, sell = 0;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) {
        const QRgb p = shot.pixel(x, y);
        bg += near(p, t.bg, 3);
        buy += near(p, t.buy, 12);
        sell += near(p, t.sell, 12);
      }
    // Matches the sampling of every second pixel both ways: a 900 by 520 image gives 450 * 260 =
    // 117,000 samples, of which more than 58,500 must be background.
    const int total = (shot.height() / 2) * (shot.width() / 2);
    EXPECT_GT(bg, total / 2) << (dark ? "dark" : "light");  // the page paints the theme's background
    EXPECT_GT(buy, 30) << (dark ? "dark" : "light");        // rising candles
    EXPECT_GT(sell, 30) << (dark ? "dark" : "light");       // falling candles
  }
}

TEST_F(ChartPageSafety, TraditionalChineseLabelsAndUnavailableText) {
  const auto zh = chartLegendLabels(zhHantTexts(), "歐元");
  // An unknown key gives an empty string, so a renamed label fails its comparison below.
  auto value = [&](const char* key) {
    for (const auto& [k, v] : zh)
      if (k == key) return v;
    return QString();
  };
  EXPECT_EQ(value("close"), "收：");
  EXPECT_EQ(value("needsCandlesOne"), "需要 1 根蠟燭");
  EXPECT_EQ(value("needsCandles"), "需要 {count} 根蠟燭");
  EXPECT_EQ(value("description"), "歐元");
  const auto en = chartLegendLabels(englishTexts(), "Euro");
  // The size and the positions 13 and 14 pin the order of the list: a label added or moved ahead
  // of them fails here.
  EXPECT_EQ(en.size(), 25);
  EXPECT_EQ(en[14].second, "Needs {count} candles");
  EXPECT_EQ(en[13].second, "Needs 1 candle");

  // A language change to Traditional Chinese re-sends the labels; a change
  // that leaves the language as it was sends nothing.
  auto* scope = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
  QEvent change(QEvent::LanguageChange);
  // Marks where the command list stands, so the checks see just what was sent after this point.
  int from = int(commands.size());
  QCoreApplication::sendEvent(host, &change);
  EXPECT_TRUE(commandTypes(from).isEmpty());
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  QCoreApplication::sendEvent(host, &change);
  // Exactly one command may follow the switch: the locale change and the event together must not
  // send the labels twice.
  ASSERT_EQ(commandTypes(from), QStringList{"labels"});
  EXPECT_EQ(commands.last()["labels"]["needsCandles"], "需要 {count} 根蠟燭");
  EXPECT_EQ(host->unavailableText(), "圖表無法使用");
  from = int(commands.size());
  QCoreApplication::sendEvent(host, &change);
  EXPECT_TRUE(commandTypes(from).isEmpty());
}

}  // namespace
}  // namespace qk::test
