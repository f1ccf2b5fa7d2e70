// A whole chart tile over its real page: the quick panel or the info bar, the
// chips, the toolbar and strip, the covers, the symbol holds and the picker,
// against the local test gateway with a real outbox file.
#include "chart_tile_fixture.h"
#include "chart/chart_host.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/tile/chart_chip_row.h"
#include "chart/tile/chart_tile.h"
#include "chart/tile/chart_tile_toolbar.h"
#include "chart/tile/drawing_strip.h"
#include "chart/tile/symbol_picker.h"
#include "l10n/localization_scope.h"
#include "market/symbol_holds.h"
#include "market/tick_cache.h"
#include "market/price_origin.h"
#include "l10n/texts_at.h"
#include "chart/tile/chart_info_bar.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "test_gateway/gateway_settings.h"
#include "qk_ui/theme/qk_text.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_toast_host.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "support/screen_check.h"
#include "trade/outbox_fixture.h"
#include "trade/ticket/quick_panel.h"
#include "trade/ticket/quick_volumes.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QWebEngineView>
#include <QTest>

namespace qk {
namespace {

// Builds one entry of the gateway's symbol list. The symbols differ in name, description and price
// origin only; digits are 5 for all of them, USDJPY included, which agrees with the digitsFor
// callback in makeTile.
v0::SymbolBrief listed(const char* name, const char* description, v0::PriceOrigin origin) {
  v0::SymbolBrief b;
  b.set_name(name);
  b.set_description(description);
  b.set_digits(5);
  b.set_min_volume(1000);
  b.set_max_volume(1'000'000);
  b.set_volume_step(1000);
  b.set_contract_size(100'000);
  b.set_price_origin(origin);
  return b;
}

// Holds one tile in a real window on top of the gateway, connection and outbox of OutboxFixture. A
// test calls connectWithSymbols first and makeTile next, since the tile takes the connection, the
// symbol list and the stored volumes as they are then. Theme and locale may be changed on the
// window's hosts before the tile is built.
class ChartTileComposeTest : public test::OutboxFixture {
 protected:
  void SetUp() override {
    OutboxFixture::SetUp();
    // Registered before any widget exists, because the layouts checked here depend on measured
    // text widths.
    QkFonts::ensureRegistered();
    window = std::make_unique<QWidget>();
    window->resize(1200, 520);
    themeHost = QkThemeHost::install(window.get(), AppTheme::dark(test::kTestAccent));
    scope = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
    QkToastHost::install(window.get(), &clock);
    window->show();
  }
  // The order follows who points at whom. The tile holds raw pointers to the connection, the
  // outbox, the clock and the volumes, so it goes first, then the window. The settings controller
  // was given a reference to the theme controller and is disposed and released before it. The
  // base, which owns the connection, comes last.
  void TearDown() override {
    tile.reset();
    window.reset();
    // Null in tests that never create a settings controller.
    if (settings) settings->dispose();
    settings.reset();
    themeController.reset();
    volumes.reset();
    OutboxFixture::TearDown();
  }

  // Sends a complete list that replaces the previous one: a symbol left out is no longer listed.
  // The wait compares sizes only, so swapping one single-symbol list for another returns at once,
  // and the caller then waits for the effect it expects on the tile.
  void sendSymbols(const std::vector<v0::SymbolBrief>& symbols) {
    v0::ServerMessage m;
    for (const auto& s : symbols) *m.mutable_symbol_list()->add_symbols() = s;
    peer().send(m);
    ASSERT_TRUE(test::waitFor([&] {
      const auto list = conn->symbols().value();
      return list && list->size() == symbols.size();
    }));
  }
  // EURUSD has a price origin and so gets a tag; USDJPY has none, which covers the case without
  // one. The volumes are loaded from a file in the fixture's directory and awaited, so the panel
  // starts with them ready.
  void connectWithSymbols() {
    openConnected();
    sendSymbols({listed("EURUSD", "Euro vs US Dollar", v0::PRICE_ORIGIN_SIMULATED),
                 listed("USDJPY", "US Dollar vs Yen", v0::PRICE_ORIGIN_UNSPECIFIED)});
    volumes = std::make_unique<QuickVolumes>(dir.filePath(QStringLiteral("quick_volume.sqlite")));
    test::awaitTask(volumes->load());
  }

  // EURUSD at 1.08000 / 1.08015.
  static Quote eurusdQuote() {
    Quote q;
    q.symbol = QStringLiteral("EURUSD");
    q.digits = 5;
    // Prices are whole numbers of the last digit: with 5 digits, 108'000 is 1.08000.
    q.bid = 108'000;
    q.ask = 108'015;
    return q;
  }

  // Creates the tile at the window's top left and returns once its page has loaded. With trading
  // false neither trading input is set, and the info bar shows instead of the quick panel. The
  // quotes member is read here, so a test that wants prices must set it before the call.
  ChartTile& makeTile(bool trading = true, QSize size = {900, 520}) {
    ChartTileInputs in;
    in.tab.id = QStringLiteral("tab-1");
    in.tab.symbol = QStringLiteral("EURUSD");
    in.connection = conn.get();
    in.digitsFor = [](const QString&) { return 5; };
    // Plays the owner of the tab: the tile asks for a new symbol, and the changed state is handed
    // back through setTab. The lambda looks at the tile member when it runs, since that is still
    // empty while the inputs are being filled.
    in.setSymbol = [this](const QString& s) {
      ChartTabState next = tile->tab();
      next.symbol = s;
      tile->setTab(next);
    };
    // Logs true when the tile hands out its handle and false when it takes it back with null.
    in.setHandle = [this](const ChartTileHandle* h) { handles << (h != nullptr); };
    in.clock = &clock;
    in.chordClock = &clock;
    if (trading) {
      in.trading = ChartTrading{nullptr, outbox.get(), nullptr};
      in.quickTrading = ChartQuickTrading{{}, {}, volumes.get()};
      // Without a notifier both callbacks stay empty and the panel has no prices.
      if (quotes) {
        in.quickTrading->freshQuote = [this](const QString&) { return quotes->value(); };
        in.quickTrading->quoteChanged = [this](const QString&) -> ObservableBase* { return quotes; };
      }
    }
    tile = std::make_unique<ChartTile>(std::move(in), window.get());
    tile->setGeometry(QRect(QPoint(0, 0), size));
    tile->show();
    // EXPECT, because ASSERT returns without a value and can't be used in a function that returns
    // a reference. The limit is long as a real web page has to start.
    EXPECT_TRUE(test::waitFor([&] { return tile->pageLoads() >= 1; }, std::chrono::seconds(20)));
    settle(50);
    return *tile;
  }
  // Adds through the tile's tools and waits until the tools state lists one more. The count before
  // is taken first, so calls have to follow one another, and the indicators end up in call order,
  // which later lookups by first() and last() rely on.
  void addIndicator(const char* id, bool overPrice) {
    const int before = int(tile->toolsState().value().indicators.size());
    tile->tools().addIndicator(KlineChartItem{id, id, true, overPrice});
    ASSERT_TRUE(test::waitFor([&] { return tile->toolsState().value().indicators.size() == size_t(before + 1); }));
    settle(30);
  }
  // The symbols held on the connection as a whole, not by one tile; with a single tile the two are
  // the same.
  std::set<QString> held() const { return SymbolHolds::of(*conn).symbols(); }

  std::unique_ptr<QWidget> window;
  QkThemeHost* themeHost = nullptr;
  LocalizationScope* scope = nullptr;
  std::unique_ptr<QuickVolumes> volumes;
  std::unique_ptr<ChartTile> tile;
  // One entry for each setHandle call, in order.
  QList<bool> handles;
  QuoteNotifier* quotes = nullptr;  // the quick panel's prices; none: no prices
  std::unique_ptr<QkThemeController> themeController;
  std::unique_ptr<SettingsController> settings;
};

TEST_F(ChartTileComposeTest, TheQuickPanelLiesOverTheBodyAndItsRectanglesBecomeCoversOfTheChartArea) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  ASSERT_NE(t.quickPanel(), nullptr);
  EXPECT_EQ(t.infoBar(), nullptr);
  ASSERT_NE(t.infoSpace(), nullptr);
  EXPECT_EQ(t.infoSpace()->height(), 40);
  // The panel spans the whole body, chart included, while infoSpace keeps 40 pixels free for its
  // bar. That is why the chart area starts at y 40.
  EXPECT_EQ(t.quickPanel()->geometry(), t.body()->rect());
  EXPECT_EQ(t.chartArea()->y(), 40);
  // The bar in body coordinates, moved into the chart area's.
  ASSERT_TRUE(test::waitFor([&] { return !t.covers().value().isEmpty(); }));
  const QList<QRect> panel = t.quickPanel()->covered();
  ASSERT_FALSE(panel.isEmpty());
  // Covers are given in the chart area's coordinates. A bar at the top of the body has y 0 there
  // and 0 - 40 = -40 here, so it lies above the chart area's own top edge.
  EXPECT_EQ(t.covers().value().first(), QRectF(panel.first().translated(0, -t.chartArea()->y())));
  EXPECT_EQ(t.covers().value().first().top(), -40);
  // The price-origin tag is drawn inside the panel's bar.
  auto* tag = t.quickPanel()->findChild<ChartBarTag*>(QStringLiteral("quick-price-origin-text"));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->text(), QStringLiteral("Price: simulated"));
  EXPECT_NE(t.quickPanel()->findChild<ChartBarLegend*>(), nullptr);

