// The shell acting on its chart panel: the Market Watch's chart actions, the
// Trade tab's and the links' open chart, the Charts menu and a new order
// taking the active chart's symbol. The panel is the real one, with its page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "qk_ui/components/qk_focus_ring.h"
#include "app_shell.h"
#include "chart/screen/chart_screen.h"
#include "chart/screen/chart_toolbar_tools.h"
#include "chart/templates/templates_db.h"
#include "chart/templates/templates_menu.h"
#include "chart/chart_host.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/tile/symbol_search.h"
#include "qk_ui/components/qk_field_parts.h"

#include <QAccessible>
#include <QScrollArea>
#include "qk_ui/components/qk_key_cap.h"

#include <QLabel>
#include <QMenu>
#include "core/deep_link/deep_link.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "l10n/localization_scope.h"
#include "market/view/market_watch_screen.h"
#include "market/watchlist.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/settings_controller_fixture.h"
#include "settings/settings_scope.h"
#include "shell/shell_menus.h"
#include "support/await_task.h"
#include "trade/ticket/order_ticket.h"
#include "shell/ticket_dock.h"

#include <QTemporaryDir>

namespace qk::test {
namespace {

// Puts an AppShell with a real ChartScreen under one root widget, over a connected gateway. A test
// calls listSymbols first and makeShell second, because the shell is handed the watchlist pointer
// when it is constructed. The root owns the shell, the scopes and the toolbars that tests add,
// while the watchlist belongs to the fixture.
class ChartShellTest : public SettingsControllerFixture {
 protected:
  void SetUp() override {
    SettingsControllerFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    setAppSupportDirectory(dir.path());
    makeController();
    connect();
  }
  void TearDown() override {
    // Deletes the shell and everything else under the root while the watchlist, connection and
    // clock that it points to are still alive. Resetting the watchlist first would leave the shell
    // with a dangling pointer.
    delete root;
    root = nullptr;
    watchlist.reset();
    // Lets work queued by the deletions run before the databases are closed and the folder path is
    // cleared.
    pump(20);
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
    SettingsControllerFixture::TearDown();
  }

