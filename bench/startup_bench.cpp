// The start-up in process against the local test gateway's demo broker, on
// the offscreen platform: from starting the sequence to the first painted
// frame of the first route, and on to Connected (the demo sign-in sent as
// soon as the login route shows), with the process's peak resident memory
// at the login screen.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench_startup_env.h"
#include "bench_wait.h"
#include "core/connection/connection.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/test_gateway.h"

#ifndef QK_ITER
#define QK_ITER 5
#endif
namespace {

using qk::bench::spinUntil;

qint64 peakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

// Notes the first paint of the page or any widget inside it.
class PaintSpy : public QObject {
 public:
  QPointer<QWidget> page;
  bool painted = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && page && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w == page || page->isAncestorOf(w)) painted = true;
    }
    return false;
  }
};

void BM_StartToFirstRouteAndConnected(benchmark::State& state) {
  qk::test::TestGateway gateway;
  if (!gateway.listen()) {
    state.SkipWithError("no gateway");
    return;
  }
  qk::test::DemoBroker broker(gateway);
  double firstFrameMs = 0, connectedMs = 0;
  qint64 loginPeakKiB = 0;
  for (auto _ : state) {
    QTemporaryDir folder;
    qk::MemorySecureStorage storage;
    qk::StartupEnv env = qk::bench::startupEnv(folder, storage, gateway.url());
    qk::AfterFirstPrice::instance().resetForTests();

    QElapsedTimer clock;
    clock.start();
    auto* starter = new qk::AppStarter(env);
    starter->resize(1280, 800);
    starter->show();
    starter->start();
    auto app = [&] { return qobject_cast<qk::QkApp*>(starter->root()); };
    PaintSpy spy;
    if (!spinUntil([&] { return app() && app()->navigator()->currentPage(); }, std::chrono::seconds(15))) {
      state.SkipWithError("no root screen");
      delete starter;
      return;
    }
    spy.page = app()->navigator();
    qApp->installEventFilter(&spy);
    spinUntil([&] { return spy.painted; }, std::chrono::seconds(15));
    qApp->removeEventFilter(&spy);
    const double first = double(clock.nsecsElapsed()) / 1e6;
    // The credential-free sign-in is refused and the login route shows.
    spinUntil([&] { return app()->navigator()->routeNames() == QStringList{qk::gate_paths::login}; }, std::chrono::seconds(15));
    loginPeakKiB = std::max(loginPeakKiB, peakResidentKiB());
    app()->connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
    spinUntil([&] { return app()->connection().currentState().is(qk::SessionState::Kind::connected); }, std::chrono::seconds(15));
    const double connected = double(clock.nsecsElapsed()) / 1e6;
    firstFrameMs += first;
    connectedMs += connected;
    delete starter;
    // Let the stores close their files before the folder goes.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    qk::setAppSupportDirectory({});
  }
  state.counters["first_frame_ms"] = benchmark::Counter(firstFrameMs / double(state.iterations()));
  state.counters["connected_ms"] = benchmark::Counter(connectedMs / double(state.iterations()));
  state.counters["login_peak_rss_mib"] = benchmark::Counter(double(loginPeakKiB) / 1024.0);
}
BENCHMARK(BM_StartToFirstRouteAndConnected)->Unit(benchmark::kMillisecond)->Iterations(QK_ITER);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
