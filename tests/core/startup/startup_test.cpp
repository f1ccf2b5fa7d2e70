// The start-up sequence against the local test gateway: the fallbacks of a
// hung secure store in virtual time, the failure screen of a broken brand
// pack, the first-launch demo notice and the gate that follows each
// session state.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <memory>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "market/market_watch_columns_store.h"
#include "market/watchlist.h"
#include "qk/build_config.h"
#include "qk_ui/components/qk_button.h"
#include "settings/settings_db.h"
#include "support/await_task.h"
#include "support/qt_wait.h"
#include "support/startup_env.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/silent_listener.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {
namespace {

// Fixture for starts that run end to end: a test prepares the folder, store or gateway, builds one
// AppStarter from env(), calls start() and polls app() or routes() until the expected root or gate
// is up. The login notice, the router's screens, the first-price latch and the app folder live
// outside the fixture, so SetUp and TearDown reset them; otherwise one test's leftovers would
// steer the next one.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(gateway.listen());
    AfterFirstPrice::instance().resetForTests();
    pendingLoginNotice() = {};
  }
  void TearDown() override {
    // The starter goes first, while the store, gateway and folder it was given still exist. It is
    // null when a test was skipped or stopped early, and deleting null does nothing.
    delete starter;
    pump(10);
    // A test's login builder may capture its locals by reference, and those are gone by now, so it
    // must not stay registered for a later build.
    appRouter().registerScreen(gate_paths::login, {});
    setAppSupportDirectory({});
  }

  // Every environment points at this fixture's store, gateway and folder, so what a test writes
  // there before start() is what the start-up reads. The clock is null unless a test passes its
  // own.
  StartupEnv env(Clock* clock = nullptr) {
    StartupEnv e = gatewayStartupEnv(&storage, gateway.url(), folder.path());
    e.clock = clock;
    return e;
  }

  // Must run before start(). A failed ASSERT here leaves only this helper, not the calling test,
  // which would then go on without the marker.
  void markNoticeSeen() {
    QFile marker(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("1");
  }

  // Null until the start has finished and also when it ended on the failure screen, because the
  // cast rejects any other root type. Waiting for app() therefore means waiting for a successful
  // start.
  QkApp* app() const { return starter ? qobject_cast<QkApp*>(starter->root()) : nullptr; }
  QStringList routes() const { return app() ? app()->navigator()->routeNames() : QStringList(); }

  // Members are destroyed in reverse order, so the temporary folder is removed last.
  QTemporaryDir folder;
  TestGateway gateway;
  MemorySecureStorage storage;
  AppStarter* starter = nullptr;
};

TEST_F(StartupTest, HungSecureStoreFinishesAfterItsLimitsWithFallbacksAndTheLoginNotice) {
  markNoticeSeen();
  std::optional<LoginNotice> shown;
  // A login screen that only records the notice it was built with. The optional stays empty if the
  // screen is never built, which differs from being built with an empty notice. The parent owns
  // the returned widget.
  appRouter().registerScreen(gate_paths::login, [&](const GateScreenArgs& a) -> QWidget* {
    shown = a.loginNotice;
    return new QWidget(a.parent);
  });
  // Set before start(), since it is the start-up's own reads that have to hang.
  storage.setBehaviour(MemorySecureStorage::Behaviour::hang);
  VirtualClock clock;
  LogCapture log;
  starter = new AppStarter(env(&clock));
  starter->start();
  int64_t advancedMs = 0;
  // Each turn costs about 1 ms of real time and 100 ms of virtual time, so a 5 s limit takes about
  // 50 turns. The 20000 ms cap ends the loop after 200 turns if the start never finishes, and the
  // assertion below then fails.
  while (!app() && advancedMs < 20000) {
    // A moment of real time for what the file worker reads meanwhile.
    pump(1);
    clock.advance(std::chrono::milliseconds(100));
    advancedMs += 100;
  }
  ASSERT_NE(app(), nullptr);
  // The five reads share one 5 s limit; nothing else waits on the store.
  EXPECT_GE(advancedMs, 5000);
  // Five reads with a 5 s limit each, one after another, would need 25 s. The bound allows six 100
  // ms steps beyond one shared limit.
  EXPECT_LE(advancedMs, 5600);
  EXPECT_TRUE(log.containsPrefix(
      QStringLiteral("startup: WARNING: the device id could not be loaded from its store (no answer within 5 s); "
                     "using a temporary id for this run, not saved.\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "startup: WARNING: the stored session could not be read (no answer within 5 s); opening the login screen, "
      "nothing is cleared.")));
  EXPECT_EQ(routes(), QStringList{gate_paths::login});
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(shown->storeUnreadable);
  // The session waits for the login screen: nothing dialled.
  pump(50);
  EXPECT_EQ(gateway.connectionCount(), 0);
  // The reads left hanging end, so nothing waits on the store past the test.
  storage.setBehaviour(MemorySecureStorage::Behaviour::normal);
  // The store answers normally again before the release, so a read that follows a released one
  // does not hang in turn. The pump then lets the endings arrive before TearDown.
  storage.releaseHung();
  pump(20);
}