  // Too narrow for one row: the strip moves down and the space is 70 high;
  // with the chip row the chart area starts below both.
  addIndicator("QK_RSI", false);
  t.resize(300, 520);
  ASSERT_TRUE(test::waitFor([&] { return t.infoSpace() && t.infoSpace()->height() == 70; }));
  ASSERT_NE(t.chipRow(), nullptr);
  EXPECT_EQ(t.chartArea()->y(), 70 + t.chipRow()->height());
  // The covers follow the new layout later than the resize, so this polls. The top is now -(70 +
  // chip row height), the same shift as before with a larger offset.
  ASSERT_TRUE(test::waitFor([&] { return !t.covers().value().isEmpty() && t.covers().value().first().top() == -t.chartArea()->y(); }));
}

TEST_F(ChartTileComposeTest, ASymbolLeavingTheListTakesThePanelAndItsCoversAway) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  ASSERT_TRUE(test::waitFor([&] { return !t.covers().value().isEmpty(); }));
  // EURUSD is missing from this list, though the tile still shows it.
  sendSymbols({listed("USDJPY", "US Dollar vs Yen", v0::PRICE_ORIGIN_UNSPECIFIED)});
  ASSERT_TRUE(test::waitFor([&] { return t.quickPanel() == nullptr; }));
  // Polled separately, since the covers may be cleared a moment after the panel is gone.
  ASSERT_TRUE(test::waitFor([&] { return t.covers().value().isEmpty(); }));
  ASSERT_NE(t.infoBar(), nullptr);
  EXPECT_EQ(t.infoSpace(), nullptr);
  // Not listed: no description and no origin tag; the chart stays.
  EXPECT_EQ(t.infoBar()->findChild<ChartBarTag*>(), nullptr);
  EXPECT_EQ(t.host().inputs().description, QString());
  // The info bar is as high as the space the panel had reserved, so the chart doesn't jump when
  // one replaces the other.
  EXPECT_EQ(t.chartArea()->y(), 40);

