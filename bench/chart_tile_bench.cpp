// Four chart tiles, each with 5 indicators, 50 drawings and 6 trade lines,
// while the local test gateway (on its own thread) sends 50 ticks and 50
// live bar updates a second per symbol, the crosshair moves over every page
// and the first chart's page drags a stop loss (one "line_drag" report in
// each of its animation frames through its own report channel, released
// each second). Reported: the bridge
// calls and "lines" sends per tile and second; the most "lines" one tile
// sent within one frame of the program's frame clock; the drag's frames as
// the page reports them (the gaps between its "line_drag" reports as they
// reach the program, and their number a second); the longest stall of the
// UI thread (gaps between runs of a 1 ms timer in a plain event loop) and, with QK_TILE_STALLS set, the longest events the UI thread
// handled (receiver and event type, where a stall comes from); against the
// same tiles without trade lines (and so without a drag) in the same run.
#include "web_bench_main.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/tile/bars_subscriptions.h"
#include "chart/tile/chart_tile.h"
#include "chart/trade_lines/trade_lines_chart.h"
#include "core/connection/connection.h"
#include "core/frame_clock.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "gateway_thread.h"
#include "test_gateway/gateway_client.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "trade/order_outbox.h"
#include "trade/outbox_db.h"
#include "trade/server_messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <benchmark/benchmark.h>

#include "chart_bench_bars.h"
#include "ui_bench_support.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace qk {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kCharts = 4;
constexpr int kSeconds = 5;
constexpr int64_t kStartUs = bench::kBarsStartUs;
using bench::kMinuteUs;
const char* const kSymbols[kCharts] = {"EURUSD", "GBPUSD", "AUDUSD", "NZDUSD"};

bool waitFor(const std::function<bool()>& pred, int ms = 60'000) { return QTest::qWaitFor(pred, ms); }

constexpr int64_t kBuyStop = 107'970;  // the line the drag takes

// Two positions per symbol, each with both stops: six lines per chart.
std::vector<v0::Position> book() {
  std::vector<v0::Position> out;
  uint64_t id = 1;
  for (const char* s : kSymbols) {
    for (v0::Side side : {v0::SIDE_BUY, v0::SIDE_SELL}) {
      v0::Position p;
      p.set_position_id(id++);
      p.set_symbol(s);
      p.set_side(side);
      p.set_volume(1000);
      p.set_open_price(108'000);
      // Inside the price range the live bar keeps in view (107,960 .. 108,040).
      p.set_sl(side == v0::SIDE_BUY ? kBuyStop : 108'025);
      p.set_tp(side == v0::SIDE_BUY ? 108'030 : 107'975);
      p.set_open_ts_us(kStartUs);
      out.push_back(p);
    }
  }
  return out;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

struct Chart {
  ChartTile* tile = nullptr;
  TradeLinesChart* view = nullptr;
  int commands = 0;
  std::vector<int64_t> lineFrames;  // the frame clock's frame of each "lines" send
  std::vector<Steady::time_point> dragReports;  // "line_drag" reports as they arrive
};

struct Figures {
  double callsPerChartS = 0, linesPerChartS = 0, maxLinesPerFrame = 0;
  double dragReportsPerS = 0, dragGapP95 = 0, dragGapMax = 0, stallMs = 0;
};

// Keeps the page's report channel object as window.__qkChannel, so that
// the drag below reports through it as the page's own drag does: made
// before the page's own scripts run.
const char* const kCatchChannel = R"(
(function () {
  var C;
  Object.defineProperty(window, 'QWebChannel', { configurable: true,
    set: function (x) { C = x; },
    get: function () {
      return C && function (transport, ready) {
        return new C(transport, function (ch) { window.__qkChannel = ch.objects.qk; if (ready) ready(ch); });
      };
    } });
})();
)";

// The page's side of a drag of the line `id` from `price`: one "line_drag"
// report in each of its animation frames, as a pointer moved every frame
// gives, released after 60 frames; a new press follows at once.
QString dragScript(const QString& id, int64_t price) {
  return QStringLiteral(R"(
(function () {
  var n = 0;
  function step() {
    var ch = window.__qkChannel;
    if (ch) {
      ++n;
      var released = n % 60 === 0;
      ch.post(JSON.stringify({ t: 'action', action: 'line_drag', id: '%1',
        price: %2 + (released ? 0 : (n % 40) * 5), released: released }));
    }
    requestAnimationFrame(step);
  }
  requestAnimationFrame(step);
})();
)").arg(id).arg(price);
}

// The UI thread's longest events, by receiver and type (QK_TILE_STALLS).
struct StallCensus {
  struct Entry {
    double ms;
    double cpuMs;  // of the UI thread: the rest is time the thread did not run
    long waits, preempted;  // the thread's voluntary and involuntary switches within
    QString what;
  };
  std::vector<Entry> top;
  // Paint events by widget class: total ms, count, longest.
  struct Paints {
    double totalMs = 0, maxMs = 0;
    int count = 0;
  };
  std::map<QString, Paints> paints;
  void notePaint(double ms, QObject* receiver) {
    Paints& p = paints[QString::fromLatin1(receiver->metaObject()->className())];
    p.totalMs += ms;
    p.maxMs = std::max(p.maxMs, ms);
    ++p.count;
  }
  void print(const char* run, double seconds) const {
    for (const auto& e : top)
      std::fprintf(stderr, "%s event %6.2f ms (CPU %6.2f ms, %ld waits, %ld preempted)  %s\n", run, e.ms, e.cpuMs,
                   e.waits, e.preempted, qPrintable(e.what));
    std::vector<std::pair<QString, Paints>> list(paints.begin(), paints.end());
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second.totalMs > b.second.totalMs; });
    for (size_t i = 0; i < std::min<size_t>(10, list.size()); ++i)
      std::fprintf(stderr, "%s paint %-40s %7.1f ms/s  %6.1f paints/s  longest %6.2f ms\n", run,
                   qPrintable(list[i].first), list[i].second.totalMs / seconds, list[i].second.count / seconds,
                   list[i].second.maxMs);
  }
  void note(double ms, double cpuMs, long waits, long preempted, QObject* receiver, QEvent* event) {
    if (top.size() >= 12 && ms <= top.back().ms) return;
    QString what = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty()) what += QLatin1Char(' ') + receiver->objectName();
    what += QStringLiteral(" event %1").arg(int(event->type()));
    top.push_back({ms, cpuMs, waits, preempted, what});
    std::sort(top.begin(), top.end(), [](const Entry& a, const Entry& b) { return a.ms > b.ms; });
    if (top.size() > 12) top.pop_back();
  }
};
StallCensus* g_stalls = nullptr;  // set while a run is measured

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

class TimedApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (g_stalls && _depth > 0 && event->type() == QEvent::Paint) {
      QElapsedTimer t;
      t.start();
      const bool r = QApplication::notify(receiver, event);
      g_stalls->notePaint(double(t.nsecsElapsed()) / 1e6, receiver);
      return r;
    }
    if (!g_stalls || _depth > 0) return QApplication::notify(receiver, event);
    ++_depth;
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuMs();
    rusage u0{};
    getrusage(RUSAGE_THREAD, &u0);
    const bool r = QApplication::notify(receiver, event);
    --_depth;
    rusage u1{};
    getrusage(RUSAGE_THREAD, &u1);
    if (g_stalls)
      g_stalls->note(double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0, u1.ru_nvcsw - u0.ru_nvcsw,
                     u1.ru_nivcsw - u0.ru_nivcsw, receiver, event);
    return r;
  }

 private:
  int _depth = 0;
};

// One run of four tiles for kSeconds; trading none: no trade lines.
Figures run(std::optional<ChartTrading> trading, Connection& connection, BarsSubscriptions& subs,
            bench::GatewayThread& gw) {
  QWidget window;
  window.resize(1600, 1000);
  std::vector<std::unique_ptr<Chart>> charts;
  for (int i = 0; i < kCharts; ++i) {
    auto c = std::make_unique<Chart>();
    ChartTileInputs in;
    in.tab.id = QStringLiteral("tab-%1").arg(i);
    in.tab.symbol = QString::fromLatin1(kSymbols[i]);
    in.tab.timeframe = v0::TIMEFRAME_M1;
    in.connection = &connection;
    in.subscriptions = &subs;
    in.digitsFor = [](const QString&) { return 5; };
    in.showToolbar = true;
    in.trading = trading;
    Chart* raw = c.get();
    c->tile = new ChartTile(std::move(in), &window);
    {
      QWebEngineScript catcher;
      catcher.setName(QStringLiteral("qk-bench-catch-channel"));
      catcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
      catcher.setWorldId(QWebEngineScript::MainWorld);
      catcher.setSourceCode(QString::fromLatin1(kCatchChannel));
      c->tile->tradeLines().host().view().page()->scripts().insert(catcher);
      c->tile->tradeLines().host().view().reload();  // the page's first load starts with the catcher
    }
    c->tile->setGeometry((i % 2) * 800, (i / 2) * 500, 800, 500);
    c->view = &c->tile->tradeLines();
    QObject::connect(&c->view->host().bridge(), &ChartBridge::commandSent, c->view, [raw](const QString& text) {
      ++raw->commands;
      if (text.startsWith(QLatin1String("{\"t\":\"lines\""))) raw->lineFrames.push_back(FrameClock::instance().frames());
    });
    QObject::connect(&c->view->host().bridge(), &ChartBridge::userAction, c->view, [raw](const ChartUserAction& a) {
      if (const auto* d = std::get_if<ChartLineDrag>(&a); d && !d->released) raw->dragReports.push_back(Steady::now());
    });
    charts.push_back(std::move(c));
  }
  window.show();
  waitFor([&] {
    return std::all_of(charts.begin(), charts.end(), [](const auto& c) {
      return c->tile->pageLoads() > 0 && c->tile->status() == ChartTile::HistoryStatus::loaded;
    });
  });
  for (int i = 0; i < kCharts; ++i) {
    ChartBridge& b = charts[i]->view->host().bridge();
    QList<ChartIndicator> five;
    for (const char* t : {"QK_MA", "QK_EMA", "QK_RSI", "QK_MACD", "QK_BOLL"})
      five << ChartIndicator{t, QByteArray(t) == "QK_MA" || QByteArray(t) == "QK_EMA" || QByteArray(t) == "QK_BOLL",
                             std::nullopt, false};
    b.setIndicators(five);
    QList<ChartDrawing> drawings;
    for (int d = 0; d < 50; ++d) {
      const int64_t t0 = kStartUs + int64_t(900 + (d % 50)) * kMinuteUs;
      drawings << ChartDrawing{QStringLiteral("d%1").arg(d), "segment",
                               {{t0, 107'900 + d * 4}, {t0 + 30 * kMinuteUs, 108'100 - d * 3}},
                               std::nullopt, std::nullopt, std::nullopt, false, false};
    }
    b.setDrawings(drawings);
  }
  // A crosshair moving over each page.
  for (auto& c : charts) {
    c->view->host().view().page()->runJavaScript(
        "(function(){var el=document.getElementById('chart'),x=0;setInterval(function(){x=(x+7)%780;"
        "el.dispatchEvent(new MouseEvent('mousemove',{clientX:x+10,clientY:200+(x%100),bubbles:true}));},16);})();");
  }
  bench::runLoop(500);
  for (auto& c : charts) {
    c->commands = 0;
    c->lineFrames.clear();
    c->dragReports.clear();
  }

  // Ticks and live bars at 50 a second per symbol from the gateway's thread.
  std::atomic<bool> ticking{true};
  gw.run([&](test::TestGateway& g) {
    auto* timer = new QTimer(gw.home());
    timer->setObjectName("ticks");
    QObject::connect(timer, &QTimer::timeout, gw.home(), [&g, &ticking, n = 0]() mutable {
      if (!ticking) return;
      ++n;
      test::GatewayPeer* p = g.lastPeer();
      if (!p || !p->isOpen()) return;
      for (const char* s : kSymbols) {
        const int64_t bid = 108'000 + (n * 13 % 60) - 30;
        p->send(test::tickOf(QString::fromLatin1(s), bid, bid + 12));
        v0::ServerMessage bar;
        auto* u = bar.mutable_bar_update();
        u->set_symbol(s);
        u->set_timeframe(v0::TIMEFRAME_M1);
        u->set_open_us(kStartUs + 999 * kMinuteUs);
        u->set_open(108'000);
        u->set_high(108'040);
        u->set_low(107'960);
        u->set_close(bid);
        u->set_tick_volume(n % 500);
        p->send(bar);
      }
    });
    timer->start(20);
  });

  // The first chart's buy stop loss dragged in its page.
  if (trading) {
    charts[0]->view->host().view().page()->runJavaScript(dragScript(QStringLiteral("p1:sl"), kBuyStop));
    charts[0]->view->host().view().page()->runJavaScript(
        "String(!!window.__qkChannel)",
        [](const QVariant& v) { std::fprintf(stderr, "drag: page channel caught: %s\n", qPrintable(v.toString())); });
  }

  // The UI thread's longest stall: gaps between 1 ms timer runs.
  double stallMs = 0;
  auto last = Steady::now();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const auto now = Steady::now();
    stallMs = std::max(stallMs, std::chrono::duration<double, std::milli>(now - last).count() - 1.0);
    last = now;
  });
  last = Steady::now();
  probe.start(1);
  StallCensus census;
  if (qEnvironmentVariableIsSet("QK_TILE_STALLS")) g_stalls = &census;
  // A plain event loop: it blocks only until the next event (QTest's waits
  // sleep 10 ms between passes, which the probe would count as stalls).
  bench::runLoop(kSeconds * 1000);
  g_stalls = nullptr;
  probe.stop();
  census.print(trading ? "lines" : "bare ", kSeconds);
  ticking = false;
  gw.run([&](test::TestGateway&) { delete gw.home()->findChild<QTimer*>("ticks"); });

  Figures f;
  f.stallMs = stallMs;
  std::vector<double> gaps;
  for (auto& c : charts) {
    f.callsPerChartS += double(c->commands) / kSeconds / kCharts;
    f.linesPerChartS += double(c->lineFrames.size()) / kSeconds / kCharts;
    std::map<int64_t, int> perFrame;
    for (int64_t frame : c->lineFrames) f.maxLinesPerFrame = std::max(f.maxLinesPerFrame, double(++perFrame[frame]));
    for (size_t i = 1; i < c->dragReports.size(); ++i) {
      const double ms = std::chrono::duration<double, std::milli>(c->dragReports[i] - c->dragReports[i - 1]).count();
      if (ms < 200) gaps.push_back(ms);  // not across a release and the next press
    }
    f.dragReportsPerS += double(c->dragReports.size()) / kSeconds;
  }
  f.dragGapP95 = percentile(gaps, 0.95);
  f.dragGapMax = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  return f;
}

void BM_FourTilesWithTradeLines(benchmark::State& state) {
  LogCapture quiet(true);
  QTemporaryDir folder(QDir::current().filePath(QStringLiteral("tile-bench-XXXXXX")));
  setAppSupportDirectory(folder.path());
  bench::GatewayThread gw;
  QString url;
  gw.run([&](test::TestGateway& g) {
    g.installBasicSession();
    g.on(v0::ClientMessage::kBarsRequest, [](test::GatewayPeer& peer, const v0::ClientMessage& m) {
      v0::ServerMessage answer;
      v0::Bars bars = bench::chartBars(QString::fromStdString(m.bars_request().symbol()), m.bars_request().to_us() ? 0 : 1'000);
      bars.set_request_id(m.bars_request().request_id());
      *answer.mutable_bars() = bars;
      peer.send(answer);
    });
    g.on(v0::ClientMessage::kLogin, [](test::GatewayPeer& peer, const v0::ClientMessage&) {
      test::LoginAckFields f;
      f.sessionId = QStringLiteral("bench");
      f.accountId = 1;
      peer.send(test::loginAck(f));
      v0::ServerMessage list;
      for (const char* s : kSymbols) {
        auto* b = list.mutable_symbol_list()->add_symbols();
        b->set_name(s);
        b->set_digits(5);
        b->set_contract_size(100'000);
        b->set_quote_currency("USD");
      }
      peer.send(list);
      v0::ServerMessage snapshot;
      snapshot.mutable_snapshot()->mutable_account()->set_account_id(1);
      snapshot.mutable_snapshot()->mutable_account()->set_currency("USD");
      for (const auto& p : book()) *snapshot.mutable_snapshot()->add_positions() = p;
      peer.send(snapshot);
    });
    g.listen();
    url = g.url();
  });
  Connection connection(test::gatewayClientInputs(url, QStringLiteral("bench")));
  PositionsStore positions(connection);
  PendingOrdersStore pending(connection);
  connection.start();
  waitFor([&] { return connection.currentState().is(SessionState::Kind::connected); });
  std::unique_ptr<OrderOutbox> outbox;
  [](std::shared_ptr<OutboxDb> db, OutboxLink link, std::unique_ptr<OrderOutbox>& out) -> QCoro::Task<void> {
    out = co_await OrderOutbox::open(db, link);
  }(OutboxDb::file(folder.filePath(QStringLiteral("outbox.sqlite"))), outboxLinkOf(connection, url), outbox);
  waitFor([&] { return outbox != nullptr; });
  pending.attachOutbox(*outbox);
  waitFor([&] { return positions.view().value()->positions.size() == book().size(); });

  BarsSubscriptions subs(connection);
  for (auto _ : state) {
    const auto t0 = Steady::now();
    const Figures with = run(ChartTrading{&pending, outbox.get(), &positions}, connection, subs, gw);
    const Figures without = run(std::nullopt, connection, subs, gw);
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - t0).count());
    state.counters["calls_per_tile_s"] = with.callsPerChartS;
    state.counters["calls_per_tile_s_bare"] = without.callsPerChartS;
    state.counters["lines_per_tile_s"] = with.linesPerChartS;
    state.counters["lines_max_per_frame"] = with.maxLinesPerFrame;
    state.counters["drag_reports_per_s"] = with.dragReportsPerS;
    state.counters["drag_gap_p95_ms"] = with.dragGapP95;
    state.counters["drag_gap_max_ms"] = with.dragGapMax;
    state.counters["ui_stall_max_ms"] = with.stallMs;
    state.counters["ui_stall_max_ms_bare"] = without.stallMs;
  }
  outbox->dispose();
  pending.dispose();
  positions.dispose();
  bool closed = false;
  [](bool& closed) -> QCoro::Task<void> {
    co_await closeOpenSqliteFiles();
    closed = true;
  }(closed);
  waitFor([&] { return closed; }, 5000);
  setAppSupportDirectory(QString());
}
BENCHMARK(BM_FourTilesWithTradeLines)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace qk

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // only as root
  qk::TimedApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
