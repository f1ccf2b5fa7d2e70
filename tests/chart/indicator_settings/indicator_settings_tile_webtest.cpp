// The settings window as the chart tile opens it, over the real indicator
// store in a real chart_templates.sqlite.
#include "chart/indicator_settings/indicator_number_field.h"
#include "chart/indicator_settings/indicator_popover.h"
#include "chart/indicator_settings/indicator_settings_window.h"
#include "chart/indicators/indicator_store.h"
#include "chart/templates/templates_db.h"
#include "chart/tile/chart_tile_fixture.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/await_task.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace qk {
namespace {

// Runs tiles against a store in a temporary folder. Calling openStore a second time stands for a
// restart of the program: what the tests read after it must have come from the file.
class IndicatorSettingsTileTest : public test::ChartTileFixture {
 protected:
  void SetUp() override {
    QkMotion::setReduceMotion(true);
    ChartTileFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    // Must come before openStore, because the database is opened at its default place and no path
    // is passed.
    setAppSupportDirectory(dir.path());
    makeSubscriptions(connected());
  }
  // The order matters: tiles hold a plain pointer to the store, so they go first, then the store,
  // then the open files. Only after that is the folder setting cleared.
  void TearDown() override {
    tiles.clear();
    store.reset();
    test::awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
    ChartTileFixture::TearDown();
    QkMotion::setReduceMotion(false);
  }

 public:
  // A new run: the store read again from the file.
  void openStore() {
    // Destroys the tiles as well, so references and window pointers from before the call must not
    // be used after it.
    tiles.clear();
    store.reset();
    test::awaitTask(closeOpenSqliteFiles());
    store = test::awaitTask(IndicatorStore::open(test::awaitTask(TemplatesDb::openDefault())));
  }
  // The tile gets plain pointers to the connection, subscriptions, store and clock, which all have
  // to outlive it. It is returned only after its page has loaded, or after 20 seconds with a
  // failed expectation.
  ChartTile& tileWithStore() {
    ChartTileInputs in;
    in.tab.id = QStringLiteral("tab-0");
    in.tab.symbol = "EURUSD";
    in.tab.timeframe = v0::TIMEFRAME_H1;
    in.connection = conn.get();
    in.subscriptions = subs.get();
    in.indicatorStore = store.get();
    in.firstTab = true;
    in.digitsFor = [](const QString&) { return 5; };
    in.clock = &clock;
    in.chordClock = &clock;
    tiles.push_back(std::make_unique<ChartTile>(std::move(in), window.get()));
    ChartTile& t = *tiles.back();
    t.setGeometry(0, 0, 1000, 500);
    t.show();
    EXPECT_TRUE(test::waitFor([&] { return t.pageLoads() >= 1; }, std::chrono::seconds(20)));
    return t;
  }
  // Adds the catalogue's row as a user would and returns the settings of the newest indicator. If
  // none arrives, the expectation fails and empty settings come back, since a fatal assertion
  // cannot be used in a function that returns a value.
  IndicatorSettings addRsi(ChartTile& t) {
    for (const KlineChartItem& row : indicatorCatalogueItems())
      if (row.id == "QK_RSI") t.tools().addIndicator(row);
    EXPECT_TRUE(test::waitFor([&] { return !t.toolsState().value().indicators.isEmpty(); }));
    const auto& list = t.toolsState().value().indicators;
    return list.isEmpty() ? IndicatorSettings{} : list.last().resolved().value_or(IndicatorSettings{});
  }
  IndicatorSettingsWindow* openSettings(ChartTile& t, const QString& id) {
    t.tools().openIndicatorSettings(id);
    QApplication::processEvents();
    return window->findChild<IndicatorSettingsWindow*>();
  }
  // Picks a row of the defaults menu by position: 0 resets, 1 saves as the default. The visible
  // popover is taken because closed ones may still exist. A failed assertion here leaves only this
  // helper; the calling test goes on.
  void defaultsRow(IndicatorSettingsWindow* w, int row) {
    w->findChild<IndicatorPressable*>("indicator-defaults")->press();
    IndicatorPopover* popover = nullptr;
    for (auto* p : window->findChildren<IndicatorPopover*>())
      if (p->isVisible()) popover = p;
    ASSERT_NE(popover, nullptr);
    popover->findChild<QkMenu*>("indicator-defaults-menu")->items()[row].onTap();
  }

