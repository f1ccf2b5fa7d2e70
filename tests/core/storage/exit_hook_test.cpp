/*
 * Quits through a fake lifecycle while real SQLite files are open, then checks the exit responses,
 * the captured log and the registry of open files. The quit closes what is open, logs how that
 * went and answers the exit; a worker that does not finish delays the answer only up to a time
 * limit. The registry is shared by the whole process, so the fixture empties it before each test.
 */
#include "support/app_support_dir.h"
#include "support/await_task.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/exit_hook.h"
#include "core/storage/sqlite_file.h"
#include "fake_app_lifecycle.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <future>

using namespace std::chrono_literals;

namespace qk {
namespace {

const char* const kDatabaseNames[] = {
    "quote_cache.sqlite", "settings.sqlite",        "watchlist.sqlite",    "outbox.sqlite",
    "quick_volume.sqlite", "chart_templates.sqlite", "notifications.sqlite"};

class ExitHookTest : public test::AppSupportDirTest {
 protected:
  void SetUp() override {
    AppSupportDirTest::SetUp();
    // Files left open by an earlier test would change the counts and log lines checked here. The
    // log is cleared after the closing, not before, because closing may log something itself.
    test::awaitTask(closeOpenSqliteFiles());
    log.clear();
  }

  std::vector<std::shared_ptr<SqliteFile>> openAll() {
    std::vector<std::shared_ptr<SqliteFile>> files;
    for (const char* name : kDatabaseNames) {
      const bool outbox = QString::fromLatin1(name) == QLatin1String("outbox.sqlite");
      auto file = openSqliteFile(name, outbox ? kSqliteOutboxBusyTimeoutMs : kSqliteDefaultBusyTimeoutMs);
      // A file is opened by its first job, so awaiting one here makes each database really exist
      // before the quit.
      test::awaitTask(file->run([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); }));
      files.push_back(file);
    }
    return files;
  }

  LogCapture log;
  test::FakeAppLifecycle lifecycle;
};

// installExitHook is once per process, so everything about the installed
// hook is in this one test.
TEST_F(ExitHookTest, TheInstalledHookClosesSevenFilesThenAnswersTheExitOnce) {
  if (!installExitHook(lifecycle)) GTEST_SKIP() << "the hook was installed earlier in this process";
  EXPECT_FALSE(installExitHook(lifecycle));  // registers nothing more
  auto files = openAll();
  EXPECT_EQ(openSqliteFileCount(), 7);

  lifecycle.askToExit();
  lifecycle.askToExit();  // a second request while closing waits for the first
  ASSERT_TRUE(test::waitFor([&] { return lifecycle.exitResponses > 0; }));
  // A second answer would need the event loop to arrive; these 50 ms give it the chance before the
  // count is checked.
  test::pump(50);
  EXPECT_EQ(lifecycle.exitResponses, 1);

  ASSERT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
  static const QRegularExpression line(
      QStringLiteral("^quit: 7 database file\\(s\\) closed in \\d+ ms\\.$"));
  EXPECT_TRUE(line.match(log.lines().front()).hasMatch()) << log.lines().front().toStdString();
  EXPECT_EQ(openSqliteFileCount(), 0);
  for (auto& file : files) {
    EXPECT_FALSE(file->isOpen());
    EXPECT_THROW(test::awaitTask(file->run([](SQLite::Database&) {})), SqliteFileClosed);
  }
}

TEST_F(ExitHookTest, QuitWithNoOpenFileLogsNothingAndExitsAtOnce) {
  // Nothing turns the event loop between this call and the check, so the answer must be given
  // inside the call itself.
  auto task = closeDatabasesThenExit(lifecycle);
  EXPECT_EQ(lifecycle.exitResponses, 1) << "no wait at all";
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ExitHookTest, ABlockedWorkerMakesTheQuitGiveUpAfterTwoSeconds) {
  VirtualClock clock;
  auto quick = openSqliteFile("quick.sqlite");
  auto stuck = openSqliteFile("stuck.sqlite");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> blocking = false;
  auto blocked = stuck->run([released, &blocking](SQLite::Database&) {
    blocking = true;
    released.wait();
  });
  // The quit may start only once the job is running, so that the close finds the worker held
  // inside it.
  ASSERT_TRUE(test::waitFor([&] { return blocking.load(); }));

  auto quitting = closeDatabasesThenExit(lifecycle, clock);
  // The count reaches 0 while one worker is still blocked: a file leaves the registry before its
  // worker has ended.
  ASSERT_TRUE(test::waitFor([&] { return !quick->isOpen() && openSqliteFileCount() == 0; }));
  test::pump(20);
  clock.advance(1999ms);
  test::pump(20);
  EXPECT_EQ(lifecycle.exitResponses, 0);
  // 1999 ms gave no answer; this last millisecond reaches the limit of 2000 ms exactly.
  clock.advance(1ms);
  ASSERT_TRUE(test::waitFor([&] { return lifecycle.exitResponses == 1; }));
  EXPECT_EQ(log.lines(),
            QStringList{QStringLiteral(
                "quit: WARNING: the databases did not all close within 2000 ms; quitting anyway.")});

  // The job refers to the local flag, so it has to end before the test returns. The close can
  // finish only after that job.
  release.set_value();
  test::awaitTask(std::move(blocked));
  test::awaitTask(stuck->close());
}

TEST_F(ExitHookTest, AFileThatDoesNotCloseCleanlyIsLoggedAndTheQuitGoesOn) {
  auto file = openSqliteFile("unclean.sqlite");
  // A statement left alive past its job keeps SQLite from closing the file;
  // the connection stays open, so the test can still finalize it at its end.
  std::unique_ptr<SQLite::Statement> leftOver;
  // The statement is declared after the file handle, so it is destroyed first and finalized while
  // the test still holds the file.
  test::awaitTask(file->run([&](SQLite::Database& db) {
    leftOver = std::make_unique<SQLite::Statement>(db, "SELECT 1");
  }));
  test::awaitTask(closeDatabasesThenExit(lifecycle));
  EXPECT_EQ(lifecycle.exitResponses, 1);
  ASSERT_EQ(log.lines().size(), 2);
  EXPECT_EQ(log.lines()[0],
            QStringLiteral("quit: WARNING: a database file did not close cleanly (statements were "
                           "still open when it closed); going on."));
  EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("quit: 1 database file(s) closed in ")));
}

TEST_F(ExitHookTest, QuitAppAsksThePlatformAndLogsARefusal) {
  int requests = 0;
  QObject::connect(&lifecycle, &AppLifecycle::exitRequested, [&] { ++requests; });
  test::awaitTask(quitApp(lifecycle));
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(log.lines().isEmpty());

  lifecycle.refusal = PlatformException(QStringLiteral("refused"), QStringLiteral("not now"));
  test::awaitTask(quitApp(lifecycle));
  // Still 1: with a refusal set, the fake throws before it emits exitRequested.
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                             "quit: WARNING: the platform did not accept the exit request "
                             "(PlatformException(refused, not now, details: null)).")});
}

}  // namespace
}  // namespace qk