  // Listed again: the panel comes back.
  sendSymbols({listed("EURUSD", "Euro vs US Dollar", v0::PRICE_ORIGIN_SIMULATED)});
  // This wait carries the check: the list before also had one symbol, so sendSymbols can't tell
  // the two apart.
  ASSERT_TRUE(test::waitFor([&] { return t.quickPanel() != nullptr && !t.covers().value().isEmpty(); }));
}

TEST_F(ChartTileComposeTest, WithoutTradingTheInfoBarCarriesLegendAndTag) {
  connectWithSymbols();
  ChartTile& t = makeTile(false);
  EXPECT_EQ(t.quickPanel(), nullptr);
  ASSERT_NE(t.infoBar(), nullptr);
  auto* tag = t.infoBar()->findChild<ChartBarTag*>(QStringLiteral("quick-price-origin-text"));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->text(), QStringLiteral("Price: simulated"));
  EXPECT_EQ(t.host().inputs().description, QStringLiteral("Euro vs US Dollar"));
  // There is no event to wait for when nothing should happen, so covers get time to appear before
  // they are checked to be empty.
  settle(50);
  EXPECT_TRUE(t.covers().value().isEmpty());
  // Trading arrives later (the outbox opened): the panel takes over.
  t.setTrading(ChartTrading{nullptr, outbox.get(), nullptr}, ChartQuickTrading{{}, {}, volumes.get()});
  ASSERT_TRUE(test::waitFor([&] { return t.quickPanel() != nullptr; }));
  EXPECT_EQ(t.infoBar(), nullptr);
}

TEST_F(ChartTileComposeTest, IndicatorsOverThePriceMoveTheQuickLegendDown) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  // The offset without any indicator over the price.
  EXPECT_EQ(t.quickLegendOffset(), 34);
  EXPECT_EQ(t.chipRow(), nullptr);
  addIndicator("QK_MA", true);
  addIndicator("QK_EMA", true);
  addIndicator("QK_RSI", false);
  // Two indicators over the price move it from 34 to 73. The RSI is added too, but has a pane of
  // its own and must not count.
  EXPECT_DOUBLE_EQ(t.quickLegendOffset(), 73);
  ASSERT_NE(t.chipRow(), nullptr);
  for (const ChartIndicator& i : t.toolsState().value().indicators) EXPECT_NE(t.chipRow()->chip(i.id()), nullptr);
  // Once the page's readout arrives the chips carry the instances' labels,
  // the names the indicator list gives them, not the type ids.
  ASSERT_TRUE(test::waitFor([&] {
    return t.readout().value() && t.readout().value()->chips.size() == 3;
  }));
  EXPECT_EQ(t.chipRow()->chip(QStringLiteral("QK_MA"))->label(), QStringLiteral("MA 10"));
  EXPECT_EQ(t.chipRow()->chip(QStringLiteral("QK_RSI"))->label(), QStringLiteral("RSI 14"));
  for (const ChartIndicator& i : t.toolsState().value().indicators)
    EXPECT_EQ(t.chipRow()->chip(i.id())->label(), i.resolved()->label()) << i.id().toStdString();
  // The chips' remove goes to the page.
  const QString rsi = t.toolsState().value().indicators.last().id();
  t.chipRow()->chip(rsi)->removeButton()->click();
  ASSERT_TRUE(test::waitFor([&] { return t.toolsState().value().indicators.size() == 2; }));
  // Still 73: taking away an indicator outside the price pane leaves the legend where it is.
  EXPECT_DOUBLE_EQ(t.quickLegendOffset(), 73);
}