  // A watchlist over the gateway's EURUSD and GBPUSD.
  void listSymbols() {
    // Creates the watchlist before the gateway sends its list, then waits until the connection
    // holds both symbols. It needs the peer that connect() in SetUp brought about.
    WatchlistInputs in;
    in.sessionState = &conn->state();
    in.serverKey = [] { return QStringLiteral("wss://chart-shell-test/"); };
    in.clock = &clock;
    watchlist = std::make_unique<Watchlist>(std::move(in));
    v0::ServerMessage list;
    for (const char* n : {"EURUSD", "GBPUSD"}) {
      auto* b = list.mutable_symbol_list()->add_symbols();
      b->set_name(n);
      // Markup from the gateway stays text.
      if (QByteArray(n) == "GBPUSD") b->set_description("Pound & <b>Dollar</b>");
      b->set_digits(5);
      b->set_min_volume(1000);
      b->set_max_volume(1'000'000);
      b->set_volume_step(1000);
      b->set_contract_size(100'000);
    }
    gateway.lastPeer()->send(list);
    // The symbols value is a pointer that can be null before a list has come, hence the test
    // before its size is read.
    ASSERT_TRUE(waitFor([&] { return conn->symbols().value() && conn->symbols().value()->size() == 2; }));
  }

  AppShell& makeShell() {
    root = new QWidget;
    root->resize(1400, 860);
    // Theme, language and settings are attached to the root before the shell is built beneath it,
    // so they are in place when the shell's constructor runs.
    QkThemeHost::install(root, AppTheme::dark(0xff3b82f6));
    new LocalizationScope(root, LocaleId::fromTag(QStringLiteral("en")));
    new SettingsScope(root, controller.get());
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    // The chart factory below copies these two pointers, so it depends neither on the fixture's
    // members by reference nor on locals that end with this method.
    Connection* c = conn.get();
    VirtualClock* virtualClock = &clock;
    shell = new AppShell({.connection = conn.get(),
                          .links = &links,
                          .menuHost = &menus,
                          .clock = &clock,
                          .makeChartScreen =
                              [c, virtualClock](AppShell& shell, QWidget* parent) {
                                // Becomes null when the shell is destroyed, so a letter reported
                                // after that is dropped instead of reaching a dead shell.
                                QPointer<AppShell> owner(&shell);
                                return new ChartScreen({.connection = c,
                                                        .typedLetter =
                                                            [owner](const QString& letter) {
                                                              if (owner) owner->_openSymbolSearch(letter);
                                                            },
                                                        .clock = virtualClock},
                                                       parent);
                              },
                          .watchlist = watchlist.get()},
                         root);
    layout->addWidget(shell);
    root->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
    // The chart panel gets its tabs some time after the window shows. tabs() goes straight through
    // chartScreen(), so tests may use it after this wait and not before.
    EXPECT_TRUE(waitFor([&] { return shell->hasChartTabs(); }));
    pump(50);
    return *shell;
  }
  ChartTabsController& tabs() { return shell->chartScreen()->tabs(); }
  QStringList tabSymbols() {
    QStringList out;
    for (const auto& t : tabs().tabs()) out << t.symbol;
    return out;
  }
  // qobject_cast gives null both when no ticket is open and when the widget is of another type, so
  // either case reads as an empty string.
  QString ticketSymbol() {
    auto* ticket = qobject_cast<OrderTicket*>(shell->ticketDock().currentTicket());
    return ticket ? ticket->symbol() : QString();
  }

  QTemporaryDir dir;
  std::unique_ptr<Watchlist> watchlist;
  bool linksConnected = true;
  // The router knows three names, one more than the gateway lists. XAU/USD is among them so that a
  // refused link to it is down to the slash and not to an unknown symbol. The second function
  // reads linksConnected at the time of the call, so a test can change it later.
  DeepLinkRouter links{[](const QString& s) { return s == QStringLiteral("EURUSD") || s == QStringLiteral("GBPUSD") ||
                                                     s == QStringLiteral("XAU/USD"); },
                       [this] { return linksConnected; }};
  ShellMenuHost menus;
  // A raw pointer that TearDown deletes; shell is a child of it and is not deleted separately.
  QWidget* root = nullptr;
  AppShell* shell = nullptr;
};

TEST_F(ChartShellTest, OpenShowAndHasTabActOnThePanelsTabs) {
  listSymbols();
  AppShell& s = makeShell();
  EXPECT_EQ(tabSymbols(), QStringList{QStringLiteral("EURUSD")});
  EXPECT_TRUE(s._chartHasTab(QStringLiteral("EURUSD")));
  EXPECT_FALSE(s._chartHasTab(QStringLiteral("GBPUSD")));

  // Open chart adds a tab once, then selects it; it closes the settings view.
  s._openSettings(SettingsSection::trading);
  pump();
  ASSERT_TRUE(s.settingsSection());
  // The settings view is open at this point, so one call has to do both: close that view and add
  // the tab.
  s._openChart(QStringLiteral("GBPUSD"));
  pump(20);
  EXPECT_FALSE(s.settingsSection());
  EXPECT_EQ(tabSymbols(), (QStringList{QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")}));
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("GBPUSD"));
  // Goes back to the EURUSD tab, so that opening GBPUSD again has to select its existing tab. The
  // count staying at two shows that no second one was added.
  tabs().selectTab(tabs().tabs().front().id);
  s._openChart(QStringLiteral("GBPUSD"));
  EXPECT_EQ(tabs().tabs().size(), 2);
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("GBPUSD"));
  EXPECT_TRUE(s._chartHasTab(QStringLiteral("GBPUSD")));

  // Show chart selects a tab with the symbol, else puts it into the active tab.
  s._showChart(QStringLiteral("EURUSD"));
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("EURUSD"));
  s._showChart(QStringLiteral("XAUUSD"));
  // EURUSD was active in the first place, so XAUUSD takes that place: the list keeps two entries
  // and GBPUSD stays second. The symbol needn't be one that the gateway lists.
  EXPECT_EQ(tabSymbols(), (QStringList{QStringLiteral("XAUUSD"), QStringLiteral("GBPUSD")}));
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("XAUUSD"));
}

TEST_F(ChartShellTest, ChartsMenuCommandsAndNewOrderFollowTheActiveTab) {
  listSymbols();
  AppShell& s = makeShell();
  // New order picks from the listed symbols, so the watchlist has to be ready before the ticket
  // checks further down.
  ASSERT_TRUE(waitFor([&] { return watchlist->ready(); }));
  // Finds the menu by its label in a fresh list from the shell. Without a match it returns an
  // empty menu, which then fails the size check instead of crashing.
  const auto chartsMenu = [&]() -> ShellMenu {
    for (const ShellMenu& m : s._menus())
      if (m.label == QStringLiteral("Charts")) return m;
    return {};
  };
  const QList<ShellMenuEntry> entries = chartsMenu().entries;
  ASSERT_GE(entries.size(), 3);
  // An entry counts as enabled when it is an action with a handler set. get_if gives null for the
  // other kinds of entry, and those are passed over.
  int enabled = 0;
  for (const auto& e : entries)
    if (const auto* a = std::get_if<ShellMenuAction>(&e); a && a->onSelected) ++enabled;
  EXPECT_EQ(enabled, 3);

  s._newChart();
  EXPECT_EQ(tabs().tabs().size(), 2);
  s._closeChart();
  // The second close meets the last tab and must leave it: the count goes from two to one and
  // stays there.
  s._closeChart();
  EXPECT_EQ(tabs().tabs().size(), 1);

  // F9: the active chart's symbol when listed, else the first listed symbol.
  s._openChart(QStringLiteral("GBPUSD"));
  pump(20);
  s._newOrder();
  pump(50);
  EXPECT_EQ(ticketSymbol(), QStringLiteral("GBPUSD"));
  // Closes the first ticket, so the symbol read at the end can't come from it.
  s.ticketDock().close();
  pump(20);
  // Puts USDJPY into the active tab. The gateway lists EURUSD and GBPUSD, so the new order can't
  // use the chart's symbol and falls back to the first listed one.
  s._showChart(QStringLiteral("USDJPY"));
  s._newOrder();
  pump(50);
  EXPECT_EQ(ticketSymbol(), QStringLiteral("EURUSD"));
}

TEST_F(ChartShellTest, ChartLinksReachThePanelThroughTheRouterAndWaitForIt) {
  listSymbols();
  // A link that came before the shell waits and opens when it attaches.
  linksConnected = true;
  // False means that the link was not acted on now. It stays pending, and building the shell below
  // uses it up.
  EXPECT_FALSE(links.open(QStringLiteral("qk://chart/GBPUSD")));
  ASSERT_TRUE(links.pending());
  AppShell& s = makeShell();
  EXPECT_FALSE(links.pending());
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("GBPUSD"));
  // The symbol is percent-decoded on the way in; a "/" is no symbol name's,
  // so that link opens nothing.
  EXPECT_FALSE(links.open(QStringLiteral("qk://chart/XAU%2FUSD")));
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("GBPUSD"));
  // Taken after GBPUSD was opened, when EURUSD already has a tab. The next link must select that
  // tab and leave the count alone.
  const qsizetype before = tabs().tabs().size();
  // %45 is the percent code for E, so this link names EURUSD once it is decoded.
  EXPECT_TRUE(links.open(QStringLiteral("qk://chart/%45URUSD")));
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("EURUSD"));
  EXPECT_EQ(tabs().tabs().size(), before);
  EXPECT_TRUE(links.open(QStringLiteral("qk://trade")));
  pump(20);
  EXPECT_EQ(s.toolboxTab(), ToolboxTab::trade);
}

