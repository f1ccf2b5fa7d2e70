// The connection's inbound path under load.
//
// 1. Over the real pinned TLS loopback socket: the local test gateway, on its
//    own thread, writes tick frames at 10,000 and 50,000 frames per second,
//    in bursts of 10, 50 or 1,000 frames; first a bare socket only counts
//    them (Qt's socket, TLS and WebSocket layers: the floor), then a
//    connection takes the same bursts through the inbox, decode (inline or
//    on the pool), sequence check and dispatch to 1 and 10 listeners.
//    Reported per frame: the CPU of every thread of the program (the
//    process without the gateway's thread: the UI thread, the decoding pool
//    and any other), of the UI thread alone, the part above the floor
//    (ours) against the bare ServerMessage parse of the same frames; and the
//    longest single piece of UI-thread work (one event handled), the stall
//    an input event could meet. The floor is taken again for each row, in
//    the same run and with the same bursts. The UI thread blocks in its
//    event loop between events.
// 2. The 50,000/s frames replayed through a connection over an in-memory
//    socket (no TLS, no WebSocket) against the bare parse of a copy of the
//    same bytes: CPU time per frame of every thread and of the UI thread,
//    for inline (50) and worker (1000) batches, read once per round.
// The Google Benchmark cases at the end repeat part 2 in its usual form.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <memory>
#include <string>
#include <vector>

#include "bench_wait.h"
#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/wire/wire_frame.h"
#include "gateway_thread.h"
#include "qk_ui/net/pin_trust.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace {

using namespace std::chrono_literals;
using qk::test::GatewayPeer;
using qk::test::TestGateway;

constexpr double kGoalRatio = 2.0;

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

int64_t cpuNs(clockid_t which) {
  timespec ts{};
  clock_gettime(which, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Times every event the UI thread handles at the top level.
class TimedApp : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  bool recording = false;
  int64_t longestNs = 0;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!recording || _depth > 0) return QCoreApplication::notify(receiver, event);
    ++_depth;
    QElapsedTimer t;
    t.start();
    const bool r = QCoreApplication::notify(receiver, event);
    longestNs = std::max<int64_t>(longestNs, t.nsecsElapsed());
    --_depth;
    return r;
  }

 private:
  int _depth = 0;
};

TimedApp* timedApp() { return static_cast<TimedApp*>(QCoreApplication::instance()); }

using qk::bench::waitUntil;

int64_t bareParseNs(const std::vector<QByteArray>& frames) {
  const int64_t t0 = cpuNs(CLOCK_THREAD_CPUTIME_ID);
  int64_t sum = 0;
  for (const auto& f : frames) {
    qk::v0::ServerMessage m;
    m.ParseFromArray(f.constData(), int(f.size()));
    sum += int64_t(m.seq());
  }
  benchmark::DoNotOptimize(sum);
  return cpuNs(CLOCK_THREAD_CPUTIME_ID) - t0;
}

// Deep copies, so that a baseline never reads bytes the connection just read.
std::vector<QByteArray> copied(const std::vector<QByteArray>& frames) {
  std::vector<QByteArray> out;
  out.reserve(frames.size());
  for (const auto& f : frames) out.emplace_back(f.constData(), f.size());
  return out;
}

double bestBareNsPerFrame(const std::vector<QByteArray>& frames) {
  if (frames.empty()) return 0;
  const auto copy = copied(frames);
  int64_t best = INT64_MAX;
  for (int r = 0; r < 5; ++r) best = std::min(best, bareParseNs(copy));
  return double(best) / double(copy.size());
}

// ---------------------------------------------------------------- part 1

// The gateway answering every Login, on a thread of its own.
struct GatewayThread : qk::bench::GatewayThread {
  QString url;

  clockid_t cpuClock{};  // of the gateway's thread

  GatewayThread() {
    run([this](TestGateway& g) {
      pthread_getcpuclockid(pthread_self(), &cpuClock);
      g.answer(qk::v0::ClientMessage::kLogin, {qk::test::loginAck()});
      g.listen();
      url = g.url();
    });
  }

  bool hasPeer() {
    bool has = false;
    run([&](TestGateway& g) { has = g.lastPeer() != nullptr; });
    return has;
  }

  // Writes `total` ticks, `burst` of them every `everyMs` milliseconds.
  void stream(int total, int burst, int everyMs) {
    QMetaObject::invokeMethod(home(), [this, total, burst, everyMs] {
      GatewayPeer* peer = gateway().lastPeer();
      auto* timer = new QTimer(home());
      timer->setTimerType(Qt::PreciseTimer);
      auto sent = std::make_shared<int>(0);
      QObject::connect(timer, &QTimer::timeout, home(), [=] {
        const int n = std::min(burst, total - *sent);
        for (int i = 0; i < n; ++i) peer->send(tick(0, *sent + i));
        *sent += n;
        if (*sent >= total) timer->deleteLater();
      });
      timer->start(everyMs);
    });
  }
};

// How the gateway writes: `burst` frames every `everyMs` ms.
struct Stream {
  int rate = 0;  // frames a second
  int burst = 0;
  int everyMs = 0;
};