  // Deletes its folder when the fixture is destroyed, which is after TearDown has closed the
  // database files.
  QTemporaryDir dir;
  std::unique_ptr<IndicatorStore> store;
};

TEST_F(IndicatorSettingsTileTest, MyDefaultStartsTheNextRunsNewInstanceAndResetGivesTheStandard) {
  openStore();
  ChartTile& first = tileWithStore();
  const IndicatorSettings standard = addRsi(first);
  ASSERT_EQ(standard, *IndicatorSettings::standardOf("QK_RSI", "QK_RSI"));
  IndicatorSettingsWindow* w = openSettings(first, standard.id);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->numbersLine(), "RSI 14 Close · EURUSD H1");
  auto* period = w->findChild<IndicatorNumberField*>("indicator-input-field-period");
  // With everything selected, the first typed key replaces the 14, so the field ends at 21 and not
  // 1421.
  period->edit()->selectAll();
  QTest::keyClicks(period->edit(), "21");
  defaultsRow(w, 1);
  ASSERT_TRUE(test::waitFor([&] { return w->savedShown(); }));
  // Saving a default does not change the instance; Cancel leaves it as it was.
  QTest::mouseClick(w->findChild<QkButton*>("indicator-window-cancel"), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return !window->findChild<IndicatorSettingsWindow*>(); }));
  EXPECT_EQ(first.toolsState().value().indicators[0].resolved(), standard);

  // The 21 can now come only from the file. The first tile and its window are gone from here on.
  openStore();
  const IndicatorSettings expected = standard.withInput("period", int64_t(21));
  EXPECT_EQ(store->newInstance("QK_RSI", "QK_RSI"), expected);
  ChartTile& second = tileWithStore();
  const IndicatorSettings added = addRsi(second);
  EXPECT_EQ(added, expected);

  // Reset gives the catalogue's values, not the default; Ok keeps them.
  w = openSettings(second, added.id);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->numbersLine(), "RSI 21 Close · EURUSD H1");
  defaultsRow(w, 0);
  EXPECT_EQ(w->session().current(), standard);
  QTest::mouseClick(w->findChild<QkButton*>("indicator-window-ok"), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return !window->findChild<IndicatorSettingsWindow*>(); }));
  EXPECT_EQ(second.toolsState().value().indicators[0].resolved(), standard);
  // The default itself is untouched.
  EXPECT_EQ(store->newInstance("QK_RSI", "QK_RSI"), expected);
}

TEST_F(IndicatorSettingsTileTest, ClosingTheTileClosesItsOpenSettings) {
  openStore();
  ChartTile& tile = tileWithStore();
  const IndicatorSettings rsi = addRsi(tile);
  // A guarded pointer, which turns null when the window is deleted; the wait below relies on that.
  QPointer<IndicatorSettingsWindow> w = openSettings(tile, rsi.id);
  ASSERT_TRUE(w);
  // A preview is on the chart when it goes.
  auto* period = w->findChild<IndicatorNumberField*>("indicator-input-field-period");
  period->edit()->selectAll();
  QTest::keyClicks(period->edit(), "30");
  // No issues means that the 30 is valid, so the tile is destroyed in the middle of a real edit.
  ASSERT_FALSE(w->session().issues().size());
  tiles.clear();
  ASSERT_TRUE(test::waitFor([&] { return !w; }));
  // The route stack belongs to the surrounding window, which survives the tile, so the route has
  // to be taken off it explicitly.
  EXPECT_TRUE(QkRouteStack::of(window.get())->routes().isEmpty());
}

}  // namespace
}  // namespace qk