TEST_F(ChartShellTest, TheLayoutMenuSetsTheTileLayoutAndOffersThePanelActionsWithTheirKeys) {
  listSymbols();
  AppShell& s = makeShell();
  int toggled = 0;
  // A toolbar made for this test beside the shell's own, acting on the same chart screen. The
  // Market Watch is reported open and the Toolbox closed, so the two rows must read Hide and Show.
  // The root owns it and deletes it in TearDown.
  auto* tools = new ChartToolbarTools(*s.chartScreen(),
                                      {.reset = [] {},
                                       .marketWatchOpen = [] { return true; },
                                       .toggleMarketWatch = [&toggled] { ++toggled; },
                                       .marketWatchKeyCap = QStringLiteral("Ctrl+M"),
                                       .toolboxOpen = [] { return false; },
                                       .toggleToolbox = [] {},
                                       .toolboxKeyCap = QStringLiteral("Ctrl+T")},
                                      root);
  tools->setGeometry(0, 0, 1000, 44);
  tools->show();
  pump(50);
  // Clicks the layout button and returns the body of the menu that opens, or null. The menu is a
  // window of its own, so it is looked for among the top-level widgets; the visibility test passes
  // over one that was closed but still exists.
  const auto openMenu = [&]() -> QWidget* {
    auto* button = tools->findChild<QWidget*>(QStringLiteral("toolbar-layout"));
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    pump(50);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QStringLiteral("toolbar-layout-menu"))
        return w->findChild<QWidget*>(QStringLiteral("overlay-menu-body"));
    return nullptr;
  };
  QWidget* body = openMenu();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->width(), 244);
  for (const char* key : {"toolbar-layout-one", "toolbar-layout-two", "toolbar-layout-four", "toolbar-layout-reset",
                          "toolbar-layout-market-watch", "toolbar-layout-toolbox"}) {
    auto* row = body->findChild<QWidget*>(QString::fromLatin1(key));
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(row->height(), 34) << key;
  }
  auto* mw = body->findChild<QWidget*>(QStringLiteral("toolbar-layout-market-watch"));
  EXPECT_EQ(mw->accessibleName(), QStringLiteral("Hide Market Watch"));
  // Checked before the cap's text is read, since a row without a key has no such child.
  ASSERT_NE(mw->findChild<QkKeyCap*>(), nullptr);
  EXPECT_EQ(mw->findChild<QkKeyCap*>()->text(), QStringLiteral("Ctrl+M"));
  auto* tb = body->findChild<QWidget*>(QStringLiteral("toolbar-layout-toolbox"));
  EXPECT_EQ(tb->accessibleName(), QStringLiteral("Show Toolbox"));
  EXPECT_EQ(tb->findChild<QkKeyCap*>()->text(), QStringLiteral("Ctrl+T"));
  // No key was passed in for the reset action, so its row must not show an empty cap.
  EXPECT_EQ(body->findChild<QWidget*>(QStringLiteral("toolbar-layout-reset"))->findChild<QkKeyCap*>(), nullptr);
  auto* note = body->findChild<QLabel*>(QStringLiteral("toolbar-layout-note"));
  ASSERT_NE(note, nullptr);
  // The whole wrapped tip shows.
  EXPECT_GE(note->height(), note->heightForWidth(note->width()));

  // A choice sets the layout and closes the menu.
  QPointer<QWidget> menu(body->window());
  QTest::mouseClick(body->findChild<QWidget*>(QStringLiteral("toolbar-layout-two")), Qt::LeftButton);
  pump(50);
  EXPECT_EQ(tabs().layout(), ChartTileLayout::two);
  // The menu may be hidden or already deleted after the click. The QPointer turns null in the
  // second case, so both pass.
  EXPECT_TRUE(!menu || !menu->isVisible());
  // The first body may be gone with its menu, so the menu is opened anew and the pointer replaced.
  body = openMenu();
  ASSERT_NE(body, nullptr);
  QTest::mouseClick(body->findChild<QWidget*>(QStringLiteral("toolbar-layout-market-watch")), Qt::LeftButton);
  pump(50);
  // One call in all: choosing the layout earlier must not have touched the Market Watch.
  EXPECT_EQ(toggled, 1);
}