TEST_F(StartupTest, BrokenBrandPackShowsTheFailureScreenAndTryAgainStartsAfterItIsRepaired) {
  markNoticeSeen();
  const QString pack = QDir(folder.path()).filePath(QStringLiteral("brand.toml"));
  {
    // The inner scope closes the file, which flushes the text to disk before the starter reads it.
    QFile f(pack);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An array that is never closed is not valid TOML, so parsing fails.
    f.write("id = [broken");
  }
  StartupEnv e = env();
  e.brandAsset = pack;
  LogCapture log;
  starter = new AppStarter(e);
  starter->start();
  // Waits for any root, because app() stays null on the failure screen.
  ASSERT_TRUE(waitFor([&] { return starter->root() != nullptr; }));
  auto* failed = qobject_cast<StartupFailedApp*>(starter->root());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->windowTitle(), QStringLiteral("App could not start"));
  auto* retry = failed->findChild<QkButton*>(QStringLiteral("startup-failed-retry"));
  auto* quit = failed->findChild<QkButton*>(QStringLiteral("startup-failed-quit"));
  ASSERT_TRUE(retry && quit);
  EXPECT_EQ(retry->label(), QStringLiteral("Try again"));
  EXPECT_EQ(quit->label(), QStringLiteral("Quit"));
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("startup: ERROR: the brand pack could not be loaded: ")));
  pump(100);
  EXPECT_EQ(gateway.connectionCount(), 0);

  // Repaired: "Try again" reaches the normal first route.
  QFile::remove(pack);
  // QFile::copy refuses to overwrite an existing file, hence the removal just before.
  ASSERT_TRUE(QFile::copy(BrandPack::kAsset, pack));
  // The copy takes over the source's permissions, which may be read-only.
  QFile::setPermissions(pack, QFile::ReadOwner | QFile::WriteOwner);
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  // One failed start plus the retry, both on the same starter.
  EXPECT_EQ(starter->starts(), 2);
}

