// The chart page in its web view: a 50,000-bar load against the engine's own
// bare load in the same run, live updates on eight hosts, and the resident
// memory of a page that keeps redrawing.
#include "web_bench_main.h"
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

#include <memory>

namespace qk {
namespace {

constexpr int kBars = 50'000;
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

// setBars of 50,000 bars to "drawn", against the same bars handed to a
// second engine in the same page as a ready array, timed to its next frame.
// The load is split by the page's marks (taken in, decoded, in the engine,
// drawn) on the wall clock the program shares with the page; the floor is
// the platform's run of a script of the same text that builds the command
// object and hands it to nobody.
void BM_Load50kBars(benchmark::State& state) {
  Host h(QStringLiteral("EURUSD"));
  const v0::Bars bars = bench::chartBars(QStringLiteral("EURUSD"), kBars);
  h.eval(QStringLiteral(
      "(function(){var d=document.createElement('div');d.style.cssText='position:absolute;left:0;"
      "top:0;width:900px;height:520px;visibility:hidden';document.body.appendChild(d);"
      "window.__bare=klinecharts.init(d);var a=[],p=1.08;for(var i=0;i<%1;i++){var c=p+((i*7919)%41-20)/1e5;"
      "a.push({timestamp:(%2+i*%3)/1000,open:p,high:Math.max(p,c)+6e-5,low:Math.min(p,c)-6e-5,"
      "close:c,volume:50+i%37});p=c;}window.__bareBars=a;return 1;})()")
             .arg(kBars)
             .arg(kStartUs)
             .arg(kMinuteUs));
  double bridgeMs = 0, bareMs = 0, postMs = 0, ackTotal = 0, decodeTotal = 0, floorMs = 0, floorCallMs = 0;
  double toPageMs = 0, markDecodeMs = 0, engineMs = 0, frameMs = 0, backMs = 0;
  int rounds = 0;
  for (auto _ : state) {
    const int before = h.drawn;
    QElapsedTimer t;
    t.start();
    const double startedAt = epochMs();
    h.since.start();
    h.host->bridge().setBars(bars);
    const double postedMs = t.nsecsElapsed() / 1e6;
    waitForStatus(h.host, [&] { return h.drawn > before; });
    const double ms = t.nsecsElapsed() / 1e6;
    state.SetIterationTime(ms / 1e3);
    bridgeMs += ms;
    postMs += postedMs;
    ackTotal += h.ackMs;
    decodeTotal += h.decodeMs;
    // The page's marks of this load, on the wall clock.
    const QStringList marks =
        h.eval(QStringLiteral("['qk:bars:in','qk:bars:decoded','qk:bars:applied','qk:bars:drawn'].map(function(m){"
                              "var e=performance.getEntriesByName(m);return String(performance.timeOrigin+"
                              "(e.length?e[e.length-1].startTime:NaN));}).join(' ')"))
            .toString()
            .split(QLatin1Char(' '));
    if (marks.size() == 4) {
      const double in = marks[0].toDouble(), decoded = marks[1].toDouble(), applied = marks[2].toDouble(),
                   drawn = marks[3].toDouble();
      toPageMs += in - (startedAt + postedMs);
      markDecodeMs += decoded - in;
      engineMs += applied - decoded;
      frameMs += drawn - applied;
      backMs += startedAt + ms - drawn;
    }
    // The bare load reports its time through the page title.
    double bare = -1;
    QWebEnginePage* page = h.host->view().page();
    const QString mark = QStringLiteral("bare%1:").arg(rounds);
    const auto titled = [&] {
      const QString title = page->title();
      if (!title.startsWith(mark)) return false;
      bare = title.mid(mark.size()).toDouble();
      return true;
    };
    h.eval(QStringLiteral(
        "var t0=performance.now();window.__bare.applyNewData("
        "window.__bareBars.slice(),true,function(){requestAnimationFrame(function(){"
        "document.title='%1'+(performance.now()-t0);});});1").arg(mark));
    bench::waitOnSignal(page, &QWebEnginePage::titleChanged, titled);
    bareMs += bare;
    // The floor, in the same place of the round: the text of a bars command
    // like the one sent (its own "seq", as the engine compiles a text it has
    // seen from its cache) run as a script that only builds the object.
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
  state.counters["bridge_ms"] = bridgeMs / rounds;
  state.counters["bare_ms"] = bareMs / rounds;
  state.counters["ratio"] = bridgeMs / bareMs;
  state.counters["encode_post_ms"] = postMs / rounds;
  state.counters["ack_ms"] = ackTotal / rounds;
  state.counters["page_decode_ms"] = decodeTotal / rounds;
  state.counters["to_page_ms"] = toPageMs / rounds;
  state.counters["mark_decode_ms"] = markDecodeMs / rounds;
  state.counters["engine_ms"] = engineMs / rounds;
  state.counters["frame_ms"] = frameMs / rounds;
  state.counters["report_back_ms"] = backMs / rounds;
  state.counters["floor_script_ms"] = floorMs / rounds;
  state.counters["floor_call_ms"] = floorCallMs / rounds;
  state.counters["ratio_floor_to_bare"] = floorMs / bareMs;
}
BENCHMARK(BM_Load50kBars)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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

int main(int argc, char** argv) { return qk::bench::runWebBenchmarks(argc, argv); }