TEST_F(ChartTileComposeTest, TheToolbarFollowsTheInputAndTheStripFollowsStripOpen) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  EXPECT_EQ(t.toolbar(), nullptr);
  EXPECT_EQ(t.drawingStrip(), nullptr);
  t.tools().showDrawingStrip();
  ASSERT_TRUE(test::waitFor([&] { return t.drawingStrip() != nullptr; }));
  EXPECT_EQ(t.drawingStrip()->y(), 0);
  // The strip is 44 high and pushes the body down by as much.
  EXPECT_EQ(t.body()->y(), 44);

  t.setShowToolbar(true);
  ASSERT_TRUE(test::waitFor([&] { return t.toolbar() != nullptr; }));
  EXPECT_FALSE(t.toolbar()->compact());
  EXPECT_TRUE(t.toolbar()->inputs().stripShown);
  // The toolbar goes above a strip that is already open: the strip moves down by the toolbar's
  // height and the body starts below both.
  EXPECT_EQ(t.drawingStrip()->y(), t.toolbar()->height());
  EXPECT_EQ(t.body()->y(), t.toolbar()->height() + 44);
  // The strip's close button closes it; the toolbar hears of it.
  t.tools().hideDrawingStrip();
  ASSERT_TRUE(test::waitFor([&] { return t.drawingStrip() == nullptr; }));
  // The toolbar's inputs are refreshed separately from the strip's removal, hence a second wait.
  ASSERT_TRUE(test::waitFor([&] { return !t.toolbar()->inputs().stripShown; }));
  t.setShowToolbar(false);
  ASSERT_TRUE(test::waitFor([&] { return t.toolbar() == nullptr; }));
  EXPECT_EQ(t.body()->y(), 0);
}

TEST_F(ChartTileComposeTest, APickedSymbolIsHeldInsteadOfTheOldAndEmptiesTheUndoHistory) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  EXPECT_EQ(held(), std::set<QString>{QStringLiteral("EURUSD")});
  // The first subscription has to be in before the symbol changes, so that the later one for
  // USDJPY is clearly the result of the pick.
  ASSERT_TRUE(test::waitFor([&] { return gateway.countOf(v0::ClientMessage::kSubscribe) >= 1; }));
  // One step in the undo history.
  ChartDrawing d;
  d.id = QStringLiteral("d1");
  d.name = QStringLiteral("segment");
  d.points << ChartDrawingPoint{1'767'225'600'000'000LL, 108'000} << ChartDrawingPoint{1'767'225'660'000'000LL, 108'010};
  // Stands in for a drawing made by hand: the bridge gets the drawing, then the user action the
  // page would report. The action is what puts a step in the undo history.
  t.host().bridge().setDrawings({d});
  emit t.host().bridge().userAction(ChartDrawingAdded{d, QStringLiteral("EURUSD")});
  ASSERT_TRUE(test::waitFor([&] { return t.toolsState().value().canUndo; }));

  t._pickSymbol();
  SymbolPickerDialog* picker = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    // Searches all widgets of the application, since a dialog need not be a child of the tile. The
    // visibility test skips one that is not open.
    for (QWidget* w : QApplication::allWidgets())
      if (auto* p = qobject_cast<SymbolPickerDialog*>(w); p && p->isVisible()) picker = p;
    return picker != nullptr;
  }));
  picker->searchField()->setText(QStringLiteral("USDJPY"));
  QWidget* row = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    // Rows are recognised by the symbol in their object name. The list is filtered after the text
    // changes, so the row is polled for, and only a visible one can be clicked.
    for (QWidget* w : picker->findChildren<QWidget*>())
      if (w->isVisible() && w->objectName().contains(QStringLiteral("USDJPY"))) row = w;
    return row != nullptr;
  }));
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return t.tab().symbol == QStringLiteral("USDJPY"); }));
  // Exactly one symbol: the old hold is released, not kept beside the new one.
  EXPECT_EQ(held(), std::set<QString>{QStringLiteral("USDJPY")});
  // The steps belong to drawings on the old symbol, so both the history and the flag the tools
  // read from it are cleared.
  EXPECT_TRUE(t.history().undoSteps().isEmpty());
  EXPECT_FALSE(t.toolsState().value().canUndo);
  // USDJPY has no origin: no tag; it is listed, so the quick panel stays.
  ASSERT_TRUE(test::waitFor([&] { return t.quickPanel() && !t.quickPanel()->findChild<ChartBarTag*>(); }));
  // Looks through all subscriptions received so far, as the one for USDJPY may come in any message
  // and at any place in its list.
  ASSERT_TRUE(test::waitFor([&] {
    const auto subs = gateway.receivedOf(v0::ClientMessage::kSubscribe);
    for (const auto& m : subs)
      for (const auto& s : m.subscribe().symbols())
        if (s == "USDJPY") return true;
    return false;
  }));
}