TEST_F(ChartShellTest, TheToolbarToolsKeepTheirButtonsAcrossChangesAndAPressLands) {
  listSymbols();
  AppShell& s = makeShell();
  auto* tools = new ChartToolbarTools(*s.chartScreen(), {}, root);
  tools->setGeometry(0, 0, 1000, 44);
  tools->show();
  pump(50);
  // QPointers turn null if the toolbar deletes its buttons, which is how a rebuild would show up
  // here.
  QPointer<QWidget> mn = tools->findChild<QWidget*>(QStringLiteral("toolbar-timeframe-MN1"));
  QPointer<QWidget> indicators = tools->findChild<QWidget*>(QStringLiteral("toolbar-indicators"));
  ASSERT_TRUE(mn && indicators);
  EXPECT_EQ(mn->accessibleName(), QStringLiteral("MN"));
  ASSERT_TRUE(waitFor([&] { return indicators->isVisible(); }, std::chrono::seconds(20)));
  // A press on MN, the tab changes meanwhile, then the release: MN is set.
  QTest::mousePress(mn, Qt::LeftButton);
  // Both changes make the toolbar update while the mouse button is down. If it replaced its
  // buttons to do so, the pressed one would vanish and the release would have no target.
  tabs().setTimeframe(tabs().activeId(), v0::TIMEFRAME_H1);
  tabs().setStyle(tabs().activeId(), ChartStyle::bars);
  pump(50);
  ASSERT_TRUE(mn);
  QTest::mouseRelease(mn, Qt::LeftButton);
  // H1 was set during the press, so MN1 here can come from nothing but the completed click.
  EXPECT_EQ(tabs().active().timeframe, v0::TIMEFRAME_MN1);
  pump(50);
  // Looking the button up by name again also rules out a new copy standing beside the old one.
  EXPECT_EQ(tools->findChild<QWidget*>(QStringLiteral("toolbar-timeframe-MN1")), mn.data());
  EXPECT_EQ(tools->findChild<QWidget*>(QStringLiteral("toolbar-indicators")), indicators.data());
  // A new tab: the same buttons act on it.
  tabs().addTab();
  pump(50);
  QTest::mouseClick(tools->findChild<QWidget*>(QStringLiteral("toolbar-timeframe-W1")), Qt::LeftButton);
  EXPECT_EQ(tabs().active().timeframe, v0::TIMEFRAME_W1);
  // W1 went to the new tab, which is active. The first tab keeps its MN1, so the buttons act on
  // whichever tab is active at the click.
  EXPECT_EQ(tabs().tabs().first().timeframe, v0::TIMEFRAME_MN1);
  EXPECT_TRUE(mn);
}

