/*
 * Brings up the panel in stages that tests can enter one by one: SetUp prepares the gateway's
 * market and the frame clock, online() logs in and sends the symbols, and build() makes the stores
 * and shows the screen. online() comes before build(), because the stores and the screen work on
 * the connection. The screen gets raw pointers to the fixture's members, so teardown runs from the
 * window down to the connection. After that, tick() and the other helpers act on the shown screen
 * and wait until the effect is there.
 */
#pragma once

// The Market Watch panel over a real connection to the local test gateway
// (pinned TLS), a real watchlist.sqlite and quote_cache.sqlite in a
// temporary support folder, frames stepped by hand and virtual time.

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "core/connection/connection_fixture.h"
#include "core/frame_clock.h"
#include "core/platform/app_folders.h"
#include "core/quote_cache.h"
#include "core/storage/sqlite_file.h"
#include "l10n/localization_scope.h"
#include "market/view/market_watch_screen.h"
#include "market/watchlist.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "support/await_task.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_market.h"

namespace qk::test {

inline v0::SymbolBrief brief(const char* name, int digits = 5, const char* description = "") {
  v0::SymbolBrief b;
  b.set_name(name);
  b.set_digits(uint32_t(digits));
  b.set_description(description);
  // Volumes are whole units that the row menu shows divided by 10000, so 1000 reads as 0.10.
  b.set_min_volume(1000);
  b.set_max_volume(1000000);
  b.set_volume_step(1000);
  b.set_contract_size(100000);
  b.set_price_origin(v0::PRICE_ORIGIN_SIMULATED);
  return b;
}

class MarketWatchFixture : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    setAppSupportDirectory(dir.path());
    QkFonts::ensureRegistered();
    // This setting and the support directory are global, so TearDown puts both back for the next
    // test.
    QkMotion::setReduceMotion(true);
    market = std::make_unique<GatewayMarket>(gateway);
    frames = std::make_unique<FrameClock>(clock, false);
    // A test may replace this list before it calls online(), which sends whatever is in it.
    list = {brief("EURUSD", 5, "Euro vs US Dollar"), brief("GBPUSD"), brief("USDJPY", 3), brief("XAUUSD", 2)};
  }
  void TearDown() override {
    // The window deletes the screen as its child, so the plain pointer is cleared first. The
    // watchlist goes before the cache it points to, and the cache ends its work before it is
    // destroyed.
    screen = nullptr;
    window.reset();
    watchlist.reset();
    if (cache) awaitTask(cache->dispose());
    cache.reset();
    ConnectionFixture::TearDown();
    // Waits for the database files to close while their temporary folder still exists.
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
    QkMotion::setReduceMotion(false);
  }

  // Returns once the connection holds a list of the same length; the value is null until the first
  // list arrives.
  void sendSymbols(const std::vector<v0::SymbolBrief>& symbols) {
    v0::ServerMessage m;
    for (const auto& s : symbols) *m.mutable_symbol_list()->add_symbols() = s;
    peer().send(m);
    ASSERT_TRUE(waitFor([&] { return conn->symbols().value() && conn->symbols().value()->size() == symbols.size(); }));
  }

  // Connected as account 1 with the symbol list sent.
  void online(uint64_t account = 1) {
    // The answer to the login is set up before the connection starts. A failed ASSERT in here ends
    // only this helper, not the test that called it.
    answerLogins({.accountId = account});
    make().start();
    ASSERT_TRUE(waitKind(Kind::connected));
    sendSymbols(list);
  }

  // The cache is loaded before the watchlist gets it. The gateway's address is read through a
  // function, at the time it is needed.
  void makeStores() {
    cache = std::make_unique<QuoteCache>([this] { return gateway.url(); }, clock);
    awaitTask(cache->load());
    WatchlistInputs in;
    in.sessionState = &conn->state();
    in.quoteCache = cache.get();
    in.serverKey = [this] { return gateway.url(); };
    in.clock = &clock;
    watchlist = std::make_unique<Watchlist>(std::move(in));
  }

  MarketWatchScreen& build(MarketWatchScreenInputs extra = {}, const QString& locale = QStringLiteral("en"),
                           QkThemeMode mode = QkThemeMode::dark, QSize size = QSize(420, 640)) {
    // Stores that exist already are kept, so a second build shows a new window over the same data.
    if (!watchlist) makeStores();
    window = std::make_unique<QWidget>();
    window->resize(size);
    QkThemeHost::install(window.get(), mode == QkThemeMode::dark ? AppTheme::dark(kTestAccent)
                                                                 : AppTheme::light(kTestAccent));
    new LocalizationScope(window.get(), LocaleId::fromTag(locale));
    auto* l = new QVBoxLayout(window.get());
    l->setContentsMargins(0, 0, 0, 0);
    // The fixture's own connection, stores and clocks replace whatever the caller set; the other
    // inputs pass through.
    MarketWatchScreenInputs in = std::move(extra);
    in.connection = conn.get();
    in.watchlist = watchlist.get();
    in.quoteCache = cache.get();
    in.lifecycle = &lifecycle;
    in.frames = frames.get();
    in.clock = &clock;
    screen = new MarketWatchScreen(std::move(in), window.get());
    l->addWidget(screen);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle(30);
    return *screen;
  }

  bool ready() { return waitFor([&] { return watchlist->ready() && !watchlist->rows().empty(); }); }

  // Sends a tick and waits until the panel's state has it, then runs a frame.
  void tick(const char* symbol, int64_t bid, int64_t ask, bool stale = false, int64_t tsUs = 0) {
    const int before = ticks;
    // Once the gateway has the subscription.
    ASSERT_TRUE(waitFor([&] {
      return market->sendTick(QString::fromLatin1(symbol), bid, ask, tsUs ? tsUs : clock.nowUs(), stale) >= 1;
    }));
    ++ticks;
    QuoteNotifier& n = screen->state().tickCache().notifierFor(QString::fromLatin1(symbol));
    // Each try runs a frame by hand, so a quote held for the next frame can reach the notifier. On
    // failure the message gives the number of ticks sent earlier.
    ASSERT_TRUE(waitFor([&] {
      frames->runFrame();
      return n.value() && n.value()->bid == bid && n.value()->stale == stale;
    })) << before;
    settle(10);
  }

  // Looks through every subscribe frame so far, so it doesn't tell whether the symbol is still
  // subscribed.
  bool subscribed(const char* symbol) {
    return waitFor([&] {
      for (const auto& f : market->subscribeFrames())
        if (f.contains(QString::fromLatin1(symbol))) return true;
      return false;
    });
  }

  template <typename W = QWidget>
  W* find(const QString& key) const {
    return window->findChild<W*>(key);
  }
  // Sends the press straight to the widget, so it needs no focus; no release follows.
  void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false) {
    QKeyEvent e(QEvent::KeyPress, k, mods, QString(), autoRepeat);
    QApplication::sendEvent(w, &e);
    settle(5);
  }
  void shoot(const QString& name) {
    settle(40);
    ASSERT_TRUE(checkedGrab(window.get()).save(screenshotDir() + "/" + name + ".png"));
  }

  // Declared before the stores, so it is destroyed after them.
  QTemporaryDir dir;
  std::unique_ptr<GatewayMarket> market;
  std::unique_ptr<FrameClock> frames;
  std::unique_ptr<QuoteCache> cache;
  std::unique_ptr<Watchlist> watchlist;
  std::unique_ptr<QWidget> window;
  MarketWatchScreen* screen = nullptr;
  std::vector<v0::SymbolBrief> list;
  int ticks = 0;
};

}  // namespace qk::test
