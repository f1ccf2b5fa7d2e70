// The signed-in window at rest: the real start-up against the local test
// gateway's demo broker (its own thread, prices every 500 ms, the demo
// account's positions), signed in, the shell with one chart (EURUSD M1 as
// a new tab opens it), then left alone. Measured over QK_IDLE_SECONDS (10 unless set):
// - the program's CPU (every thread but the gateway's), its UI thread's,
//   and that of the chart pages' renderers, as a share of one core;
// - backing-store flushes a second (each counted once), read from Qt's
//   widget-painting log in a window of its own (the log costs CPU of its own).
// QK_IDLE_PAINTS set: the widgets that paint at rest, by paints a second.
// Run it under a display to count what a real window costs, e.g.
//   xvfb-run -s '-screen 0 1600x1000x24' env QT_QPA_PLATFORM=xcb build-rel/bench/idle_window_bench
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_startup_env.h"
#include "bench_wait.h"
#include "chart/screen/chart_screen.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "gateway_thread.h"
#include "core/connection/connection.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/gateway_bars.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_positions.h"
#include "test_gateway/demo_dealing.h"
#include "test_gateway/gateway_alerts.h"
#include "test_gateway/test_gateway.h"

namespace {

using namespace std::chrono_literals;

double cpuMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// utime + stime of a process in ms; 0 when it cannot be read.
double processCpuMs(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

std::atomic<int> flushes{0};
QtMessageHandler previous = nullptr;
// Qt logs two lines a flush pass: "Flushing top level … and children …",
// then "Flushing <region> of <widget>" for each backing-store flush it makes.
// Only the second kind counts.
void countFlushes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("Flushing"))) {
    if (!message.startsWith(QLatin1String("Flushing top level"))) ++flushes;
    return;
  }
  if (context.category && qstrcmp(context.category, "qt.widgets.painting") == 0) return;
  if (previous) previous(type, context, message);
}

// QK_IDLE_PAINTS: which widgets paint at rest, by class and name, printed
// after the flush count (where a flush at rest comes from).
class PaintCensus : public QObject {
 public:
  QHash<QString, int> paints;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType())
      ++paints[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName()];
    return false;
  }
  void print(double seconds) const {
    QList<std::pair<int, QString>> top;
    for (auto it = paints.begin(); it != paints.end(); ++it) top << std::pair{it.value(), it.key()};
    std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < std::min<int>(12, int(top.size())); ++i)
      std::fprintf(stderr, "paints/s %7.1f  %s\n", top[i].first / seconds, qPrintable(top[i].second));
  }
};

QSet<qint64> rendererPids() {
  QSet<qint64> pids;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* view = qobject_cast<QWebEngineView*>(w); view && view->page() && view->page()->renderProcessPid() > 0)
      pids.insert(view->page()->renderProcessPid());
  return pids;
}