TEST_F(StartupTest, FreshProfileShowsTheDemoNoticeUnderTheBandAndContinueWritesTheMarker) {
  if (!qk::build::kPublicDemo) GTEST_SKIP() << "public-demo mode is off in this build";
  // In place before start(), so that this start's automatic sign-in gets an answer.
  DemoBroker broker(gateway);
  starter = new AppStarter(env());
  starter->resize(1024, 640);
  // isVisible() is true only when all parents are shown too, and the clicks below need widgets
  // that are laid out.
  starter->show();
  starter->start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  EXPECT_EQ(routes(), QStringList{gate_paths::demoNotice});
  auto* band = app()->findChild<DemoBand*>(QStringLiteral("public-demo-banner"));
  ASSERT_NE(band, nullptr);
  EXPECT_TRUE(band->isVisible());
  EXPECT_EQ(band->text(), QStringLiteral("Demo · virtual money · no real trades"));

  // The credential-free sign-in is refused; the notice stays until Continue.
  ASSERT_TRUE(waitFor([&] { return app()->connection().currentState().isAuthFailed(); }));
  // Gives a wrong route change time to happen; checked at once, the notice could still be up
  // merely because the state had not been handled yet.
  pump(20);
  EXPECT_EQ(routes(), QStringList{gate_paths::demoNotice});
  auto* go = app()->findChild<QkButton*>(QStringLiteral("demo-notice-continue"));
  ASSERT_NE(go, nullptr);
  QTest::mouseClick(go, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::login}; }));
  // Waited for separately, since the route can change before the marker is on disk.
  EXPECT_TRUE(waitFor([&] { return QFile::exists(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName)); }));
  EXPECT_TRUE(band->isVisible());

  // The demo sign-in reaches the shell; its "Log out" signs out for real.
  app()->connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
  // The whole list is compared, so the login gate must have been replaced and not left underneath
  // the shell.
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{QStringLiteral("/")}; }));
  QAction* logOut = nullptr;
  // The action is looked up again on each poll and must be enabled, because trigger() on a
  // disabled action does nothing.
  ASSERT_TRUE(waitFor([&] {
    logOut = app()->findChild<QAction*>(QStringLiteral("menu-file-log-out"));
    return logOut && logOut->isEnabled();
  }));
  logOut->trigger();
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::login}; }));
  // Leaving the shell alone would not prove a sign-out; the gateway must have received the
  // request.
  EXPECT_TRUE(waitFor([&] { return gateway.countOf(v0::ClientMessage::kLogoutRequest) == 1; }));
  EXPECT_TRUE(band->isVisible());
}

TEST_F(StartupTest, SessionStatesGiveTheirGateAloneAndTheHoldsKeepUnlockAndTheNotice) {
  markNoticeSeen();
  // No answer to the sign-in: the connection stays connecting.
  gateway.setSilent(true);
  starter = new AppStarter(env());
  starter->start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  auto& state = root.connection().state();
  // Puts a state straight into the connection, as if the server had caused it, then runs the event
  // loop so the root can navigate before the route is checked. The silent gateway keeps real
  // answers from overwriting it.
  const auto set = [&](SessionStatePtr s) {
    state.set(std::move(s));
    pump();
  };
  struct Case {
    SessionStatePtr state;
    QString route;
  };
  // The cases run in order on one root, each starting from the gate before it. Connected then
  // reconnecting must leave "/" in place, and the closing authFailed must lead from there back to
  // login.
  const Case cases[] = {
      {SessionState::cannotVerify(), gate_paths::cannotVerify},
      {SessionState::unknownBrand(), gate_paths::unknownBrand},
      {SessionState::updateRequired(), gate_paths::updateRequired},
      {SessionState::mfaRequired(false), gate_paths::twoFactor},
      {SessionState::loginRateLimited(), gate_paths::login},
      {SessionState::connected(QStringLiteral("s1"), 1001), QStringLiteral("/")},
      {SessionState::reconnecting(1, std::nullopt, 0), QStringLiteral("/")},
      {SessionState::authFailed(std::nullopt, false, true), gate_paths::login},
  };
  for (const Case& c : cases) {
    set(c.state);
    EXPECT_EQ(root.navigator()->routeNames(), QStringList{c.route}) << c.state->toString().toStdString();
  }

  // "/unlock" gives way to Connected only.
  root.navigateTo(gate_paths::unlock);
  set(SessionState::authFailed());
  // The same kind of state led to login in the table above, so staying here shows the hold at
  // work.
  EXPECT_EQ(root.navigator()->routeNames(), QStringList{gate_paths::unlock});
  set(SessionState::connected(QStringLiteral("s2"), 1001));
  EXPECT_EQ(root.navigator()->routeNames(), QStringList{QStringLiteral("/")});

  // "/demo-notice" gives way to nothing; Continue keeps the start-up's
  // login notice unless an AuthFailed state brings its own.
  root.navigateTo(gate_paths::demoNotice);
  // Neither connecting nor cannotVerify brings a notice of its own, so finding both flags set at
  // the end shows that nothing on the way cleared them.
  pendingLoginNotice() = LoginNotice{.expired = false, .storeUnreadable = true, .temporaryId = true, .deletedLogin = {}};
  set(SessionState::connecting());
  set(SessionState::cannotVerify());
  EXPECT_EQ(root.navigator()->routeNames(), QStringList{gate_paths::demoNotice});
  set(SessionState::connecting());
  // Called directly instead of through the button. The state is connecting at this point because
  // an AuthFailed one could replace the notice.
  root._continueFirstLaunch();
  EXPECT_TRUE(pendingLoginNotice().temporaryId);
  EXPECT_TRUE(pendingLoginNotice().storeUnreadable);
  // The demo notice is replaced, not covered by a second route.
  EXPECT_EQ(root.navigator()->depth(), 1);
}

