// The real Market Watch panel offscreen with 500 rows taking 5,000 price
// changes a second spread over them, at the live rate and at 500 ms. The
// connection is signed in to the local test gateway, which runs on a thread
// of its own and sends the changes as tick messages: they reach the tick
// cache and the panel's state (with its newest tick time) the way the
// program's do. Prints the region repainted per change, the UI thread's busy
// share, the longest stall and the frame times, beside a full-table repaint
// of the same rows in the same run. Then the Journal tab alone with 500
// lines taking 50 new lines a second: its UI-thread share and longest stall.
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
#include <atomic>
#include <chrono>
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
#include "market/market_messages.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/watchlist.h"
#include "qk_ui/components/display_rate_gate.h"
#include "bench_wait.h"
#include "gateway_thread.h"
#include "l10n/localization_scope.h"
#include "shell/journal_log.h"
#include "shell/journal_view.h"
#include "ui_bench_support.h"
#include "qk_ui/net/pin_trust.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace {

using namespace qk;
using namespace qk::bench;

// At 5,000 changes a second over 500 rows, a row gets about ten changes a second, one each 100 ms.
// At the 500 ms rate that is about five changes to a row for one allowed update.
constexpr int kRows = 500;
constexpr int kChangesPerSecond = 5000;

// Paint events on price cells, on rows and on anything else.
class PaintSpy : public QObject {
 public:
  // The areas add up paint by paint, so pixels painted twice count twice. The probe region below
  // is a union instead, where repeated paints of one place add nothing.
  int64_t cellPaints = 0, cellArea = 0, rowPaints = 0, rowArea = 0, otherPaints = 0, otherArea = 0;
  QRegion probe;
  bool probing = false;
  QWidget* window = nullptr;
  void reset() {
    cellPaints = cellArea = rowPaints = rowArea = otherPaints = otherArea = 0;
    probe = QRegion();
  }
  // The filter goes on the root and on the widgets under it at this moment. Widgets created later
  // are not counted, so call this once the rows exist.
  void watch(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    auto* w = static_cast<QWidget*>(o);
    const QRegion r = static_cast<QPaintEvent*>(e)->region();
    // The order of the tests sorts a paint into one bucket: a price cell first, then a whole row,
    // and what is left (headers, viewport, window) counts as other.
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
    // A paint region is in its widget's own coordinates. Moving it into the window's makes paints
    // of different widgets comparable with the cell rectangles that runOnce maps the same way, so
    // window must be set before probing is turned on.
    if (probing) probe += r.translated(w->mapTo(window, QPoint(0, 0)));
    // False lets the paint go on to the widget. True would swallow it, and nothing would be drawn
    // or timed.
    return false;
  }
};

std::vector<v0::SymbolBrief> benchSymbols() {
  std::vector<v0::SymbolBrief> out;
  for (int i = 0; i < kRows; ++i) {
    v0::SymbolBrief b;
    // The number is padded to three digits, so 7 gives SYM007 and the last row is SYM499, the name
    // runOnce waits for before it measures.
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

// The UI thread's longest stall: the largest gap between runs of a 1 ms timer.
class StallProbe {
 public:
  StallProbe() {
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      // The timer can only fire when the event loop is free, so a late run shows how long the
      // thread was held. The 1 ms interval is taken off: runs 16 ms apart give a stall of 15 ms.
      // Starting from zero keeps early runs from giving a negative figure.
      _worst = std::max(_worst, std::chrono::duration<double, std::milli>(now - _last).count() - 1.0);
      _last = now;
    });
  }
  void start() {
    _worst = 0;
    // The mark is reset here so that the time between construction and start does not count as a
    // stall.
    _last = std::chrono::steady_clock::now();
    _timer.start(1);
  }
  double stop() {
    _timer.stop();
    return _worst;
  }

 private:
  QTimer _timer;
  std::chrono::steady_clock::time_point _last;
  double _worst = 0;
};

// Sends one tick from the gateway's thread.
void sendTick(GatewayThread& gw, const QString& symbol, int64_t bid) {
  // Peers belong to the gateway's thread, so the send is made there. The ask is 12 above the bid,
  // as in the other ticks of this run, so a new bid moves both price cells and leaves the spread
  // as it was.
  gw.run([&](test::TestGateway& g) {
    if (test::GatewayPeer* p = g.lastPeer()) p->send(test::tickOf(symbol, bid, bid + 12, Clock::system().nowUs()));
  });
}

