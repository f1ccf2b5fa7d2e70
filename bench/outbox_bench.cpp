// The order outbox's send path and its list publication.
//
// 1. Press to sent: one market order at a time is submitted through the
//    order outbox over a real Connection to the local test gateway (on its
//    own thread, over the loopback TLS socket); timed from the press to the
//    moment the gateway received the frame, so it holds the insert into
//    outbox.sqlite (full sync, awaited before the send), the send and the
//    socket. The gateway fills each order, so the outbox also stores each
//    answer in the background between presses. Beside it, in the same run
//    and interleaved with the presses, a bare INSERT of the same row into a
//    file of the same kind (same schema, same SQLite settings), timed on
//    its own connection with nothing else around it. Reported: p50, p99 and
//    the largest of each, and the ratio of the p99s.
// 2. One publication of a list of 2,000 entries: a report that changes one
//    entry, with the journal and the haptic moments watching the list.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_wait.h"
#include "order_bench_parts.h"
#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "core/uuid.h"
#include "qk_ui/net/pin_trust.h"
#include "shell/journal_log.h"
#include "test_gateway/gateway_client.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/test_gateway.h"
#include "trade/haptic_moments.h"
#include "trade/order_outbox.h"
#include "trade/outbox_db.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using qk::bench::spinUntil;
using qk::bench::GatewayThread;
using qk::bench::marketOrder;

struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;
};

Percentiles percentilesOf(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  if (us.empty()) return {};
  auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
  return {at(0.50), at(0.99), us.back()};
}

// Ends the outbox, lets its background stores finish and closes the files.
void closeOutbox(qk::OrderOutbox& outbox) {
  outbox.dispose();
  spinUntil([] { return false; }, 300ms);
  bool closed = false;
  [](bool& closed) -> QCoro::Task<void> {
    auto closing = qk::closeOpenSqliteFiles();
    co_await std::move(closing);
    closed = true;
  }(closed);
  spinUntil([&] { return closed; }, 10s);
  qk::setAppSupportDirectory(QString());
}

// A bare INSERT of the outbox's row, on its own connection to a file of
// the same kind.
struct BareInsert {
  explicit BareInsert(const QString& path) : db(path.toStdString(), SQLite::OPEN_READWRITE) {
    db.setBusyTimeout(qk::kSqliteOutboxBusyTimeoutMs);
    // As the file opener sets every file while it is open.
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
  }
  double insertUs(const qk::OutboxEntry& entry) {
    const qk::OutboxRow row = qk::OutboxRow::of(entry);
    const auto t0 = Steady::now();
    qk::OutboxDb::insertRow(db, row);
    return std::chrono::duration<double, std::micro>(Steady::now() - t0).count();
  }
  SQLite::Database db;
};

void pressToSent(int presses) {
  qk::LogCapture quiet(true);
  QTemporaryDir folder(QDir::current().filePath(QStringLiteral("outbox-bench-XXXXXX")));
  qk::setAppSupportDirectory(folder.path());
  GatewayThread gw;
  qk::Connection connection(qk::test::gatewayClientInputs(gw.url, QStringLiteral("bench")));
  connection.start();
  if (!spinUntil([&] { return connection.currentState().is(qk::SessionState::Kind::connected); }, 10s)) {
    std::printf("press to sent: no session\n");
    return;
  }
  std::unique_ptr<qk::OrderOutbox> outbox;
  {
    auto db = qk::OutboxDb::file(folder.filePath(QStringLiteral("outbox.sqlite")));
    bool done = false;
    [](std::shared_ptr<qk::OutboxDb> db, qk::OutboxLink link, std::unique_ptr<qk::OrderOutbox>& out,
       bool& done) -> QCoro::Task<void> {
      auto opening = qk::OrderOutbox::open(db, link);
      out = co_await std::move(opening);
      done = true;
    }(db, qk::outboxLinkOf(connection, gw.url), outbox, done);
    spinUntil([&] { return done; }, 10s);
  }
  // The bare file: the same schema, made by the outbox's own opening.
  const QString barePath = folder.filePath(QStringLiteral("bare.sqlite"));
  {
    auto bare = qk::OutboxDb::file(barePath);
    bool done = false;
    [](std::shared_ptr<qk::OutboxDb> db, bool& done) -> QCoro::Task<void> {
      auto loading = db->loadAll();
      co_await std::move(loading);
      auto closing = db->close();
      co_await std::move(closing);
      done = true;
    }(bare, done);
    spinUntil([&] { return done; }, 10s);
  }
  BareInsert bare(barePath);
  qk::VirtualClock keys;
  qk::UuidV7Generator uuid(keys);

  std::vector<double> sent, inserts;
  sent.reserve(size_t(presses));
  inserts.reserve(size_t(presses));
  for (int i = 0; i < presses; ++i) {
    std::optional<qk::OutboxEntry> entry;
    const auto t0 = Steady::now();
    [](qk::OrderOutbox& o, std::optional<qk::OutboxEntry>& out) -> QCoro::Task<void> {
      auto submitting = o.submitOrder(marketOrder());
      out = co_await std::move(submitting);
    }(*outbox, entry);
    std::optional<Steady::time_point> at;
    if (!spinUntil([&] { return entry && (at = gw.arrivalOf(entry->key)); }, 10s)) {
      std::printf("press to sent: press %d was not received\n", i);
      return;
    }
    sent.push_back(std::chrono::duration<double, std::micro>(*at - t0).count());
    qk::OutboxEntry row = *entry;
    row.key = uuid.next();
    inserts.push_back(bare.insertUs(row));
  }
  const Percentiles s = percentilesOf(sent);
  const Percentiles b = percentilesOf(inserts);
  std::printf("press to sent (%d presses): p50 %7.0f us  p99 %7.0f us  max %7.0f us\n", presses, s.p50, s.p99, s.max);
  std::printf("bare INSERT   (%d rows):    p50 %7.0f us  p99 %7.0f us  max %7.0f us\n", presses, b.p50, b.p99, b.max);
  std::printf("ratio of the p99s: %.2f\n", s.p99 / b.p99);
  closeOutbox(*outbox);
  outbox.reset();
  connection.dispose();
}