void BM_SignedInWindowAtRest(benchmark::State& state) {
  qk::bench::GatewayThread g;
  QString url;
  clockid_t gatewayClock{};
  qk::test::DemoBroker* broker = nullptr;
  qk::test::GatewayMarket* market = nullptr;
  g.run([&](qk::test::TestGateway& gateway) {
    pthread_getcpuclockid(pthread_self(), &gatewayClock);
    broker = new qk::test::DemoBroker(gateway);
    market = new qk::test::GatewayMarket(gateway);
    broker->serveBars([market](const QString& symbol) { return market->demoBid(symbol); });
    market->onPrice = [broker](const QString& symbol, int64_t bid, int64_t ask) {
      broker->positions().onPrice(symbol, bid, ask);
      broker->dealing().onPrice(symbol, bid, ask);
      broker->bars()->onPrice(symbol, bid, 0);
      broker->alerts().onPrice(symbol, bid, ask);
    };
    market->serveDemo(qk::test::DemoBroker::symbols(), 500ms);
    if (gateway.listen()) url = gateway.url();
  });
  if (url.isEmpty()) {
    state.SkipWithError("no gateway");
    return;
  }
  const int seconds = qEnvironmentVariableIsSet("QK_IDLE_SECONDS") ? qEnvironmentVariableIntValue("QK_IDLE_SECONDS") : 10;

  QTemporaryDir folder;
  qk::MemorySecureStorage storage;
  qk::StartupEnv env = qk::bench::startupEnv(folder, storage, url);
  env.chartPanel = true;  // as the runner starts it
  auto* starter = new qk::AppStarter(env);
  starter->resize(1280, 800);
  starter->show();
  starter->start();
  auto app = [&] { return qobject_cast<qk::QkApp*>(starter->root()); };
  const bool routed = qk::bench::waitUntil(
      [&] { return app() && app()->navigator()->routeNames() == QStringList{qk::gate_paths::login}; }, 30s);
  if (!routed) {
    state.SkipWithError("no login route");
    delete starter;
    return;
  }
  app()->connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
  if (!qk::bench::waitUntil([&] { return app()->connection().currentState().is(qk::SessionState::Kind::connected); }, 30s)) {
    state.SkipWithError("not connected");
    delete starter;
    return;
  }
  // One chart open (as from the market watch), then the shell, its chart
  // page and its first bars settle.
  qk::ChartScreen* charts = nullptr;
  const auto findCharts = [&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* c = qobject_cast<qk::ChartScreen*>(w)) charts = c;
    return charts && charts->isLoaded();
  };
  qk::bench::waitUntil(findCharts, 30s);
  if (!charts) {
    state.SkipWithError("no chart panel");
    delete starter;
    return;
  }
  if (charts->tabs().tabs().isEmpty()) charts->openSymbolTab(QStringLiteral("EURUSD"));
  qk::bench::waitUntil([] { return false; }, 8s);
  // QK_IDLE_SHOT: where to save a picture of the window at rest.
  if (qEnvironmentVariableIsSet("QK_IDLE_SHOT")) starter->grab().save(qEnvironmentVariable("QK_IDLE_SHOT"));

  const clockid_t uiClock = [] {
    clockid_t c{};
    pthread_getcpuclockid(pthread_self(), &c);
    return c;
  }();
  for (auto _ : state) {
    const QSet<qint64> renderers = rendererPids();
    double renderer0 = 0;
    for (qint64 pid : renderers) renderer0 += processCpuMs(pid);
    const double process0 = processCpuMs(getpid()), gateway0 = cpuMs(gatewayClock), ui0 = cpuMs(uiClock);
    QElapsedTimer wall;
    wall.start();
    qk::bench::waitUntil([] { return false; }, std::chrono::seconds(seconds));
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    double renderer1 = 0;
    for (qint64 pid : renderers) renderer1 += processCpuMs(pid);
    const double program = processCpuMs(getpid()) - process0 - (cpuMs(gatewayClock) - gateway0);
    state.counters["program_cpu_pct"] = 100.0 * program / wallMs;
    state.counters["ui_thread_cpu_pct"] = 100.0 * (cpuMs(uiClock) - ui0) / wallMs;
    state.counters["renderers_cpu_pct"] = 100.0 * (renderer1 - renderer0) / wallMs;
    state.counters["renderers"] = double(renderers.size());

    // Flushes, counted in a window of their own.
    flushes = 0;
    previous = qInstallMessageHandler(countFlushes);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.widgets.painting.debug=true\nqt.widgets.painting.info=true"));
    PaintCensus census;
    const bool censusOn = qEnvironmentVariableIsSet("QK_IDLE_PAINTS");
    if (censusOn) qApp->installEventFilter(&census);
    QElapsedTimer counted;
    counted.start();
    qk::bench::waitUntil([] { return false; }, std::chrono::seconds(seconds));
    const double countedS = double(counted.nsecsElapsed()) / 1e9;
    if (censusOn) {
      qApp->removeEventFilter(&census);
      census.print(countedS);
    }
    QLoggingCategory::setFilterRules(QStringLiteral("qt.widgets.painting.debug=false\nqt.widgets.painting.info=false"));
    qInstallMessageHandler(previous);
    state.counters["flushes_per_s"] = double(flushes.load()) / countedS;
    state.SetIterationTime(wallMs / 1e3);
  }
  // The window is left as it is: its teardown is not what is measured, and
  // the process ends right after the report.
  starter->hide();
}
BENCHMARK(BM_SignedInWindowAtRest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // only as root
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the runner does
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  std::_Exit(0);
}
