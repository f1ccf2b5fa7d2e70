/*
 * Builds a real AppShell in a bare root widget, wired to a test gateway connection and a settings
 * database, and drives it with keys, clicks and direct calls. A test prepares the layout store and
 * any optional collaborators first and calls makeShell last, because the shell takes their
 * pointers when it is constructed. Slides and timeouts follow a clock that the tests advance by
 * hand, while gateway messages, database writes and coroutines need the event loop, so they are
 * awaited with waitFor or pump. Checks read the layout held by the shell, the widgets found by
 * object name, and the text stored in the database.
 */
#include <QAccessible>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app_shell.h"
#include "market/view/market_watch_screen.h"
#include "market/watchlist.h"
#include "settings/settings_controller_fixture.h"
#include "settings/settings_scope.h"
#include "core/widgets/connection_banner.h"
#include "core/widgets/panel_slide.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_toast_host.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/settings_db.h"
#include "shell/desktop_layout_store.h"
#include "shell/layout_toast.h"
#include "shell/panel_divider.h"
#include "shell/shell_regions.h"
#include "shell/shell_toolbox_header.h"
#include "shell/ticket_dock.h"
#include "alerts/alerts_scope.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_toast.h"
#include "shell/journal_log.h"
#include "shell/journal_view.h"
#include "shell/shell_menus.h"
#include "trade/shared_outbox.h"
#include "trade/trade_slot.h"
#include "shell/shell_toolbar.h"
#include "qk_ui/components/qk_chip.h"
#include "qk_ui/components/qk_spinner.h"
#include "support/app_support_dir.h"
#include "support/await_task.h"
#include "support/screen_check.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_fixture.h"
#include "trade/positions_store.h"
#include "qk_ui/components/ticket_parts.h"
#include "trade/ticket/order_ticket.h"
#include "trade/ticket/symbol_now.h"
#include "qk_ui/components/kit_fixture.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;
namespace ls = layout_sizes;

// The root widget owns the theme host, the scopes and the shell, all created under it, so deleting
// root takes the whole tree down. The store, watchlist, outbox, journal and menu host belong to
// the fixture and are lent to the shell as raw pointers; they have to outlive root.
class AppShellTest : public SettingsControllerFixture {
 protected:
  // Reduced motion is a process-wide switch, so it is turned off here for every test whatever an
  // earlier one left behind. The database is awaited before the test body runs, which lets a test
  // store a layout before the layout store reads it.
  void SetUp() override {
    SettingsControllerFixture::SetUp();
    QkMotion::setReduceMotion(false);
    makeController();
    connect();
    db = awaitTask(controller->database());
    ASSERT_TRUE(db);
  }
  // The order matters. Root goes first because the shell holds raw pointers to the watchlist,
  // outbox and store; deleting a null root is harmless, so tests may delete it themselves if they
  // also null it. The watchlist goes before the base class tears down, since it points at the
  // connection's state. The outbox is disposed and the event loop run once before the object
  // itself is released.
  void TearDown() override {
    // A store read the test held back at its gate goes on, so it ends.
    if (gate) gate->fire();
    delete root;
    root = nullptr;
    watchlist.reset();
    if (outbox) outbox->dispose();
    pump();
    outbox.reset();
    store.reset();
    db.reset();
    pump(20);
    SettingsControllerFixture::TearDown();
  }

  // The gate is looked at when the store calls the opener, not when the opener is made, so a test
  // has to set it before the load begins. With no gate the coroutine hands over the database
  // without suspending; with one it stays suspended until the gate fires.
  DesktopLayoutStore::Opener opener() {
    return [this]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
      if (gate) co_await qCoro(gate.get(), &AsyncSignal::fired);
      co_return std::shared_ptr<SettingsDb>(db);
    };
  }
  // With settle true the stored layout is already read when the shell is built, so the frame is
  // there at once. Tests of the waiting state pass false and set the gate first, otherwise there
  // would be no unfinished load to observe.
  void makeStore(bool settle = true) {
    store = std::make_unique<DesktopLayoutStore>(opener(), clock);
    if (settle) awaitTask(store->load());
  }
  // Call it after makeStore and after setting withAlerts, outbox and makeTrade, which are read
  // only here. The theme, localization and settings scopes are put under root before the shell so
  // that it finds them while it is being constructed. The root pointer is overwritten without
  // deleting the previous tree, so a test that builds several shells deletes root between them.
  AppShell& makeShell(QSize size = {1600, 900}, const char* locale = "en", Watchlist* watchlist = nullptr,
                      ShellOrderEntry orderEntry = {}) {
    root = new QWidget;
    root->resize(size);
    host = QkThemeHost::install(root, AppTheme::dark(0xff3b82f6));
    new LocalizationScope(root, LocaleId::fromTag(QString::fromLatin1(locale)));
    new SettingsScope(root, controller.get());
    if (withAlerts) alerts = new AlertsScope(root);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new AppShell({.connection = conn.get(),
                          .links = nullptr,
                          .journalNote = [this](const QString& n) { notes << n; },
                          .layoutStore = store.get(),
                          .updates = nullptr,
                          .savedAccounts = nullptr,
                          .journal = &journal,
                          .outbox = outbox.get(),
                          .menuHost = &menus,
                          .appVersion = QStringLiteral("1.1.3"),
                          .clock = &clock,
                          .makeTradeView = makeTrade,
                          .watchlist = watchlist,
                          .orderEntry = orderEntry},
                         root);
    layout->addWidget(shell);
    root->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
    pump();
    return *shell;
  }
  // Searches root's whole tree by object name and by type, so null means that the widget is
  // absent, that it has another class, or that root is already deleted. Hidden widgets are found
  // too; visibility has to be checked separately.
  template <typename T = QWidget>
  T* find(const char* key) const {
    return root ? root->findChild<T*>(QString::fromLatin1(key)) : nullptr;
  }
  ShellRegions& regions() const { return *shell->regions(); }
  // A watchlist over the gateway's EURUSD and GBPUSD.
  Watchlist& makeWatchlist() {
    // The watchlist is created before the symbol list is sent. The wait below covers only the
    // connection's own list of two symbols, not the watchlist, so callers still wait for ready()
    // after the shell is built.
    WatchlistInputs in;
    in.sessionState = &conn->state();
    in.serverKey = [] { return QStringLiteral("wss://shell-test/"); };
    in.clock = &clock;
    watchlist = std::make_unique<Watchlist>(std::move(in));
    v0::ServerMessage list;
    for (const char* n : {"EURUSD", "GBPUSD"}) {
      auto* b = list.mutable_symbol_list()->add_symbols();
      b->set_name(n);
      b->set_digits(5);
      b->set_min_volume(1000);
      b->set_max_volume(1'000'000);
      b->set_volume_step(1000);
      b->set_contract_size(100'000);
    }
    gateway.lastPeer()->send(list);
    EXPECT_TRUE(waitFor([&] { return conn->symbols().value() && conn->symbols().value()->size() == 2; }));
    return *watchlist;
  }
  // Reads the preference straight from the database rather than from the store, so it proves what
  // was really written. It is empty when nothing was ever saved.
  std::optional<QString> stored() { return awaitTask(db->pref(DesktopLayoutStore::kPrefKey)); }
  // Polls until no write is in progress and the stored text equals the encoded layout. The writing
  // check comes first, so the database is not read while a save is still under way.
  bool storedIs(const DesktopLayout& l) {
    return waitFor([&] { return !store->writing() && stored() == encodeDesktopLayout(l); });
  }
  // The key goes to whatever has the focus, as a real key press would, and to the shell's own
  // focus widget only when nothing has it. A test about lost focus must therefore check the focus
  // itself, because this fallback would hide the loss.
  void key(QKeyCombination k) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell->windowFocus();
    QTest::keyClick(target, k.key(), k.keyboardModifiers());
    pump();
  }
  // Puts a bare line edit in the dock in place of an order ticket, which is enough for docking and
  // closing tests and needs no symbols or prices. Its object name lets a test recognise the same
  // field after the ticket has moved.
  void openTicket(const QString& symbol = QStringLiteral("EURUSD")) {
    shell->ticketDock().show(symbol, [](QWidget* parent, TicketDockController&) -> QWidget* {
      auto* field = new QLineEdit(parent);
      field->setObjectName(QStringLiteral("ticket-volume"));
      return field;
    });
    pump();
  }
  // 300 ms of clock time is more than the 200 ms a closing slide takes, so one call ends a running
  // slide. The pump then lets the events posted at its end be handled.
  void settleSlides() {
    clock.advance(300ms);
    pump();
  }

  std::shared_ptr<SettingsDb> db;
  // Null means that the database opens without delay. When it is set, the opener waits for it, and
  // TearDown fires it in case the test did not.
  std::shared_ptr<AsyncSignal> gate;
  std::unique_ptr<DesktopLayoutStore> store;
  std::unique_ptr<Watchlist> watchlist;
  QWidget* root = nullptr;
  QkThemeHost* host = nullptr;
  AppShell* shell = nullptr;
  QStringList notes;
  JournalLog journal{&clock};
  ShellMenuHost menus;
  std::unique_ptr<SharedOutbox> outbox;
  // Read once in makeShell; setting it later adds no alerts scope.
  bool withAlerts = false;
  AlertsScope* alerts = nullptr;
  // Builds the content of the Trade tab. It is handed to the shell in makeShell, so it has to be
  // assigned before that call; left empty, the Trade tab shows its placeholder widget.
  std::function<QWidget*(QWidget*)> makeTrade;
};

