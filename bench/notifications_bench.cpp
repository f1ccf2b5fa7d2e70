// The notification centre under a burst of fills.
//
// 1,000 fills of one known position reach the terminal within one second
// over a real Connection to the local test gateway (on its own thread, over
// the loopback TLS socket); the notifications controller writes each into a
// real notifications.sqlite and rereads the list after each insert.
// Measured on the UI thread: the longest stall (the largest gap between the
// ticks of a 1 ms timer, less 1 ms) and how long after the last fill left
// the gateway the list shows it. Beside it, in the same run, the same 1,000
// inserts made straight on a NotificationsDb of its own: its stall and the
// time until the last insert is done.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench_wait.h"
#include "gateway_thread.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "notifications/notifications_controller.h"
#include "notifications/notifications_db.h"
#include "test_gateway/gateway_client.h"
#include "test_gateway/test_gateway.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kFills = 1000;

using qk::bench::spinUntil;

// The largest gap between the ticks of a 1 ms timer while it runs.
class StallMeter {
 public:
  StallMeter() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const double gap = double(_since.nsecsElapsed()) / 1e6;
      _since.restart();
      if (gap > _maxMs) _maxMs = gap;
    });
  }
  void start() {
    _maxMs = 0;
    _since.start();
    _timer.start();
  }
  double stop() {
    _timer.stop();
    return std::max(0.0, _maxMs - 1.0);
  }

 private:
  QTimer _timer;
  QElapsedTimer _since;
  double _maxMs = 0;
};

qk::v0::ServerMessage fill(uint64_t deal) {
  qk::v0::ServerMessage m;
  auto* r = m.mutable_execution_report();
  r->set_order_id(10'000 + deal);
  r->set_status(qk::v0::ORDER_STATUS_FILLED);
  r->set_filled_volume(1000);
  r->set_fill_price(108'000 + int64_t(deal));
  r->set_deal_id(deal);
  r->set_position_id(77);
  return m;
}

void throughTheController() {
  qk::LogCapture quiet(true);
  QTemporaryDir folder(QDir::current().filePath(QStringLiteral("notifications-bench-XXXXXX")));
  qk::setAppSupportDirectory(folder.path());
  qk::bench::GatewayThread gw;
  QString url;
  gw.run([&](qk::test::TestGateway& g) {
    g.installBasicSession();
    g.listen();
    url = g.url();
  });
  qk::Connection connection(qk::test::gatewayClientInputs(url, QStringLiteral("bench")));
  connection.start();
  if (!spinUntil([&] { return connection.currentState().is(qk::SessionState::Kind::connected); })) {
    std::printf("notifications: no session\n");
    return;
  }
  qk::NotificationsController controller({.connection = &connection,
                                           .alerts = nullptr,
                                           .digitsOf = [](const QString&) { return std::optional<int>(5); },
                                           .nowUs = [] { return qk::Clock::system().nowUs(); },
                                           .serverKey = [url] { return url; },
                                           .clock = nullptr,
                                           .open = {}});
  if (!spinUntil([&] { return controller.phase() == qk::NotificationsPhase::ready; })) {
    std::printf("notifications: the list did not load\n");
    return;
  }
  gw.run([](qk::test::TestGateway& g) {
    qk::v0::ServerMessage p;
    p.mutable_position_update()->mutable_position()->set_position_id(77);
    p.mutable_position_update()->mutable_position()->set_symbol("EURUSD");
    g.lastPeer()->send(p);
  });
  spinUntil([] { return false; }, 200ms);

  // Ten fills every 10 ms from the gateway's thread: 1,000 in one second.
  std::atomic<int64_t> lastSentNs{0};
  std::atomic<bool> sentAll{false};
  StallMeter meter;
  meter.start();
  const auto t0 = Steady::now();
  gw.run([&](qk::test::TestGateway& g) {
    auto* timer = new QTimer(gw.home());
    timer->setTimerType(Qt::PreciseTimer);
    auto next = std::make_shared<uint64_t>(1);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer, next, peer = g.lastPeer()] {
      for (int i = 0; i < 10 && *next <= kFills; ++i) peer->send(fill((*next)++));
      if (*next > kFills) {
        lastSentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
        sentAll = true;
        timer->stop();
        timer->deleteLater();
      }
    });
    timer->start(10);
  });
  const QString lastKey = QStringLiteral("deal:%1").arg(kFills);
  const bool current = spinUntil([&] {
    return sentAll && !controller.entries().isEmpty() && controller.entries().front().dedupeKey == lastKey;
  });
  const auto done = Steady::now();
  const double stall = meter.stop();
  const double burstMs = double(lastSentNs - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 t0.time_since_epoch()).count()) / 1e6;
  const double afterMs =
      double(std::chrono::duration_cast<std::chrono::nanoseconds>(done.time_since_epoch()).count() - lastSentNs) / 1e6;
  std::printf("controller: %d fills sent in %.0f ms; list current %s %.0f ms after the last; longest UI stall %.2f ms; "
              "%d entries shown\n",
              kFills, burstMs, current ? "" : "NOT", afterMs, stall, int(controller.entries().size()));
  controller.dispose();
  connection.dispose();

  // The same inserts straight on a database of its own, in the same run.
  auto direct = qk::NotificationsDb::file(folder.filePath(QStringLiteral("direct.sqlite")));
  int finished = 0;
  meter.start();
  const auto d0 = Steady::now();
  for (int i = 1; i <= kFills; ++i) {
    qk::NotificationEntry e;
    e.accountId = 1;
    e.server = url;
    e.dedupeKey = QStringLiteral("deal:%1").arg(i);
    e.kind = qk::NotificationKind::fill;
    e.createdUs = qk::Clock::system().nowUs();
    e.symbol = QStringLiteral("EURUSD");
    e.digits = 5;
    e.volume = 1000;
    e.positionId = 77;
    [](std::shared_ptr<qk::NotificationsDb> db, qk::NotificationEntry e, int& finished) -> QCoro::Task<void> {
      co_await db->insert(e);
      ++finished;
    }(direct, e, finished);
  }
  spinUntil([&] { return finished == kFills; }, 60s);
  const double directMs = std::chrono::duration<double, std::milli>(Steady::now() - d0).count();
  std::printf("straight on the database: %d of %d inserts done in %.0f ms; longest UI stall %.2f ms\n", finished, kFills,
              directMs, meter.stop());
  bool closed = false;
  [](bool& closed) -> QCoro::Task<void> {
    auto closing = qk::closeOpenSqliteFiles();
    co_await std::move(closing);
    closed = true;
  }(closed);
  spinUntil([&] { return closed; });
  qk::setAppSupportDirectory(QString());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (int round = 0; round < 3; ++round) throughTheController();
  return 0;
}
