/*
 * Checks file work done away from the calling thread: replacing a file whole with a chosen access,
 * reading one back, and running arbitrary functions in order. awaitTask makes each operation block
 * the test, so results and exceptions can be checked on the spot. The tests work in temporary
 * folders of their own, which lets them count what is left behind.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

#include "core/platform/file_worker.h"
#include "support/await_task.h"

namespace qk {
namespace {

using test::awaitTask;

// Keeps only the permission bits and drops the file type. A path that cannot be examined gives 0,
// which matches neither expected mode.
mode_t modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// The marker text tells a file that cannot be opened from one that is empty.
QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(FileWorker, ReplacesAFileWholeWithTheAskedAccess) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The mask can only be read by setting it, so it is set to a passing value and put back on the
  // next line.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const struct {
    FileAccess access;
    // The usual access follows the mask of the process: with 022 it is 0644.
    mode_t mode;
  } cases[] = {{FileAccess::ownerOnly, 0600}, {FileAccess::usual, mode_t(0666 & ~mask)}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(int(c.access)));
    awaitTask(replaceFile(path, "first", c.access));
    EXPECT_EQ(contentOf(path), "first");
    awaitTask(replaceFile(path, "second, longer", c.access));
    EXPECT_EQ(contentOf(path), "second, longer");
    EXPECT_EQ(modeOf(path), c.mode) << int(c.access);
  }
  // Nothing but the files themselves is left beside them.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(FileWorker, AFailedReplaceThrowsAndLeavesTheEarlierFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_THROW(awaitTask(replaceFile(dir.filePath("missing/f.txt"), "x", FileAccess::usual)), std::runtime_error);
  // A folder in the file's place cannot be replaced by a file.
  const QString taken = dir.filePath("taken");
  // The inner folder keeps the taken one from being empty, and shows afterwards that its content
  // was left alone.
  ASSERT_TRUE(QDir().mkpath(taken + "/inner"));
  EXPECT_THROW(awaitTask(replaceFile(taken, "x", FileAccess::ownerOnly)), std::runtime_error);
  EXPECT_TRUE(QFileInfo(taken + "/inner").isDir());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "no temporary file stays";
}

TEST(FileWorker, WorkRunsOffTheCallersThreadInOrderAndFailuresReachTheAwaiter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto seen = std::make_shared<QList<int>>();
  auto threads = std::make_shared<QList<QThread*>>();
  std::vector<std::shared_ptr<bool>> done;
  for (int i = 0; i < 20; ++i) {
    auto finished = std::make_shared<bool>(false);
    done.push_back(finished);
    // Everything is passed as a parameter because a coroutine copies those into its own frame.
    // Captures would live in this temporary lambda, which is gone before the work finishes.
    [](int i, std::shared_ptr<QList<int>> seen, std::shared_ptr<QList<QThread*>> threads,
       std::shared_ptr<bool> finished) -> QCoro::Task<void> {
      auto work = onFileWorker([i, seen, threads] {
        seen->append(i);  // only the worker writes it, one work at a time
        threads->append(QThread::currentThread());
      });
      co_await std::move(work);
      *finished = true;
    }(i, seen, threads, finished);
  }
  ASSERT_TRUE(test::waitFor([&] { return std::all_of(done.begin(), done.end(), [](auto& d) { return *d; }); }));
  QList<int> expected;
  for (int i = 0; i < 20; ++i) expected << i;
  // Read only after all twenty flags are set, when no work appends any more. The works were
  // started without waiting for one another, so the order comes from the worker.
  EXPECT_EQ(*seen, expected);
  for (QThread* t : *threads) EXPECT_NE(t, QCoreApplication::instance()->thread());

  EXPECT_EQ(awaitTask(fileWork<int>([] { return 7; })), 7);
  EXPECT_THROW(awaitTask(onFileWorker([] { throw std::runtime_error("disk full"); })), std::runtime_error);

  const QString path = dir.filePath("r.txt");
  // A file that does not exist is an empty result, not an exception.
  EXPECT_EQ(awaitTask(readFile(path)), std::nullopt);
  awaitTask(replaceFile(path, "text", FileAccess::usual));
  EXPECT_EQ(awaitTask(readFile(path)), std::optional<QByteArray>("text"));
}

}  // namespace
}  // namespace qk
