// The chart page in its web view: loads of 10,000, 50,000 and 200,000 bars
// against the platform's floor and the engine's own bare load in the same
// run, live updates on eight hosts, and the resident memory of a page that
// keeps redrawing.
#include "chart/chart_host.h"
#include "chart/in_app_chart_web_view.h"
#include "bench_wait.h"
#include "chart_bench_bars.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtEndian>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace qk {
namespace {

using bench::kMinuteUs;
constexpr int64_t kStartUs = bench::kBarsStartUs;

v0::BarUpdate liveUpdate(const QString& symbol, int64_t openUs, int tick) {
  v0::BarUpdate u;
  u.set_symbol(symbol.toStdString());
  u.set_timeframe(v0::TIMEFRAME_M1);
  u.set_open_us(openUs);
  u.set_open(108'000);
  u.set_high(108'040);
  u.set_low(107'960);
  u.set_close(108'000 + (tick % 40) - 20);
  u.set_tick_volume(tick % 500);
  return u;
}

// Runs the event loop for `ms` without sleeping in between (QTest's waits
// sleep 10 ms at a time on the thread that serves the page).
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

double epochMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Timed waits run the event loop and wake on the event itself; QTest's waits
// sleep 10 ms at a time on the thread that serves the page.
bool waitForStatus(ChartHost* host, const std::function<bool()>& pred) {
  return bench::waitOnSignal(&host->bridge(), &ChartBridge::status, pred);
}

struct Host {
  std::unique_ptr<QWidget> window;
  ChartHost* host = nullptr;
  int ready = 0, drawn = 0, acks = 0, updates = 0;
  QElapsedTimer since;
  double ackMs = 0, decodeMs = 0;

  explicit Host(const QString& symbol, bool visible = true) {
    window = std::make_unique<QWidget>();
    window->resize(900, 520);
    ChartHostInputs in;
    in.symbol = symbol;
    in.timeframe = v0::TIMEFRAME_M1;
    in.digits = 5;
    host = new ChartHost(in, [this](ChartBridge&, const QString&, v0::Timeframe) { ++ready; },
                         Clock::system(), window.get());
    host->setGeometry(0, 0, 900, 520);
    QObject::connect(&host->bridge(), &ChartBridge::status, host, [this](const ChartBridgeStatus& s) {
      drawn += std::holds_alternative<ChartPageDrawn>(s);
      if (std::holds_alternative<ChartPageAck>(s)) {
        ++acks;
        ackMs = since.isValid() ? since.nsecsElapsed() / 1e6 : 0;
      }
    });
    QObject::connect(&host->view(), &InAppChartWebView::reportReceived, host, [this](const QString& r) {
      if (r.startsWith(QStringLiteral("{\"t\":\"ack\"")))
        decodeMs = QJsonDocument::fromJson(r.toUtf8()).object().value("decodeMs").toDouble();
    });
    if (visible) window->show();
    waitForStatus(host, [this] { return ready > 0; });
  }

  // Counts the "update" commands the bridge sends (a copy of each command).
  void countUpdates() {
    QObject::connect(&host->bridge(), &ChartBridge::commandSent, host, [this](const QString& c) {
      updates += c.startsWith(QStringLiteral("{\"t\":\"update\""));
    });
  }

  QVariant eval(const QString& script) {
    QVariant result;
    QEventLoop loop;
    host->view().page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      loop.quit();
    });
    loop.exec();
    return result;
  }
};

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long rssKb(qint64 pid) {
  QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

// The text of a "bars" command with mode "set" for these bars, as the page
// gets it: 6 × n little-endian doubles, column by column, in base64.
QString barsCommandText(const v0::Bars& b, int seq) {
  const int n = b.open_us_size();
  QByteArray bytes(qsizetype(n) * 48, Qt::Uninitialized);
  const google::protobuf::RepeatedField<int64_t>* cols[6] = {&b.open_us(), &b.open(),  &b.high(),
                                                             &b.low(),     &b.close(), &b.tick_volume()};
  char* out = bytes.data();
  for (const auto* c : cols)
    for (int i = 0; i < n; ++i, out += 8) qToLittleEndian(double(c->Get(i)), out);
  return QStringLiteral("{\"t\":\"bars\",\"mode\":\"set\",\"seq\":%1,\"n\":%2,\"data\":\"%3\"}")
      .arg(seq)
      .arg(n)
      .arg(QString::fromLatin1(bytes.toBase64()));
}

// The UI thread's longest hold while `recording`: each event it handles at
// the top level, timed whole.
class HoldTimingApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool recording = false;
  double longestMs = 0;
  bool notify(QObject* receiver, QEvent* event) override {
    if (!recording || _depth > 0) return QApplication::notify(receiver, event);
    ++_depth;
    QElapsedTimer t;
    t.start();
    const bool r = QApplication::notify(receiver, event);
    longestMs = std::max(longestMs, t.nsecsElapsed() / 1e6);
    --_depth;
    return r;
  }

 private:
  int _depth = 0;
};
HoldTimingApp* holdApp() { return static_cast<HoldTimingApp*>(QCoreApplication::instance()); }

// setBars of n bars (10,000, 50,000, 200,000) to "drawn", in the same run
// and the same place of each round as two other arms:
// - floor: the platform carrying and running a script of the same text as
//   the bars command sent (its own "seq", so the engine does not compile a
//   text it has seen from its cache) that only builds the object and hands
//   it to nobody: no page code runs;
// - bare: the chart engine of a second chart in the same page taking the
//   same bars as a ready array, with the same wait for the next frame after
//   its work as the page's own load, and the same report back (from the
//   program's call to its answer).
// Printed: load / floor (goal <= 1.5 at 50,000 bars), load / (floor + bare),
// and the UI thread's longest hold during the load (goal <= 16 ms at
// 200,000 bars): the setBars call itself or any one event handled until
// "drawn". The load is also split by the page's marks (taken in, decoded,
// in the engine, drawn) on the wall clock the program shares with the page.
void BM_LoadBars(benchmark::State& state) {
  const int n = int(state.range(0));
  Host h(QStringLiteral("EURUSD"));
  const v0::Bars bars = bench::chartBars(QStringLiteral("EURUSD"), n);
  h.eval(QStringLiteral(
      "(function(){var d=document.createElement('div');d.style.cssText='position:absolute;left:0;"
      "top:0;width:900px;height:520px;visibility:hidden';document.body.appendChild(d);"
      "window.__bare=klinecharts.init(d);var a=[],p=1.08;for(var i=0;i<%1;i++){var c=p+((i*7919)%41-20)/1e5;"
      "a.push({timestamp:(%2+i*%3)/1000,open:p,high:Math.max(p,c)+6e-5,low:Math.min(p,c)-6e-5,"
      "close:c,volume:50+i%37});p=c;}window.__bareBars=a;return 1;})()")
             .arg(n)
             .arg(kStartUs)
             .arg(kMinuteUs));
  QWebEnginePage* page = h.host->view().page();
  double loadMs = 0, bareMs = 0, floorMs = 0, floorCallMs = 0, setBarsMs = 0, holdMs = 0, holdMax = 0;
  double ackTotal = 0, decodeTotal = 0, toPageMs = 0, markDecodeMs = 0, engineMs = 0, frameMs = 0, backMs = 0;
  int rounds = 0;
  for (auto _ : state) {
    // The page's load, with the UI thread's holds recorded.
    const int before = h.drawn;
    HoldTimingApp* app = holdApp();
    app->longestMs = 0;
    app->recording = true;
    QElapsedTimer t;
    t.start();
    const double startedAt = epochMs();
    h.since.start();
    h.host->bridge().setBars(bars);
    const double calledMs = t.nsecsElapsed() / 1e6;
    waitForStatus(h.host, [&] { return h.drawn > before; });
    const double ms = t.nsecsElapsed() / 1e6;
    app->recording = false;
    const double hold = std::max(calledMs, app->longestMs);
    state.SetIterationTime(ms / 1e3);
    loadMs += ms;
    setBarsMs += calledMs;
    holdMs += hold;
    holdMax = std::max(holdMax, hold);
    ackTotal += h.ackMs;
    decodeTotal += h.decodeMs;
    const QStringList marks =
        h.eval(QStringLiteral("['qk:bars:in','qk:bars:decoded','qk:bars:applied','qk:bars:drawn'].map(function(m){"
                              "var e=performance.getEntriesByName(m);return String(performance.timeOrigin+"
                              "(e.length?e[e.length-1].startTime:NaN));}).join(' ')"))
            .toString()
            .split(QLatin1Char(' '));
    if (marks.size() == 4) {
      const double in = marks[0].toDouble(), decoded = marks[1].toDouble(), applied = marks[2].toDouble(),
                   drawn = marks[3].toDouble();
      toPageMs += in - startedAt;
      markDecodeMs += decoded - in;
      engineMs += applied - decoded;
      frameMs += drawn - applied;
      backMs += startedAt + ms - drawn;
    }
    // The bare engine: its own work, then the next frame, as the page's load
    // waits for it; reported back through the page title.
    {
      const QString mark = QStringLiteral("bare%1:%2").arg(n).arg(rounds);
      bool answered = false;
      const auto titled = [&] { return answered || (answered = page->title() == mark); };
      QElapsedTimer b;
      b.start();
      page->runJavaScript(QStringLiteral("window.__bare.applyNewData(window.__bareBars.slice(),true,function(){"
                                         "requestAnimationFrame(function(){document.title='%1';});});1")
                              .arg(mark));
      bench::waitOnSignal(page, &QWebEnginePage::titleChanged, titled);
      bareMs += b.nsecsElapsed() / 1e6;
    }
    // The floor, in the same place of the round.
    {
      const QString script = QLatin1String(InAppChartWebView::kScriptPrefix) + QStringLiteral("void(") +
                             barsCommandText(bars, 1000 + rounds) + QLatin1Char(')') +
                             QLatin1String(InAppChartWebView::kScriptSuffix);
      QEventLoop loop;
      QElapsedTimer f;
      f.start();
      page->runJavaScript(script, [&](const QVariant&) { loop.quit(); });
      floorCallMs += f.nsecsElapsed() / 1e6;
      loop.exec();
      floorMs += f.nsecsElapsed() / 1e6;
    }
    ++rounds;
  }
  state.counters["bars"] = n;
  state.counters["load_ms"] = loadMs / rounds;
  state.counters["floor_ms"] = floorMs / rounds;
  state.counters["bare_ms"] = bareMs / rounds;
  state.counters["load_over_floor"] = loadMs / floorMs;
  state.counters["load_over_floor_plus_bare"] = loadMs / (floorMs + bareMs);
  state.counters["ui_hold_max_ms"] = holdMax;
  state.counters["ui_hold_mean_ms"] = holdMs / rounds;
  state.counters["setbars_call_ms"] = setBarsMs / rounds;
  state.counters["floor_call_ms"] = floorCallMs / rounds;
  state.counters["ack_ms"] = ackTotal / rounds;
  state.counters["page_decode_ms"] = decodeTotal / rounds;
  state.counters["to_page_ms"] = toPageMs / rounds;
  state.counters["mark_decode_ms"] = markDecodeMs / rounds;
  state.counters["engine_ms"] = engineMs / rounds;
  state.counters["frame_ms"] = frameMs / rounds;
  state.counters["report_back_ms"] = backMs / rounds;
}
BENCHMARK(BM_LoadBars)->Arg(10'000)->Arg(50'000)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Eight hosts, four hidden, each fed 50 updates a second for five seconds.
void BM_Live8Hosts(benchmark::State& state) {
  std::vector<std::unique_ptr<Host>> hosts;
  for (int i = 0; i < 8; ++i) {
    hosts.push_back(std::make_unique<Host>(QStringLiteral("SYM%1").arg(i), i < 4));
    hosts.back()->countUpdates();
    hosts.back()->host->bridge().setBars(bench::chartBars(QStringLiteral("SYM%1").arg(i), 2000));
  }
  // Hidden pages paint no frames, so only the shown ones report "drawn".
  for (int i = 0; i < 4; ++i) waitForStatus(hosts[i]->host, [&] { return hosts[i]->drawn > 0; });
  for (int i = 4; i < 8; ++i) waitForStatus(hosts[i]->host, [&] { return hosts[i]->acks > 0; });
  const int64_t lastUs = kStartUs + 1999 * kMinuteUs;
  for (auto _ : state) {
    for (auto& h : hosts) h->updates = 0;
    int tick = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] {
      ++tick;
      for (int i = 0; i < 8; ++i)
        hosts[i]->host->bridge().updateBar(liveUpdate(QStringLiteral("SYM%1").arg(i), lastUs, tick));
    });
    const double cpu0 = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    feed.start(20);  // 50 ticks a second per symbol
    runFor(5000);
    feed.stop();
    const double wallMs = wall.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpu0;
    state.SetIterationTime(wallMs / 1e3);
    int most = 0, total = 0;
    for (auto& h : hosts) {
      most = std::max(most, h->updates);
      total += h->updates;
    }
    state.counters["ticks_per_s_per_symbol"] = tick / (wallMs / 1e3);
    state.counters["bridge_calls_per_s_per_host_max"] = most / (wallMs / 1e3);
    state.counters["bridge_calls_per_s_all"] = total / (wallMs / 1e3);
    state.counters["ui_thread_cpu_pct"] = 100.0 * cpuMs / wallMs;
  }
}
BENCHMARK(BM_Live8Hosts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A page redrawing (live updates at 50 a second, a new bar each second) for
// QK_CHART_BENCH_MINUTES minutes (60 unless set); resident memory each minute.
void BM_MemoryRedrawing(benchmark::State& state) {
  const int minutes = qEnvironmentVariableIsSet("QK_CHART_BENCH_MINUTES")
                          ? qEnvironmentVariableIntValue("QK_CHART_BENCH_MINUTES")
                          : 60;
  Host h(QStringLiteral("EURUSD"));
  h.host->bridge().addIndicator("QK_MA", true, std::nullopt);
  h.host->bridge().addIndicator("QK_RSI", false, std::nullopt);
  h.host->bridge().setBars(bench::chartBars(QStringLiteral("EURUSD"), 5000));
  waitForStatus(h.host, [&] { return h.drawn > 0; });
  for (auto _ : state) {
    int64_t openUs = kStartUs + 4999 * kMinuteUs;
    int tick = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
      if (++tick % 50 == 0) openUs += kMinuteUs;
      h.host->bridge().updateBar(liveUpdate(QStringLiteral("EURUSD"), openUs, tick));
    });
    feed.start(20);
    QElapsedTimer wall;
    wall.start();
    const qint64 pid = h.host->view().page()->renderProcessPid();
    for (int m = 0; m <= minutes; ++m) {
      if (m > 0) runFor(60'000);
      const long renderer = rssKb(pid), program = rssKb(0);
      state.counters["renderer_kb_m" + std::to_string(m)] = renderer;
      state.counters["program_kb_m" + std::to_string(m)] = program;
      fprintf(stderr, "minute %d: renderer %ld kB, program %ld kB\n", m, renderer, program);
    }
    feed.stop();
    state.SetIterationTime(wall.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_MemoryRedrawing)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace qk

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // only as root
  qk::HoldTimingApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