void runOnce(GatewayThread& gw, const QString& url, DisplayRate rate, double seconds) {
  LogCapture quiet(true);
  ConnectionInputs in;
  in.deviceId = QStringLiteral("bench");
  in.config.gatewayUrl = url;
  in.openSocket = pinnedWebSocketOpener(url, pinPolicyFor());
  Connection conn(std::move(in));
  conn.start();
  if (!bench::waitUntil([&] { return conn.currentState().is(SessionState::Kind::connected); }, std::chrono::seconds(10))) {
    std::printf("could not sign in to the test gateway\n");
    return;
  }
  const auto symbols = benchSymbols();
  // The list goes out only after sign-in, because lastPeer is used here without a null test and
  // needs a connected client.
  gw.run([&](test::TestGateway& g) {
    v0::ServerMessage list;
    for (const auto& s : symbols) *list.mutable_symbol_list()->add_symbols() = s;
    g.lastPeer()->send(list);
  });
  bench::waitUntil([&] { return conn.symbols().value() && conn.symbols().value()->size() == symbols.size(); }, std::chrono::seconds(5));

  WatchlistInputs wi;
  wi.sessionState = &conn.state();
  wi.serverKey = [url] { return url; };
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
  // The day and spread columns are turned on before anything is measured, and the loop then runs
  // for 200 ms so that the new layout is not part of the figures.
  screen->state().columnsStore().save({MwColumn::day, MwColumn::spread});
  runLoop(200);

  // The tick messages the connection hands on, and the moves of the panel's
  // newest tick time they make (ticks stamped within one clock step share it).
  int64_t received = 0, newest = 0;
  MarketMessages counter(conn, {.tick = [&](const v0::Tick&) { ++received; }});
  QObject::connect(&screen->state(), &MarketWatchScreenState::newestTickChanged, &window, [&] { ++newest; });

  // The fixed seed gives both display rates the same starting prices. The steps of the feed come
  // from the global generator and differ from run to run.
  QRandomGenerator rng(42);
  std::vector<int64_t> bids(kRows);
  std::vector<QString> names(kRows);
  for (int i = 0; i < kRows; ++i) {
    names[i] = QString::fromStdString(symbols[size_t(i)].name());
    // Bids start between 100,000 and 149,999, since bounded leaves out its upper end.
    bids[i] = 100'000 + rng.bounded(50'000);
  }
  gw.run([&](test::TestGateway& g) {
    for (int i = 0; i < kRows; ++i)
      g.lastPeer()->send(test::tickOf(names[i], bids[i], bids[i] + 12, Clock::system().nowUs()));
  });
  // Each row needs its first price before the probe and the feed, so that what they measure is a
  // change of a shown price and not the first fill of an empty cell.
  bench::waitUntil([&] { return received >= kRows; }, std::chrono::seconds(10));
  runLoop(300);

  PaintSpy spy;
  spy.window = &window;
  spy.watch(&window);
  // The cast drops a partly shown last row: a viewport 950 high with rows of 30 gives 31.
  const int visible = int(screen->list()->viewport()->height() / screen->rowHeight());

  // One change to a visible row, without flash frames: what does it repaint?
  QkMotion::setReduceMotion(true);
  // Flashes already running get time to end before the counters are cleared, otherwise their
  // frames would be taken for repaints of the single change.
  runLoop(100);
  spy.reset();
  spy.probing = true;
  const int probeRow = 5;
  // The new bid is stored as well as sent, so the feed later steps on from the price the panel
  // shows.
  bids[probeRow] += 3;
  sendTick(gw, names[probeRow], bids[probeRow]);
  runLoop(80);
  spy.probing = false;
  QkMotion::setReduceMotion(false);
  DesktopQuoteRow* probe = screen->rowOf(names[probeRow]);
  const QRect bidCell(probe->bidCell()->mapTo(&window, QPoint(0, 0)), probe->bidCell()->size());
  const QRect askCell(probe->askCell()->mapTo(&window, QPoint(0, 0)), probe->askCell()->size());
  const QRect probeRegion = spy.probe.boundingRect();
  // These counts are copied now because the reset before the feed clears them.
  const int64_t probeCells = spy.cellPaints, probeOthers = spy.rowPaints + spy.otherPaints;
  const QRect rowRect(probe->mapTo(&window, QPoint(0, 0)), probe->size());
  runLoop(200);

  // The feed: 5,000 tick messages a second from the gateway's thread, every
  // row in turn, each with a newer time.
  spy.reset();
  window.frameUs.clear();
  window.recording = true;
  // The gateway's thread raises both counters while the UI thread reads them for the report, hence
  // the atomics.
  std::atomic<int64_t> sent{0};
  std::atomic<int64_t> visibleChanges{0};
  QElapsedTimer wall;
  gw.run([&](test::TestGateway& g) {
    auto* feed = new QTimer(gw.home());
    feed->setObjectName(QStringLiteral("feed"));
    feed->setTimerType(Qt::PreciseTimer);
    feed->setInterval(1);
    // With home as the context the lambda runs on the gateway's thread. It is mutable because the
    // next row and the clock live inside it from one run to the next; the other names are
    // references to locals of runOnce, so the timer must be gone before they are.
    QObject::connect(feed, &QTimer::timeout, gw.home(), [&, next = 0, clock = QElapsedTimer()]() mutable {
      if (!clock.isValid()) clock.start();
      test::GatewayPeer* p = g.lastPeer();
      if (!p || !p->isOpen()) return;
      // The number due comes from elapsed time and not from the count of timer runs, so a late run
      // catches up. After 10 ms it is 10,000 µs * 5,000 / 1,000,000 = 50. Multiplying before
      // dividing keeps the fraction that an early division would lose.
      const int64_t due = clock.nsecsElapsed() / 1000 * kChangesPerSecond / 1'000'000;
      for (; sent < due; ++sent) {
        const int i = next;
        // 37 and 500 share no factor, so all 500 rows get one change before any gets a second: 0,
        // 37, 74 and so on to 481, then 18. Neighbouring rows are not changed one after another.
        next = (next + 37) % kRows;
        // The step lies between -3 and 3, and a zero becomes 1, so no message repeats the row's
        // last price and leaves nothing to repaint.
        const int step = int(QRandomGenerator::global()->bounded(7)) - 3;
        bids[size_t(i)] += step == 0 ? 1 : step;
        if (i < visible) ++visibleChanges;
        p->send(test::tickOf(names[size_t(i)], bids[size_t(i)], bids[size_t(i)] + 12, Clock::system().nowUs()));
      }
    });
    feed->start();
  });
  // The baselines leave out the 500 first prices and the probe's tick. Ticks still on their way
  // when the run ends count as sent but not as taken.
  const int64_t received0 = received, newest0 = newest;
  StallProbe stall;
  const int64_t cpu0 = threadCpuUs();
  wall.start();
  stall.start();
  runLoop(int(seconds * 1000));
  const double stallMs = stall.stop();
  const double wallS = wall.nsecsElapsed() / 1e9;
  const int64_t cpuUs = threadCpuUs() - cpu0;
  // A QTimer must be stopped and deleted on its own thread. Doing it here also ends the sends
  // before the full repaints are timed and before the locals the feed refers to go away.
  gw.run([&](test::TestGateway&) { delete gw.home()->findChild<QTimer*>(QStringLiteral("feed")); });
  const int64_t delivered = received - received0, moves = newest - newest0;
  window.recording = false;

  std::vector<int64_t> f = window.frameUs;
  std::sort(f.begin(), f.end());
  // Needs the sorted list. With 200 frames, p95 takes index int(0.95 * 199) = 189, and 1.0 takes
  // the last, the largest. Frame times are in µs, so the division gives ms.
  auto pct = [&](double p) { return f.empty() ? 0.0 : f[size_t(p * double(f.size() - 1))] / 1000.0; };
  double sum = 0;
  for (int64_t v : f) sum += double(v);

  // The same rows repainted whole, as a panel rebuild would.
  QElapsedTimer full;
  constexpr int kFull = 30;
  full.start();
  // grab draws the viewport and its children into a pixmap at once, without waiting for the event
  // loop, so the clock covers drawing alone.
  for (int i = 0; i < kFull; ++i) (void)screen->list()->viewport()->grab();
  const double fullMs = full.nsecsElapsed() / 1e6 / kFull;

  const double changes = double(delivered);
  std::printf("\n== rate %s (%s), %d rows, %d on screen ==\n", qPrintable(displayRateName(rate)),
              rate == DisplayRate::live ? "every change" : "at most every 500 ms", kRows, visible);
  std::printf("tick messages           %lld sent, %.0f taken in %.2f s (%.0f/s), %lld to rows on screen, "
              "%lld newest-time moves\n",
              (long long)sent.load(), changes, wallS, changes / wallS, (long long)visibleChanges.load(),
              (long long)moves);
  // 400,000 µs of CPU time over 4 s of wall time prints as 10 %.
  std::printf("UI thread busy          %.1f %% (thread CPU time / wall time)\n", 100.0 * double(cpuUs) / 1e6 / wallS);
  std::printf("longest stall           %.2f ms (largest gap between 1 ms timer runs)\n", stallMs);
  std::printf("frames                  %zu (%.1f/s)\n", f.size(), double(f.size()) / wallS);
  std::printf("frame time              mean %.3f ms, p50 %.3f, p95 %.3f, p99 %.3f, max %.3f\n",
              f.empty() ? 0 : sum / double(f.size()) / 1000.0, pct(0.5), pct(0.95), pct(0.99), pct(1.0));
  std::printf("paints                  cells %lld (%.0f px² per on-screen change), rows %lld (%lld px²), "
              "other %lld (%lld px²)\n",
              (long long)spy.cellPaints, visibleChanges ? double(spy.cellArea) / double(visibleChanges) : 0.0,
              (long long)spy.rowPaints, (long long)spy.rowArea, (long long)spy.otherPaints,
              (long long)spy.otherArea);
  // The bounding box includes the whole row, so the region test alone would accept a repaint of
  // the full row. It is the demand for no row or other paints that narrows the verdict to the
  // cells.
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
  // The panel holds pointers to the watchlist and the connection, so it goes first, then the
  // watchlist, which watches the connection's state, then the connection.
  delete screen;
  watchlist.dispose();
  conn.dispose();
}