TEST_F(AppShellTest, TheWaitingBoxShowsUntilTheStoredLayoutIsRead) {
  const DesktopLayout wide = DesktopLayout::defaults().copyWith({.marketWatchWidth = 420});
  // Written directly to the database, which the gate does not hold back, so the layout is stored
  // before the gated store asks for it. The width of 420 differs from the default 316, so the
  // final comparison cannot pass on defaults.
  awaitTask(db->setPref(DesktopLayoutStore::kPrefKey, encodeDesktopLayout(wide)));
  gate = std::make_shared<AsyncSignal>();
  makeStore(false);
  makeShell();
  auto* waiting = find("shell-waiting-for-layout");
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(waiting->isVisible());
  EXPECT_EQ(find("shell-regions"), nullptr);
  // A pixel near the corner is compared with the theme's background colour, which shows that the
  // waiting box paints the background itself and leaves no unpainted area while the layout is
  // read.
  EXPECT_EQ(waiting->grab().toImage().pixelColor(5, 5), QkStyleContext::qk(waiting).color(QkColorRole::bg));
  gate->fire();
  ASSERT_TRUE(waitFor([&] { return shell->layoutReady(); }));
  EXPECT_EQ(shell->currentLayout(), wide);
  EXPECT_TRUE(find("shell-regions")->isVisible());
  EXPECT_FALSE(waiting->isVisible());
}

TEST_F(AppShellTest, AStoreThatNeverAnswersGivesTheDefaultsAfterItsDeadline) {
  gate = std::make_shared<AsyncSignal>();
  makeStore(false);
  makeShell();
  EXPECT_FALSE(shell->layoutReady());
  // The gate stays closed, so the layout can come only from the deadline, which runs on the test's
  // clock. One second passes here without any real waiting.
  clock.advance(1s);
  ASSERT_TRUE(waitFor([&] { return shell->layoutReady(); }));
  EXPECT_EQ(shell->currentLayout(), DesktopLayout::defaults());
}

TEST_F(AppShellTest, AShellGoneBeforeTheLoadSettlesAppliesNothing) {
  gate = std::make_shared<AsyncSignal>();
  makeStore(false);
  makeShell();
  // The shell is destroyed while the load is still suspended at the gate. The store belongs to the
  // fixture and lives on, so it finishes its load after the gate fires, and its continuation must
  // not reach the deleted shell.
  delete root;
  root = nullptr;
  gate->fire();
  ASSERT_TRUE(waitFor([&] { return store->loaded(); }));
  pump(20);
  bool anyFrame = false;
  // With root gone, find() returns null whatever exists, so every widget of the application is
  // searched for a frame that might have been built too late.
  for (QWidget* w : QApplication::allWidgets()) anyFrame |= w->objectName() == u"shell-regions";
  EXPECT_FALSE(anyFrame);
}

TEST_F(AppShellTest, BindingsNeedExactlyTheirModifiers) {
  makeStore();
  makeShell();
  struct Case {
    const char* name;
    QKeyCombination keys;
    bool togglesToolbox;
  };
  const Case cases[] = {
      {"Ctrl+T", Qt::CTRL | Qt::Key_T, true},
      {"Ctrl+Shift+T", Qt::CTRL | Qt::SHIFT | Qt::Key_T, false},
      {"Alt+T", Qt::ALT | Qt::Key_T, false},
      {"T", QKeyCombination(Qt::Key_T), false},
      {"Alt+F9", Qt::ALT | Qt::Key_F9, false},
  };
  for (const Case& c : cases) {
    // Each case is compared with the state just before it, because the toggles add up. The toolbox
    // starts open and only the first case toggles it, so it must be closed when the loop ends.
    const bool before = shell->currentLayout().toolboxOpen;
    key(c.keys);
    EXPECT_EQ(shell->currentLayout().toolboxOpen != before, c.togglesToolbox) << c.name;
  }
  // Ctrl+T opens and closes the toolbox at once; Ctrl+M slides the Market Watch.
  ASSERT_FALSE(shell->currentLayout().toolboxOpen);
  key(Qt::CTRL | Qt::Key_T);
  EXPECT_TRUE(shell->currentLayout().toolboxOpen);
  EXPECT_FALSE(regions().toolboxSlide()->isRunning());
  EXPECT_EQ(regions().toolboxPanel()->height(), 250);
  key(Qt::CTRL | Qt::Key_M);
  EXPECT_FALSE(shell->currentLayout().marketWatchOpen);
  EXPECT_TRUE(regions().marketWatchSlide()->isRunning());
  // Halfway through the 200 ms the panel is still wider than the 36 px rail that replaces it. The
  // next 110 ms bring the total to 210 ms, just past the end, when the panel is hidden and the
  // rail shown.
  clock.advance(100ms);
  EXPECT_GT(regions().marketWatchPanel()->width(), 36);
  clock.advance(110ms);
  EXPECT_FALSE(regions().marketWatchSlide()->isRunning());  // closing takes 200 ms
  EXPECT_TRUE(regions().rail()->isVisible());
  EXPECT_FALSE(regions().marketWatchPanel()->isVisible());
  EXPECT_TRUE(storedIs(shell->currentLayout()));
  // The shown labels come from the bindings.
#ifndef Q_OS_MACOS
  EXPECT_EQ(AppShell::bindingLabel(AppShell::toggleToolboxKeys()), QStringLiteral("Ctrl+T"));
  EXPECT_EQ(AppShell::bindingLabel(AppShell::toggleMarketWatchKeys()), QStringLiteral("Ctrl+M"));
#endif
}

TEST_F(AppShellTest, EscapeClosesTheSettingsViewFirstThenTheTicket) {
  makeStore();
  makeShell();
  key(QKeyCombination(Qt::Key_Escape));  // nothing open: nothing happens
  EXPECT_FALSE(shell->settingsSection());
  // The ticket is opened first and the settings view over it, so both are open when Escape is
  // pressed. The table below gives the state after each press: the first closes only the settings
  // view, the second the ticket.
  openTicket();
  key(QKeyCombination(Qt::CTRL | Qt::Key_Comma));
  ASSERT_EQ(shell->settingsSection(), SettingsSection::appearance);
  ASSERT_TRUE(waitFor([&] { return shell->settingsView()->isOpen(); }));
  EXPECT_FALSE(regions().isVisible());  // kept built, hidden
  struct Step {
    bool settingsOpen;
    bool ticketOpen;
  };
  const Step after[] = {{false, true}, {false, false}};
  for (const Step& s : after) {
    key(QKeyCombination(Qt::Key_Escape));
    EXPECT_EQ(shell->settingsSection().has_value(), s.settingsOpen);
    EXPECT_EQ(shell->ticketDock().isOpen(), s.ticketOpen);
  }
  EXPECT_TRUE(regions().isVisible());
}