TEST_F(StartupTest, SilentServerWithAnUnpinnedLeafEndsOnTheCannotVerifyGate) {
  markNoticeSeen();
  SilentTlsListener listener(gatewayTls(ServedCertificate::unpinned));
  ASSERT_TRUE(listener.listen());
  StartupEnv e = env();
  // env() points at the fixture's gateway, so the address is changed before the starter is built.
  e.config->gatewayUrl = listener.url();
  starter = new AppStarter(e);
  starter->start();
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::cannotVerify}; }));
  // Proves that the client did dial, so the gate comes from the connection attempt. More than one
  // attempt is allowed.
  EXPECT_GE(listener.accepted(), 1);
  // Nothing, such as a sign-in request, was sent over the link that could not be verified.
  EXPECT_EQ(listener.received(), QByteArray());
}

// The root state's market watch stores: the column choice read back at
// start, and the watchlist following the signed-in account and writing its
// changes under the build's gateway URL.
TEST_F(StartupTest, MarketWatchColumnsAreReadBackAndTheWatchlistFollowsTheAccount) {
  markNoticeSeen();
  {
    // Written and closed before the start, so the app finds a complete settings file. The stored
    // order, spread then time, is the order expected back below.
    auto db = awaitTask(SettingsDb::open(QDir(folder.path()).filePath("settings.sqlite")));
    awaitTask(db->setPref(MarketWatchColumnsStore::kPrefKey, R"(["spread","time"])"));
    awaitTask(db->close());
  }
  DemoBroker broker(gateway);
  starter = new AppStarter(env());
  starter->start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  // The columns may arrive after the root exists, so they are polled.
  ASSERT_TRUE(waitFor([&] {
    return root.marketWatchColumns().columns().value() == MwColumns{MwColumn::spread, MwColumn::time};
  }));

  // The credential-free sign-in is refused first.
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().isAuthFailed(); }));
  // Sent only after the refusal, so that the late answer to the automatic attempt cannot be
  // mistaken for this one's.
  root.connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  Watchlist& watchlist = root.watchlist();
  ASSERT_TRUE(waitFor([&] { return watchlist.ready(); }));
  EXPECT_EQ(watchlist.account(), int64_t(broker.settings().accountId));
  // The demo book's positions and pending orders are kept subscribed, the
  // pair its cross position converts through with them.
  ASSERT_TRUE(waitFor([&] { return !watchlist.keep().empty(); }));
  // A EURJPY result is in yen, and USDJPY is the pair that turns it into dollars, so both must
  // stay subscribed.
  EXPECT_TRUE(watchlist.keep().count(QStringLiteral("EURJPY")));
  EXPECT_TRUE(watchlist.keep().count(QStringLiteral("USDJPY")));
  watchlist.setAllowed(root.connection().symbols().value());
  watchlist.hide(QStringLiteral("EURUSD"));
  // The file is read through a second connection below, which sees the row only once the write is
  // finished.
  awaitTask(watchlist.writesDone());
  {
    // The scope ends the statement and the connection before forgetAccount() deletes; an open
    // SELECT could hold a lock that blocks that write.
    SQLite::Database raw(QDir(folder.path()).filePath("watchlist.sqlite").toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(raw, "SELECT server, account_id, hidden FROM watchlists");
    ASSERT_TRUE(q.executeStep());
    // The row carries the server as well as the account id, which tells equal ids on different
    // servers apart.
    EXPECT_EQ(q.getColumn(0).getString(), gateway.url().toStdString());
    EXPECT_EQ(q.getColumn(1).getInt64(), int64_t(broker.settings().accountId));
    EXPECT_EQ(q.getColumn(2).getString(), R"(["EURUSD"])");
  }
  // Forgetting the account's data removes its stored list.
  awaitTask(watchlist.forgetAccount(int64_t(broker.settings().accountId)));
  SQLite::Database raw(QDir(folder.path()).filePath("watchlist.sqlite").toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("SELECT COUNT(*) FROM watchlists").getInt(), 0);
}

