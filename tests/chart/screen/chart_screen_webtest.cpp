/*
 * Runs a real ChartScreen in a shown window and checks its tile geometry, page loads, tab handles,
 * kept indicators and its start over an unreadable chart database. The fixture points the app
 * support directory at a temporary folder before a screen is built, so a second screen in the same
 * test finds what the first one stored. Tests act through the tab controller and the tiles' tools,
 * then wait on conditions, because page loads, handle announcements and stored changes come after
 * the event loop has run.
 */
#include "chart/indicators/indicator_store.h"
#include "chart/screen/chart_screen.h"
#include "chart/tile/chart_tile_toolbar.h"
#include "chart/templates/templates_db.h"
#include "chart/tile/bars_subscriptions.h"
#include "core/connection/connection_fixture.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

namespace qk {
namespace {

class ChartScreenTest : public test::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no screen is built without a
    // usable folder.
    ASSERT_TRUE(dir.isValid());
    setAppSupportDirectory(dir.path());
    window = std::make_unique<QWidget>();
    window->resize(1200, 700);
    window->show();
  }
  void TearDown() override {
    // The screen is a child of the window and is also held by a unique_ptr. Were the window
    // deleted first, it would delete the screen too, and the unique_ptr would delete it again.
    screen.reset();
    window.reset();
    // The databases close before the path is cleared and before dir, destroyed after TearDown,
    // removes its folder.
    test::awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
    ConnectionFixture::TearDown();
  }
  ChartScreen& makeScreen() {
    // A test may set up its own connection first, and a second call in one test reuses the first
    // call's.
    if (!conn) connected();
    // The new screen is built before the assignment deletes an old one, so a test that plays a
    // restart resets screen itself first.
    screen = std::make_unique<ChartScreen>(ChartScreenInputs{.connection = conn.get(), .clock = &clock}, window.get());
    screen->setGeometry(0, 0, 1200, 700);
    screen->show();
    // EXPECT rather than ASSERT, since gtest's fatal checks return without a value and this method
    // must return a reference.
    EXPECT_TRUE(test::waitFor([&] { return screen->isLoaded(); }));
    test::pump(50);
    return *screen;
  }
  // Meant for polling: a tab whose tile doesn't exist yet counts as not loaded instead of being
  // dereferenced.
  bool allLoaded(ChartScreen& s) {
    for (const auto& t : s.tabs().tabs())
      if (!s.tileFor(t.id) || s.tileFor(t.id)->pageLoads() < 1) return false;
    return true;
  }
  // The rectangles follow the order of visibleTabs(), which the index checks in the layout test
  // rely on. A missing tile fails the test and is left out, so the list comes back shorter.
  QList<QRect> visibleRects(ChartScreen& s) {
    QList<QRect> out;
    for (const auto& t : s.tabs().visibleTabs()) {
      ChartTile* tile = s.tileFor(t.id);
      EXPECT_TRUE(tile && tile->isVisible());
      if (tile) out << tile->geometry();
    }
    return out;
  }

  QTemporaryDir dir;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<ChartScreen> screen;
};

TEST_F(ChartScreenTest, LayoutsOneToFourAndHiddenTilesSurviveSwitchesWithoutAPageLoad) {
  ChartScreen& s = makeScreen();
  ChartTabsController& tabs = s.tabs();
  // With the tab the screen starts with this makes five, one more than layout four shows, so a
  // tile stays hidden in all three layouts.
  tabs.addTab(QString("GBPUSD"));
  tabs.addTab(QString("USDJPY"));
  tabs.addTab(QString("XAUUSD"));
  tabs.addTab(QString("BTCUSD"));
  ASSERT_TRUE(test::waitFor([&] { return allLoaded(s); }, std::chrono::seconds(30)));
  test::pump(50);
  QWidget* area = s.findChild<QWidget*>("chart-tile-area");
  const int w = area->width(), h = area->height();
  struct Case {
    ChartTileLayout layout;
    int count;
  };
  for (const Case c : {Case{ChartTileLayout::one, 1}, Case{ChartTileLayout::two, 2}, Case{ChartTileLayout::four, 4}}) {
    tabs.setLayout(c.layout);
    const QList<QRect> rects = visibleRects(s);
    ASSERT_EQ(rects.size(), c.count);
    // For an area of 1000 by 600 the check below allows 2 * 1600 = 3200 of 600000 pixels to go
    // uncovered. A 10-pixel gap down the full height would cost 6000 and fail.
    int area2 = 0;
    for (const QRect& r : rects) area2 += r.width() * r.height();
    // The tiles fill the area but for the 1-px dividers.
    EXPECT_GE(area2, w * h - (w + h) * 2) << int(c.layout);
    if (c.count == 2) EXPECT_EQ(rects[0].top(), rects[1].top());
    if (c.count == 4) EXPECT_EQ(rects[0].left(), rects[2].left());
    // One tile leaves its tools to the shell toolbar; more carry their own.
    test::pump(30);
    for (const auto& t : tabs.visibleTabs()) EXPECT_EQ(s.tileFor(t.id)->toolbar() != nullptr, c.count > 1);
  }
  // Three tabs under layout four: two over one.
  tabs.closeTab(tabs.tabs()[4].id);
  // Index 4 went first: closing from the back leaves index 3 on the intended tab.
  tabs.closeTab(tabs.tabs()[3].id);
  tabs.selectTab(tabs.tabs()[0].id);
  const QList<QRect> three = visibleRects(s);
  ASSERT_EQ(three.size(), 3);
  EXPECT_EQ(three[2].width(), w);
  EXPECT_GT(three[2].top(), three[0].bottom());
  // Every tile lives; switching only moves them.
  QHash<QString, int> loads;
  for (const auto& t : tabs.tabs()) loads[t.id] = s.tileFor(t.id)->pageLoads();
  tabs.setLayout(ChartTileLayout::one);
  // The second round shows tiles again that the first one hid, where a reload on being shown would
  // raise the count.
  for (int round = 0; round < 2; ++round)
    for (const auto& t : tabs.tabs()) {
      tabs.selectTab(t.id);
      test::pump(30);
      for (const auto& other : tabs.tabs()) EXPECT_EQ(s.tileFor(other.id)->isVisible(), other.id == t.id);
    }
  // Gives a late reload time to be counted before the comparison.
  test::pump(200);
  for (const auto& t : tabs.tabs()) EXPECT_EQ(s.tileFor(t.id)->pageLoads(), loads[t.id]) << t.symbol.toStdString();
}