struct LiveFigures {
  double ticksPerSecond = 0;
  double cpuNsPerFrame = 0;  // every thread of the program (not the gateway's)
  double uiNsPerFrame = 0;
  double longestEventMs = 0;
  bool complete = false;
};

// Streams `total` ticks and measures the program while `received` counts them.
LiveFigures measureStream(GatewayThread& gw, const int& received, int total, const Stream& how) {
  TimedApp* app = timedApp();
  app->longestNs = 0;
  app->recording = true;
  QElapsedTimer wall;
  wall.start();
  const int64_t ui0 = cpuNs(CLOCK_THREAD_CPUTIME_ID);
  const int64_t process0 = cpuNs(CLOCK_PROCESS_CPUTIME_ID), gateway0 = cpuNs(gw.cpuClock);
  gw.stream(total, how.burst, how.everyMs);
  LiveFigures f;
  f.complete = waitUntil([&] { return received >= total; }, 60s);
  const int64_t ui = cpuNs(CLOCK_THREAD_CPUTIME_ID) - ui0;
  const int64_t program = cpuNs(CLOCK_PROCESS_CPUTIME_ID) - process0 - (cpuNs(gw.cpuClock) - gateway0);
  const double seconds = double(wall.nsecsElapsed()) / 1e9;
  app->recording = false;
  f.ticksPerSecond = received / seconds;
  f.uiNsPerFrame = double(ui) / double(std::max(received, 1));
  f.cpuNsPerFrame = double(program) / double(std::max(received, 1));
  f.longestEventMs = double(app->longestNs) / 1e6;
  return f;
}

// Qt's floor: a pinned socket whose frames are only counted.
LiveFigures runFloor(int total, const Stream& how) {
  qk::LogCapture quiet(true);
  GatewayThread gw;
  std::unique_ptr<qk::WireSocket> socket;
  auto open = qk::pinnedWebSocketOpener(gw.url, qk::pinPolicyFor());
  [](auto open, std::unique_ptr<qk::WireSocket>& out) -> QCoro::Task<> {
    out = co_await open();
  }(open, socket);
  if (!waitUntil([&] { return bool(socket) && gw.hasPeer(); }, 10s)) return {};
  int received = 0;
  QObject::connect(socket.get(), &qk::WireSocket::frameReceived, socket.get(), [&](const QByteArray&) { ++received; });
  socket->startReading();
  return measureStream(gw, received, total, how);
}

LiveFigures runLive(int listeners, int total, const Stream& how) {
  qk::LogCapture quiet(true);
  GatewayThread gw;
  qk::ConnectionInputs in;
  in.deviceId = QStringLiteral("bench");
  in.openSocket = qk::pinnedWebSocketOpener(gw.url, qk::pinPolicyFor());
  qk::Connection conn(std::move(in));
  int received = 0;
  for (int l = 0; l < listeners; ++l) {
    conn.messages().listen([&received, l](const qk::ServerMessagePtr& m) {
      if (l == 0 && m->has_tick()) ++received;
    });
  }
  conn.start();
  if (!waitUntil([&] { return conn.currentState().is(qk::SessionState::Kind::connected); }, 10s)) return {};
  const LiveFigures f = measureStream(gw, received, total, how);
  conn.dispose();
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
  void feed(const QByteArray& f) { deliverFrame(f); }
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
      conn->messages().listen([this, l](const qk::ServerMessagePtr& m) {
        if (l == 0 && m->has_tick()) ++received;
      });
    }
    conn->start();
    QCoreApplication::processEvents();
    auto ack = qk::test::loginAck();
    ack.set_seq(++seq);
    g_memorySocket->feed(qk::encodeFrame(ack));
    waitUntil([&] { return conn->currentState().is(qk::SessionState::Kind::connected); }, 5s);
  }

  std::vector<QByteArray> frames(int n) {
    std::vector<QByteArray> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.push_back(qk::encodeFrame(tick(++seq, i)));
    return out;
  }

  // One batch through inbox, decode, sequence check and dispatch. Posted
  // events only: in the program the same turn also reads the socket, so its
  // poll is not the connection's cost. A batch on the worker is waited for
  // in the event loop, blocked until the worker posts its answer.
  void run(const std::vector<QByteArray>& batch) {
    const int want = received + int(batch.size());
    for (const auto& f : batch) g_memorySocket->feed(f);
    QCoreApplication::sendPostedEvents();
    while (received < want) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
};

struct CostFigures {
  double cpuNsPerFrame = 0;    // CPU time of every thread
  double uiCpuNsPerFrame = 0;  // CPU time of the UI thread alone
  double bareNsPerFrame = 0;
};