TEST_F(AppShellTest, ShortcutsWorkAgainAfterADialogClosesWithoutAClick) {
  makeStore();
  makeShell();
  QkRoute* dialog = showQkDialog(shell, [](QWidget* parent) {
    auto* content = new QLineEdit(parent);
    content->setObjectName(QStringLiteral("dialog-field"));
    return content;
  });
  ASSERT_NE(dialog, nullptr);
  pump(20);
  // The focus is put into the dialog so that key() sends Ctrl+T there. The toolbox starts open and
  // has to stay open, since bindings must not reach the shell under a dialog.
  find("dialog-field")->setFocus();
  key(Qt::CTRL | Qt::Key_T);
  EXPECT_TRUE(shell->currentLayout().toolboxOpen) << "a binding fired under the dialog";
  dialog->dismiss();
  ASSERT_TRUE(waitFor([&] { return QkRouteStack::of(shell->window())->top() == nullptr; }));
  pump(200);
  // The focus has to come back to the shell on its own, with no click to help it. This wait is
  // what proves it: without it, key() would fall back to the shell's focus widget and the last
  // check would pass even with the focus lost.
  ASSERT_TRUE(waitFor([&] {
    QWidget* f = QApplication::focusWidget();
    return f && (f == shell->windowFocus() || shell->windowFocus()->isAncestorOf(f));
  }));
  key(Qt::CTRL | Qt::Key_T);
  EXPECT_FALSE(shell->currentLayout().toolboxOpen);
}

TEST_F(AppShellTest, ExactlyOneConnectionBannerWhileReconnecting) {
  makeStore();
  makeShell();
  // A screen inside the body shows its own banner, as the chart area will.
  ConnectionBannerParams p;
  p.state = &conn->state();
  p.pricesDelayed = &conn->pricesDelayed();
  p.delayPolicy = &conn->priceDelayPolicy();
  // This banner reads the same connection state as the window's own and sits inside the shell.
  // While the window's banner is up it must report no-banner, so that one lost connection is not
  // told twice; the count over the whole tree confirms it.
  auto* inner = new ConnectionBanner(p, regions().chartPane());
  peer().closeWith(4000);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  pump(20);
  auto* window = find<ConnectionBanner>("window-connection-banner");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->shownId(), QStringLiteral("connection-banner"));
  EXPECT_EQ(inner->shownId(), QStringLiteral("no-banner"));
  int shown = 0;
  for (ConnectionBanner* b : root->findChildren<ConnectionBanner*>()) shown += b->shownId() != u"no-banner";
  EXPECT_EQ(shown, 1);
}

TEST_F(AppShellTest, DividersDragClickAndStepAndEverySizeIsSaved) {
  makeStore();
  makeShell();
  PanelDivider* mw = regions().marketWatchDivider();
  ASSERT_EQ(mw->objectName(), QStringLiteral("market-watch-divider"));
  // The 6 px grip lies across the panel's edge: with the default width of 316 it starts at 316 - 3
  // = 313. It ends where the toolbox begins.
  EXPECT_EQ(mw->geometry(), QRect(313, 0, 6, regions().toolboxPanel()->y()));
  const QPoint at = mw->rect().center();
  QTest::mousePress(mw, Qt::LeftButton, {}, at);
  // The move event is built by hand so that it carries the left button as held, as during a real
  // drag. Moving 84 px from the default gives 316 + 84 = 400.
  QMouseEvent moveEvent(QEvent::MouseMove, at + QPoint(84, 0), mw->mapToGlobal(at + QPoint(84, 0)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(mw, &moveEvent);
  EXPECT_EQ(shell->currentLayout().marketWatchWidth, 400);
  EXPECT_EQ(regions().marketWatchPanel()->width(), 400);  // a drag follows at once
  QTest::mouseRelease(mw, Qt::LeftButton, {}, at + QPoint(84, 0));
  EXPECT_TRUE(storedIs(shell->currentLayout()));
  // A double click resets it with the slide.
  const QPoint now = mw->rect().center();
  // Two separate clicks, 100 ms apart on the test's clock. No double-click event is sent, so the
  // divider has to pair the clicks itself. The layout takes the default width at once, while the
  // panel is still sliding towards it.
  QTest::mouseClick(mw, Qt::LeftButton, {}, now);
  clock.advance(100ms);
  QTest::mouseClick(mw, Qt::LeftButton, {}, now);
  EXPECT_EQ(shell->currentLayout().marketWatchWidth, 316);
  EXPECT_TRUE(regions().marketWatchSlide()->isRunning());
  settleSlides();
  EXPECT_EQ(regions().marketWatchPanel()->width(), 316);
  // Arrow keys on the toolbox divider step by 8 and save each step.
  PanelDivider* tb = regions().toolboxDivider();
  // The focus is on the divider for the arrow keys. From the default height of 250 one step up
  // gives 258, and two steps down from there give 258 - 16 = 242.
  tb->setFocus();
  QTest::keyClick(tb, Qt::Key_Up);
  EXPECT_EQ(shell->currentLayout().toolboxHeight, 258);
  QTest::keyClick(tb, Qt::Key_Down);
  QTest::keyClick(tb, Qt::Key_Down);
  EXPECT_EQ(shell->currentLayout().toolboxHeight, 242);
  EXPECT_TRUE(storedIs(shell->currentLayout()));
  // Space closes it with the slide; the header stays.
  QTest::keyClick(tb, Qt::Key_Space);
  // A closed toolbox keeps a height of 34 px for its header and hides only its body, so there is
  // still something to click to open it again.
  settleSlides();
  EXPECT_EQ(regions().toolboxPanel()->height(), 34);
  EXPECT_FALSE(regions().toolboxBody()->isVisible());
  // The closed toolbox opens from a click on its header.
  QTest::mouseClick(regions().toolboxHeader(), Qt::LeftButton, {}, QPoint(regions().toolboxHeader()->width() / 2, 10));
  EXPECT_TRUE(shell->currentLayout().toolboxOpen);
}

TEST_F(AppShellTest, TheRailAndTheToolboxToggleOpenAndClose) {
  makeStore();
  makeShell();
  auto* toggle = find("toolbox-toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide Toolbox"));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(shell->currentLayout().toolboxOpen);
  EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show Toolbox"));
  shell->_slideMarketWatch();
  settleSlides();
  auto* rail = find("market-watch-rail");
  ASSERT_TRUE(rail->isVisible());
  EXPECT_EQ(rail->width(), 36);
  // The rail has to work from the keyboard as well: with the focus on it, Return opens the Market
  // Watch just as a click would.
  rail->setFocus();
  QTest::keyClick(rail, Qt::Key_Return);
  EXPECT_TRUE(shell->currentLayout().marketWatchOpen);
  settleSlides();
  EXPECT_FALSE(rail->isVisible());
  EXPECT_TRUE(storedIs(shell->currentLayout()));
}

TEST_F(AppShellTest, TheTicketDocksOnlyWhereTheChartKeeps600AndMovesWithItsValues) {
  makeStore();
  // 1260 is the narrowest window that can dock the ticket beside a default Market Watch: 344 for
  // the ticket, 316 for the Market Watch and exactly 600 for the chart.
  makeShell({1260, 800});
  openTicket();
  EXPECT_TRUE(shell->ticketDocked());
  ASSERT_NE(regions().dockedTicket(), nullptr);
  auto* field = find<QLineEdit>("ticket-volume");
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, QStringLiteral("0.30"));
  settleSlides();
  EXPECT_EQ(regions().dockedTicket()->width(), 344);
  EXPECT_EQ(regions().chartPane()->width(), 1260 - 344 - 316);
  // One pixel narrower: the same ticket floats over the chart.
  root->resize(1259, 800);
  // At 1259 the chart would get only 599 px, so the ticket floats. Finding the same field pointer
  // with its typed 0.30 shows that the ticket was moved to its new parent and not built again,
  // which would have lost the user's input.
  pump();
  EXPECT_FALSE(shell->ticketDocked());
  ASSERT_NE(regions().floatingTicket(), nullptr);
  EXPECT_EQ(find<QLineEdit>("ticket-volume"), field);
  EXPECT_TRUE(regions().floatingTicket()->isAncestorOf(field));
  EXPECT_EQ(field->text(), QStringLiteral("0.30"));
  // And back.
  root->resize(1400, 800);
  pump();
  EXPECT_TRUE(shell->ticketDocked());
  EXPECT_EQ(find<QLineEdit>("ticket-volume"), field);
  EXPECT_EQ(field->text(), QStringLiteral("0.30"));
  // Closing the floating ticket removes it at once.
  root->resize(1100, 800);
  pump();
  // At 1100 px the ticket floats, and a floating ticket leaves its region without a slide. The
  // dock may hold on to the ticket widget a little longer, so its release is awaited separately.
  shell->ticketDock().close();
  pump(20);
  EXPECT_EQ(regions().floatingTicket(), nullptr);
  EXPECT_TRUE(waitFor([&] { return !shell->ticketDock().holdsTicket(); }));
}