// The Journal tab at its 500-line cap taking 50 new lines a second, beside
// the same lines written to the log with no view (the log's own cost: masking
// secrets in each note).
struct JournalFigures {
  int added = 0;
  // share is a fraction of wall time, 0.1 for 10 %, and is turned into percent only when printed.
  double wallS = 0, share = 0, stallMs = 0, longestFrameMs = 0;
  size_t frames = 0;
};

JournalFigures journalRun(bool withView, double seconds) {
  BenchWindow window;
  QkThemeHost::install(&window, AppTheme::dark(0xFF3B82F6));
  new LocalizationScope(&window, LocaleId::fromTag(u"en"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  JournalLog log;
  // The log is filled before the clock starts, so the timed lines arrive at a full log and not at
  // one that is still growing.
  for (size_t i = 0; i < JournalLog::kMaxEntries; ++i)
    log.note(QStringLiteral("Order sent, line %1 of the warm-up").arg(i));
  if (withView) layout->addWidget(new JournalView(&log, &window));
  window.resize(1000, 300);
  window.show();
  runLoop(500);

  JournalFigures out;
  window.frameUs.clear();
  window.recording = true;
  QTimer lines;
  // One line each 20 ms makes 50 a second, about 200 in a run of 4 s. Late runs are not made up
  // for, so the report prints the number really added.
  lines.setInterval(20);
  QObject::connect(&lines, &QTimer::timeout, [&] { log.note(QStringLiteral("New line %1").arg(++out.added)); });
  StallProbe stall;
  QElapsedTimer wall;
  const int64_t cpu0 = threadCpuUs();
  wall.start();
  stall.start();
  lines.start();
  runLoop(int(seconds * 1000));
  lines.stop();
  out.stallMs = stall.stop();
  out.wallS = wall.nsecsElapsed() / 1e9;
  out.share = double(threadCpuUs() - cpu0) / 1e6 / out.wallS;
  window.recording = false;
  out.frames = window.frameUs.size();
  for (int64_t f : window.frameUs) out.longestFrameMs = std::max(out.longestFrameMs, f / 1000.0);
  return out;
}

void runJournal(double seconds) {
  // The run without the view is the baseline: 6 % with it and 2 % without make the view's share 4
  // %. Noise can make the baseline the larger one, so the difference is held at zero.
  const JournalFigures alone = journalRun(false, seconds);
  const JournalFigures shown = journalRun(true, seconds);
  std::printf("\n== journal, %zu lines, 50 new a second ==\n", JournalLog::kMaxEntries);
  std::printf("lines added             %d in %.2f s\n", shown.added, shown.wallS);
  std::printf("UI thread busy          %.1f %% with the view, %.1f %% for the log and the stall probe alone: "
              "the view's share %.1f %%\n",
              100.0 * shown.share, 100.0 * alone.share, 100.0 * std::max(0.0, shown.share - alone.share));
  std::printf("longest stall           %.2f ms with the view, %.2f ms without\n", shown.stallMs, alone.stallMs);
  std::printf("frames                  %zu, longest %.3f ms\n", shown.frames, shown.longestFrameMs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the QApplication is built, so the variable must be set
  // before that. A value from the caller is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QkFonts::ensureRegistered();
  QTemporaryDir dir;
  // The runs keep their stored data in a temporary folder, which is set before any of them starts
  // and is removed when main ends.
  setAppSupportDirectory(dir.path());
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  GatewayThread gw;
  QString url;
  bool listening = false;
  // Both variables are written on the gateway's thread and read right after, which relies on run
  // returning only once the lambda is done. The login answer must be in place before the first run
  // signs in.
  gw.run([&](test::TestGateway& g) {
    listening = g.listen();
    url = g.url();
    g.answer(v0::ClientMessage::kLogin, {test::loginAck({.accountId = 0})});
  });
  if (!listening) return 1;
  runOnce(gw, url, DisplayRate::live, seconds);
  runOnce(gw, url, DisplayRate::calm, seconds);
  runJournal(seconds);
  return 0;
}