// `frames` carry seq 2, 3, ... as after a fresh session's LoginAck; each
// round replays them from the start on a new session, then parses a copy of
// them bare.
CostFigures measureCost(int listeners, int batchSize, const std::vector<QByteArray>& frames) {
  const size_t batches = frames.size() / size_t(batchSize);
  std::vector<std::vector<QByteArray>> cut;
  for (size_t b = 0; b < batches; ++b)
    cut.emplace_back(frames.begin() + long(b * batchSize), frames.begin() + long((b + 1) * batchSize));
  const auto baseline = copied(frames);
  int64_t bestCpu = INT64_MAX, bestUi = INT64_MAX, bestBare = INT64_MAX;
  for (int r = 0; r < 5; ++r) {
    MemorySession s(listeners);
    const int64_t cpu0 = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
    const int64_t ui0 = cpuNs(CLOCK_THREAD_CPUTIME_ID);
    for (const auto& batch : cut) s.run(batch);
    const int64_t ui = cpuNs(CLOCK_THREAD_CPUTIME_ID) - ui0;
    const int64_t cpu = cpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    bestCpu = std::min(bestCpu, cpu);
    bestUi = std::min(bestUi, ui);
    bestBare = std::min(bestBare, bareParseNs(baseline));
  }
  const double n = double(batchSize) * double(batches);
  return {bestCpu / n, bestUi / n, bestBare / double(baseline.size())};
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
  TimedApp app(argc, argv);
  qk::LogCapture quiet(true);  // a preempted thread logs slow decodes; not the figures
  const bool live = !QCoreApplication::arguments().contains(QStringLiteral("--no-live"));
  // For profiles: QK_BENCH_ONLY=floor|live (at 50,000/s in bursts of 1,000;
  // QK_BENCH_LISTENERS listeners, 1 unless set) or replay (QK_BENCH_ROW=LxB:
  // only the row of L listeners and batches of B).
  const QString only = qEnvironmentVariable("QK_BENCH_ONLY");
  const QString row = qEnvironmentVariable("QK_BENCH_ROW");
  if (only == QStringLiteral("floor") || only == QStringLiteral("live")) {
    const Stream how{50'000, 1000, 20};
    const int listeners = std::max(1, qEnvironmentVariableIntValue("QK_BENCH_LISTENERS"));
    const auto f = only == QStringLiteral("floor") ? runFloor(150'000, how) : runLive(listeners, 150'000, how);
    std::printf("%s: %.0f ns/frame in the program, %.0f on the UI thread\n", qPrintable(only), f.cpuNsPerFrame,
                f.uiNsPerFrame);
    return 0;
  }
  // The frames of 3 s at 50,000/s, as after a LoginAck with seq 1.
  std::vector<QByteArray> replay;
  replay.reserve(150'000);
  for (int i = 0; i < 150'000; ++i) replay.push_back(qk::encodeFrame(tick(uint64_t(i) + 2, i)));
  const double bare = bestBareNsPerFrame(replay);
  if (live && only.isEmpty()) {
    std::printf("== over the pinned TLS loopback socket (CPU per frame of every thread of the program, UI thread "
                "in brackets; goal: ours <= %.0f x bare parse = %.0f ns) ==\n", kGoalRatio, kGoalRatio * bare);
    for (const Stream how : {Stream{10'000, 10, 1}, Stream{50'000, 50, 1}, Stream{50'000, 1000, 20}}) {
      const int total = how.rate * 3;  // 3 s of frames
      const auto floor = runFloor(total, how);
      std::printf("rate %6d/s  bursts %4d  Qt floor     %5.0f ns/frame (UI %5.0f)  longest event %6.2f ms  "
                  "(%.0f ticks/s)%s\n", how.rate, how.burst, floor.cpuNsPerFrame, floor.uiNsPerFrame,
                  floor.longestEventMs, floor.ticksPerSecond, floor.complete ? "" : "  (incomplete)");
      for (int listeners : {1, 10}) {
        const auto f = runLive(listeners, total, how);
        const double ours = f.cpuNsPerFrame - floor.cpuNsPerFrame;
        std::printf("rate %6d/s  bursts %4d  listeners %2d %5.0f ns/frame (UI %5.0f)  longest event %6.2f ms  "
                    "ours %5.0f ns = %.2f x bare parse %.0f ns (goal <= %.2f)%s\n",
                    how.rate, how.burst, listeners, f.cpuNsPerFrame, f.uiNsPerFrame, f.longestEventMs, ours,
                    ours / bare, bare, kGoalRatio, f.complete ? "" : "  (incomplete)");
      }
    }
  }
  std::printf("== 150,000 frames replayed over an in-memory socket: CPU per frame against the bare parse "
              "(goal: ratio <= %.2f) ==\n", kGoalRatio);
  for (int listeners : {1, 10}) {
    for (int batch : {50, 1000}) {
      if (!row.isEmpty() && row != QStringLiteral("%1x%2").arg(listeners).arg(batch)) continue;
      const auto c = measureCost(listeners, batch, replay);
      std::printf("listeners %2d  batch %4d  CPU %4.0f ns/frame (UI thread %4.0f)  bare parse %4.0f ns/frame  "
                  "ratio %.2f (UI thread %.2f)  goal <= %.2f\n",
                  listeners, batch, c.cpuNsPerFrame, c.uiCpuNsPerFrame, c.bareNsPerFrame,
                  c.cpuNsPerFrame / c.bareNsPerFrame, c.uiCpuNsPerFrame / c.bareNsPerFrame, kGoalRatio);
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