// Each timeframe chip is a button that says whether it is the selected one,
// and the selected chip stands on the pill with the chip shadow under it.
TEST_F(ChartShellTest, TheTimeframeChipsSayWhichIsSelectedAndTheSelectedOneHasTheChipShadow) {
  listSymbols();
  AppShell& s = makeShell();
  auto* tools = new ChartToolbarTools(*s.chartScreen(), {}, root);
  tools->setGeometry(0, 0, 1000, 44);
  tools->show();
  // Makes H1 the selected chip whatever timeframe the tab started with, with M5 as the unselected
  // one to compare with.
  tabs().setTimeframe(tabs().activeId(), v0::TIMEFRAME_H1);
  pump(50);
  QWidget* h1 = tools->findChild<QWidget*>(QStringLiteral("toolbar-timeframe-H1"));
  QWidget* m5 = tools->findChild<QWidget*>(QStringLiteral("toolbar-timeframe-M5"));
  ASSERT_TRUE(h1 && m5);
  for (auto [chip, selected] : {std::pair{h1, true}, std::pair{m5, false}}) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(chip);
    EXPECT_EQ(node->role(), QAccessible::Button) << chip->objectName().toStdString();
    // The flags of QAccessible::State are one-bit integer fields; the casts make these comparisons
    // between bools.
    EXPECT_EQ(bool(node->state().selectable), true) << chip->objectName().toStdString();
    EXPECT_EQ(bool(node->state().selected), selected) << chip->objectName().toStdString();
  }
  // One pixel under the chip's bottom edge, in the pill's 2-pixel inset.
  const QImage shot = tools->grab().toImage();
  // Gives the grey level, 0 to 255, of the pixel below the middle of a chip. Rows run from 0 to
  // height - 1, so y = height is the first row outside. A chip 28 wide and 24 high at (100, 10)
  // gives (114, 34), which becomes (228, 68) in an image with a device pixel ratio of 2.
  auto under = [&](QWidget* chip) {
    const QPoint at = chip->mapTo(tools, QPoint(chip->width() / 2, chip->height())) * shot.devicePixelRatio();
    return qGray(shot.pixel(at));
  };
  // Used for the theme's name in the failure message. The check compares two pixels of one grab
  // and so needs no fixed colour for either theme.
  const auto& t = QkStyleContext::qk(tools);
  // The shadow and its divider-coloured edge: not the bare pill.
  EXPECT_GT(std::abs(under(h1) - under(m5)), 3) << "selected " << under(h1) << ", other " << under(m5)
                                                << (t.brightness == QkBrightness::dark ? " (dark)" : " (light)");
  tabs().setTimeframe(tabs().activeId(), v0::TIMEFRAME_M5);
  pump(50);
  // The accessible state is asked for again after the change, and both chips are checked, so that
  // the old one is seen to give up its selection.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(m5)->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(h1)->state().selected);
}

