// Four chart tiles, each with 5 indicators, 50 drawings and 6 trade lines,
// while the local test gateway (on its own thread) sends 50 ticks and 50
// live bar updates a second per symbol, the crosshair moves over the other
// pages and a mouse drags the first chart's buy stop loss (presses on its
// label and holds it, moving up and down every 16 ms through the view's
// input widget; let go only after the measured time, so no drop changes the
// position meanwhile). Reported: the bridge calls and "lines" sends per
// tile and second; the most "lines" one tile sent within one frame of the
// program's frame clock; the drag's frames as the page drew them (frames in
// which the engine drew the held line at a new place, by the page's frame
// times: their number a second and the gaps between them), and the
// "line_drag" reports reaching the program a second;
// the longest stall of the UI thread (gaps between runs of a 1 ms timer in
// a plain event loop) and, with QK_TILE_STALLS set, the longest events the
// UI thread handled (receiver and event type, where a stall comes from);
// against the same tiles without trade lines in the same run, where the
// mouse moves the same way over the first chart without pressing.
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include "chart_bench_bars.h"
#include "ui_bench_support.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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
  int dragReports = 0;  // "line_drag" reports as they arrive
};

struct Figures {
  double callsPerChartS = 0, linesPerChartS = 0, maxLinesPerFrame = 0;
  double dragFramesPerS = 0, dragGapP95 = 0, dragGapMax = 0, dragReportsPerS = 0, stallMs = 0;
};

