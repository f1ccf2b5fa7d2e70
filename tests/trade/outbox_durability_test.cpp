// A real terminal process (connection and outbox.sqlite) killed with
// SIGKILL at each step of a submit, then started again against the same
// gateway: nothing stored is lost, the gateway sees one key per press and
// executes it once, and every open entry ends settled.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>

#include "support/qt_wait.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {
namespace {

#ifdef QK_OUTBOX_CRASH_PROBE

using namespace std::chrono_literals;

// Starts a separate program, talks to it over its standard input and output, and kills it at a
// chosen step of a submit. Some cases pin the step from outside, with a lock on the outbox file or
// by holding back the gateway's answers. A second run in the same folder, with the step `recover`,
// must then end by itself, and the entries it prints are compared with what the gateway counted.
class Probe {
 public:
  Probe(const QString& url, const QString& folder, const QString& step) {
    _process.start(QStringLiteral(QK_OUTBOX_CRASH_PROBE), {url, folder, step});
  }
  ~Probe() {
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished(2000);
    }
  }
  // Looks through all output so far, so a line printed before this call still counts; output()
  // keeps the whole text because each read empties the process's buffer.
  bool said(const QString& line, std::chrono::milliseconds limit = 10s) {
    return waitFor([&] { return output().split(QLatin1Char('\n')).contains(line); }, limit);
  }
  QString output() {
    _out += QString::fromUtf8(_process.readAllStandardOutput());
    return _out;
  }
  void write(const char* line) { _process.write(line); }
  // SIGKILL cannot be caught, so the process runs no cleanup. The wait lets the caller free its
  // lock only once the process is gone.
  void killHard() {
    ::kill(pid_t(_process.processId()), SIGKILL);
    waitFor([&] { return _process.state() == QProcess::NotRunning; }, 5s);
  }
  bool finished(std::chrono::milliseconds limit) {
    return waitFor([&] { return _process.state() == QProcess::NotRunning; }, limit);
  }
  int exitCode() const { return _process.exitCode(); }
  QString errors() { return QString::fromUtf8(_process.readAllStandardError()); }

 private:
  QProcess _process;
  QString _out;
};

struct FileLock {
  explicit FileLock(const QString& path) : db(path.toStdString(), SQLite::OPEN_READWRITE) { db.exec("BEGIN EXCLUSIVE"); }
  ~FileLock() { db.exec("ROLLBACK"); }
  SQLite::Database db;
};

TEST(OutboxDurability, AKillAtAnyStepOfASubmitLosesNothingAndExecutesOnce) {
  struct Case {
    const char* step;
    int storedEntries;  // after the restart
    int arrivals;       // of the press's key at the gateway
  };
  // An order that was not stored must not be sent, hence 0 and 0. For "sent" and "answered" the
  // key arrives once from the killed process and again from the restarted one, whose stored entry
  // was still open: 2 arrivals, yet 1 execution. For "stored" only one arrival is expected.
  const Case cases[] = {
      {"insert-wait", 0, 0},
      {"stored", 1, 1},
      {"sent", 1, 2},
      {"answered", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const QString step = QString::fromLatin1(c.step);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("outbox.sqlite"));
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    gateway.installBasicSession();
    GatewayOrders orders(gateway);

    {
      Probe probe(gateway.url(), folder.path(), step);
      ASSERT_TRUE(probe.said(QStringLiteral("ready"))) << probe.errors().toStdString();
      std::unique_ptr<FileLock> lock;
      if (step == QLatin1String("insert-wait")) lock = std::make_unique<FileLock>(file);
      // Set before the submit, so that no answer can slip through ahead of the kill.
      if (step == QLatin1String("sent") || step == QLatin1String("answered")) orders.hold(true);
      probe.write("submit\n");
      if (step == QLatin1String("insert-wait")) {
        ASSERT_TRUE(probe.said(QStringLiteral("submitting")));
        pump(200);  // the insert now waits on the lock
      } else if (step == QLatin1String("stored")) {
        ASSERT_TRUE(probe.said(QStringLiteral("stored")));
      } else {
        ASSERT_TRUE(waitFor([&] { return orders.keys().size() == 1; }));
        if (step == QLatin1String("answered")) {
          // The key has reached the gateway, so the row is already in the file. The lock now keeps
          // the answer from being stored, and the restart finds the entry still open.
          lock = std::make_unique<FileLock>(file);
          orders.release();
          ASSERT_TRUE(probe.said(QStringLiteral("answered")));
        }
      }
      probe.killHard();
      // Freed only after the kill; any earlier, the waiting write could go through and the case
      // would test a later step.
      lock.reset();
      if (step == QLatin1String("stored")) {
        // The row went to the file's log (synced at its commit); the kill
        // left the log behind for the restart to read.
        EXPECT_GT(QFileInfo(file + QStringLiteral("-wal")).size(), 0);
      }
    }
    orders.release();
    orders.hold(false);

    Probe again(gateway.url(), folder.path(), QStringLiteral("recover"));
    ASSERT_TRUE(again.finished(30s));
    EXPECT_EQ(again.exitCode(), 0) << again.errors().toStdString();
    const QStringList lines = again.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList entries = lines.filter(QStringLiteral("entry "));
    ASSERT_EQ(entries.size(), c.storedEntries) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_LE(orders.keys().size(), 1);
    for (const QString& line : entries) EXPECT_TRUE(line.endsWith(QStringLiteral(" confirmed"))) << line.toStdString();
    if (c.storedEntries == 1) {
      const QString key = entries.front().section(QLatin1Char(' '), 1, 1);
      EXPECT_EQ(orders.keys(), QList<QString>{key});
      EXPECT_EQ(orders.arrivals(key), c.arrivals);
      EXPECT_EQ(orders.executions(key), 1);
    }
    // Also covers the case with no stored entry: the gateway must then have executed nothing.
    EXPECT_EQ(orders.totalExecutions(), c.storedEntries);
  }
}

#endif

}  // namespace
}  // namespace qk::test