TEST_F(AppShellTest, AWideMarketWatchIsNarrowedForTheDockedTicketOnceAndGetsItsWidthBack) {
  awaitTask(db->setPref(DesktopLayoutStore::kPrefKey,
                        encodeDesktopLayout(DesktopLayout::defaults().copyWith({.marketWatchWidth = 500}))));
  makeStore();
  // With 1300 px, a 344 px ticket and 600 px kept for the chart, the Market Watch can have at most
  // 1300 - 344 - 600 = 356 px, so its stored 500 does not fit.
  makeShell({1300, 800});
  openTicket();
  settleSlides();
  EXPECT_TRUE(shell->ticketDocked());
  EXPECT_EQ(regions().marketWatchPanel()->width(), 356);
  ASSERT_TRUE(waitFor([&] { return find<LayoutToast>("layout-toast") != nullptr; }));
  EXPECT_EQ(find<LayoutToast>("layout-toast")->text(),
            QStringLiteral("Market Watch narrowed. The chart keeps 600 px while the ticket is docked."));
  EXPECT_EQ(notes.count(QStringLiteral("Market Watch narrowed. The chart keeps 600 px while the ticket is docked.")), 1);
  // Ten more pixels change the room available but the Market Watch stays narrowed. The message
  // belongs to the narrowing and not to each new size, so no second note may appear.
  root->resize(1310, 800);
  pump(20);
  EXPECT_EQ(notes.size(), 1);
  shell->ticketDock().close();
  settleSlides();
  pump(20);
  // Narrowing changes only the width shown. The user's 500 stays in the layout, which is why
  // closing the ticket can bring it back.
  EXPECT_EQ(regions().marketWatchPanel()->width(), 500);
  EXPECT_EQ(shell->currentLayout().marketWatchWidth, 500);
}

TEST_F(AppShellTest, SlidesRunInVirtualTimeWithoutLayingOutThePanelContents) {
  makeStore();
  makeShell();
  QWidget* list = regions().marketWatchContent();
  const QSize listSize = list->size();
  int resizes = 0;
  // Counts the resize events reaching the list and returns false, so they are still delivered. A
  // slide should move and clip the panel around a list of fixed size; a resize on every frame
  // would lay out all the rows again.
  struct Counter : QObject {
    int* n;
    explicit Counter(int* c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) ++*n;
      return false;
    }
  } counter(&resizes);
  list->installEventFilter(&counter);
  shell->_toggleMarketWatch();
  // 12 steps of 16 ms make 192 ms, a frame short of the 200 ms slide, so the panel must still be
  // visible.
  for (int i = 0; i < 12; ++i) clock.advance(16ms);
  EXPECT_EQ(regions().marketWatchPanel()->isVisible() ? 1 : 0, 1);
  settleSlides();
  shell->_toggleMarketWatch();
  // In the middle of opening, the panel has to lie strictly between the rail's 36 px and the full
  // 316 px, which shows that the width really moves and does not jump.
  clock.advance(120ms);
  const int midway = regions().marketWatchPanel()->width();
  EXPECT_GT(midway, 36);
  EXPECT_LT(midway, 316);
  settleSlides();
  EXPECT_EQ(regions().marketWatchPanel()->width(), 316);
  EXPECT_EQ(resizes, 0);
  EXPECT_EQ(list->size(), listSize);
  // With reduced motion every slide is immediate.
  QkMotion::setReduceMotion(true);
  shell->_toggleMarketWatch();
  EXPECT_FALSE(regions().marketWatchSlide()->isRunning());
  EXPECT_TRUE(regions().rail()->isVisible());
  EXPECT_FALSE(shell->animatePanels());
  QkMotion::setReduceMotion(false);
}

