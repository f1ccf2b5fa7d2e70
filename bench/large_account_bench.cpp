// A large account in the whole program, in process on the offscreen
// platform: the demo broker (on its own thread) holds 5,000 open positions
// over its symbols and ticks every symbol every 100 ms; the program signs in
// and takes the Snapshot, then keeps following the ticks.
// - longest_stall_ms: the longest the UI thread went without running a 2 ms
//   timer, from the sign-in until 8 s after the Snapshot was listed;
// - steady_stall_ms: the same from 1 s after the listing to its 8 s (the
//   ticks on every position's symbol, without the sign-in's own building);
// - snapshot_listed_ms: from Connected until the positions store lists all;
// - order_to_wire_ms: from a quick order's submit (what the one-click press
//   calls) until the gateway has its NewOrder, with the ticks still coming,
//   the longest of five; order_stored_ms: the longest from the submit until
//   the outbox lists it (stored, and sent right after);
// - rss_growth_mib: resident memory after the 8 s less before the sign-in,
//   and peak_rss_mib.
//
//   large_account_bench [--benchmark_...]   (QK_POSITIONS: another count)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <atomic>
#include <cstdio>
#include <chrono>

#include "bench_startup_env.h"
#include "bench_wait.h"
#include "core/connection/connection.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "gateway_thread.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/demo_dealing.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"
#include "trade/positions_store.h"
#include "trade/shared_outbox.h"
#include "trade/ticket/quick_orders.h"

namespace {

using qk::bench::spinUntil;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

qint64 statusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

int positionCount() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("QK_POSITIONS", &ok);
  return ok && n > 0 ? n : 5'000;
}

// QK_SLOW_EVENTS=MS: the stall probe prints each gap longer, and the
// application each event that kept the UI thread longer, both with the time
// of their end, so a gap can be matched with the events inside it.
int64_t slowLimitNs() { return int64_t(qEnvironmentVariableIntValue("QK_SLOW_EVENTS")) * 1'000'000; }

// The longest gap between runs of a 2 ms timer on the UI thread.
class StallProbe : public QObject {
 public:
  StallProbe() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(2);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
      const int64_t now = nowNs();
      if (_last) _longestNs = std::max(_longestNs, now - _last - 2'000'000);
      if (_last && _limitNs > 0 && now - _last - 2'000'000 > _limitNs)
        std::fprintf(stderr, "stall: %.1f ms, ending at %.1f ms\n", double(now - _last - 2'000'000) / 1e6,
                     double(now % 100'000'000'000) / 1e6);
      _last = now;
    });
    _timer.start();
  }
  double longestMs() const { return double(std::max<int64_t>(0, _longestNs)) / 1e6; }

 private:
  QTimer _timer;
  int64_t _last = 0;
  int64_t _longestNs = 0;
  int64_t _limitNs = slowLimitNs();
};

struct Broker {
  std::unique_ptr<qk::test::DemoBroker> broker;
  std::unique_ptr<qk::test::GatewayMarket> market;
  QString url;
  std::atomic<int64_t> newOrderNs{0};
};

