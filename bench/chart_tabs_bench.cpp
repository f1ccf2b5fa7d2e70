// The chart panel's tabs: resident memory with 1, 4 and 10 tabs (the
// program and its page renderers), and the time a tab switch takes with 10
// tabs against a panel of two tabs in the same run. A switch lasts until
// the newly shown page has drawn: a probe in every page answers, two frames
// after the page became visible, whether its chart canvases hold any drawn
// pixel (through the page's title, outside the chart protocol); a blank
// chart is counted and fails the run. A switch must load no page.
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

// Two frames after the page shows again: "drawn n" when a canvas of the
// chart holds a drawn pixel, else "blank n", as the page's title.
const char* const kShownProbe = R"(
(function () {
  if (window.__qkShownProbe) return;
  window.__qkShownProbe = true;
  var n = 0;
  function painted() {
    var list = document.querySelectorAll('#chart canvas');
    for (var i = 0; i < list.length; i++) {
      var c = list[i];
      if (!c.width || !c.height) continue;
      var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      for (var j = 3; j < d.length; j += 28) if (d[j]) return true;
    }
    return false;
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState !== 'visible') return;
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      ++n;
      document.title = (painted() ? 'drawn ' : 'blank ') + n;
    }); });
  });
})();
)";

// An offline panel: the tiles, their pages and stores, without a gateway.
struct Panel {
  StillLifecycle lifecycle;
  std::unique_ptr<Connection> connection;
  std::unique_ptr<QWidget> window;
  ChartScreen* screen = nullptr;
  double selectMs = 0;  // of it, the synchronous part: the controller's listeners
  int blank = 0;        // switches that showed a chart with nothing drawn
  int unanswered = 0;   // switches whose page did not answer in 5 s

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
    int probed = 0;
    for (const auto& t : screen->tabs().tabs())
      screen->tileFor(t.id)->host().view().widget()->page()->runJavaScript(QString::fromLatin1(kShownProbe),
                                                                            [&](const QVariant&) { ++probed; });
    bench::waitUntil([&] { return probed == tabs; }, std::chrono::seconds(30));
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
  // One switch to the next tab: select it and run the event loop until the
  // newly shown page answers that it has drawn.
  double switchMs() {
    ChartTabsController& c = screen->tabs();
    const auto list = c.tabs();
    int i = 0;
    while (list[i].id != c.activeId()) ++i;
    const QString next = list[(i + 1) % list.size()].id;
    QWebEnginePage* page = screen->tileFor(next)->host().view().widget()->page();
    const QString before = page->title();
    const auto answered = [&] {
      const QString t = page->title();
      return t != before && (t.startsWith(QLatin1String("drawn ")) || t.startsWith(QLatin1String("blank ")));
    };
    QElapsedTimer t;
    t.start();
    c.selectTab(next);
    selectMs += t.nsecsElapsed() / 1e6;
    const bool ok = bench::waitOnSignal(page, &QWebEnginePage::titleChanged, answered, std::chrono::seconds(5));
    const double ms = t.nsecsElapsed() / 1e6;
    if (!ok) ++unanswered;
    else if (page->title().startsWith(QLatin1String("blank "))) ++blank;
    return ms;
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
  state.counters["blank_switches"] = two.blank + ten.blank;
  state.counters["unanswered_switches"] = two.unanswered + ten.unanswered;
  if (two.blank + ten.blank + two.unanswered + ten.unanswered > 0)
    state.SkipWithError("a switch showed a blank chart or its page did not answer");
}
BENCHMARK(BM_TabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qk

int main(int argc, char** argv) {
  QTemporaryDir dir;
  return qk::bench::runWebBenchmarks(argc, argv, [&] { qk::setAppSupportDirectory(dir.path()); });
}
