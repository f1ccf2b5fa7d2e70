// The real Market Watch panel offscreen with 500 rows taking 5,000 price
// changes a second spread over them, at the live rate and at 500 ms. The
// connection is signed in to the local test gateway; changes go into the
// panel's tick cache as the message handler puts them. Prints the region
// repainted per change, the UI thread's busy share and the frame times,
// beside a full-table repaint of the same rows in the same run.
//
//   QT_QPA_PLATFORM=offscreen ./market_watch_bench [seconds per run]
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/frame_clock.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/watchlist.h"
#include "qk_ui/components/display_rate_gate.h"
#include "bench_wait.h"
#include "ui_bench_support.h"
#include "qk_ui/net/pin_trust.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace {

using namespace qk;
using namespace qk::bench;

constexpr int kRows = 500;
constexpr int kChangesPerSecond = 5000;

// Paint events on price cells, on rows and on anything else.
class PaintSpy : public QObject {
 public:
  int64_t cellPaints = 0, cellArea = 0, rowPaints = 0, rowArea = 0, otherPaints = 0, otherArea = 0;
  QRegion probe;
  bool probing = false;
  QWidget* window = nullptr;
  void reset() {
    cellPaints = cellArea = rowPaints = rowArea = otherPaints = otherArea = 0;
    probe = QRegion();
  }
  void watch(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    auto* w = static_cast<QWidget*>(o);
    const QRegion r = static_cast<QPaintEvent*>(e)->region();
    if (qobject_cast<PriceCell*>(w)) {
      ++cellPaints;
      cellArea += regionArea(r);
    } else if (qobject_cast<DesktopQuoteRow*>(w)) {
      ++rowPaints;
      rowArea += regionArea(r);
    } else {
      ++otherPaints;
      otherArea += regionArea(r);
    }
    if (probing) probe += r.translated(w->mapTo(window, QPoint(0, 0)));
    return false;
  }
};

