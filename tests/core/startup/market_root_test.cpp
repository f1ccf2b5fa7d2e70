// The root state's market watch stores against the local test gateway: the
// column choice read back at start, and the watchlist following the signed-in
// account and writing its changes under the build's gateway URL.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "core/connection/connection.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "market/market_watch_columns_store.h"
#include "market/watchlist.h"
#include "settings/settings_db.h"
#include "support/await_task.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {
namespace {

// Seeds a settings database, starts the root through AppStarter, signs in with a password and
// checks the stores both through their own objects and by reading their SQLite files. The
// temporary folder is the support directory, so what is written there before the start is what the
// root reads, and what the stores write can be opened from outside. State arrives asynchronously,
// so each step waits for the one before it, and teardown ends the root before its files are
// closed.
class MarketRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(gateway.listen());
    // These are process-wide, so values left by an earlier test would otherwise leak into this
    // one.
    AfterFirstPrice::instance().resetForTests();
    pendingLoginNotice() = {};
    QFile marker(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("1");
  }
  void TearDown() override {
    // The root goes first because its stores use the open databases; the files are closed next,
    // and the folder is removed later with the fixture.
    delete starter;
    pump(10);
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory({});
  }

  // Null until the starter has put a QkApp up as its root, so tests poll it before using it.
  QkApp* app() const { return starter ? qobject_cast<QkApp*>(starter->root()) : nullptr; }

  QTemporaryDir folder;
  TestGateway gateway;
  MemorySecureStorage storage;
  AppStarter* starter = nullptr;
};

TEST_F(MarketRootTest, ColumnsAreReadBackAndTheWatchlistFollowsTheAccount) {
  {
    // Written and closed before the start, so the root finds the choice already on disk.
    auto db = awaitTask(SettingsDb::open(QDir(folder.path()).filePath("settings.sqlite")));
    awaitTask(db->setPref(MarketWatchColumnsStore::kPrefKey, R"(["spread","time"])"));
    awaitTask(db->close());
  }
  DemoBroker broker(gateway);
  StartupEnv e;
  e.secureStorage = &storage;
  AppConfig config = AppConfig::fromBuild();
  config.gatewayUrl = gateway.url();
  e.config = config;
  e.supportDirectory = folder.path();
  starter = new AppStarter(e);
  starter->start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] {
    return root.marketWatchColumns().columns().value() == MwColumns{MwColumn::spread, MwColumn::time};
  }));

  // The credential-free sign-in is refused first.
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().isAuthFailed(); }));
  root.connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  Watchlist& watchlist = root.watchlist();
  ASSERT_TRUE(waitFor([&] { return watchlist.ready(); }));
  EXPECT_EQ(watchlist.account(), int64_t(broker.settings().accountId));
  EXPECT_TRUE(watchlist.keep().empty());
  watchlist.setAllowed(root.connection().symbols().value());
  watchlist.hide(QStringLiteral("EURUSD"));
  // The write runs in the background; without this wait the read below could come before the row
  // exists.
  awaitTask(watchlist.writesDone());
  {
    // The block closes this reader before the list is forgotten: a SELECT stopped after one step
    // still holds its read lock.
    SQLite::Database raw(QDir(folder.path()).filePath("watchlist.sqlite").toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(raw, "SELECT server, account_id, hidden FROM watchlists");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), gateway.url().toStdString());
    EXPECT_EQ(q.getColumn(1).getInt64(), int64_t(broker.settings().accountId));
    EXPECT_EQ(q.getColumn(2).getString(), R"(["EURUSD"])");
  }
  // Forgetting the account's data removes its stored list.
  awaitTask(watchlist.forgetAccount(int64_t(broker.settings().accountId)));
  SQLite::Database raw(QDir(folder.path()).filePath("watchlist.sqlite").toStdString(), SQLite::OPEN_READONLY);
  // Zero rows means the account's row itself is gone, not just its hidden list emptied.
  EXPECT_EQ(raw.execAndGet("SELECT COUNT(*) FROM watchlists").getInt(), 0);
}

}  // namespace
}  // namespace qk::test