// ---------------------------------------------------------------- part 2

struct Publication {
  QTemporaryDir folder{QDir::current().filePath(QStringLiteral("outbox-bench-XXXXXX"))};
  qk::VirtualClock clock;
  qk::Observable<qk::SessionStatePtr> session{qk::SessionState::connecting()};
  qk::ServerMessageListener deliver;
  std::unique_ptr<qk::OrderOutbox> outbox;
  qk::JournalLog journal;
  std::unique_ptr<qk::HapticMoments> moments;
  QString routedKey;

  explicit Publication(int entries) {
    qk::setAppSupportDirectory(folder.path());
    auto db = qk::OutboxDb::file(folder.filePath(QStringLiteral("outbox.sqlite")));
    qk::UuidV7Generator uuid(clock);
    std::vector<qk::OutboxRow> rows;
    for (int i = 0; i < entries; ++i) {
      qk::OutboxEntry e;
      e.key = uuid.next();
      e.accountId = 1;
      e.server = QStringLiteral("wss://gateway.test/");
      auto m = std::make_shared<qk::v0::ClientMessage>();
      *m->mutable_new_order() = marketOrder();
      m->mutable_new_order()->set_client_order_id(e.key.toStdString());
      e.command = m;
      e.createdUs = clock.nowUs() - entries + i;
      e.state = i == entries - 1 ? qk::OutboxState::routed : qk::OutboxState::confirmed;
      if (i == entries - 1) routedKey = e.key;
      rows.push_back(qk::OutboxRow::of(e));
    }
    bool done = false;
    auto shared = std::make_shared<std::vector<qk::OutboxRow>>(std::move(rows));
    [](std::shared_ptr<qk::OutboxDb> db, std::shared_ptr<std::vector<qk::OutboxRow>> rows, Publication* self,
       bool& done) -> QCoro::Task<void> {
      auto seeding = db->sqlite().run([rows](SQLite::Database& d) {
        SQLite::Transaction t(d);
        for (const auto& r : *rows) qk::OutboxDb::insertRow(d, r);
        t.commit();
      });
      co_await std::move(seeding);
      qk::OutboxLink link;
      link.session = &self->session;
      link.server = QStringLiteral("wss://gateway.test/");
      link.clock = &self->clock;
      link.messages = [self](qk::ServerMessageListener l) -> std::function<void()> {
        self->deliver = std::move(l);
        return [] {};
      };
      auto opening = qk::OrderOutbox::open(db, link);
      self->outbox = co_await std::move(opening);
      done = true;
    }(db, shared, this, done);
    spinUntil([&] { return done; }, 10s);
    journal.watchOutbox(outbox->entries(), outbox->rejectedAtOpen());
    moments = std::make_unique<qk::HapticMoments>(qk::Haptics::standard(), qk::ServerMessageStream());
    moments->watchOutbox(outbox->entries());
  }
  ~Publication() { closeOutbox(*outbox); }
  // A report that keeps the entry routed: one change, one publication.
  void publishOnce(uint64_t n) {
    qk::v0::ServerMessage m;
    auto* r = m.mutable_execution_report();
    r->set_client_order_id(routedKey.toStdString());
    r->set_status(qk::v0::ORDER_STATUS_ROUTED);
    r->set_order_id(n);
    deliver(m);
  }
};

void BM_PublishList(benchmark::State& state) {
  qk::LogCapture quiet(true);
  Publication p(int(state.range(0)));
  uint64_t n = 0;
  for (auto _ : state) {
    p.publishOnce(++n);
    if (n % 64 == 0) {
      state.PauseTiming();
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
  }
  state.counters["entries"] = double(p.outbox->entries().value()->size());
}
BENCHMARK(BM_PublishList)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int presses = 3000;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--presses=", 0) == 0) presses = std::stoi(std::string(argv[i]).substr(10));
  }
  pressToSent(presses);
  std::fflush(stdout);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--presses=", 0) != 0) args.push_back(argv[i]);
  }
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
