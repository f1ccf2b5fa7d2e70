// Four chart tiles, each with 5 indicators, 50 drawings and 6 trade lines,
// while the local test gateway (on its own thread) sends 50 ticks and 50
// live bar updates a second per symbol, the crosshair moves over every page
// and one line is dragged: the bridge calls and "lines" sends per tile and
// second, the most "lines" one tile got within one 16 ms frame, the pages'
// frame times and the longest stall of the UI thread; against the same
// tiles without trade lines in the same run.
#include "web_bench_main.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/tile/bars_subscriptions.h"
#include "chart/tile/chart_tile.h"
#include "chart/trade_lines/trade_lines_chart.h"
#include "core/connection/connection.h"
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

#include <benchmark/benchmark.h>

#include "chart_bench_bars.h"

#include <unistd.h>

#include <algorithm>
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
      p.set_sl(side == v0::SIDE_BUY ? 107'500 : 108'500);
      p.set_tp(side == v0::SIDE_BUY ? 108'600 : 107'400);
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
  std::vector<Steady::time_point> lineSends;
};

struct Figures {
  double callsPerChartS = 0, linesPerChartS = 0, maxLinesPerFrame = 0, frameP95 = 0, frameMax = 0, stallMs = 0;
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
      if (text.startsWith(QLatin1String("{\"t\":\"lines\""))) raw->lineSends.push_back(Steady::now());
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
  // The pages' frame times, and a crosshair moving over each page.
  for (auto& c : charts) {
    c->view->host().view().page()->runJavaScript(
        "window.__ft=[];(function f(t0){requestAnimationFrame(function(t){window.__ft.push(t-t0);f(t);});})"
        "(performance.now());"
        "(function(){var el=document.getElementById('chart'),x=0;setInterval(function(){x=(x+7)%780;"
        "el.dispatchEvent(new MouseEvent('mousemove',{clientX:x+10,clientY:200+(x%100),bubbles:true}));},16);})();");
  }
  QTest::qWait(500);
  for (auto& c : charts) {
    c->commands = 0;
    c->lineSends.clear();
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

  // A line dragged on the first chart: a report every frame, released each second.
  int dragTick = 0;
  QTimer drag;
  QObject::connect(&drag, &QTimer::timeout, [&] {
    ++dragTick;
    const bool released = dragTick % 60 == 0;
    const int64_t price = 107'500 + (released ? 0 : (dragTick % 40) * 5);
    charts[0]->view->host().view().channelObject()->post(
        QStringLiteral(R"({"t":"action","action":"line_drag","id":"p1:sl","price":%1,"released":%2})")
            .arg(price)
            .arg(released ? "true" : "false"));
  });
  drag.start(16);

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
  QTest::qWait(kSeconds * 1000);
  probe.stop();
  drag.stop();
  ticking = false;
  gw.run([&](test::TestGateway&) { delete gw.home()->findChild<QTimer*>("ticks"); });

  Figures f;
  f.stallMs = stallMs;
  std::vector<double> frames;
  for (auto& c : charts) {
    f.callsPerChartS += double(c->commands) / kSeconds / kCharts;
    f.linesPerChartS += double(c->lineSends.size()) / kSeconds / kCharts;
    for (size_t i = 0; i < c->lineSends.size(); ++i) {
      size_t j = i;
      while (j < c->lineSends.size() && c->lineSends[j] - c->lineSends[i] < std::chrono::milliseconds(16)) ++j;
      f.maxLinesPerFrame = std::max(f.maxLinesPerFrame, double(j - i));
    }
    bool done = false;
    c->view->host().view().page()->runJavaScript("window.__ft.slice(30)", [&](const QVariant& v) {
      for (const QVariant& x : v.toList()) frames.push_back(x.toDouble());
      done = true;
    });
    waitFor([&] { return done; }, 5000);
  }
  f.frameP95 = percentile(frames, 0.95);
  f.frameMax = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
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
    state.counters["frame_p95_ms"] = with.frameP95;
    state.counters["frame_p95_ms_bare"] = without.frameP95;
    state.counters["frame_max_ms"] = with.frameMax;
    state.counters["frame_max_ms_bare"] = without.frameMax;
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

int main(int argc, char** argv) { return qk::bench::runWebBenchmarks(argc, argv); }