TEST_F(ChartTileComposeTest, EscapeOnThePageCancelsTheToolBeingPlacedBeforeTheWindowTakesIt) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  // The window's own Escape, as the shell binds it.
  int windowEscapes = 0;
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
  // Active for the window and its children, so it would also fire while the web page has the
  // focus.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowEscapes; });
  t.tools().draw(KlineChartItem{"segment", "segment", false, false}, std::nullopt);
  // The key means something to the page only once the tool is being placed; sent earlier, it would
  // go to the window.
  ASSERT_TRUE(test::waitFor([&] { return t.toolsState().value().placing.has_value(); }));
  // A web view takes keys through its focus proxy, the inner widget that draws the page, so the
  // focus and the key go there.
  QWidget* page = t.host().view().widget()->focusProxy();
  ASSERT_NE(page, nullptr);
  page->setFocus();
  ASSERT_TRUE(test::waitFor([&] { return page->hasFocus(); }));
  QTest::keyClick(page, Qt::Key_Escape);
  ASSERT_TRUE(test::waitFor([&] { return !t.toolsState().value().placing; }));
  // Checked after the placing has ended, so the key has been dealt with by then and a count of 0
  // is final.
  EXPECT_EQ(windowEscapes, 0);
  // Nothing being placed: Escape is the window's again.
  QTest::keyClick(page, Qt::Key_Escape);
  // No wait is needed: the shortcut fires while keyClick is still running.
  EXPECT_EQ(windowEscapes, 1);
}

TEST_F(ChartTileComposeTest, ButtonClicksLeaveTheFocusAndAPickedToolBringsTheKeysToTheChart) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  // The keyboard focus elsewhere in the window, as in the market watch's search.
  auto* elsewhere = new QLineEdit(window.get());
  elsewhere->setGeometry(0, 480, 100, 20);
  elsewhere->show();
  int windowEscapes = 0;
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowEscapes; });
  // Without an active window the line edit can't get the focus the test starts from.
  window->activateWindow();
  elsewhere->setFocus();
  ASSERT_TRUE(test::waitFor([&] { return elsewhere->hasFocus(); }));
  t.setShowToolbar(true);
  t.tools().showDrawingStrip();
  ASSERT_TRUE(test::waitFor([&] { return t.toolbar() && t.drawingStrip(); }));
  // A timeframe of the toolbar and a plain button of the strip leave the focus where it was.
  auto* hour = t.toolbar()->findChild<QAbstractButton*>(QStringLiteral("chart-tools-timeframe-H1"));
  ASSERT_NE(hour, nullptr);
  QTest::mouseClick(hour, Qt::LeftButton);
  // Still the line edit: a click on a toolbar button must not take the focus from someone typing.
  EXPECT_EQ(QApplication::focusWidget(), elsewhere);
  // A picked tool takes the keys to the chart area while it is placed.
  auto* segment = t.drawingStrip()->findChild<QAbstractButton*>(DrawingStrip::toolKey(QStringLiteral("segment")));
  ASSERT_NE(segment, nullptr);
  QTest::mouseClick(segment, Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return t.toolsState().value().placing.has_value(); }));
  QWidget* view = t.host().view().widget();
  ASSERT_TRUE(test::waitFor([&] {
    QWidget* f = QApplication::focusWidget();
    // The focus may be on the view or on the inner widget that receives its keys, so both are
    // accepted.
    return f && (f == view || view->isAncestorOf(f));
  }));
  // Sent to whatever has the focus, as a real key press would be, to show that picking the tool
  // was enough to route Escape to the chart.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(test::waitFor([&] { return !t.toolsState().value().placing; }));
  EXPECT_EQ(windowEscapes, 0);
}