TEST_F(AppShellTest, ResetIsUndoneFromItsToast) {
  makeStore();
  makeShell();
  // Two changes from the defaults, a width of 400 and a closed toolbox, so that the undo below has
  // to restore more than one value. They are confirmed as stored before the reset.
  shell->_resizeMarketWatch({400, PanelTag::none, false});
  shell->_toggleToolbox();
  const DesktopLayout before = shell->currentLayout();
  ASSERT_TRUE(storedIs(before));
  shell->_resetLayout();
  EXPECT_EQ(shell->currentLayout(), DesktopLayout::defaults());
  EXPECT_TRUE(shell->animatePanels());
  EXPECT_EQ(notes, QStringList{QStringLiteral("Layout reset")});
  auto* toast = find<LayoutToast>("layout-toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->firstPart(), QStringLiteral("Layout reset."));
  EXPECT_EQ(toast->restPart(), QStringLiteral("Sizes are back to default."));
  // The toast is 520 px wide and centred in the 1600 px window, so it starts at (1600 - 520) / 2 =
  // 540. Its lower edge stays 42 px above the window's bottom.
  EXPECT_EQ(toast->geometry(), QRect(540, 900 - 42 - toast->height(), 520, toast->height()));
  ASSERT_NE(toast->bar(), nullptr);
  EXPECT_TRUE(storedIs(DesktopLayout::defaults()));
  // A second reset keeps the layout from before the first.
  shell->_resetLayout();
  // If the second reset replaced the remembered layout, it would remember the defaults, and Undo
  // would then bring back nothing the user had.
  EXPECT_EQ(shell->restoreLayout(), before);
  settleSlides();
  auto* undo = find<QkButton>("layout-reset-undo");
  ASSERT_NE(undo, nullptr);
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_EQ(shell->currentLayout(), before);
  EXPECT_FALSE(shell->restoreLayout());
  EXPECT_TRUE(storedIs(before));
  settleSlides();
  EXPECT_EQ(regions().marketWatchPanel()->width(), 400);
  EXPECT_EQ(regions().toolboxPanel()->height(), 34);
}

TEST_F(AppShellTest, TheResetToastClosesAfterFourSecondsAndEndsTheUndo) {
  makeStore();
  makeShell({1000, 800});
  shell->_resetLayout();  // already default: shows, nothing moves
  EXPECT_FALSE(shell->animatePanels());
  auto* toast = find<LayoutToast>("layout-toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->width(), 520);
  EXPECT_EQ(toast->x(), 240);
  // The clock is advanced in separate steps because the four seconds start only once the toast has
  // come in. After that, 3990 ms is 10 ms short of the limit, so Undo is still offered; 20 ms more
  // pass it, and the last 200 ms let the toast leave.
  clock.advance(160ms);
  clock.advance(3990ms);
  EXPECT_TRUE(shell->restoreLayout().has_value());
  clock.advance(20ms);
  clock.advance(200ms);
  ASSERT_TRUE(waitFor([&] { return !shell->restoreLayout().has_value(); }));
  EXPECT_EQ(shell->resetToast(), nullptr);
}

TEST_F(AppShellTest, TheFrameInBothThemesAndLanguages) {
  makeStore();
  struct Case {
    const char* locale;
    bool dark;
    const char* tab;
    const char* toggle;
  };
  const Case cases[] = {
      {"en", true, "Trade", "Hide Toolbox"},
      {"en", false, "Trade", "Hide Toolbox"},
      {"zh-Hant", true, "交易", "隱藏工具箱"},
      {"zh-Hant", false, "交易", "隱藏工具箱"},
  };
  for (const Case& c : cases) {
    makeShell({1400, 860}, c.locale);
    // The theme is changed on a shell that is already built, so the light cases also show that a
    // live frame takes over new colours.
    host->setTheme(c.dark ? AppTheme::dark(0xff3b82f6) : AppTheme::light(0xff3b82f6));
    shell->_slideMarketWatch();  // the rail, then back, so both states are drawn once
    settleSlides();
    EXPECT_TRUE(find("market-watch-rail")->isVisible());
    shell->_slideMarketWatch();
    settleSlides();
    pump(20);
    const QImage image = checkedGrab(root);
    image.save(screenshotDir() + QStringLiteral("/shell-frame-%1-%2.png")
                                     .arg(QString::fromLatin1(c.locale), c.dark ? "dark" : "light"));
    const QkColorTokens& tokens = QkStyleContext::qk(shell);
    // The title row lies on the surface colour.
    EXPECT_EQ(image.pixelColor(4, 4), tokens.color(QkColorRole::surface)) << c.locale;
    const QWidget* panel = find("market-watch-panel");
    EXPECT_EQ(image.pixelColor(panel->mapTo(root, QPoint(4, panel->height() - 4))), tokens.color(QkColorRole::surface));
    EXPECT_EQ(find("toolbox-tab-trade")->accessibleName(), QString::fromUtf8(c.tab));
    EXPECT_EQ(find("toolbox-toggle")->toolTip(), QString::fromUtf8(c.toggle));
    // makeShell overwrites root, so each shell is deleted before the next one is built. The
    // pointer is nulled for find() and TearDown.
    delete root;
    root = nullptr;
  }
}

TEST_F(AppShellTest, ALanguageChangeReachesTheBuiltFrame) {
  makeStore();
  makeShell();
  auto* scope = LocalizationScope::of(shell);
  ASSERT_NE(scope, nullptr);
  // The locale changes on the existing scope and no shell is rebuilt. Tooltips, divider texts, tab
  // names and menus that were made in English all have to follow.
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump();
  EXPECT_EQ(find("toolbox-toggle")->toolTip(), QStringLiteral("隱藏工具箱"));
  EXPECT_EQ(find("market-watch-rail")->toolTip(), QStringLiteral("顯示市場報價"));
  EXPECT_EQ(regions().marketWatchDivider()->params().label, QStringLiteral("市場報價寬度"));
  EXPECT_EQ(regions().marketWatchDivider()->valueText(), QStringLiteral("316 像素"));
  EXPECT_EQ(find("toolbox-tab-journal")->accessibleName(), QStringLiteral("日誌"));
  // The selected tab is announced as selected, the others not.
  for (auto [key, selected] : {std::pair{"toolbox-tab-trade", true}, std::pair{"toolbox-tab-journal", false}}) {
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(find(key));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->role(), QAccessible::Button);
    EXPECT_TRUE(tab->state().selectable) << key;
    EXPECT_EQ(bool(tab->state().selected), selected) << key;
  }
  const QList<ShellMenu> menus = shell->_menus();
  ASSERT_FALSE(menus.isEmpty());
  EXPECT_EQ(menus[0].label, QStringLiteral("檔案"));
  EXPECT_EQ(std::get<ShellMenuAction>(menus[0].entries.back()).label, QStringLiteral("登出"));
  shell->_resetLayout();
  auto* toast = find<LayoutToast>("layout-toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->firstPart(), QStringLiteral("版面已重設。"));
  // The accessible name joins both parts of the toast, so a screen reader hears the whole message
  // and not only its first part.
  EXPECT_EQ(toast->accessibleName(), QStringLiteral("版面已重設。尺寸已恢復預設。"));
}

TEST_F(AppShellTest, TheMarketWatchFillsItsPanelAndOpensTicketsInTheDock) {
  makeStore();
  Watchlist& watchlist = makeWatchlist();
  AppShell& s = makeShell({1600, 900}, "en", &watchlist);
  MarketWatchScreen* mw = s.marketWatch();
  ASSERT_TRUE(mw);
  EXPECT_EQ(regions().marketWatchContent(), mw);
  ASSERT_TRUE(waitFor([&] { return s.marketWatchFitWidth().has_value(); }));
  // The width that fits is the smallest width of the columns plus one pixel. The shell learns it
  // only after the screen is laid out, hence the wait above.
  EXPECT_EQ(*s.marketWatchFitWidth(), mw->columns().minWidth() + 1);
  ASSERT_TRUE(waitFor([&] { return watchlist.ready(); }));
  // A first run shows the stored default width, whatever the columns' fit
  // width: that is the divider's snap point.
  pump(30);
  EXPECT_EQ(s.currentLayout().marketWatchWidth, 316);
  EXPECT_EQ(regions().marketWatchDivider()->params().size, 316) << "fit width " << *s.marketWatchFitWidth();
  // A symbol that is not listed is refused by the return value. For a listed one the side and
  // volume are passed on to the ticket, which is checked below with 3000.
  EXPECT_FALSE(mw->openTicketFor(QStringLiteral("NOPE")));
  EXPECT_TRUE(mw->openTicketFor(QStringLiteral("GBPUSD"), v0::SIDE_BUY, 3000));
  pump(50);
  ASSERT_TRUE(s.ticketDock().holdsTicket());
  // The order ticket itself, docked, with the symbol and volume asked for.
  auto* ticket = qobject_cast<OrderTicket*>(s.ticketDock().currentTicket());
  ASSERT_TRUE(ticket);
  ASSERT_TRUE(regions().dockedTicket());
  EXPECT_TRUE(regions().dockedTicket()->isAncestorOf(ticket));
  EXPECT_TRUE(ticket->isVisible());
  EXPECT_EQ(ticket->symbol(), QStringLiteral("GBPUSD"));
  EXPECT_EQ(ticket->volume(), 3000);
  EXPECT_EQ(ticket->kind(), OrderTicket::Kind::market);
  // Its close control closes the dock.
  QTest::mouseClick(ticket->header()->closeButton(), Qt::LeftButton);
  pump(50);
  EXPECT_FALSE(s.ticketDock().isOpen());
  delete root;
  root = nullptr;
}

TEST_F(AppShellTest, ToolboxTabsAreBuiltOnFirstSelectionAndKeptAndOpenAClosedToolbox) {
  makeStore();
  makeShell();
  QWidget* journalView = find("toolbox-view-journal");
  ASSERT_NE(journalView, nullptr);
  // The tab's place exists from the start, but its view is made only when the tab is first chosen,
  // so an unused journal costs nothing at startup.
  EXPECT_EQ(journalView->findChild<JournalView*>(), nullptr);  // not built before it is chosen
  // The Trade tab starts opened: its place is built at once.
  EXPECT_NE(find("toolbox-view-trade")->findChild<QWidget*>(QStringLiteral("toolbox-coming-trade")), nullptr);
  EXPECT_NE(find("toolbox-view-history"), nullptr);
  EXPECT_EQ(find("toolbox-coming-history"), nullptr);
  shell->_toggleToolbox();  // closed
  ASSERT_TRUE(storedIs(DesktopLayout::defaults().copyWith({.toolboxOpen = false})));
  journal.note(QStringLiteral("kept"));
  shell->_selectToolboxTab(ToolboxTab::journal);
  pump();
  EXPECT_TRUE(shell->currentLayout().toolboxOpen);
  EXPECT_FALSE(shell->animatePanels());  // at once, without the slide
  EXPECT_TRUE(storedIs(DesktopLayout::defaults()));
  auto* view = journalView->findChild<JournalView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  // The selected row marks this view. After going to History and back, the same pointer and the
  // one selected row show that the view was hidden and not rebuilt.
  view->toggle(1);
  shell->_selectToolboxTab(ToolboxTab::history);
  pump();
  EXPECT_FALSE(view->isVisible());
  shell->_selectToolboxTab(ToolboxTab::journal);
  pump();
  EXPECT_EQ(journalView->findChild<JournalView*>(), view);
  EXPECT_EQ(view->selection().size(), 1);
  // The View menu's tab entries and the Trade tab's count.
  QStringList tabs;
  // A star marks a tab that has a count. This shell was given no positions store, so there is no
  // number to show and Trade appears without a star.
  for (const ShellToolboxTab& t : shell->_toolboxTabs(true)) tabs << t.label + (t.count ? QStringLiteral("*") : QString());
  EXPECT_EQ(tabs, (QStringList{QStringLiteral("Trade"), QStringLiteral("History"), QStringLiteral("Journal")}));
}

TEST_F(AppShellTest, TheTradeViewFollowsTheOrderStoreAndItsRetry) {
  auto gate = std::make_shared<AsyncSignal>();
  int attempts = 0;
  // The first opening fails at once, and the second waits at the gate before it fails, which keeps
  // the waiting view up long enough to look at. This local gate hides the fixture's member of the
  // same name, which stays null, so the layout store is not held back.
  outbox = std::make_unique<SharedOutbox>([&attempts, gate]() -> QCoro::Task<std::unique_ptr<OrderOutbox>> {
    if (++attempts == 1) throw std::runtime_error("disk full");
    co_await qCoro(gate.get(), &AsyncSignal::fired);
    throw std::runtime_error("still full");
  });
  // The root's one Trade view.
  makeTrade = [this](QWidget* place) -> QWidget* { return new TradeSlot(*outbox, {.connection = conn.get()}, place); };
  makeStore();
  makeShell();
  ASSERT_TRUE(waitFor([&] { return bool(outbox->error()); }));
  pump();
  auto* slot = find("toolbox-trade-slot");
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(find("toolbox-view-trade")->isAncestorOf(slot));
  auto* text = slot->findChild<QkTextView*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->plainText(),
            QStringLiteral("Couldn't open this device's order store, so orders can't be placed or closed."));
  auto* retry = find<QkButton>("outbox-open-retry");
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton);
  pump();
  // Exactly one new attempt came from the click. While it waits at the gate the slot shows a
  // spinner and no Retry, so a second opening cannot be asked for.
  EXPECT_EQ(attempts, 2);
  EXPECT_NE(slot->findChild<QkSpinner*>(), nullptr);
  EXPECT_EQ(find("outbox-open-retry"), nullptr);
  gate->fire();
  ASSERT_TRUE(waitFor([&] { return find("outbox-open-retry") != nullptr; }));
  const QImage image = checkedGrab(root);
  image.save(screenshotDir() + QStringLiteral("/shell-order-store-failed.png"));
}