void BM_LargeAccount(benchmark::State& state) {
  const int count = positionCount();
  qk::bench::GatewayThread gt;
  Broker b;
  gt.run([&](qk::test::TestGateway& gateway) {
    b.broker = std::make_unique<qk::test::DemoBroker>(gateway);
    b.market = std::make_unique<qk::test::GatewayMarket>(gateway);
    auto* broker = b.broker.get();
    b.market->onPrice = [broker](const QString& symbol, int64_t bid, int64_t ask) {
      broker->positions().onPrice(symbol, bid, ask);
      broker->dealing().onPrice(symbol, bid, ask);
    };
    const auto symbols = qk::test::DemoBroker::symbols();
    b.market->serveDemo(symbols, std::chrono::milliseconds(100));
    broker->positions().setSeeding(false);
    const uint64_t account = broker->settings().accountId;
    for (int i = 0; i < count; ++i) {
      const qk::v0::SymbolBrief& s = symbols[size_t(i) % symbols.size()];
      qk::v0::Position p;
      p.set_position_id(uint64_t(500'000 + i));
      p.set_symbol(s.name());
      p.set_side(i % 2 ? qk::v0::SIDE_SELL : qk::v0::SIDE_BUY);
      p.set_volume(s.min_volume() > 0 ? s.min_volume() : 1'000);
      p.set_open_price(b.market->demoBid(QString::fromStdString(s.name())).value_or(100'000));
      p.set_open_ts_us(1'767'225'600'000'000LL + i);
      broker->positions().addPosition(account, p);
    }
    QObject::connect(&broker->orders(), &qk::test::GatewayOrders::commandArrived, gt.home(),
                     [&b] { b.newOrderNs.store(nowNs()); });
    if (gateway.listen()) b.url = gateway.url();
  });
  if (b.url.isEmpty()) {
    state.SkipWithError("no gateway");
    return;
  }

  constexpr int kOrders = 5;
  double stallMs = 0, steadyMs = 0, listedMs = 0, wireMs = 0, storedMs = 0, growthMiB = 0;
  qint64 peakKiB = 0;
  for (auto _ : state) {
    QTemporaryDir folder;
    qk::MemorySecureStorage storage;
    qk::StartupEnv env = qk::bench::startupEnv(folder, storage, b.url);
    qk::AfterFirstPrice::instance().resetForTests();

    auto* starter = new qk::AppStarter(env);
    starter->resize(1280, 800);
    starter->show();
    starter->start();
    auto app = [&] { return qobject_cast<qk::QkApp*>(starter->root()); };
    if (!spinUntil([&] { return app() && app()->navigator()->routeNames() == QStringList{qk::gate_paths::login}; },
                   std::chrono::seconds(30))) {
      state.SkipWithError("no login screen");
      delete starter;
      return;
    }
    const qint64 beforeKiB = statusKiB("VmRSS:");
    auto probe = std::make_unique<StallProbe>();
    app()->connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
    spinUntil([&] { return app()->connection().currentState().is(qk::SessionState::Kind::connected); },
              std::chrono::seconds(30));
    QElapsedTimer listed;
    listed.start();
    qk::PositionsStore& positions = app()->positions();
    if (!spinUntil([&] { return int(positions.view().value()->positions.size()) >= count; },
                   std::chrono::seconds(240))) {
      state.SkipWithError("the positions were never all listed");
      delete starter;
      return;
    }
    listedMs += double(listed.nsecsElapsed()) / 1e6;
    spinUntil([] { return false; }, std::chrono::seconds(1));
    auto steady = std::make_unique<StallProbe>();
    spinUntil([] { return false; }, std::chrono::seconds(7));
    stallMs = std::max(stallMs, probe->longestMs());
    steadyMs = std::max(steadyMs, steady->longestMs());
    probe.reset();
    steady.reset();

    // Quick orders while the ticks keep coming, a few apart; the longest
    // counts. The order is stored before it is sent, so the time to the
    // outbox's list (stored, then sent at once) is taken too.
    spinUntil([&] { return app()->sharedOutbox().outbox() != nullptr; }, std::chrono::seconds(10));
    if (qk::OrderOutbox* outbox = app()->sharedOutbox().outbox()) {
      const auto symbols = qk::test::DemoBroker::symbols();
      const QString symbol = QString::fromStdString(symbols.front().name());
      for (int i = 0; i < kOrders; ++i) {
        const auto quote = positions.quoteOf(symbol);
        const size_t listed = outbox->entries().value()->size();
        int64_t storedNs = 0;
        const auto watch = QObject::connect(&outbox->entries(), &qk::ObservableBase::changed, [&] {
          if (storedNs == 0 && outbox->entries().value()->size() > listed) storedNs = nowNs();
        });
        b.newOrderNs.store(0);
        const int64_t pressNs = nowNs();
        qk::sendQuickOrder(*outbox, quote ? quote->second : 100'000, qk::v0::SIDE_BUY, symbol,
                           symbols.front().min_volume());
        spinUntil([&] { return b.newOrderNs.load() != 0; }, std::chrono::seconds(30));
        QObject::disconnect(watch);
        if (b.newOrderNs.load() != 0) wireMs = std::max(wireMs, double(b.newOrderNs.load() - pressNs) / 1e6);
        if (storedNs != 0) storedMs = std::max(storedMs, double(storedNs - pressNs) / 1e6);
        if (slowLimitNs() > 0)
          std::fprintf(stderr, "order %d: stored %.1f ms, on the wire %.1f ms\n", i, double(storedNs - pressNs) / 1e6,
                       double(b.newOrderNs.load() - pressNs) / 1e6);
        spinUntil([] { return false; }, std::chrono::milliseconds(300));
      }
    }
    growthMiB = std::max(growthMiB, double(statusKiB("VmRSS:") - beforeKiB) / 1024.0);
    peakKiB = std::max(peakKiB, statusKiB("VmHWM:"));
    delete starter;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    qk::setAppSupportDirectory({});
  }
  const double n = double(state.iterations());
  state.counters["positions"] = count;
  state.counters["longest_stall_ms"] = stallMs;
  state.counters["steady_stall_ms"] = steadyMs;
  state.counters["snapshot_listed_ms"] = listedMs / n;
  state.counters["order_to_wire_ms"] = wireMs;
  state.counters["order_stored_ms"] = storedMs;
  state.counters["rss_growth_mib"] = growthMiB;
  state.counters["peak_rss_mib"] = double(peakKiB) / 1024.0;
  gt.run([&](qk::test::TestGateway&) {
    b.market.reset();
    b.broker.reset();
  });
}
BENCHMARK(BM_LargeAccount)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// QK_SLOW_EVENTS=MS: prints each event that kept the UI thread longer.
class TimingApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (_limitNs == 0 || _depth > 0) return QApplication::notify(receiver, event);
    ++_depth;
    // The receiver may be gone once its event is handled.
    const char* className = receiver->metaObject()->className();
    const QPointer<QObject> alive(receiver);
    const int64_t start = nowNs();
    const bool r = QApplication::notify(receiver, event);
    const int64_t took = nowNs() - start;
    --_depth;
    if (took > _limitNs)
      std::fprintf(stderr, "slow event: %.1f ms, ending at %.1f ms, type %d, to %s %s\n", double(took) / 1e6,
                   double((start + took) % 100'000'000'000) / 1e6, int(event->type()), className,
                   alive ? qPrintable(alive->objectName()) : "(gone)");
    return r;
  }
  int64_t _limitNs = slowLimitNs();
  int _depth = 0;
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimingApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