TEST(GateRoutes, TableDeclaresEachPathOnceWithItsExit) {
  const AppRouter& router = appRouter();
  EXPECT_EQ(router.paths().size(), 12);
  EXPECT_FALSE(router.isGatePath(QStringLiteral("/")));
  EXPECT_FALSE(router.isGatePath(QStringLiteral("/nowhere")));
  EXPECT_EQ(router.exitOf(gate_paths::updateRequired)->control, GateControl::signOut);
  EXPECT_EQ(router.exitOf(gate_paths::unknownBrand)->control, GateControl::back);
  EXPECT_EQ(router.exitOf(gate_paths::limitedNotice)->control, GateControl::closeApp);
  // Login has an exit entry but no route it leads to, whereas two-factor leads back to login.
  EXPECT_FALSE(router.exitOf(gate_paths::login)->reaches().has_value());
  EXPECT_EQ(router.exitOf(gate_paths::twoFactor)->reaches(), gate_paths::login);
  // Repeating the first row declares one path twice, and the constructor must throw instead of
  // letting either row win.
  QList<GateRoute> twice = gateTable();
  twice << twice.first();
  EXPECT_THROW(AppRouter({}, twice), ArgumentError);
}

TEST(GateRoutes, LoginNoticeIsTakenOnceAndUnbuiltGatesShowAPlaceholder) {
  // Owns the screens built below and deletes them when the test ends.
  QWidget parent;
  pendingLoginNotice() = LoginNotice{.expired = true, .storeUnreadable = false, .temporaryId = false, .deletedLogin = {}};
  std::vector<LoginNotice> seen;
  appRouter().registerScreen(gate_paths::login, [&](const GateScreenArgs& a) -> QWidget* {
    seen.push_back(a.loginNotice);
    return new QWidget(a.parent);
  });
  appRouter().build(gate_paths::login, &parent);
  appRouter().build(gate_paths::login, &parent);
  // This test has no fixture to clean up for it. The builder is dropped before the assertions, so
  // a failing one cannot leave a reference to the local vector behind.
  appRouter().registerScreen(gate_paths::login, {});
  ASSERT_EQ(seen.size(), 2u);
  // The first build takes the pending notice with expired set; the second gets a cleared one.
  EXPECT_TRUE(seen[0].expired);
  EXPECT_FALSE(seen[1].expired);
  auto* placeholder = qobject_cast<GatePlaceholder*>(appRouter().build(gate_paths::cannotVerify, &parent));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->path(), gate_paths::cannotVerify);
  // A path outside the table gives null, unlike a known gate without a screen, which gives the
  // placeholder.
  EXPECT_EQ(appRouter().build(QStringLiteral("/nowhere"), &parent), nullptr);
}

}  // namespace
}  // namespace qk::test
