// The live preview of the indicator settings window: an Ichimoku on 50,000
// bars whose Kijun-sen is stepped in the real window over the real chart page,
// one step at a time and then by a held arrow key (30 repeats a second). Each
// preview sent is timed from the key press whose value it carries to the
// page's frame that shows it (on the wall clock the program shares with the page),
// the held key also by how many repeats reached the page and how long after
// the release the last value showed,
// against the page's own first computation and drawing of the same indicator
// in the same run; the UI thread's work per step and its longest stall are
// timed in the program.
#include "web_bench_main.h"
#include "chart/chart_host.h"
#include "chart/in_app_chart_web_view.h"
#include "chart_bench_bars.h"
#include "ui_bench_support.h"
#include "chart/indicator_settings/indicator_number_field.h"
#include "chart/indicator_settings/indicator_settings_window.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_motion.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace qk {
namespace {

constexpr int kBars = 50'000;
constexpr int kRepeats = 60;  // two seconds of a held key
constexpr int kRepeatMs = 33;  // 30 a second

bool waitFor(const std::function<bool()>& pred, int ms = 60'000) { return QTest::qWaitFor(pred, ms); }

struct Page {
  std::unique_ptr<QWidget> window;
  ChartHost* host = nullptr;
  int ready = 0, drawn = 0;

  Page() {
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    ChartHostInputs in;
    in.symbol = QStringLiteral("EURUSD");
    in.timeframe = v0::TIMEFRAME_M1;
    in.digits = 5;
    host = new ChartHost(in, [this](ChartBridge&, const QString&, v0::Timeframe) { ++ready; }, Clock::system(),
                         window.get());
    host->setGeometry(0, 0, 1280, 800);
    QObject::connect(&host->bridge(), &ChartBridge::status, host,
                     [this](const ChartBridgeStatus& s) { drawn += std::holds_alternative<ChartPageDrawn>(s); });
    window->show();
    waitFor([this] { return ready > 0; });
  }
  ChartBridge& bridge() { return host->bridge(); }

  QVariant eval(const QString& script) {
    QVariant result;
    bool done = false;
    host->view().page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    waitFor([&] { return done; });
    return result;
  }
  // Scripts run in the page in the order they are sent, so a mark sent before
  // a command and a frame wait sent after it bracket what the page does with it.
  void post(const QString& script) { host->view().page()->runJavaScript(script); }
  void markStart(int k) { post(QStringLiteral("(window.__t0=window.__t0||{})[%1]=performance.now();1").arg(k)); }
  void markFrame(int k) {
    // The engine asks for its frame while it takes the command; this frame
    // callback runs after that drawing. The wall clock is kept too, to set
    // against the program's.
    post(QStringLiteral("requestAnimationFrame(function(){(window.__t1=window.__t1||{})[%1]=performance.now();"
                        "(window.__d1=window.__d1||{})[%1]=performance.timeOrigin+performance.now();});1")
             .arg(k));
  }
  // The frame's time on the wall clock (ms since the epoch, fractional).
  double frameWallMs(int k) {
    double ms = -1;
    waitFor([&] {
      const QVariant v = eval(QStringLiteral("(window.__d1&&window.__d1[%1]!==undefined)?window.__d1[%1]:null").arg(k));
      if (v.isNull() || !v.isValid()) return false;
      ms = v.toDouble();
      return true;
    });
    return ms;
  }
  double pageMs(int k) {
    double ms = -1;
    waitFor([&] {
      const QVariant v = eval(QStringLiteral("(window.__t1&&window.__t1[%1]!==undefined)?"
                                             "window.__t1[%1]-window.__t0[%1]:null")
                                  .arg(k));
      if (v.isNull() || !v.isValid()) return false;
      ms = v.toDouble();
      return true;
    });
    return ms;
  }
};

double epochMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Each preview the bridge sends gets a mark: the wall time of the key press
// whose value it carries (the newest press before it went: a preview that
// waits is replaced by a newer one), and the page's next frame after it.
struct PreviewMarks {
  Page& page;
  double lastPressWall = 0;
  int next = 0;
  std::map<int, double> pressWall;
  QMetaObject::Connection hook;
  explicit PreviewMarks(Page& p) : page(p) {
    hook = QObject::connect(&page.bridge(), &ChartBridge::commandSent, page.host, [this](const QString& c) {
      if (!c.contains(QLatin1String("\"indicator_update\""))) return;
      const int mark = 10'000 + next++;
      pressWall[mark] = lastPressWall;
      QTimer::singleShot(0, page.host, [this, mark] { page.markFrame(mark); });
    });
  }
  ~PreviewMarks() { QObject::disconnect(hook); }
  void press(QWidget* to, int key, bool repeat) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    lastPressWall = epochMs();
    QApplication::sendEvent(to, &event);
  }
  // From the key press to the frame that shows the preview.
  double pressToFrameMs(int mark) { return page.frameWallMs(mark) - pressWall.at(mark); }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_IchimokuKijunHeldArrow(benchmark::State& state) {
  QkMotion::setReduceMotion(true);
  Page page;
  page.bridge().setBars(bench::chartBars(QStringLiteral("EURUSD"), kBars));
  waitFor([&] { return page.drawn > 0; });

  // The page's own first computation and drawing of the indicator, taken
  // five times (added, drawn, removed) and the median kept.
  std::vector<double> firsts;
  for (int i = 0; i < 5; ++i) {
    page.markStart(i);
    page.bridge().addIndicator("ICHIMOKU", true, std::nullopt);
    page.markFrame(i);
    firsts.push_back(page.pageMs(i));
    if (i < 4) page.bridge().removeIndicatorInstance(page.bridge().tools().value().indicators[0].id());
  }
  const double firstMs = percentile(firsts, 0.5);
  // The calculation alone, on the page's formula over the same 50,000 bars,
  // in the form the chart takes its lines (typed where the formula makes them).
  const double computeMs =
      page.eval(QStringLiteral("(function(){var a=[],p=1.08;for(var i=0;i<%1;i++){var c=p+((i*7919)%41-20)/1e5;"
                               "a.push({open:p,high:Math.max(p,c)+6e-5,low:Math.min(p,c)-6e-5,close:c,volume:1});"
                               "p=c;}var t=performance.now();window.qkIndicators.columns('ICHIMOKU',[9,26,52],a);"
                               "return performance.now()-t;})()")
                    .arg(kBars))
          .toDouble();

  const QString id = page.bridge().tools().value().indicators[0].id();
  QkRoute* route = showIndicatorSettings(page.host, page.bridge(), id, {}, QStringLiteral("EURUSD"),
                                         QStringLiteral("M1"));
  auto* field = route->findChild<IndicatorNumberField*>(QStringLiteral("indicator-input-field-kijun"));
  field->edit()->setFocus();
  QApplication::processEvents();

  // One step at a time, each waiting for its frame: the cost of one preview
  // without a queue in front of it, from the key press.
  PreviewMarks marks(page);
  std::vector<double> isolatedMs;
  for (int i = 0; i < 10; ++i) {
    const int sentBefore = marks.next;
    marks.press(field->edit(), i % 2 ? Qt::Key_Down : Qt::Key_Up, false);
    waitFor([&] { return marks.next > sentBefore; });
    isolatedMs.push_back(marks.pressToFrameMs(10'000 + sentBefore));
  }
  const double isolated = percentile(isolatedMs, 0.5);

  int round = 0;
  for (auto _ : state) {
    std::vector<double> previewMs, uiMs;
    double longestStallMs = 0;
    int late = 0;
    // A watch on the UI thread: how late a 2 ms timer fires is how long
    // the thread was busy.
    QElapsedTimer watch;
    QTimer stall;
    stall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stall, &QTimer::timeout, [&] {
      if (watch.isValid()) longestStallMs = std::max(longestStallMs, watch.nsecsElapsed() / 1e6 - 2.0);
      watch.start();
    });
    stall.start(2);
    int k = 0;
    ++round;
    // Not every repeat reaches the page: a preview waits while the page has
    // the one before. Each one sent is timed from the press it carries.
    const int base = 10'000 + marks.next;
    const auto sentSoFar = [&] { return marks.next - (base - 10'000); };
    QEventLoop loop;
    QTimer held;
    held.setTimerType(Qt::PreciseTimer);
    QObject::connect(&held, &QTimer::timeout, [&] {
      QElapsedTimer t;
      t.start();
      marks.press(field->edit(), k < kRepeats / 2 ? Qt::Key_Up : Qt::Key_Down, k > 0);
      uiMs.push_back(t.nsecsElapsed() / 1e6);
      if (++k == kRepeats) {
        held.stop();
        loop.quit();
      }
    });
    QElapsedTimer wall;
    wall.start();
    held.start(kRepeatMs);
    loop.exec();  // waits in the event loop, not in a sleep the stall watch would count
    stall.stop();  // the waits below sleep between polls
    const double releasedAt = epochMs();
    const double wallMs = wall.nsecsElapsed() / 1e6;
    // The last value is always sent, maybe after the release; wait for its frame.
    const int sentAtRelease = sentSoFar();
    waitFor([&] {
      const int before = sentSoFar();
      const bool drawn =
          page.eval(QStringLiteral("window.__t1&&window.__t1[%1]!==undefined").arg(base + before - 1)).toBool();
      bench::runLoop(20);
      return drawn && sentSoFar() == before;
    });
    const int sent = sentSoFar();
    const double lastShownAfterReleaseMs = page.frameWallMs(base + sent - 1) - releasedAt;
    for (int i = 0; i < sent; ++i) {
      const double ms = marks.pressToFrameMs(base + i);
      previewMs.push_back(ms);
      if (ms > kRepeatMs) ++late;
    }
    state.SetIterationTime(wallMs / 1e3);
    const double median = percentile(previewMs, 0.5);
    state.counters["first_draw_ms"] = firstMs;
    state.counters["compute_ms"] = computeMs;
    state.counters["preview_median_ms"] = median;
    state.counters["preview_p95_ms"] = percentile(previewMs, 0.95);
    state.counters["preview_max_ms"] = percentile(previewMs, 1.0);
    state.counters["preview_alone_median_ms"] = isolated;
    state.counters["ratio_alone_to_first"] = isolated / firstMs;
    state.counters["ratio_held_median_to_first"] = median / firstMs;
    state.counters["previews_sent"] = sent;
    state.counters["previews_sent_after_release"] = sent - sentAtRelease;
    state.counters["repeats"] = kRepeats;
    state.counters["previews_drawn_before_next_repeat"] = sent - late;
    state.counters["last_value_shown_after_release_ms"] = lastShownAfterReleaseMs;
    state.counters["ui_step_median_ms"] = percentile(uiMs, 0.5);
    state.counters["ui_step_max_ms"] = percentile(uiMs, 1.0);
    state.counters["ui_longest_stall_ms"] = longestStallMs;
  }
  route->dismiss();
}
BENCHMARK(BM_IchimokuKijunHeldArrow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qk

int main(int argc, char** argv) { return qk::bench::runWebBenchmarks(argc, argv); }