TEST_F(ChartTileComposeTest, RemovalTakesTheHandleAndTheHoldAway) {
  connectWithSymbols();
  makeTile();
  EXPECT_EQ(handles, QList<bool>{true});
  EXPECT_FALSE(held().empty());
  tile.reset();
  // Destroying the tile gives the handle back with null, and the hold on EURUSD goes with it.
  EXPECT_EQ(handles, (QList<bool>{true, false}));
  EXPECT_TRUE(held().empty());
}

TEST_F(ChartTileComposeTest, ChipsAnnounceThemselvesAsButtonsSelectedWhilePinned) {
  connectWithSymbols();
  ChartTile& t = makeTile();
  addIndicator("QK_RSI", false);
  ChartChip* chip = t.chipRow()->chip(t.toolsState().value().indicators.first().id());
  ASSERT_NE(chip, nullptr);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chip);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), chip->label());
  EXPECT_FALSE(a->state().selected);
  ASSERT_NE(a->actionInterface(), nullptr);
  // Presses the chip the way a screen reader does, without a mouse event. The press pins it, and
  // the accessible state must follow at once.
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(chip->pinned());
  EXPECT_TRUE(a->state().selected);
}

// The quick panel's bar at one chart width: the plan's rows, what the legend
// draws and where the strip sits, at which scale.
struct StripLayout {
  bool twoRows = false;
  QString legend;
  double legendNeeds = 0;  // the width the legend's line takes
  int legendWidth = 0;
  QRect strip;             // in the panel
  double scale = 1;
  int room = 0;            // the strip's row inside the bar's paddings
};

// Reads the values from the live widgets. Without a panel it returns the defaults: one row, empty
// legend, scale 1.
StripLayout stripLayoutOf(ChartTile& t) {
  StripLayout out;
  QuickPanel* p = t.quickPanel();
  if (!p) return out;
  out.twoRows = p->twoRows();
  if (auto* legend = p->findChild<ChartBarLegend*>()) {
    out.legend = legend->lineText();
    // The line ends in two spaces that draw nothing, so they are trimmed before measuring;
    // otherwise a legend that fits would count as cut.
    out.legendNeeds = QkText::num(11.5).width(out.legend.trimmed());
    out.legendWidth = legend->width();
  }
  // The strip may sit deeper than one level in the panel, so its corner is mapped instead of read
  // from its geometry.
  if (QWidget* s = p->strip()) out.strip = QRect(s->mapTo(p, QPoint(0, 0)), s->size());
  out.scale = p->stripScale();
  // The panel's width less 8 at either side: 200 leaves 184.
  out.room = p->width() - 16;
  return out;
}

class ChartTileStripWidths : public ChartTileComposeTest, public ::testing::WithParamInterface<const char*> {};