// The toolbar's timeframe chips and style buttons are keyboard stops: Enter
// and Space press them, and the kit's focus ring shows while one is focused.
TEST_F(ChartShellTest, TheToolbarToolsTakeTheFocusAndActOnEnterAndSpace) {
  listSymbols();
  AppShell& s = makeShell();
  auto* tools = new ChartToolbarTools(*s.chartScreen(), {}, root);
  tools->setGeometry(0, 0, 1000, 44);
  tools->show();
  // A widget has the keyboard focus only in the active window, so the hasFocus checks below depend
  // on this.
  root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root));
  pump(50);
  // Looks through the focus rings anywhere under the root, as a ring needn't be a child of the
  // widget it surrounds. Both rectangles are mapped to the root's coordinates, and a visible ring
  // that overlaps the widget counts.
  auto ringOn = [&](QWidget* w) {
    for (QkFocusRing* r : root->findChildren<QkFocusRing*>())
      if (r->ringVisible() && r->isVisible() &&
          QRect(r->mapTo(root, QPoint(0, 0)), r->size()).intersects(QRect(w->mapTo(root, QPoint(0, 0)), w->size())))
        return true;
    return false;
  };
  // Qt has two codes for Enter: Key_Return for the main key and Key_Enter for the one on the
  // keypad. Both are tried, along with Space, over chips and style buttons.
  const struct {
    const char* key;
    Qt::Key press;
  } cases[] = {{"toolbar-timeframe-W1", Qt::Key_Return}, {"toolbar-style-bars", Qt::Key_Space},
               {"toolbar-timeframe-M5", Qt::Key_Space}, {"toolbar-style-line", Qt::Key_Enter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    QWidget* w = tools->findChild<QWidget*>(QString::fromLatin1(c.key));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
    // From the second round on, the previous control still has the focus and its ring, so this
    // also checks that its ring isn't taken for this control's.
    EXPECT_FALSE(ringOn(w));
    w->setFocus(Qt::TabFocusReason);
    pump(10);
    ASSERT_TRUE(w->hasFocus());
    EXPECT_TRUE(ringOn(w));
    QTest::keyClick(w, c.press);
    pump(50);
  }
  // The cases alternate between timeframe and style, so the last of each kind stands at the end:
  // M5 after W1, and line after bars.
  EXPECT_EQ(tabs().active().timeframe, v0::TIMEFRAME_M5);
  EXPECT_EQ(tabs().active().style, ChartStyle::line);
}

