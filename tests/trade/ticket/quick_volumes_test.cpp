/*
 * Checks QuickVolumes on a real SQLite file: what one store writes the next one reads, a change
 * made before the read wins, and an unreadable file keeps its bytes. A restart is played by
 * closing one store and opening another on the same path. load() and close() are tasks, so each is
 * awaited before its result is relied on.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "core/storage/sqlite_file.h"
#include "support/await_task.h"
#include "trade/ticket/quick_volumes.h"

namespace qk::test {
namespace {

class QuickVolumesTest : public ::testing::Test {
 protected:
  // `dir` removes its folder when the fixture is destroyed, after TearDown, so the files in it are
  // closed by then.
  void TearDown() override { awaitTask(closeOpenSqliteFiles()); }
  QString path() const { return dir.filePath(QStringLiteral("quick_volume.sqlite")); }
  QTemporaryDir dir;
};

TEST_F(QuickVolumesTest, VolumesSurviveARestart) {
  {
    QuickVolumes store(path());
    awaitTask(store.load());
    EXPECT_TRUE(store.loaded());
    // The second argument is what comes back for a symbol with no volume.
    EXPECT_EQ(store.unitsFor(QStringLiteral("EURUSD"), 1000), 1000);
    QSignalSpy changed(&store, &QuickVolumes::changed);
    store.setUnits(QStringLiteral("EURUSD"), 25'000);
    store.setUnits(QStringLiteral("EURUSD"), 25'000);  // the same value: no news
    store.setUnits(QStringLiteral("XAUUSD"), 100);
    store.setUnits(QStringLiteral("XAUUSD"), 0);  // not a volume
    // Four calls give two signals, for 25'000 and for 100. The repeated value and the zero give
    // none, and the zero leaves the 100 in place.
    EXPECT_EQ(changed.count(), 2);
    awaitTask(store.close());
  }
  QuickVolumes again(path());
  awaitTask(again.load());
  EXPECT_EQ(again.unitsFor(QStringLiteral("EURUSD"), 1000), 25'000);
  EXPECT_EQ(again.unitsFor(QStringLiteral("XAUUSD"), 1000), 100);
  EXPECT_EQ(again.stored(QStringLiteral("GBPUSD")), std::nullopt);
  awaitTask(again.close());

  SQLite::Database db(path().toStdString());
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 1);
  // SQLite keeps the statement in sqlite_master without IF NOT EXISTS, so the expected text has
  // that prefix cut off and a plain CREATE TABLE put back.
  EXPECT_EQ(db.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'quick_volumes'").getString(),
            std::string(QuickVolumes::kCreateTable).substr(std::string("CREATE TABLE IF NOT EXISTS ").size()).insert(0, "CREATE TABLE "));
}

TEST_F(QuickVolumesTest, AChangeBeforeTheReadWinsAndIsWrittenOnceRead) {
  {
    QuickVolumes store(path());
    awaitTask(store.load());
    store.setUnits(QStringLiteral("EURUSD"), 5000);
    store.setUnits(QStringLiteral("GBPUSD"), 7000);
    awaitTask(store.close());
  }
  QuickVolumes store(path());
  // The file holds 5000 here. The read merges by symbol: EURUSD keeps the newer 9000, while
  // GBPUSD, untouched in this run, takes its 7000 from the file.
  store.setUnits(QStringLiteral("EURUSD"), 9000);  // before the read ends
  awaitTask(store.load());
  EXPECT_EQ(store.unitsFor(QStringLiteral("EURUSD"), 1), 9000);
  EXPECT_EQ(store.unitsFor(QStringLiteral("GBPUSD"), 1), 7000);
  awaitTask(store.close());
  QuickVolumes again(path());
  awaitTask(again.load());
  EXPECT_EQ(again.unitsFor(QStringLiteral("EURUSD"), 1), 9000);
  awaitTask(again.close());
}

TEST_F(QuickVolumesTest, AFileThatCannotBeReadKeepsDefaultsAndIsNeverWritten) {
  {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database, and it holds the user's data");
  }
  QuickVolumes store(path());
  awaitTask(store.load());
  EXPECT_FALSE(store.loaded());
  EXPECT_EQ(store.unitsFor(QStringLiteral("EURUSD"), 1000), 1000);
  store.setUnits(QStringLiteral("EURUSD"), 3000);  // kept for this run only
  EXPECT_EQ(store.unitsFor(QStringLiteral("EURUSD"), 1000), 3000);
  awaitTask(store.load());  // tried again, fails again
  EXPECT_FALSE(store.loaded());
  awaitTask(store.close());
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("not a database, and it holds the user's data"));
}

}  // namespace
}  // namespace qk::test