// As the chart narrows, the legend keeps what the plan shows, whole; the
// strip stays inside the bar, at full size on one row and scaled down
// (never up) into the width on two.
TEST_P(ChartTileStripWidths, TheStripIsScaledIntoTheWidthAndTheLegendKeepsWhatThePlanShows) {
  // Set before the tile is built, so the measured texts are those of this language from the start.
  scope->setLocale(LocaleId::fromTag(QString::fromLatin1(GetParam())));
  const bool chinese = QString::fromLatin1(GetParam()).startsWith(QStringLiteral("zh"));
  gateway.on(v0::ClientMessage::kBarsRequest, [](test::GatewayPeer& peer, const v0::ClientMessage& m) {
    // Answers requests whose to_us is zero and stays silent on others, so the history is loaded
    // once and doesn't grow during the test.
    if (m.bars_request().to_us() == 0) peer.send(test::barsAnswer(m.bars_request(), 60));
  });
  connectWithSymbols();
  QuoteNotifier notifier;
  Quote q = eurusdQuote();
  notifier.set(makeQuote(q));
  // Has to come before makeTile, which wires the price callbacks only when this is set.
  quotes = &notifier;
  ChartTile& t = makeTile(true, {1200, 520});
  ASSERT_TRUE(test::waitFor([&] { return t.status() == ChartTile::HistoryStatus::loaded; }));
  // The page reports the live bar: its figures, with or without O, H and L.
  const QString letters = chinese ? QStringLiteral("開高低收") : QStringLiteral("OHLC");
  // Group 1 is the description with its three spaces, group 2 is O, H and L together, and the
  // close is required. "C 1.08000  " matches with both groups empty; a line with O but no H and L
  // doesn't match.
  const QRegularExpression figures(QStringLiteral("^(.*   )?(%1 \\S+  %2 \\S+  %3 \\S+  )?%4 \\S+  $")
                                       .arg(letters[0]).arg(letters[1]).arg(letters[2]).arg(letters[3]));
  bool sawScaled = false;
  for (int width : {1200, 900, 760, 640, 560, 480, 320, 240, 200, 160, 120}) {
    SCOPED_TRACE(width);
    t.resize(width, 520);
    // The legend is looked up anew in each round, as a resize may rebuild the bar. Waiting for the
    // pattern also makes sure that the page's figures are in the line.
    ASSERT_TRUE(test::waitFor([&] {
      auto* legend = t.quickPanel() ? t.quickPanel()->findChild<ChartBarLegend*>() : nullptr;
      return t.quickPanel() && t.quickPanel()->width() == width && legend &&
             figures.match(legend->lineText()).hasMatch();
    }));
    settle(30);
    // The plan worked out here for the same texts and body width is the expectation; the panel on
    // screen has to agree with it.
    const ChartBarPlan plan = chartBarPlanFor(&t, QStringLiteral("Euro vs US Dollar"), 5, true,
                                              priceOriginLabel(textsAt(&t), v0::PRICE_ORIGIN_SIMULATED, true),
                                              t.body()->width());
    const StripLayout l = stripLayoutOf(t);
    EXPECT_EQ(l.twoRows, plan.twoRows);
    const auto m = figures.match(l.legend);
    ASSERT_TRUE(m.hasMatch()) << l.legend.toStdString();
    // A group that took no part in the match has length 0, so this reads as "O, H and L are
    // drawn".
    EXPECT_EQ(m.capturedLength(2) > 0, plan.openHighLow) << l.legend.toStdString();
    // Down to the narrowest tiles the figures the plan shows are whole.
    if (!plan.description && width >= 240) EXPECT_LE(l.legendNeeds, l.legendWidth) << "the legend's figures are cut";
    EXPECT_LE(l.scale, 1.0);
    EXPECT_GT(l.scale, 0.0);
    EXPECT_GE(l.strip.left(), 0);
    EXPECT_LE(l.strip.right(), width - 1);
    if (!plan.twoRows) {
      EXPECT_EQ(l.scale, 1.0) << "one row keeps the strip's size";
    } else {
      EXPECT_GE(l.strip.top(), 30);
      // The second row starts at 30 in a bar 70 high, so the strip has to end inside it.
      EXPECT_LE(l.strip.bottom(), 68);
      EXPECT_LE(l.strip.width(), l.room);
      // Scaled only as far as the room asks.
      if (l.scale < 1) EXPECT_GE(l.strip.width(), l.room - 8);
      sawScaled = sawScaled || l.scale < 1;
    }
    const QImage shot = test::checkedGrab(window.get());
    shot.save(test::screenshotDir() + QStringLiteral("/chart-tile-strip-%1-%2.png").arg(GetParam()).arg(width));
  }
  // Without this, the checks on a scaled strip could pass because no width ever reached them.
  EXPECT_TRUE(sawScaled) << "no width of the table scales the strip";
}

INSTANTIATE_TEST_SUITE_P(Languages, ChartTileStripWidths, ::testing::Values("en", "zh-Hant"),
                         [](const auto& info) { return std::string(info.param) == "en" ? "English" : "Chinese"; });

