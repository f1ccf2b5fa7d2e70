// The chart panel's tabs: resident memory with 1, 4 and 10 tabs (the
// program and its page renderers), and the time a tab switch takes with 10
// tabs against a panel of two tabs in the same run. A switch must load no
// page.
#include "web_bench_main.h"
#include "bench_wait.h"
#include "chart/chart_host.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/screen/chart_screen.h"
#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/platform/app_folders.h"
#include "core/platform/app_lifecycle.h"
#include "core/storage/sqlite_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>

namespace qk {
namespace {

class StillLifecycle final : public AppLifecycle {
 public:
  State state() const override { return State::resumed; }
  void respondExit() override {}
  QCoro::Task<void> requestExit() override { co_return; }
};

long rssKb(qint64 pid) {
  QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// An offline panel: the tiles, their pages and stores, without a gateway.
struct Panel {
  StillLifecycle lifecycle;
  std::unique_ptr<Connection> connection;
  std::unique_ptr<QWidget> window;
  ChartScreen* screen = nullptr;
  double selectMs = 0;  // of it, the synchronous part: the controller's listeners

  explicit Panel(int tabs) {
    ConnectionInputs in;
    in.config.gatewayUrl = QStringLiteral("wss://127.0.0.1:9/");
    in.clock = &Clock::system();
    in.lifecycle = &lifecycle;
    connection = std::make_unique<Connection>(std::move(in));
    window = std::make_unique<QWidget>();
    window->resize(1200, 700);
    screen = new ChartScreen(ChartScreenInputs{.connection = connection.get()}, window.get());
    screen->setGeometry(0, 0, 1200, 700);
    window->show();
    bench::waitUntil([&] { return screen->isLoaded(); }, std::chrono::minutes(1));
    const char* symbols[] = {"GBPUSD", "USDJPY", "XAUUSD", "BTCUSD", "EURJPY", "US500", "DE40", "ETHUSD", "AUDUSD"};
    for (int i = 1; i < tabs; ++i) screen->tabs().addTab(QString::fromLatin1(symbols[(i - 1) % 9]));
    bench::waitUntil([&] { return loadedTiles() == tabs; }, std::chrono::minutes(1));
  }
  ~Panel() {
    window.reset();
    connection.reset();
  }
  int loadedTiles() const {
    int n = 0;
    for (const auto& t : screen->tabs().tabs()) n += screen->tileFor(t.id) && screen->tileFor(t.id)->pageLoads() >= 1;
    return n;
  }
  int pageLoads() const {
    int n = 0;
    for (const auto& t : screen->tabs().tabs()) n += screen->tileFor(t.id)->pageLoads();
    return n;
  }
  // The program and every distinct renderer of its pages.
  long residentKb() const {
    QSet<qint64> pids;
    for (const auto& t : screen->tabs().tabs()) pids.insert(screen->tileFor(t.id)->host().view().widget()->page()->renderProcessPid());
    long kb = rssKb(0);
    for (qint64 p : pids) kb += rssKb(p);
    return kb;
  }
  // One switch to the next tab: select it and let the event loop show it.
  double switchMs() {
    ChartTabsController& c = screen->tabs();
    const auto list = c.tabs();
    int i = 0;
    while (list[i].id != c.activeId()) ++i;
    QElapsedTimer t;
    t.start();
    c.selectTab(list[(i + 1) % list.size()].id);
    selectMs += t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    window->repaint();
    return t.nsecsElapsed() / 1e6;
  }
};

void BM_TabsMemory(benchmark::State& state) {
  const int tabs = int(state.range(0));
  long kb = 0;
  for (auto _ : state) {
    Panel p(tabs);
    QTest::qWait(1500);  // pages settle
    kb = p.residentKb();
    state.SetIterationTime(1);
  }
  state.counters["resident_mb"] = double(kb) / 1024.0;
}
BENCHMARK(BM_TabsMemory)->Arg(1)->Arg(4)->Arg(10)->UseManualTime()->Iterations(1);

void BM_TabSwitch(benchmark::State& state) {
  Panel two(2);
  Panel ten(10);
  const int loadsBefore = two.pageLoads() + ten.pageLoads();
  double twoMs = 0, tenMs = 0;
  int rounds = 0;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      twoMs += two.switchMs();
      tenMs += ten.switchMs();
      ++rounds;
    }
    state.SetIterationTime(tenMs / 1e3);
  }
  QTest::qWait(500);
  state.counters["two_tab_switch_ms"] = twoMs / rounds;
  state.counters["ten_tab_switch_ms"] = tenMs / rounds;
  state.counters["ratio"] = tenMs / twoMs;
  state.counters["two_select_ms"] = two.selectMs / rounds;
  state.counters["ten_select_ms"] = ten.selectMs / rounds;
  state.counters["page_loads_on_switch"] = two.pageLoads() + ten.pageLoads() - loadsBefore;
}
BENCHMARK(BM_TabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qk

int main(int argc, char** argv) {
  QTemporaryDir dir;
  return qk::bench::runWebBenchmarks(argc, argv, [&] { qk::setAppSupportDirectory(dir.path()); });
}