TEST_F(ChartScreenTest, HandlesAreAnnouncedAfterTheFrameAndClosedTabsLoseTheirTiles) {
  ChartScreen& s = makeScreen();
  const int before = s.handleChanges().value();
  EXPECT_NE(s.handleFor(s.firstTabId()), nullptr);
  const QString id = s.tabs().addTab();
  EXPECT_NE(s.handleFor(id), nullptr);
  // The handle is there at once, but the counter must not have moved yet; nothing between addTab
  // and here may run the event loop.
  EXPECT_EQ(s.handleChanges().value(), before);
  ASSERT_TRUE(test::waitFor([&] { return s.handleChanges().value() == before + 1; }));
  s.tabs().closeTab(id);
  EXPECT_EQ(s.handleFor(id), nullptr);
  EXPECT_EQ(s.tileFor(id), nullptr);
  EXPECT_EQ(s.handleFor("chart-tab-unknown"), nullptr);
  EXPECT_EQ(s._digitsFor("NOT-LISTED"), 0);
}

TEST_F(ChartScreenTest, FirstTabIndicatorsComeBackAfterARestartOnlyOnTheFirstTab) {
  answerLogins();
  make().start();
  ASSERT_TRUE(waitKind(test::Kind::connected));
  {
    ChartScreen& s = makeScreen();
    const QString second = s.tabs().addTab();
    ASSERT_TRUE(test::waitFor([&] { return allLoaded(s); }, std::chrono::seconds(30)));
    s.tileFor(second)->tools().addIndicator(indicatorCatalogueItems()[0]);  // MA on the second tab: not kept
    s.tileFor(s.firstTabId())->tools().addIndicator(indicatorCatalogueItems()[7]);  // RSI on the first
    // MA was added first on the other tab, so a size of one after adding RSI means that MA was not
    // stored.
    ASSERT_TRUE(test::waitFor([&] { return s.indicatorStore()->chart().size() == 1; }));
    test::pump(100);
  }
  // Stands for the restart: the screen goes, its databases close, and the next screen has to read
  // the folder afresh.
  screen.reset();
  test::awaitTask(closeOpenSqliteFiles());
  ChartScreen& again = makeScreen();
  ASSERT_EQ(again.indicatorStore()->chart().size(), 1);
  EXPECT_EQ(again.indicatorStore()->chart()[0].name, "QK_RSI");
  const QString second = again.tabs().addTab();
  ASSERT_TRUE(test::waitFor([&] { return allLoaded(again); }, std::chrono::seconds(30)));
  ASSERT_TRUE(test::waitFor(
      [&] { return again.tileFor(again.firstTabId())->toolsState().value().indicators.size() == 1; }));
  EXPECT_EQ(again.tileFor(again.firstTabId())->toolsState().value().indicators[0].name, "QK_RSI");
  EXPECT_TRUE(again.tileFor(second)->toolsState().value().indicators.isEmpty());
  // Closing the first tab: the next first tab's changes are the kept ones.
  again.tabs().closeTab(again.firstTabId());
  // second is now the first tab, so its MACD has to take the place of the stored RSI rather than
  // join it.
  again.tileFor(second)->tools().addIndicator(indicatorCatalogueItems()[8]);
  ASSERT_TRUE(test::waitFor([&] {
    const auto kept = again.indicatorStore()->chart();
    return kept.size() == 1 && kept[0].name == "QK_MACD";
  }));
}

TEST_F(ChartScreenTest, UnreadableChartDatabaseLeavesTheFileAndShowsTheCharts) {
  const QString path = dir.filePath(TemplatesDb::kFileName);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 51 characters 100 times make 5100 bytes, and they don't start with the header string SQLite
    // looks for, so the open is refused.
    f.write(QByteArray("not a database at all, just text that fills a page ").repeated(100));
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  answerLogins();
  make().start();
  ChartScreen& s = makeScreen();
  EXPECT_TRUE(logs.containsPrefix("chart templates: could not open the chart database ("));
  EXPECT_TRUE(s.templates()->templates().isEmpty());
  EXPECT_NE(s.findChild<QWidget*>("chart-tab-strip"), nullptr);
  ASSERT_TRUE(test::waitFor([&] { return allLoaded(s); }, std::chrono::seconds(30)));
  s.tileFor(s.firstTabId())->tools().addIndicator(indicatorCatalogueItems()[7]);
  ASSERT_TRUE(test::waitFor([&] { return s.indicatorStore()->chart().size() == 1; }));
  // Time for a write to reach the disk, so that the byte comparison below would notice one.
  test::pump(100);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

}  // namespace
}  // namespace qk