// The Retry under the pointer asks for a new opening, which shows the
// waiting view at once: the pressed button goes only after its release.
TEST_F(AppShellTest, TheOrderStoresRetryOutlivesItsOwnRelease) {
  int attempts = 0;
  outbox = std::make_unique<SharedOutbox>([&attempts]() -> QCoro::Task<std::unique_ptr<OrderOutbox>> {
    ++attempts;
    throw std::runtime_error("disk full");
    // Never reached, but its presence makes the lambda a coroutine. Without it the exception would
    // leave the call itself instead of travelling through the returned task, where a failed
    // opening is reported.
    co_return std::unique_ptr<OrderOutbox>();
  });
  makeTrade = [this](QWidget* place) -> QWidget* { return new TradeSlot(*outbox, {.connection = conn.get()}, place); };
  makeStore();
  makeShell();
  ASSERT_TRUE(waitFor([&] { return bool(outbox->error()); }));
  pump();
  // A QPointer becomes null when its widget is deleted, so the checks below can ask whether the
  // button still exists without touching freed memory.
  QPointer<QkButton> retry = find<QkButton>("outbox-open-retry");
  ASSERT_TRUE(retry);
  QTest::mousePress(retry, Qt::LeftButton);
  pump();
  EXPECT_EQ(attempts, 1);
  // The click starts a new opening and replaces the view that contains this very button. Deleting
  // it at once would destroy it inside its own release handler, so the deletion has to be
  // deferred.
  QTest::mouseRelease(retry, Qt::LeftButton);
  EXPECT_TRUE(retry) << "still there when its release returns";
  EXPECT_EQ(attempts, 2) << "one new opening";
  // Deferred deletions are carried out here explicitly, which separates the two moments: the
  // button exists when its release returns and is gone right after this call.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(retry) << "then gone";
  ASSERT_TRUE(waitFor([&] { return find("outbox-open-retry") != nullptr; })) << "the second failure shows Retry again";
  EXPECT_EQ(attempts, 2);
}

TEST_F(AppShellTest, OverlaysCloseEachOtherAndEscapeClosesThemInOrder) {
  withAlerts = true;
  makeStore();
  makeShell();
  ASSERT_NE(alerts, nullptr);
  struct Case {
    const char* name;
    std::function<void()> open;
    bool settings, panel, search;
  };
  const Case cases[] = {
      {"settings", [&] { key(QKeyCombination(Qt::CTRL | Qt::Key_Comma)); }, true, false, false},
      {"panel over settings", [&] { shell->_toggleNotifications(); }, true, true, false},
      {"search closes both", [&] { key(QKeyCombination(Qt::CTRL | Qt::Key_F)); }, false, false, true},
      {"panel closes the search", [&] { shell->_toggleNotifications(); }, false, true, false},
      {"settings closes the panel", [&] { shell->_openSettings(SettingsSection::trading); }, true, false, false},
      {"search again", [&] { shell->_openSymbolSearch(QStringLiteral("e")); }, false, false, true},
  };
  // The cases build on each other, and the flags give the full state after each step. The settings
  // view may stay open under the notifications panel, but the search closes both, and opening
  // either of them closes the search.
  for (const Case& c : cases) {
    c.open();
    pump();
    EXPECT_EQ(shell->settingsSection().has_value(), c.settings) << c.name;
    EXPECT_EQ(shell->notificationsOpen(), c.panel) << c.name;
    EXPECT_EQ(shell->searchText().has_value(), c.search) << c.name;
    EXPECT_EQ(find("notifications-panel")->isVisible(), c.panel) << c.name;
    EXPECT_EQ(find("symbol-search-scrim")->isVisible(), c.search) << c.name;
  }
  // The search was opened twice in the table, once by Ctrl+F and once by the direct call, and each
  // opening counts as a new round.
  EXPECT_EQ(shell->searchRound(), 2);
  // Escape: the search first; with the panel over the settings view, the panel, then the view.
  key(QKeyCombination(Qt::Key_Escape));
  EXPECT_FALSE(shell->searchText());
  shell->_openSettings(SettingsSection::appearance);
  shell->_toggleNotifications();
  // Pairs of settings and panel after each Escape: the panel lies on top and closes first, then
  // the settings view.
  const std::pair<bool, bool> after[] = {{true, false}, {false, false}};
  for (const auto& [settings, panel] : after) {
    key(QKeyCombination(Qt::Key_Escape));
    EXPECT_EQ(shell->settingsSection().has_value(), settings);
    EXPECT_EQ(shell->notificationsOpen(), panel);
  }
  // The panel's size, and its scrim closes it while the title row stays live.
  shell->_toggleNotifications();
  pump();
  EXPECT_EQ(find("notifications-panel")->width(), 640);
  EXPECT_EQ(find("notifications-panel")->height(), 480);
  // The list is clipped to the panel's rounded bottom corners.
  QWidget* slot = find("notifications-slot");
  ASSERT_NE(slot, nullptr);
  // The mask leaves out the two bottom corner pixels, where the panel is rounded, and keeps the
  // top corner and the middle of the bottom edge. An unmasked list would paint square corners over
  // the rounding.
  const QRegion clip = slot->mask();
  ASSERT_FALSE(clip.isEmpty());
  EXPECT_FALSE(clip.contains(QPoint(0, slot->height() - 1)));
  EXPECT_FALSE(clip.contains(QPoint(slot->width() - 1, slot->height() - 1)));
  EXPECT_TRUE(clip.contains(QPoint(0, 0))) << "the top meets the header's line";
  EXPECT_TRUE(clip.contains(QPoint(slot->width() / 2, slot->height() - 1)));
  const QImage image = checkedGrab(root);
  image.save(screenshotDir() + QStringLiteral("/shell-notifications-panel.png"));
  QTest::mouseClick(find("notifications-scrim"), Qt::LeftButton, {}, QPoint(20, 300));
  pump();
  EXPECT_FALSE(shell->notificationsOpen());
  QTest::mouseClick(find("shell-bell"), Qt::LeftButton);
  pump();
  EXPECT_TRUE(shell->notificationsOpen());
}

// The shell hands the title row new parameters on every alerts change: a
// press on the bell before one and its release after still open the panel.
TEST_F(AppShellTest, APressOnTheBellSpanningAnAlertsChangeOpensTheNotifications) {
  withAlerts = true;
  makeStore();
  makeShell();
  ASSERT_NE(alerts, nullptr);
  // If the change rebuilt the title row, the button that took the press would be deleted and the
  // release would reach nothing. The QPointer shows that the same button is still there before the
  // release is sent.
  QPointer<QWidget> bell = find("shell-bell");
  ASSERT_TRUE(bell);
  const QPoint at = bell->rect().center();
  QTest::mousePress(bell, Qt::LeftButton, {}, at);
  emit alerts->changed();
  pump();
  ASSERT_TRUE(bell) << "the bell outlived the change";
  EXPECT_FALSE(shell->notificationsOpen());
  QTest::mouseRelease(bell, Qt::LeftButton, {}, at);
  pump();
  EXPECT_TRUE(shell->notificationsOpen());
}

