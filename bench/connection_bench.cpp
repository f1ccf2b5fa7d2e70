// The connection's inbound path under load.
//
// 1. Over the real TLS loopback socket: the local test gateway, on its own
//    thread, writes tick frames at 10,000 and 50,000 frames per second and
//    then as fast as it can; the connection takes them through the inbox,
//    decode, sequence check and dispatch to 1 and 10 listeners. Reported:
//    ticks per second, the longest UI-thread stall (the longest gap between
//    two turns of the event loop while frames flow), and the bare
//    ServerMessage parse of the frames received, in the same run.
// 2. The frames the TLS socket delivered at 50,000/s, replayed through a
//    connection over an in-memory socket (the socket's own TLS and WebSocket
//    work left out) against bare parsing of the same bytes: the cost per
//    frame and its ratio to the bare parse, for inline (50) and worker
//    (1000) batches. "CPU" counts every thread, so a batch decoded on the
//    worker counts in full; "wall" also holds the wait for the worker.
// The Google Benchmark cases at the end repeat part 2 in its usual form.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <string>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/wire/wire_frame.h"
#include "qk_ui/net/pin_trust.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace {

using namespace std::chrono_literals;
using qk::test::GatewayPeer;
using qk::test::TestGateway;

qk::v0::ServerMessage tick(uint64_t seq, int i) {
  qk::v0::ServerMessage m;
  m.set_seq(seq);
  auto* t = m.mutable_tick();
  t->set_symbol(i % 2 ? "EURUSD" : "XAUUSD");
  t->set_bid(108'000 + i % 97);
  t->set_ask(108'012 + i % 97);
  t->set_ts_us(1'767'225'600'000'000LL + i);
  t->set_gw_ts_us(1'767'225'600'000'000LL + i);
  return m;
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// ---------------------------------------------------------------- part 1

// The gateway on a thread of its own, so the UI thread does only the client's work.
struct GatewayThread {
  QThread thread;
  QObject* home = nullptr;
  TestGateway* gateway = nullptr;
  QString url;

  GatewayThread() {
    thread.start();
    home = new QObject;
    home->moveToThread(&thread);
    QMetaObject::invokeMethod(home, [this] {
      gateway = new TestGateway;
      gateway->answer(qk::v0::ClientMessage::kLogin, {qk::test::loginAck()});
      gateway->listen();
      url = gateway->url();
    }, Qt::BlockingQueuedConnection);
  }
  ~GatewayThread() {
    QMetaObject::invokeMethod(home, [this] {
      delete gateway;
      delete home;
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }

  // Writes `total` ticks, `perMs` of them every millisecond (0: all at once
  // in bursts of 1000, as fast as the socket takes them).
  void stream(int total, int perMs) {
    QMetaObject::invokeMethod(home, [this, total, perMs] {
      GatewayPeer* peer = gateway->lastPeer();
      auto* timer = new QTimer(home);
      timer->setTimerType(Qt::PreciseTimer);
      auto sent = std::make_shared<int>(0);
      QObject::connect(timer, &QTimer::timeout, home, [=] {
        const int n = std::min(perMs > 0 ? perMs : 1000, total - *sent);
        for (int i = 0; i < n; ++i) peer->send(tick(0, *sent + i));
        *sent += n;
        if (*sent >= total) timer->deleteLater();
      });
      timer->start(perMs > 0 ? 1 : 0);
    });
  }
};

struct LiveFigures {
  double ticksPerSecond = 0;
  double longestStallMs = 0;
  double bareNsPerFrame = 0;
  bool complete = false;
  std::vector<QByteArray> frames;  // the ticks as the socket delivered them
};

int64_t bareParseNs(const std::vector<QByteArray>& batch);

LiveFigures runLive(int listeners, int total, int perMs) {
  qk::LogCapture quiet(true);
  GatewayThread gw;
  qk::ConnectionInputs in;
  in.deviceId = QStringLiteral("bench");
  // Keeps a reference to every frame after the login answer.
  auto captured = std::make_shared<std::vector<QByteArray>>();
  captured->reserve(size_t(total));
  in.openSocket = [open = qk::pinnedWebSocketOpener(gw.url, qk::pinPolicyFor()),
                   captured]() -> QCoro::Task<std::unique_ptr<qk::WireSocket>> {
    auto socket = co_await open();
    auto seen = std::make_shared<bool>(false);
    QObject::connect(socket.get(), &qk::WireSocket::frameReceived, socket.get(),
                     [captured, seen](const QByteArray& f) {
                       if (*seen) captured->push_back(f);
                       *seen = true;
                     });
    co_return socket;
  };
  qk::Connection conn(std::move(in));
  int received = 0;
  for (int l = 0; l < listeners; ++l) {
    QObject::connect(&conn.messages(), &qk::MessageChannel::received, &conn.messages(),
                     [&received, l](const qk::ServerMessagePtr& m) {
                       if (l == 0 && m->has_tick()) ++received;
                     });
  }
  conn.start();
  if (!spinUntil([&] { return conn.currentState().is(qk::SessionState::Kind::connected); }, 10s)) return {};

  // The event loop's pulse: a zero timer fires on every free turn.
  QElapsedTimer clock;
  clock.start();
  int64_t lastTurnNs = clock.nsecsElapsed();
  int64_t longestNs = 0;
  QTimer pulse;
  pulse.setInterval(0);
  QObject::connect(&pulse, &QTimer::timeout, [&] {
    const int64_t now = clock.nsecsElapsed();
    longestNs = std::max(longestNs, now - lastTurnNs);
    lastTurnNs = now;
  });
  pulse.start();
  const int64_t startNs = clock.nsecsElapsed();
  gw.stream(total, perMs);
  LiveFigures f;
  f.complete = spinUntil([&] { return received >= total; }, 60s);
  const double seconds = double(clock.nsecsElapsed() - startNs) / 1e9;
  pulse.stop();
  f.ticksPerSecond = received / seconds;
  f.longestStallMs = double(longestNs) / 1e6;
  conn.dispose();
  f.frames = std::move(*captured);
  int64_t best = INT64_MAX;
  for (int r = 0; r < 5 && !f.frames.empty(); ++r) best = std::min(best, bareParseNs(f.frames));
  if (!f.frames.empty()) f.bareNsPerFrame = double(best) / double(f.frames.size());
  return f;
}

// ---------------------------------------------------------------- part 2

class MemorySocket final : public qk::WireSocket {
 public:
  void send(const QByteArray&) override {}
  void close() override {}
  QCoro::Task<> closeAfterFlush() override { co_return; }
  std::optional<int> closeCode() const override { return std::nullopt; }
  void startReading() override {}
  void feed(const QByteArray& f) { emit frameReceived(f); }
};

QPointer<MemorySocket> g_memorySocket;

QCoro::Task<std::unique_ptr<qk::WireSocket>> openMemorySocket() {
  auto s = std::make_unique<MemorySocket>();
  g_memorySocket = s.get();
  co_return s;
}

// A connected connection over the in-memory socket.
struct MemorySession {
  std::unique_ptr<qk::Connection> conn;
  uint64_t seq = 0;
  int received = 0;

  explicit MemorySession(int listeners) {
    qk::ConnectionInputs in;  // the system clock, as in the program
    in.openSocket = openMemorySocket;
    conn = std::make_unique<qk::Connection>(std::move(in));
    for (int l = 0; l < listeners; ++l) {
      QObject::connect(&conn->messages(), &qk::MessageChannel::received, &conn->messages(),
                       [this, l](const qk::ServerMessagePtr& m) {
                         if (l == 0 && m->has_tick()) ++received;
                       });
    }
    conn->start();
    QCoreApplication::processEvents();
    auto ack = qk::test::loginAck();
    ack.set_seq(++seq);
    g_memorySocket->feed(qk::encodeFrame(ack));
    spinUntil([&] { return conn->currentState().is(qk::SessionState::Kind::connected); }, 5s);
  }

  std::vector<QByteArray> frames(int n) {
    std::vector<QByteArray> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.push_back(qk::encodeFrame(tick(++seq, i)));
    return out;
  }

  // One batch through inbox, decode, sequence check and dispatch. Only
  // posted events are delivered: in the program the same turn also reads
  // the socket, so its poll is not the connection's cost.
  void run(const std::vector<QByteArray>& batch) {
    const int want = received + int(batch.size());
    for (const auto& f : batch) g_memorySocket->feed(f);
    while (received < want) {
      QThreadPool::globalInstance()->waitForDone();  // blocks without spinning
      QCoreApplication::sendPostedEvents();
    }
  }
};

int64_t bareParseNs(const std::vector<QByteArray>& batch) {
  QElapsedTimer t;
  t.start();
  int64_t sum = 0;
  for (const auto& f : batch) {
    qk::v0::ServerMessage m;
    m.ParseFromArray(f.constData(), int(f.size()));
    sum += m.seq();
  }
  benchmark::DoNotOptimize(sum);
  return t.nsecsElapsed();
}

struct CostFigures {
  double connectionNsPerFrame = 0;  // wall time until every frame was dispatched
  double cpuNsPerFrame = 0;         // CPU time of every thread
  double uiCpuNsPerFrame = 0;       // CPU time of the UI thread alone
  double bareNsPerFrame = 0;
};

int64_t cpuNs(clockid_t which) {
  timespec ts{};
  clock_gettime(which, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// `frames` carry seq 2, 3, ... as after a fresh session's LoginAck; each
// round replays them from the start on a new session.
CostFigures measureCost(int listeners, int batchSize, const std::vector<QByteArray>& frames) {
  const size_t batches = frames.size() / size_t(batchSize);
  int64_t bestConn = INT64_MAX, bestCpu = INT64_MAX, bestUi = INT64_MAX, bestBare = INT64_MAX;
  for (int r = 0; r < 5; ++r) {
    MemorySession s(listeners);
    int64_t connNs = 0, cpu = 0, ui = 0, bare = 0;
    for (size_t b = 0; b < batches; ++b) {
      const std::vector<QByteArray> batch(frames.begin() + long(b * batchSize),
                                          frames.begin() + long((b + 1) * batchSize));
      QElapsedTimer t;
      t.start();
      const int64_t cpu0 = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
      const int64_t ui0 = cpuNs(CLOCK_THREAD_CPUTIME_ID);
      s.run(batch);
      ui += cpuNs(CLOCK_THREAD_CPUTIME_ID) - ui0;
      cpu += cpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
      connNs += t.nsecsElapsed();
      bare += bareParseNs(batch);
    }
    bestConn = std::min(bestConn, connNs);
    bestCpu = std::min(bestCpu, cpu);
    bestUi = std::min(bestUi, ui);
    bestBare = std::min(bestBare, bare);
  }
  const double n = double(batchSize) * double(batches);
  return {bestConn / n, bestCpu / n, bestUi / n, bestBare / n};
}

void BM_BareParse(benchmark::State& state) {
  MemorySession s(1);
  const auto batch = s.frames(int(state.range(0)));
  for (auto _ : state) bareParseNs(batch);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareParse)->Arg(50)->Arg(1000);

void BM_ConnectionInbound(benchmark::State& state) {
  MemorySession s(int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    const auto batch = s.frames(int(state.range(0)));
    state.ResumeTiming();
    s.run(batch);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConnectionInbound)->Args({50, 1})->Args({50, 10})->Args({1000, 1})->Args({1000, 10});

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool live = !QCoreApplication::arguments().contains(QStringLiteral("--no-live"));
  std::printf("== over the TLS loopback socket ==\n");
  std::vector<QByteArray> replay[2];
  for (int listeners : {1, 10}) {
    for (int rate : {10'000, 50'000}) {
      if (!live && rate == 10'000) continue;
      auto f = runLive(listeners, rate * 3, rate / 1000);  // 3 s of frames
      std::printf("listeners %2d  offered %6d/s  received %9.0f ticks/s  longest UI stall %6.2f ms  "
                  "bare parse %4.0f ns/frame%s\n",
                  listeners, rate, f.ticksPerSecond, f.longestStallMs, f.bareNsPerFrame,
                  f.complete ? "" : "  (incomplete)");
      if (rate == 50'000) replay[listeners == 1 ? 0 : 1] = std::move(f.frames);
    }
    if (!live) continue;
    const auto f = runLive(listeners, 200'000, 0);
    std::printf("listeners %2d  as fast as possible   %9.0f ticks/s  longest UI stall %6.2f ms  "
                "bare parse %4.0f ns/frame%s\n",
                listeners, f.ticksPerSecond, f.longestStallMs, f.bareNsPerFrame, f.complete ? "" : "  (incomplete)");
  }
  std::printf("== the 50,000/s frames replayed: cost per frame against the bare parse ==\n");
  for (int listeners : {1, 10}) {
    const auto& frames = replay[listeners == 1 ? 0 : 1];
    for (int batch : {50, 1000}) {
      const auto c = measureCost(listeners, batch, frames);
      std::printf(
          "listeners %2d  batch %4d  CPU %4.0f ns/frame (UI thread %4.0f, wall %4.0f)  bare parse %4.0f ns/frame  "
          "ratio %.2f (UI thread %.2f, wall %.2f)\n",
          listeners, batch, c.cpuNsPerFrame, c.uiCpuNsPerFrame, c.connectionNsPerFrame, c.bareNsPerFrame,
          c.cpuNsPerFrame / c.bareNsPerFrame, c.uiCpuNsPerFrame / c.bareNsPerFrame,
          c.connectionNsPerFrame / c.bareNsPerFrame);
    }
  }
  std::fflush(stdout);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) != "--no-live") args.push_back(argv[i]);
  }
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