// A press and a separate release on Buy drawn scaled down still send the
// order, at the ask of the release.
TEST_F(ChartTileComposeTest, APressAndALaterReleaseOnTheScaledBuySendTheOrder) {
  connectWithSymbols();
  themeController = std::make_unique<QkThemeController>();
  settings = std::make_unique<SettingsController>(*conn, QList<AppLanguage>{AppLanguage::en},
                                                  [this] { return server; }, *themeController);
  // One-click order style together with a consent time, sent as the account's settings so that a
  // click on Buy places the order directly.
  const test::AccountSettingsFields oneClick{.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5};
  peer().send(test::accountSettingsPush(test::accountSettingsOf(oneClick)));
  const auto want = AccountSettingsValue::fromProto(test::accountSettingsOf(oneClick));
  // Compared as converted values: the push has to be taken in before the tile is built on these
  // settings.
  ASSERT_TRUE(test::waitFor([&] { return settings->accountSettings() == want; }));
  // The window is its parent and owns it. It is in place before makeTile, so the panel finds the
  // settings from the beginning.
  new SettingsScope(window.get(), settings.get());
  QuoteNotifier notifier;
  Quote q = eurusdQuote();
  notifier.set(makeQuote(q));
  quotes = &notifier;
  ChartTile& t = makeTile(true, {200, 520});
  QuickPanel* panel = t.quickPanel();
  ASSERT_NE(panel, nullptr);
  // At 200 wide the strip has to be on the second row and scaled; if the layout rules change, the
  // test stops here instead of passing on an unscaled button.
  ASSERT_TRUE(panel->twoRows());
  ASSERT_LT(panel->stripScale(), 1.0);
  QWidget* buy = panel->buyButton();
  QWidget* face = buy->parentWidget();  // the press listener over the button
  // The price reaches the button later than the notifier. Its accessible name holds the formatted
  // ask, so 108'015 is looked for as 1.08015.
  ASSERT_TRUE(test::waitFor([&] { return buy->accessibleName().contains(QStringLiteral("1.08015")); }));
  // Pressed inside the scaled face, near its right edge.
  const QPoint at(face->width() - 3, face->height() / 2);
  // Asks the gateway again at each call, so the same expression serves before and after the order.
  auto sent = [&] { return gateway.receivedOf(v0::ClientMessage::kNewOrder); };
  QTest::mousePress(face, Qt::LeftButton, {}, at);
  settle(30);
  EXPECT_TRUE(sent().isEmpty()) << "a press alone sends nothing";
  // The ask moves by 6 points between press and release. The order's price tells which of the two
  // was used: 108'015 would be the press, 108'021 is the release.
  q.ask = 108'021;
  notifier.set(makeQuote(q));
  settle(30);
  QTest::mouseRelease(face, Qt::LeftButton, {}, at);
  ASSERT_TRUE(test::waitFor([&] { return sent().size() == 1; }));
  EXPECT_EQ(sent()[0].new_order().side(), v0::SIDE_BUY);
  EXPECT_EQ(sent()[0].new_order().price(), 108'021);
  // A press on the strip's row outside the scaled Buy sends nothing more.
  const QPoint beside = face->mapFrom(panel, QPoint(face->mapTo(panel, QPoint(0, 0)).x() - 2, at.y()));
  QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("chart-quick-strip")), Qt::LeftButton, {},
                    face->mapTo(panel->findChild<QWidget*>(QStringLiteral("chart-quick-strip")), beside));
  settle(50);
  // Still the one order from before; a second one would have had the settling time to arrive.
  EXPECT_EQ(sent().size(), 1);
}

// One variant of the screenshot test. The name goes into the picture's file name and picks the
// test's name, so it has to be unique.
struct Look {
  const char* name;
  bool dark;
  const char* locale;
};

class ChartTileScreenshots : public ChartTileComposeTest, public ::testing::WithParamInterface<Look> {};

TEST_P(ChartTileScreenshots, TheWholeTileWithPanelChipsToolbarAndStrip) {
  const Look look = GetParam();
  // Theme and locale are switched before the tile exists, so it is built in the look that is
  // photographed.
  themeHost->setTheme(look.dark ? AppTheme::dark(test::kTestAccent) : AppTheme::light(test::kTestAccent));
  scope->setLocale(LocaleId::fromTag(QString::fromLatin1(look.locale)));
  gateway.on(v0::ClientMessage::kBarsRequest, [](test::GatewayPeer& peer, const v0::ClientMessage& m) {
    if (m.bars_request().to_us() == 0) peer.send(test::barsAnswer(m.bars_request(), 60));
  });
  connectWithSymbols();
  ChartTile& t = makeTile(true, {1200, 520});
  ASSERT_TRUE(test::waitFor([&] { return t.status() == ChartTile::HistoryStatus::loaded; }));
  addIndicator("QK_MA", true);
  t.setShowToolbar(true);
  t.tools().showDrawingStrip();
  ASSERT_TRUE(test::waitFor([&] { return t.toolbar() && t.drawingStrip() && t.chipRow(); }));
  // The page draws in its own process, so it gets longer here to show the indicator before the
  // grab.
  settle(200);
  const QImage shot = test::checkedGrab(window.get());
  // The toolbar's surface, then the drawing strip's, as the theme paints them.
  const auto& qk = QkStyleContext::qk(&t);
  // Two pixels in from the top right corner, where the toolbar reaches the window's edge and shows
  // its bare background. rgb() gives the theme colour as opaque, the form a pixel of the grab has.
  EXPECT_EQ(shot.pixel(shot.width() - 2, 2), QColor::fromRgba(qk.surfaceRaised).rgb());
  EXPECT_EQ(t.toolbar()->height(), 34);
  shot.save(test::screenshotDir() + QStringLiteral("/chart-tile-") + QString::fromLatin1(look.name) +
            QStringLiteral(".png"));
}

INSTANTIATE_TEST_SUITE_P(Looks, ChartTileScreenshots,
                         ::testing::Values(Look{"dark-en", true, "en"}, Look{"light-zh", false, "zh-Hant"}),
                         [](const auto& info) { return std::string(info.param.name) == "dark-en" ? "DarkEnglish"
                                                                                                   : "LightChinese"; });

}  // namespace
}  // namespace qk