TEST_F(AppShellTest, ThePanelNeedsTheAlertsScope) {
  makeStore();
  makeShell();
  shell->_toggleNotifications();
  pump();
  EXPECT_FALSE(find("notifications-panel")->isVisible());
  // The bell may be absent or merely hidden; both are accepted, as long as it offers no panel that
  // could not open.
  EXPECT_TRUE(!find("shell-bell") || !find("shell-bell")->isVisibleTo(root));
}

TEST_F(AppShellTest, NewOrderWithoutSymbolsSaysSoAndOtherwiseOpensTheTicketForTheFirstSymbol) {
  makeStore();
  Watchlist& watchlist = makeWatchlist();
  AppShell& s = makeShell({1600, 900}, "en", &watchlist);
  ASSERT_TRUE(waitFor([&] { return watchlist.ready(); }));
  const auto listed = conn->symbols().value();
  // An empty list is set directly on the connection, with no message from the gateway, to make the
  // state before any symbol has arrived. The real list was kept above and is put back before the
  // rest of the test.
  conn->symbols().set(std::make_shared<const std::vector<v0::SymbolBrief>>());
  key(QKeyCombination(Qt::Key_F9));
  EXPECT_FALSE(s.ticketDock().isOpen());
  auto* toast = find<QkToast>("shell-no-symbols-toast");
  ASSERT_NE(toast, nullptr);
  ASSERT_NE(toast->findChild<QkTextView*>(), nullptr);
  EXPECT_EQ(toast->findChild<QkTextView*>()->plainText(),
            QStringLiteral("Prices haven't loaded yet, so there is no symbol to trade."));
  conn->symbols().set(listed);
  pump();
  key(QKeyCombination(Qt::CTRL | Qt::Key_Comma));
  ASSERT_TRUE(s.settingsSection());
  // F9 is pressed while the settings view covers the frame. It has to close the view as well, or
  // the new ticket would open out of sight.
  key(QKeyCombination(Qt::Key_F9));
  pump(50);
  EXPECT_FALSE(s.settingsSection());
  auto ticketSymbol = [&]() -> QString {
    auto* ticket = qobject_cast<OrderTicket*>(s.ticketDock().currentTicket());
    return ticket ? ticket->symbol() : QString();
  };
  EXPECT_EQ(ticketSymbol(), QStringLiteral("EURUSD"));
  s.ticketDock().close();
  pump(20);
  // The toolbar's button does the same.
  auto* button = find<QkButton>("new-order-button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->label(), QStringLiteral("New order"));
  QTest::mouseClick(button, Qt::LeftButton);
  pump(50);
  EXPECT_EQ(ticketSymbol(), QStringLiteral("EURUSD"));
  // The chart's ticket action: the symbol, side and volume asked for; an unlisted symbol opens nothing new.
  s._openTicketFromChart(QStringLiteral("GBPUSD"), v0::SIDE_SELL, 2000);
  pump(50);
  auto* ticket = qobject_cast<OrderTicket*>(s.ticketDock().currentTicket());
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket->symbol(), QStringLiteral("GBPUSD"));
  EXPECT_EQ(ticket->volume(), 2000);
  // A request for an unlisted symbol must leave the open ticket alone, so GBPUSD stays and is
  // neither closed nor replaced by an empty ticket.
  s._openTicketFromChart(QStringLiteral("NOPE"), std::nullopt, std::nullopt);
  pump(50);
  EXPECT_EQ(ticketSymbol(), QStringLiteral("GBPUSD"));
  delete root;
  root = nullptr;
}

TEST_F(AppShellTest, TheTradeTabCountsOpenPositionsAndTheMarketWatchKnowsTheirSymbols) {
  makeStore();
  Watchlist& watchlist = makeWatchlist();
  PositionsStore positions(*conn);
  PendingOrdersStore pending(*conn);
  AppShell& s = makeShell({1600, 900}, "en", &watchlist, {.positions = &positions, .pendingOrders = &pending});
  ASSERT_TRUE(waitFor([&] { return watchlist.ready(); }));
  auto tradeTab = [&] { return find<ToolboxTabButton>("toolbox-tab-trade")->tab().count; };
  // Loading: no number.
  EXPECT_FALSE(s.tradeCount());
  EXPECT_FALSE(tradeTab());
  v0::ServerMessage snapshot;
  *snapshot.mutable_snapshot()->add_positions() = positionOf(1, "EURUSD", v0::SIDE_BUY, 3000, 108'000, 1);
  *snapshot.mutable_snapshot()->add_positions() = positionOf(2, "EURUSD", v0::SIDE_SELL, 1000, 108'100, 2);
  *snapshot.mutable_snapshot()->add_positions() = positionOf(3, "GBPUSD", v0::SIDE_BUY, 50'000, 126'000, 3);
  v0::ExecutionReport order;
  order.set_order_id(77);
  order.set_status(v0::ORDER_STATUS_PENDING);
  *snapshot.mutable_snapshot()->add_pending_orders() = order;
  gateway.lastPeer()->send(snapshot);
  ASSERT_TRUE(waitFor([&] { return s.tradeCount() == 3; }));
  pump();
  EXPECT_EQ(tradeTab(), 3);  // pending orders are not counted
  ASSERT_TRUE(waitFor([&] { return pending.orders().value() && pending.orders().value()->size() == 1; }));
  // Three positions give two symbols, since both EURUSD positions fall together in the set. The
  // Market Watch uses these symbols to refuse hiding a row that still has an open position.
  EXPECT_EQ(s._positionSymbols(), (std::set<QString>{QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")}));
  EXPECT_EQ(s.marketWatch()->hideReason(QStringLiteral("GBPUSD")),
            QStringLiteral("You have an open position in GBPUSD. Close it first."));
  v0::ServerMessage closed;
  v0::Position gone = positionOf(3, "GBPUSD", v0::SIDE_BUY, 50'000, 126'000, 3);
  // A position is closed by an update carrying the same id with the closed flag set. It was the
  // only one in GBPUSD, so the count drops to 2 and the reason against hiding that row goes away.
  gone.set_closed(true);
  *closed.mutable_position_update()->mutable_position() = gone;
  gateway.lastPeer()->send(closed);
  ASSERT_TRUE(waitFor([&] { return s.tradeCount() == 2; }));
  pump();
  EXPECT_EQ(tradeTab(), 2);
  EXPECT_EQ(s.marketWatch()->hideReason(QStringLiteral("GBPUSD")), std::nullopt);
  // The two stores are locals and end with this function, before TearDown runs. The shell points
  // at them, so root has to be deleted here, ahead of their disposal.
  delete root;
  root = nullptr;
  positions.dispose();
  pending.dispose();
}

TEST_F(AppShellTest, TheToolbarShowsAndChangesTheOrderSendingStyle) {
  makeStore();
  makeShell();
  auto* control = find<OrderStyleControl>("toolbar-order-style");
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(find("toolbar-order-style-slot")->isAncestorOf(control));
  EXPECT_TRUE(control->isVisible());
  auto chip = [&](const char* style) { return find<QkChip>((std::string("toolbar-order-style-") + style).c_str()); };
  // Lists the chips that exist in a fixed order, with a star after the selected one. A chip that
  // is missing is skipped, so one comparison checks presence, text and selection together.
  auto shown = [&] {
    QStringList out;
    for (const char* style : {"one_click", "confirm", "ticket"}) {
      if (QkChip* c = chip(style)) out << c->accessibleName() + (c->isSelected() ? QStringLiteral("*") : QString());
    }
    return out;
  };
  ASSERT_EQ(controller->orderStyle(), OrderStyle::confirm);
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("One click"), QStringLiteral("Confirm*"), QStringLiteral("Ticket")}));
  EXPECT_EQ(find<QkTextView>("toolbar-order-style-label")->plainText(), QStringLiteral("Order sending"));
  // The current style sends nothing; another is saved and shown.
  QTest::mouseClick(chip("confirm"), Qt::LeftButton);
  pump(20);
  EXPECT_TRUE(settings.writes().isEmpty());
  QTest::mouseClick(chip("ticket"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return controller->orderStyle() == OrderStyle::ticket; }));
  pump();
  EXPECT_EQ(settings.writes().size(), 1);
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("One click"), QStringLiteral("Confirm"), QStringLiteral("Ticket*")}));
  // A refused save is told in a toast.
  settings.setReply(GatewaySettings::Reply::refused);
  QTest::mouseClick(chip("confirm"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return find("toolbar-order-style-failed") != nullptr; }));
  EXPECT_EQ(find("toolbar-order-style-failed")->findChild<QkTextView*>()->plainText(),
            QStringLiteral("The server did not accept that. Try again."));
  // A refused save must not move the selection: the style stays the one the server last accepted.
  EXPECT_EQ(controller->orderStyle(), OrderStyle::ticket);
  // An account without one-click trading offers only Confirm and Ticket.
  AccountSettingsFields kept;
  // The push carries a whole set of settings, so the current style is repeated in it. Only the
  // one-click permission should change what is shown.
  kept.orderStyleDesktop = QStringLiteral("ticket");
  kept.oneClickAllowed = false;
  settings.setKept(kept);
  settings.push(*gateway.lastPeer());
  ASSERT_TRUE(waitFor([&] { return chip("one_click") == nullptr; }));
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("Confirm"), QStringLiteral("Ticket*")}));
  LocalizationScope::of(shell)->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump();
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("確認"), QStringLiteral("下單面板*")}));
  EXPECT_EQ(find<QkTextView>("toolbar-order-style-label")->plainText(), QStringLiteral("下單方式"));
  const QImage image = checkedGrab(find("shell-toolbar"));
  image.save(screenshotDir() + QStringLiteral("/shell-toolbar-zh.png"));
}

