// A quick order's wait for its durable store while other work loads the
// disk.
//
// One market order at a time goes through the order outbox over a real
// Connection to the local test gateway (on its own thread, loopback TLS);
// the gateway fills each one, so the outbox stores each answer in the
// background between presses, as in a session. Meanwhile loader threads
// write 1 MiB blocks to files of their own in the same folder and sync
// each one (another program, or the terminal's own exports, loading the
// disk). Timed per press: press -> stored (the insert into outbox.sqlite,
// synced, awaited before the send; the moment the outbox lists the entry)
// and stored -> on the wire (the gateway received the frame).
//
// Arms, one after the other, each on a fresh folder (by default rollback
// and opened): "rollback" puts outbox.sqlite back into the rollback journal
// (the mode every file had before: each commit syncs the journal, the file
// and the directory), "opened" keeps the mode the file opener gives it (a
// write-ahead log), "no-checkpoint" is that log without its automatic
// checkpoints (to see whether they make the slow presses). Each arm
// prints p50, p90, p99 and the longest wait, the number of presses over
// 50 ms, the load average before and after, and how long closing the file
// took under the same load (as at a quit).
//
//   outbox_disk_load_bench [--presses=N] [--loaders=N] [--gap-ms=N] [--arms=rollback,opened,no-checkpoint]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_wait.h"
#include "order_bench_parts.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "test_gateway/gateway_client.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/test_gateway.h"
#include "trade/order_outbox.h"
#include "trade/outbox_db.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using qk::bench::spinUntil;
using qk::bench::GatewayThread;
using qk::bench::marketOrder;

// Threads that write and sync 1 MiB blocks, round a 64 MiB file each.
class DiskLoad {
 public:
  DiskLoad(const QString& folder, int threads) {
    for (int i = 0; i < threads; ++i) {
      const std::string path = QDir(folder).filePath(QStringLiteral("load-%1.bin").arg(i)).toStdString();
      _threads.emplace_back([this, path] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return;
        std::vector<char> block(1 << 20, 'x');
        off_t at = 0;
        while (!_stop.load()) {
          if (::pwrite(fd, block.data(), block.size(), at) < 0) break;
          ::fdatasync(fd);
          at = (at + off_t(block.size())) % (off_t(64) << 20);
          _blocks.fetch_add(1);
        }
        ::close(fd);
        ::unlink(path.c_str());
      });
    }
  }
  ~DiskLoad() {
    _stop.store(true);
    for (auto& t : _threads) t.join();
  }
  int64_t blocks() const { return _blocks.load(); }

 private:
  std::atomic<bool> _stop{false};
  std::atomic<int64_t> _blocks{0};
  std::vector<std::thread> _threads;
};

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct Percentiles {
  double p50 = 0, p90 = 0, p99 = 0, max = 0;
};

Percentiles percentilesOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return {};
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  return {at(0.50), at(0.90), at(0.99), ms.back()};
}

template <typename T>
std::optional<T> awaitOn(QCoro::Task<T> task, std::chrono::milliseconds limit = 10s) {
  std::optional<T> out;
  bool done = false;
  [](QCoro::Task<T> t, std::optional<T>& out, bool& done) -> QCoro::Task<void> {
    try {
      out = co_await std::move(t);
    } catch (const std::exception& e) {
      std::printf("failed: %s\n", e.what());
    }
    done = true;
  }(std::move(task), out, done);
  spinUntil([&] { return done; }, limit);
  return out;
}

struct Settings {
  int presses = 200;
  int loaders = 2;
  int gapMs = 50;
  QStringList arms = {QStringLiteral("rollback"), QStringLiteral("opened")};
};