std::vector<v0::SymbolBrief> benchSymbols() {
  std::vector<v0::SymbolBrief> out;
  for (int i = 0; i < kRows; ++i) {
    v0::SymbolBrief b;
    b.set_name(QStringLiteral("SYM%1").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    b.set_digits(5);
    b.set_min_volume(100);
    b.set_max_volume(1'000'000);
    b.set_volume_step(100);
    b.set_contract_size(100'000);
    out.push_back(b);
  }
  return out;
}

void runOnce(test::TestGateway& gateway, DisplayRate rate, double seconds) {
  LogCapture quiet(true);
  ConnectionInputs in;
  in.deviceId = QStringLiteral("bench");
  in.config.gatewayUrl = gateway.url();
  in.openSocket = pinnedWebSocketOpener(gateway.url(), pinPolicyFor());
  Connection conn(std::move(in));
  conn.start();
  if (!bench::waitUntil([&] { return conn.currentState().is(SessionState::Kind::connected); }, std::chrono::seconds(10))) {
    std::printf("could not sign in to the test gateway\n");
    return;
  }
  const auto symbols = benchSymbols();
  v0::ServerMessage list;
  for (const auto& s : symbols) *list.mutable_symbol_list()->add_symbols() = s;
  gateway.lastPeer()->send(list);
  bench::waitUntil([&] { return conn.symbols().value() && conn.symbols().value()->size() == symbols.size(); }, std::chrono::seconds(5));

  WatchlistInputs wi;
  wi.sessionState = &conn.state();
  wi.serverKey = [&] { return gateway.url(); };
  Watchlist watchlist(std::move(wi));

  BenchWindow window;
  QkThemeHost::install(&window, AppTheme::dark(0xFF3B82F6));
  DisplayRateValue rateValue(rate);
  DisplayRateScope::install(&window, &rateValue);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  MarketWatchScreenInputs mi;
  mi.connection = &conn;
  mi.watchlist = &watchlist;
  auto* screen = new MarketWatchScreen(std::move(mi), &window);
  layout->addWidget(screen);
  window.resize(460, 1000);
  window.show();
  bench::waitUntil([&] { return watchlist.ready() && screen->rowOf(QStringLiteral("SYM499")); }, std::chrono::seconds(5));
  runLoop(300);
  screen->state().columnsStore().save({MwColumn::day, MwColumn::spread});
  runLoop(200);

  TickCache& cache = screen->state().tickCache();
  QRandomGenerator rng(42);
  std::vector<int64_t> bids(kRows);
  std::vector<QString> names(kRows);
  for (int i = 0; i < kRows; ++i) {
    names[i] = QString::fromStdString(symbols[size_t(i)].name());
    bids[i] = 100'000 + rng.bounded(50'000);
    cache.put(makeQuote({.symbol = names[i], .digits = 5, .bid = bids[i], .ask = bids[i] + 12,
                         .tsUs = Clock::system().nowUs()}));
  }
  runLoop(300);

  PaintSpy spy;
  spy.window = &window;
  spy.watch(&window);
  const int visible = int(screen->list()->viewport()->height() / screen->rowHeight());

  // One change to a visible row, without flash frames: what does it repaint?
  QkMotion::setReduceMotion(true);
  runLoop(100);
  spy.reset();
  spy.probing = true;
  const int probeRow = 5;
  bids[probeRow] += 3;
  cache.put(makeQuote({.symbol = names[probeRow], .digits = 5, .bid = bids[probeRow], .ask = bids[probeRow] + 12,
                       .tsUs = Clock::system().nowUs()}));
  runLoop(80);
  spy.probing = false;
  QkMotion::setReduceMotion(false);
  DesktopQuoteRow* probe = screen->rowOf(names[probeRow]);
  const QRect bidCell(probe->bidCell()->mapTo(&window, QPoint(0, 0)), probe->bidCell()->size());
  const QRect askCell(probe->askCell()->mapTo(&window, QPoint(0, 0)), probe->askCell()->size());
  const QRect probeRegion = spy.probe.boundingRect();
  const int64_t probeCells = spy.cellPaints, probeOthers = spy.rowPaints + spy.otherPaints;
  const QRect rowRect(probe->mapTo(&window, QPoint(0, 0)), probe->size());
  runLoop(200);

  // The feed: 5,000 changes a second, every row in turn.
  spy.reset();
  window.frameUs.clear();
  window.recording = true;
  int64_t delivered = 0, visibleChanges = 0;
  int next = 0;
  QElapsedTimer wall;
  QTimer feed;
  feed.setTimerType(Qt::PreciseTimer);
  feed.setInterval(1);
  QObject::connect(&feed, &QTimer::timeout, [&] {
    const int64_t due = wall.nsecsElapsed() / 1000 * kChangesPerSecond / 1'000'000;
    const int64_t now = Clock::system().nowUs();
    for (; delivered < due; ++delivered) {
      const int i = next;
      next = (next + 37) % kRows;
      const int step = int(rng.bounded(7)) - 3;
      bids[i] += step == 0 ? 1 : step;
      if (i < visible) ++visibleChanges;
      cache.put(makeQuote({.symbol = names[i], .digits = 5, .bid = bids[i], .ask = bids[i] + 12, .tsUs = now}));
    }
  });
  const int64_t cpu0 = threadCpuUs();
  wall.start();
  feed.start();
  runLoop(int(seconds * 1000));
  feed.stop();
  const double wallS = wall.nsecsElapsed() / 1e9;
  const int64_t cpuUs = threadCpuUs() - cpu0;
  window.recording = false;

  std::vector<int64_t> f = window.frameUs;
  std::sort(f.begin(), f.end());
  auto pct = [&](double p) { return f.empty() ? 0.0 : f[size_t(p * double(f.size() - 1))] / 1000.0; };
  double sum = 0;
  for (int64_t v : f) sum += double(v);

  // The same rows repainted whole, as a panel rebuild would.
  QWidget* body = screen->list()->widget();
  QElapsedTimer full;
  constexpr int kFull = 30;
  full.start();
  for (int i = 0; i < kFull; ++i) (void)screen->list()->viewport()->grab();
  const double fullMs = full.nsecsElapsed() / 1e6 / kFull;
  Q_UNUSED(body);

  const double changes = double(delivered);
  std::printf("\n== rate %s (%s), %d rows, %d on screen ==\n", qPrintable(displayRateName(rate)),
              rate == DisplayRate::live ? "every change" : "at most every 500 ms", kRows, visible);
  std::printf("changes delivered       %.0f in %.2f s (%.0f/s), %lld to rows on screen\n", changes, wallS,
              changes / wallS, (long long)visibleChanges);
  std::printf("UI thread busy          %.1f %% (thread CPU time / wall time)\n", 100.0 * double(cpuUs) / 1e6 / wallS);
  std::printf("frames                  %zu (%.1f/s)\n", f.size(), double(f.size()) / wallS);
  std::printf("frame time              mean %.3f ms, p50 %.3f, p95 %.3f, p99 %.3f, max %.3f\n",
              f.empty() ? 0 : sum / double(f.size()) / 1000.0, pct(0.5), pct(0.95), pct(0.99), pct(1.0));
  std::printf("paints                  cells %lld (%.0f px² per on-screen change), rows %lld (%lld px²), "
              "other %lld (%lld px²)\n",
              (long long)spy.cellPaints, visibleChanges ? double(spy.cellArea) / double(visibleChanges) : 0.0,
              (long long)spy.rowPaints, (long long)spy.rowArea, (long long)spy.otherPaints,
              (long long)spy.otherArea);
  std::printf("single change repaints  %lld cell paint(s) and %lld other, region %d×%d at (%d,%d); "
              "bid cell %d×%d at (%d,%d), ask cell %d×%d at (%d,%d), row %d×%d: %s\n",
              (long long)probeCells, (long long)probeOthers, probeRegion.width(), probeRegion.height(),
              probeRegion.x(), probeRegion.y(), bidCell.width(), bidCell.height(), bidCell.x(), bidCell.y(),
              askCell.width(), askCell.height(), askCell.x(), askCell.y(), rowRect.width(), rowRect.height(),
              probeOthers == 0 && QRegion(bidCell).united(askCell).united(rowRect).boundingRect().contains(probeRegion)
                  ? "only its own cells"
                  : "MORE THAN ITS CELLS");
  std::printf("full-table repaint      %.3f ms per repaint of the %d rows on screen\n", fullMs, visible);
  std::fflush(stdout);
  delete screen;
  watchlist.dispose();
  conn.dispose();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QkFonts::ensureRegistered();
  QTemporaryDir dir;
  setAppSupportDirectory(dir.path());
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  test::TestGateway gateway;
  if (!gateway.listen()) return 1;
  gateway.answer(v0::ClientMessage::kLogin, {test::loginAck({.accountId = 0})});
  runOnce(gateway, DisplayRate::live, seconds);
  runOnce(gateway, DisplayRate::calm, seconds);
  return 0;
}
