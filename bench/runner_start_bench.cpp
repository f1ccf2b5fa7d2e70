// The runner's start, each iteration a fresh tessaly-demo process on the
// offscreen platform with fresh data folders:
// - to the first frame that shows the first screen (the demo notice or the
//   login): the first flush of the main window after a widget of that screen
//   was drawn, read from Qt's own widget-painting log; with the process's
//   peak resident memory at that moment;
// - to the first request over the pinned TLS socket at the local test
//   gateway (on its own thread, on the port of the build's gateway address;
//   the demo notice already seen). A fresh runner has no stored session and
//   asks for a typed login, so it signs in only when a session is stored; a
//   Login, when one comes, is answered with a LoginAck (Connected) and timed
//   too. In process, startup_bench times the start to Connected.
//
//   runner_start_bench [--benchmark_...]   (QK_RUNNER_PROGRAM: another runner)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <atomic>

#include "core/app_config.h"
#include "core/public_demo/public_demo.h"
#include "gateway_thread.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace {

QString runnerProgram() {
  const QString given = qEnvironmentVariable("QK_RUNNER_PROGRAM");
  if (!given.isEmpty()) return given;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../tessaly-demo");
}

// VmHWM of a live process in KiB; 0 when it cannot be read.
qint64 peakResidentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

// A fresh process with its own data folders.
struct RunnerProcess {
  QTemporaryDir home;
  QProcess process;

  explicit RunnerProcess(bool noticeSeen) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    env.remove(QStringLiteral("QK_STORAGE_SELFCHECK"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    if (noticeSeen) {
      const QString folder = home.filePath(QStringLiteral("data/tessaly-demo"));
      QDir().mkpath(folder);
      QFile marker(QDir(folder).filePath(qk::FileDemoNoticeStore::kFileName));
      marker.open(QIODevice::WriteOnly);
      marker.write("1");
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
  }
  ~RunnerProcess() {
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(5000);
  }
};

// True once the log shows a flush of the main window after a widget of the
// first screen was drawn.
bool firstScreenFlushed(const QByteArray& log) {
  qsizetype drawn = -1;
  for (const char* screen : {"name=\"demo-notice-view\"", "name=\"login-screen\""}) {
    const qsizetype at = log.indexOf(screen);
    if (at >= 0 && (drawn < 0 || at < drawn)) drawn = at;
  }
  return drawn >= 0 && log.indexOf("Flushing QRegion", drawn) >= 0;
}

void BM_ProcessStartToFirstScreen(benchmark::State& state) {
  const QString program = runnerProgram();
  if (!QFileInfo(program).isExecutable()) {
    state.SkipWithError("tessaly-demo not built");
    return;
  }
  qint64 peakKiB = 0;
  for (auto _ : state) {
    RunnerProcess runner(false);
    QElapsedTimer clock;
    clock.start();
    runner.process.start(program, {});
    QByteArray output;
    bool shown = false;
    while (!shown && clock.elapsed() < 20000 && runner.process.state() != QProcess::NotRunning) {
      runner.process.waitForReadyRead(50);
      output += runner.process.readAll();
      shown = firstScreenFlushed(output);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (shown) peakKiB = std::max(peakKiB, peakResidentKiB(runner.process.processId()));
    if (!shown) {
      state.SkipWithError("the first screen was never flushed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
}

BENCHMARK(BM_ProcessStartToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The gateway on a thread of its own, noting when the first request and a
// Login came (the bench's thread blocks on the process).
struct GatewayThread : qk::bench::GatewayThread {
  bool listening = false;
  std::atomic<int64_t> firstRequestNs{-1}, ackedNs{-1};
  QElapsedTimer clock;

  explicit GatewayThread(quint16 port) {
    clock.start();
    run([this, port](qk::test::TestGateway& g) {
      g.on(qk::v0::ClientMessage::kLogin, [this](qk::test::GatewayPeer& peer, const qk::v0::ClientMessage&) {
        peer.send(qk::test::loginAck());
        note(ackedNs);
      });
      g.onAny([this](qk::test::GatewayPeer&, const qk::v0::ClientMessage&) { note(firstRequestNs); });
      listening = g.listen(port);
    });
  }
  void note(std::atomic<int64_t>& at) {
    int64_t none = -1;
    at.compare_exchange_strong(none, clock.nsecsElapsed());
    if (&at == &ackedNs) note(firstRequestNs);
  }
  void reset() {
    firstRequestNs = -1;
    ackedNs = -1;
    clock.restart();
  }
};

void BM_ProcessStartToFirstGatewayRequest(benchmark::State& state) {
  const QString program = runnerProgram();
  if (!QFileInfo(program).isExecutable()) {
    state.SkipWithError("tessaly-demo not built");
    return;
  }
  const QUrl url(qk::AppConfig::fromBuild().gatewayUrl);
  if (url.host() != QStringLiteral("127.0.0.1")) {
    state.SkipWithError("the build's gateway is not on 127.0.0.1");
    return;
  }
  GatewayThread gw(quint16(url.port(443)));
  if (!gw.listening) {
    state.SkipWithError("the build's gateway port is taken");
    return;
  }
  double connectedMs = 0;
  int connected = 0;
  for (auto _ : state) {
    RunnerProcess runner(true);
    gw.reset();
    runner.process.start(program, {});
    QElapsedTimer limit;
    limit.start();
    while (gw.firstRequestNs.load() < 0 && limit.elapsed() < 20000 &&
           runner.process.state() != QProcess::NotRunning) {
      runner.process.waitForReadyRead(5);
      runner.process.readAll();
    }
    if (gw.firstRequestNs.load() < 0) {
      state.SkipWithError("no request reached the gateway");
      return;
    }
    state.SetIterationTime(double(gw.firstRequestNs.load()) / 1e9);
    if (gw.ackedNs.load() >= 0) {
      connectedMs += double(gw.ackedNs.load()) / 1e6;
      ++connected;
    }
  }
  state.counters["connected_runs"] = connected;
  state.counters["connected_ms"] = connected > 0 ? connectedMs / connected : 0.0;
}

BENCHMARK(BM_ProcessStartToFirstGatewayRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("goal: none in time; the figures compare builds\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