void runArm(const QString& arm, const Settings& s) {
  qk::LogCapture quiet(true);
  QTemporaryDir folder(QDir::current().filePath(QStringLiteral("outbox-load-bench-XXXXXX")));
  qk::setAppSupportDirectory(folder.path());
  GatewayThread gw;
  qk::Connection connection(qk::test::gatewayClientInputs(gw.url, QStringLiteral("bench")));
  connection.start();
  if (!spinUntil([&] { return connection.currentState().is(qk::SessionState::Kind::connected); }, 10s)) {
    std::printf("%s: no session\n", qPrintable(arm));
    return;
  }
  auto db = qk::OutboxDb::file(folder.filePath(QStringLiteral("outbox.sqlite")));
  const auto mode = awaitOn(db->sqlite().run([arm](SQLite::Database& d) {
    if (arm == QLatin1String("rollback")) d.exec("PRAGMA journal_mode = DELETE");
    if (arm == QLatin1String("no-checkpoint")) d.exec("PRAGMA wal_autocheckpoint = 0");
    return d.execAndGet("PRAGMA journal_mode").getString() + ", synchronous " +
           d.execAndGet("PRAGMA synchronous").getString();
  }));
  auto opened = awaitOn(qk::OrderOutbox::open(db, qk::outboxLinkOf(connection, gw.url)));
  if (!opened || !mode) return;
  std::unique_ptr<qk::OrderOutbox> outbox = std::move(*opened);

  const QString loadBefore = loadAverage();
  std::vector<double> stored, wire;
  int64_t blocks = 0;
  double closeMs = 0;
  {
    DiskLoad load(folder.path(), s.loaders);
    spinUntil([] { return false; }, 1s);  // the load gets going
    for (int i = 0; i < s.presses; ++i) {
      const size_t listed = outbox->entries().value()->size();
      std::optional<Steady::time_point> storedAt;
      const auto watch = QObject::connect(&outbox->entries(), &qk::ObservableBase::changed, [&] {
        if (!storedAt && outbox->entries().value()->size() > listed) storedAt = Steady::now();
      });
      std::optional<qk::OutboxEntry> entry;
      const auto pressed = Steady::now();
      [](qk::OrderOutbox& o, std::optional<qk::OutboxEntry>& out) -> QCoro::Task<void> {
        auto submitting = o.submitOrder(marketOrder());
        out = co_await std::move(submitting);
      }(*outbox, entry);
      std::optional<Steady::time_point> at;
      const bool sent = spinUntil([&] { return entry && (at = gw.arrivalOf(entry->key)); }, 20s);
      QObject::disconnect(watch);
      if (!sent || !storedAt) {
        std::printf("%s: press %d was not stored and sent\n", qPrintable(arm), i);
        return;
      }
      stored.push_back(std::chrono::duration<double, std::milli>(*storedAt - pressed).count());
      wire.push_back(std::chrono::duration<double, std::milli>(*at - *storedAt).count());
      spinUntil([] { return false; }, std::chrono::milliseconds(s.gapMs));
    }
    blocks = load.blocks();
    // Closing the file under the same load, as a quit would.
    outbox->dispose();
    spinUntil([] { return false; }, 300ms);
    const auto closing = Steady::now();
    bool closed = false;
    [](bool& closed) -> QCoro::Task<void> {
      auto all = qk::closeOpenSqliteFiles();
      co_await std::move(all);
      closed = true;
    }(closed);
    spinUntil([&] { return closed; }, 10s);
    closeMs = std::chrono::duration<double, std::milli>(Steady::now() - closing).count();
  }
  const QString loadAfter = loadAverage();
  const Percentiles p = percentilesOf(stored);
  const Percentiles w = percentilesOf(wire);
  const auto over = std::count_if(stored.begin(), stored.end(), [](double ms) { return ms > 50; });
  std::printf("%-8s (%s): %d presses, %d loaders (%lld MiB synced), load %s -> %s\n", qPrintable(arm),
              mode->c_str(), s.presses, s.loaders, static_cast<long long>(blocks), qPrintable(loadBefore),
              qPrintable(loadAfter));
  std::printf("  press -> stored: p50 %6.1f  p90 %6.1f  p99 %6.1f  max %6.1f ms, over 50 ms: %lld\n", p.p50, p.p90,
              p.p99, p.max, static_cast<long long>(over));
  std::string slow;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] > 50) slow += " " + std::to_string(i) + ":" + std::to_string(int(stored[i]));
  }
  if (!slow.empty()) std::printf("  over 50 ms (press:ms):%s\n", slow.c_str());
  std::printf("  stored -> wire:  p50 %6.2f  max %6.2f ms\n", w.p50, w.max);
  std::printf("  file closed in %.1f ms\n", closeMs);
  std::fflush(stdout);
  outbox.reset();
  connection.dispose();
  qk::setAppSupportDirectory(QString());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a.startsWith(QLatin1String("--presses="))) s.presses = a.mid(10).toInt();
    if (a.startsWith(QLatin1String("--loaders="))) s.loaders = a.mid(10).toInt();
    if (a.startsWith(QLatin1String("--gap-ms="))) s.gapMs = a.mid(9).toInt();
    if (a.startsWith(QLatin1String("--arms="))) s.arms = a.mid(7).split(QLatin1Char(','));
  }
  for (const QString& arm : s.arms) runArm(arm, s);
  return 0;
}