TEST_F(AppShellTest, MenusArePublishedOnceDisabledWhileCoveredAndWithdrawnWithTheShell) {
  makeStore();
  int told = 0;
  // Connected before the shell is built so that the very first publication is counted. The call is
  // qualified with QObject because the fixture has its own connect(), which hides it.
  QObject::connect(&menus, &ShellMenuHost::changed, [&] { ++told; });
  makeShell();
  pump(5);
  // Building the shell sets up many parts, yet the menus are published just once. The short pump
  // gives the publication time to be delivered.
  ASSERT_EQ(told, 1);
  QStringList labels;
  for (const ShellMenu& m : menus.menus()) labels << m.label;
  EXPECT_EQ(labels, (QStringList{QStringLiteral("File"), QStringLiteral("View"), QStringLiteral("Charts"),
                                 QStringLiteral("Tools"), QStringLiteral("Help")}));
  // No chart tabs: the three chart items are there but off; no alerts: no Alerts item.
  for (const ShellMenuEntry& e : menus.menus()[2].entries) EXPECT_FALSE(std::get<ShellMenuAction>(e).onSelected);
  EXPECT_FALSE(menus.signature().contains(QStringLiteral("Alerts")));
  EXPECT_TRUE(menus.signature().contains(QStringLiteral("Market Watch|Ctrl+M|true")));
  EXPECT_TRUE(menus.signature().contains(QStringLiteral("New order|F9|true")));
  // Two toggles lead back to the same layout, so the menu content ends up as it was and the count
  // must stay at 1.
  shell->_toggleToolbox();
  shell->_toggleToolbox();
  pump(5);
  EXPECT_EQ(told, 1);  // the same content is not published again
  // A dialog over the shell: every item off.
  QkRoute* dialog = showQkDialog(shell, [](QWidget* parent) { return new QWidget(parent); });
  pump(5);
  EXPECT_FALSE(menus.active());
  EXPECT_EQ(told, 2);
  dialog->dismiss();
  pump(20);
  EXPECT_TRUE(menus.active());
  // A language switch republishes in Chinese.
  LocalizationScope::of(shell)->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump(5);
  EXPECT_EQ(menus.menus()[0].label, QStringLiteral("檔案"));
  const int before = told;
  // The shell is deleted inside the test so that the withdrawal of its menus can be counted: the
  // host ends up empty after exactly one more signal.
  delete root;
  root = nullptr;
  pump(5);
  EXPECT_TRUE(menus.menus().isEmpty());
  EXPECT_EQ(told, before + 1);
}

TEST_F(AppShellTest, TheDockedTicketTellsWhatIsOpenInItsSymbol) {
  makeStore();
  Watchlist& watchlist = makeWatchlist();
  PositionsStore positions(*conn);
  PendingOrdersStore pending(*conn);
  v0::ServerMessage snapshot;
  *snapshot.mutable_snapshot()->add_positions() = positionOf(1, "EURUSD", v0::SIDE_BUY, 3000, 108'000, 1);
  *snapshot.mutable_snapshot()->add_positions() = positionOf(2, "EURUSD", v0::SIDE_SELL, 1000, 108'100, 2);
  *snapshot.mutable_snapshot()->add_positions() = positionOf(3, "GBPUSD", v0::SIDE_BUY, 50'000, 126'000, 3);
  // The stores are created before this snapshot is sent, so they receive it, and the shell is
  // built only after all three positions are in. The ticket therefore opens with data already
  // present.
  gateway.lastPeer()->send(snapshot);
  ASSERT_TRUE(waitFor([&] { return positions.view().value() && positions.view().value()->positions.size() == 3; }));
  AppShell& s = makeShell({1600, 900}, "en", &watchlist, {.positions = &positions, .pendingOrders = &pending});
  ASSERT_TRUE(waitFor([&] { return watchlist.ready(); }));
  ASSERT_TRUE(s.marketWatch()->openTicketFor(QStringLiteral("EURUSD")));
  pump(50);
  auto* ticket = qobject_cast<OrderTicket*>(s.ticketDock().currentTicket());
  ASSERT_TRUE(ticket);
  // The block shows a net amount: 3000 bought less 1000 sold leaves 2000, shown as 0.20 lots, so
  // 10'000 units make one lot. The 50'000 in GBPUSD must not be counted in.
  auto* now = ticket->findChild<SymbolNow*>();
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->isVisible());
  // Buys less sells, of this symbol only.
  EXPECT_EQ(now->lineText(), QStringLiteral("EURUSD: 0.20 lots open"));

  v0::ServerMessage closed;
  v0::Position sellGone = positionOf(2, "EURUSD", v0::SIDE_SELL, 1000, 108'100, 2);
  sellGone.set_closed(true);
  *closed.mutable_position_update()->mutable_position() = sellGone;
  gateway.lastPeer()->send(closed);
  // With the sell position closed only the buy of 3000 remains, and the line of the open ticket
  // changes to 0.30 lots by itself.
  EXPECT_TRUE(waitFor([&] { return now->lineText() == QStringLiteral("EURUSD: 0.30 lots open"); })) << now->lineText().toStdString();

  // A language switch through the shell reaches the docked ticket as it
  // stands: the same block and field, with the typed volume.
  auto* volume = ticket->findChild<QLineEdit*>(QStringLiteral("order-ticket-volume-field"));
  ASSERT_TRUE(volume);
  // The field already holds a volume, so it is selected first and the typed 0.4 replaces it
  // instead of being added to it.
  volume->selectAll();
  QTest::keyClicks(volume, QStringLiteral("0.4"));
  // These pointers would turn null if the language switch rebuilt the ticket. Checking them first
  // also makes the later reads through the plain pointers valid.
  const QPointer<QLineEdit> sameVolume(volume);
  const QPointer<SymbolNow> sameNow(now);
  LocalizationScope::of(shell)->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump(5);
  ASSERT_TRUE(sameVolume);
  ASSERT_TRUE(sameNow);
  EXPECT_EQ(volume->text(), QStringLiteral("0.4"));
  EXPECT_EQ(now->lineText(), QString::fromUtf8("EURUSD：持倉 0.30 手"));
  EXPECT_EQ(now->showTradeButton()->label(), QString::fromUtf8("在交易中查看"));
  LocalizationScope::of(shell)->setLocale(LocaleId::fromTag(u"en"));
  pump(5);

  // The button in the ticket leads to the positions it speaks of: the Trade tab is chosen and the
  // toolbox is open afterwards.
  QTest::mouseClick(now->showTradeButton(), Qt::LeftButton);
  pump(20);
  EXPECT_EQ(s.toolboxTab(), ToolboxTab::trade);
  EXPECT_TRUE(s.currentLayout().toolboxOpen);
  // As the shell and its ticket use the local position stores, the tree is deleted before the
  // stores are disposed and go out of scope.
  delete root;
  root = nullptr;
  positions.dispose();
  pending.dispose();
}

}  // namespace
}  // namespace qk::test