TEST_F(ChartShellTest, TheTemplatesPopupAppliesDeletesAndOffersSaving) {
  listSymbols();
  AppShell& s = makeShell();
  TemplatesStore* store = s.chartScreen()->templates();
  ASSERT_NE(store, nullptr);
  auto* button = new QWidget(root);
  button->setGeometry(10, 10, 28, 28);
  button->show();
  QList<QString> applied;
  // Shared by all three openings of the popup. onApply records the names, so the test can tell
  // applying from deleting.
  const TemplatesMenuInputs in{.store = store,
                               .currentTemplate = [] { return ChartTemplate{.name = QStringLiteral("EURUSD")}; },
                               .onApply = [&applied](const ChartTemplate& t) { applied << t.name; }};
  const auto bodyOf = [](QMenu* menu) { return menu->findChild<QWidget*>(QStringLiteral("overlay-menu-body")); };

  // Empty: the disabled note, then saving.
  QMenu* menu = openTemplatesMenu(button, in);
  pump(30);
  QWidget* body = bodyOf(menu);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->width(), 244);
  auto* none = body->findChild<QWidget*>(QStringLiteral("chart-templates-none"));
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->isEnabled());
  EXPECT_EQ(none->height(), 48);
  auto* save = body->findChild<QWidget*>(QStringLiteral("chart-templates-save"));
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  menu->close();
  pump(20);

  // Both saves are awaited, so the store holds the two templates before the popup is opened again.
  awaitTask(store->save(ChartTemplate{.name = QStringLiteral("A&B")}));
  awaitTask(store->save(ChartTemplate{.name = QStringLiteral("Swing")}));
  menu = openTemplatesMenu(button, in);
  pump(30);
  body = bodyOf(menu);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->findChild<QWidget*>(QStringLiteral("chart-templates-none")), nullptr);
  auto* amp = body->findChild<QWidget*>(QStringLiteral("chart-template-A&B"));
  ASSERT_NE(amp, nullptr);
  // Qt reads & in menu text as the mark of a shortcut letter, so this name shows that the row
  // keeps the character as it is.
  EXPECT_EQ(amp->accessibleName(), QStringLiteral("A&B"));
  QPointer<QMenu> open(menu);
  QTest::mouseClick(amp, Qt::LeftButton, {}, QPoint(40, 24));
  pump(30);
  EXPECT_EQ(applied, QList<QString>{QStringLiteral("A&B")});
  // The popup may delete itself on closing; the QPointer lets a deleted one pass as well as a
  // hidden one.
  EXPECT_TRUE(!open || !open->isVisible());

  // The cross deletes without applying.
  menu = openTemplatesMenu(button, in);
  pump(30);
  auto* cross = bodyOf(menu)->findChild<QWidget*>(QStringLiteral("chart-template-Swing-delete"));
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->accessibleName(), QStringLiteral("Delete"));
  QTest::mouseClick(cross, Qt::LeftButton);
  // Deletion finishes after the click has returned, so the test polls the store for it.
  EXPECT_TRUE(waitFor([&] { return store->templates().size() == 1; }));
  EXPECT_EQ(store->templates().front().name, QStringLiteral("A&B"));
  // Still the single entry from the A&B click, so the cross did not set off its row as well.
  EXPECT_EQ(applied.size(), 1);
}