// The page's state as inspect gives it, read in the event loop.
QJsonObject inspectPage(QWebEnginePage* page) {
  QJsonObject out;
  bool done = false;
  page->runJavaScript(QStringLiteral("qkChart.inspect()"), [&](const QVariant& v) {
    out = QJsonDocument::fromJson(v.toString().toUtf8()).object();
    done = true;
  });
  waitFor([&] { return done; }, 10'000);
  return out;
}

// Where the page draws the label of the trade line `id`, in the view's
// coordinates (the page fills the view); `found` gets nothing when no such
// label shows.
void findLabel(QWebEnginePage* page, const QString& id, std::function<void(QPoint)> found) {
  page->runJavaScript(QStringLiteral("qkChart.inspect()"), [id, found](const QVariant& v) {
    for (const auto& b : QJsonDocument::fromJson(v.toString().toUtf8()).object()[QStringLiteral("labels")].toArray()) {
      const QJsonObject box = b.toObject();
      if (box[QStringLiteral("id")].toString() == id)
        found(QPoint(int(box[QStringLiteral("x")].toDouble()) + 4,
                     int(box[QStringLiteral("y")].toDouble() + box[QStringLiteral("h")].toDouble() / 2)));
    }
  });
}

// A mouse on a web view's input widget (where the view takes its input):
// every 16 ms a move, up to 60 px above where it started and back. Holding,
// it presses where it starts (before the first move) and lets go on stop.
class Pointer {
 public:
  Pointer(QWebEngineView* view, QPoint from, bool holding)
      : _view(view), _input(view->focusProxy() ? view->focusProxy() : view), _from(from), _holding(holding) {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(16);
    QObject::connect(&_timer, &QTimer::timeout, [this] { _step(); });
  }
  void start() {
    _send(QEvent::MouseMove, _from, Qt::NoButton, Qt::NoButton);
    if (_holding) _send(QEvent::MouseButtonPress, _from, Qt::LeftButton, Qt::LeftButton);
    _timer.start();
  }
  void stop() {
    _timer.stop();
    if (_holding) _send(QEvent::MouseButtonRelease, _from, Qt::LeftButton, Qt::NoButton);
  }

 private:
  void _step() {
    const int k = ++_n % 60;
    const int up = k <= 30 ? k : 60 - k;
    _send(QEvent::MouseMove, _from - QPoint(0, up * 2), Qt::NoButton, _holding ? Qt::LeftButton : Qt::NoButton);
  }
  void _send(QEvent::Type type, QPoint viewAt, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPoint at = _input == _view ? viewAt : _input->mapFrom(_view, viewAt);
    const QPointF global = _input->mapToGlobal(QPointF(at));
    QMouseEvent e(type, QPointF(at), _input->window()->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    e.setTimestamp(quint64(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count()));
    QCoreApplication::sendEvent(_input, &e);
  }
  QWebEngineView* _view;
  QWidget* _input;
  QPoint _from;  // in the view
  bool _holding;
  int _n = 0;
  QTimer _timer;
};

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
    c->tile->setGeometry((i % 2) * 800, (i / 2) * 500, 800, 500);
    c->view = &c->tile->tradeLines();
    QObject::connect(&c->view->host().bridge(), &ChartBridge::commandSent, c->view, [raw](const QString& text) {
      ++raw->commands;
      if (text.startsWith(QLatin1String("{\"t\":\"lines\""))) raw->lineFrames.push_back(FrameClock::instance().frames());
    });
    QObject::connect(&c->view->host().bridge(), &ChartBridge::userAction, c->view, [raw](const ChartUserAction& a) {
      if (const auto* d = std::get_if<ChartLineDrag>(&a); d && !d->released) ++raw->dragReports;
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
  // A crosshair moving over the other pages (the engine takes the mouse on
  // its own element inside the page's chart element).
  for (size_t i = 1; i < charts.size(); ++i) {
    charts[i]->view->host().view().page()->runJavaScript(
        "(function(){var el=document.getElementById('chart').firstElementChild,x=0;setInterval(function(){x=(x+7)%780;"
        "el.dispatchEvent(new MouseEvent('mousemove',{clientX:x+10,clientY:200+(x%100),bubbles:true}));},16);})();");
  }
  bench::runLoop(500);
  // The mouse over the first chart: on the buy stop loss's label (the same
  // place without lines).
  InAppChartWebView& firstView = charts[0]->view->host().view();
  QPoint from(12, 150);
  if (trading) {
    bool found = false;
    findLabel(firstView.page(), QStringLiteral("p1:sl"), [&](QPoint at) { from = at; found = true; });
    waitFor([&] { return found; }, 10'000);
  }
  Pointer pointer(firstView.widget(), from, trading.has_value());
  for (auto& c : charts) {
    c->commands = 0;
    c->lineFrames.clear();
    c->dragReports = 0;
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

  pointer.start();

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
  pointer.stop();
  census.print(trading ? "lines" : "bare ", kSeconds);
  ticking = false;
  gw.run([&](test::TestGateway&) { delete gw.home()->findChild<QTimer*>("ticks"); });

  Figures f;
  f.stallMs = stallMs;
  std::vector<double> gaps;
  if (trading) {
    const QJsonArray frames = inspectPage(firstView.page())[QStringLiteral("dragFrames")].toArray();
    for (qsizetype i = 1; i < frames.size(); ++i)
      gaps.push_back(frames[i].toObject()[QStringLiteral("t")].toDouble() -
                     frames[i - 1].toObject()[QStringLiteral("t")].toDouble());
    f.dragFramesPerS = double(frames.size()) / kSeconds;
  }
  for (auto& c : charts) {
    f.callsPerChartS += double(c->commands) / kSeconds / kCharts;
    f.linesPerChartS += double(c->lineFrames.size()) / kSeconds / kCharts;
    std::map<int64_t, int> perFrame;
    for (int64_t frame : c->lineFrames) f.maxLinesPerFrame = std::max(f.maxLinesPerFrame, double(++perFrame[frame]));
    f.dragReportsPerS += double(c->dragReports) / kSeconds;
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
    state.counters["drag_frames_drawn_per_s"] = with.dragFramesPerS;
    state.counters["drag_frame_gap_p95_ms"] = with.dragGapP95;
    state.counters["drag_frame_gap_max_ms"] = with.dragGapMax;
    state.counters["drag_reports_per_s"] = with.dragReportsPerS;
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