TEST_F(ChartShellTest, ALetterTypedOnTheChartOpensTheSearchAndAPickSetsTheActiveTab) {
  listSymbols();
  AppShell& s = makeShell();
  QWidget* pane = s.chartFocus();
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_G);
  ASSERT_NE(s.symbolSearch(), nullptr);
  SymbolSearch* search = s.symbolSearch();
  // The key was sent without Shift, so the text is a small g. The one row found for it below is
  // GBPUSD, so the search doesn't mind the case.
  EXPECT_EQ(search->text(), QStringLiteral("g"));
  EXPECT_EQ(search->parentWidget(), s.searchOverlay());
  EXPECT_EQ(search->y(), 48);
  // Centred in the overlay with integer division: an overlay of 1400 and a search of 480 would
  // give x = 460.
  EXPECT_EQ(search->x(), (s.searchOverlay()->width() - search->width()) / 2);
  // The field takes the focus after the event loop has run; the keys below are meant for it.
  ASSERT_TRUE(waitFor([&] { return search->field()->hasFocus(); }));
  // The row is a button for assistive technology, its description as text.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(search->list()->widget());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 1);
  EXPECT_EQ(list->child(0)->role(), QAccessible::Button);
  // The name joins symbol and description. The tags sent by the gateway must come through as
  // characters, not be taken as formatting.
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("GBPUSD, Pound & <b>Dollar</b>"));
  // The first result is selected without an arrow key, which is why Enter alone can pick it.
  EXPECT_TRUE(list->child(0)->state().selected);
  // A shortcut letter is not a typed letter; Enter picks.
  QTest::keyClick(search->field(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return tabs().active().symbol == QStringLiteral("GBPUSD"); }));
  // The search text is gone once the pick has landed, while the widget itself is checked after the
  // event loop has run again.
  EXPECT_FALSE(s.searchText());
  pump(20);
  EXPECT_EQ(s.symbolSearch(), nullptr);
  // One tab still: the pick changed the symbol of the active tab and did not open another.
  EXPECT_EQ(tabSymbols(), QStringList{QStringLiteral("GBPUSD")});

  // Ctrl+G is no letter; a letter the page reports opens a fresh search.
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_G, Qt::ControlModifier);
  EXPECT_FALSE(s.searchText());
  ChartTile* tile = s.chartScreen()->tileFor(tabs().activeId());
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(waitFor([&] { return tile->pageLoads() >= 1; }, std::chrono::seconds(20)));
  // Sends the signal that the page's bridge gives for a typed letter, so this part needs no focus
  // in the web view. The letter arrives as a capital and is shown unchanged.
  emit tile->host().bridge().userAction(ChartKeyTyped{QStringLiteral("E")});
  ASSERT_NE(s.symbolSearch(), nullptr);
  EXPECT_EQ(s.symbolSearch()->text(), QStringLiteral("E"));
  QTest::keyClick(s.symbolSearch()->field(), Qt::Key_Escape);
  EXPECT_FALSE(s.searchText());
  // Escape closes the search without picking, although E would have matched EURUSD.
  EXPECT_EQ(tabs().active().symbol, QStringLiteral("GBPUSD"));

  // The View menu's entry opens it empty.
  s._findSymbol();
  ASSERT_NE(s.symbolSearch(), nullptr);
  EXPECT_EQ(s.symbolSearch()->text(), QString());
  // An empty search lists both of the gateway's symbols.
  EXPECT_EQ(s.symbolSearch()->results().size(), 2u);
}

TEST_F(ChartShellTest, ABurstOfLettersTypedOnTheChartPageLandsWholeInTheSearch) {
  listSymbols();
  AppShell& s = makeShell();
  ChartTile* tile = s.chartScreen()->tileFor(tabs().activeId());
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(waitFor([&] { return tile->pageLoads() >= 1; }, std::chrono::seconds(20)));
  // A web view hands its keyboard focus to an inner widget, its focus proxy. Key events have to go
  // to that one to reach the page.
  QWidget* page = tile->host().view().widget()->focusProxy();
  ASSERT_NE(page, nullptr);
  root->activateWindow();
  page->setFocus();
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == page; }));
  pump(100);
  // Three letters 40 ms apart, each to whatever has the focus then: the
  // page until the search's field takes it.
  for (Qt::Key key : {Qt::Key_G, Qt::Key_B, Qt::Key_P}) {
    // The target is read again for every key, because the focus moves from the page to the search
    // field at some point in the burst. A letter lost or overtaken during the move would spoil the
    // gbp expected below.
    QTest::keyClick(QApplication::focusWidget(), key);
    QTest::qWait(40);
  }
  // Letters typed on the page come back through its bridge some time later, so the text is polled.
  // The pointer is tested first, as the search may not exist yet.
  ASSERT_TRUE(waitFor([&] { return s.symbolSearch() && s.symbolSearch()->text() == QStringLiteral("gbp"); },
                      std::chrono::seconds(5)))
      << (s.symbolSearch() ? s.symbolSearch()->text().toStdString() : std::string("no search"));
  ASSERT_TRUE(waitFor([&] { return s.symbolSearch()->field()->hasFocus(); }));
  EXPECT_EQ(s.symbolSearch()->results().size(), 1u);
  // Later letters go on in the field itself.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_U);
  // This key goes straight to the field without the way through the page, so its text can be
  // checked at once.
  EXPECT_EQ(s.symbolSearch()->text(), QStringLiteral("gbpu"));
}

}  // namespace
}  // namespace qk::test
