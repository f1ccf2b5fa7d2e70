// 400 live price cells in one window taking 5,000 price changes a second,
// at the live rate and at 500 ms, with the flash on. Prints the frame time,
// the UI thread's busy share, the flash clock's frames, the paints of every
// widget in the window and what one change repaints over its whole flash;
// each figure with its goal.
//
//   QT_QPA_PLATFORM=offscreen ./price_cells_bench [seconds per run]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "qk_ui/components/display_rate_gate.h"
#include "ui_bench_support.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"

namespace {

using namespace qk;
using namespace qk::bench;

// Must be a multiple of kColumns: quoteRows makes kCells / kColumns lines, here 20, and runOnce
// picks line i / kColumns for cell i. With 410 cells there would still be 20 lines, and cell 400
// would index past the last one.
constexpr int kCells = 400;
constexpr int kColumns = 20;
constexpr int kChangesPerSecond = 5000;

struct Quote {
  int64_t bid = 0;
  QkTick tick = QkTick::unchanged;
  // Compares price and direction together, so the same bid with another tick counts as a different
  // quote.
  bool operator==(const Quote&) const = default;
};

// Counts paint events and painted area on the cells and on anything else.
class PaintSpy : public QObject {
 public:
  int64_t cellPaints = 0, cellArea = 0, otherPaints = 0, otherArea = 0;
  QRegion region;  // window coordinates: everything painted while probing
  PriceCell* probed = nullptr;
  int64_t probedPaints = 0;
  bool probing = false;
  QWidget* window = nullptr;
  // Clears only the counts and the region; window, probed and probing keep their values from one
  // phase to the next.
  void reset() {
    cellPaints = cellArea = otherPaints = otherArea = probedPaints = 0;
    region = QRegion();
  }

 protected:
  // Sees each paint before its widget handles it and returns false on every path, so the painting
  // goes ahead as usual. The window pointer must be set before the filter is installed, since it
  // is used without a null check.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (w != window && !window->isAncestorOf(w)) return false;
    const QRegion r = static_cast<QPaintEvent*>(e)->region();
    if (qobject_cast<PriceCell*>(w)) {
      ++cellPaints;
      cellArea += regionArea(r);
      if (w == probed) ++probedPaints;
    } else {
      ++otherPaints;
      otherArea += regionArea(r);
    }
    // Paint regions come in the widget's own coordinates, so they are moved into the window's
    // before being merged. It is a union: painting the same pixels again does not enlarge it.
    if (probing) region += r.translated(w->mapTo(window, QPoint(0, 0)));
    return false;
  }
};

// Plain pointers that own nothing: the cell is a child of its line's widget, and the source and
// the gate are handed the window.
struct Row {
  Observable<Quote>* source;
  DisplayRateGate<Quote>* gate;
  PriceCell* cell;
};

// Twenty quote rows for twenty cells each, as a quote table lays them out.
std::vector<QHBoxLayout*> quoteRows(QWidget& window) {
  // Callers get the line layouts and reach each line's widget through parentWidget(), which they
  // use as the parent for their cells.
  auto* rowsLayout = new QVBoxLayout(&window);
  rowsLayout->setSpacing(0);
  rowsLayout->setContentsMargins(8, 8, 8, 8);
  std::vector<QHBoxLayout*> lines;
  for (int r = 0; r < kCells / kColumns; ++r) {
    auto* line = new QWidget(&window);
    auto* l = new QHBoxLayout(line);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    rowsLayout->addWidget(line);
    lines.push_back(l);
  }
  return lines;
}

// Builds the window, lets it settle, probes one change on its own, then runs the timed feed and
// prints. The probe has to come first, while no other cell is changing, or its region would
// include their paints.
void runOnce(DisplayRate rate, double seconds, bool opaque) {
  BenchWindow window;
  window.setAutoFillBackground(true);
  QkThemeHost::install(&window, AppTheme::dark(0xFF3B82F6));
  DisplayRateValue rateValue(rate);
  // Each gate below asks DisplayRateScope::of(cell) for its rate, so the scope goes on the window
  // before there are any cells.
  DisplayRateScope::install(&window, &rateValue);
  const std::vector<QHBoxLayout*> lines = quoteRows(window);

  PaintSpy spy;
  spy.window = &window;
  // Installed on the application, so one filter also sees the paints of widgets created later.
  qApp->installEventFilter(&spy);

  std::vector<Row> rows;
  rows.reserve(kCells);
  // The fixed seed gives each run the same starting prices and the same sequence of steps, which
  // keeps the four runs comparable.
  QRandomGenerator rng(42);
  for (int i = 0; i < kCells; ++i) {
    auto* cell = new PriceCell(lines[i / kColumns]->parentWidget());
    cell->setDigits(5);
    cell->setArrow(true);
    cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cell->setScaleDown(true);
    cell->setOpaqueBase(opaque);
    const int64_t start = 100'000 + rng.bounded(50'000);
    cell->setQuote(formatScaledPrice(start, 5), QkTick::unchanged, QkPriceState::live);
    lines[i / kColumns]->addWidget(cell);
    auto* source = new Observable<Quote>(Quote{start, QkTick::unchanged}, &window);
    auto* gate = new DisplayRateGate<Quote>(source, &DisplayRateScope::of(cell), {},
                                            Clock::system(), {}, &window);
    // Reads the gate's value and not the source's, so the cell shows what the gate let through.
    // With the cell as context object, the connection ends when the cell is destroyed.
    QObject::connect(gate, &DisplayRateGateBase::painted, cell, [cell, gate] {
      const Quote& q = gate->value();
      cell->setQuote(formatScaledPrice(q.bid, 5), q.tick, QkPriceState::live);
    });
    rows.push_back({source, gate, cell});
  }
  // 82 by 24 pixels per cell plus the 8 pixel margin on both sides: 20 * 82 + 16 = 1656 wide and
  // 20 * 24 + 16 = 496 high.
  window.resize(kColumns * 82 + 16, (kCells / kColumns) * 24 + 16);
  window.show();
  runLoop(300);

  // One isolated change with its whole flash: what does it repaint, and how
  // often? Every widget's paints count.
  Row& probe = rows[kCells / 2 + 7];
  // The probed cell is number 207, in row 10 and column 7, so it has neighbours on all sides and
  // paint spilling over its edge would show up on them.
  spy.reset();
  spy.probed = probe.cell;
  spy.probing = true;
  // The flash clock is shared and its frame count keeps running, so only the difference between
  // two readings belongs to this probe.
  const int64_t probeFrames0 = QkTickFlashClock::instance().frames();
  {
    Quote q = probe.source->value();
    q.bid += 3;
    q.tick = QkTick::up;
    probe.source->set(q);
    runLoop(400);
  }
  const int64_t probeFrames = QkTickFlashClock::instance().frames() - probeFrames0;
  const QRect probeCell(probe.cell->mapTo(&window, QPoint(0, 0)), probe.cell->size());
  const QRect probeRegion = spy.region.boundingRect();
  // Copied out here because the reset before the feed sets the spy's counts back to zero.
  const int64_t probeCellPaints = spy.probedPaints;
  const int64_t probeOtherPaints = spy.cellPaints - spy.probedPaints + spy.otherPaints;
  spy.probing = false;
  runLoop(300);

  // The feed: changes are due at an even 5,000 a second; a 1 ms timer
  // delivers whatever fell due since its last run, one cell after another.
  spy.reset();
  window.frameUs.clear();
  window.recording = true;
  int64_t delivered = 0;
  int next = 0;
  int maxRunningFlashes = 0;
  QElapsedTimer wall;
  QTimer feed;
  feed.setTimerType(Qt::PreciseTimer);
  feed.setInterval(1);
  QObject::connect(&feed, &QTimer::timeout, [&] {
    // Multiplies before dividing, to keep the fraction: after 2.5 ms that is 2500 * 5000 /
    // 1,000,000 = 12 changes due, where dividing first would give 0. Since the total comes from
    // elapsed time, a late timer run catches up and the rate holds.
    const int64_t due = wall.nsecsElapsed() / 1000 * kChangesPerSecond / 1'000'000;
    for (; delivered < due; ++delivered) {
      // Neighbouring changes land in different lines (cells 0, 37, 74 are in rows 0, 1 and 3).
      // Each cell's turn comes after 400 changes, about every 80 ms.
      Row& r = rows[next];
      next = (next + 37) % kCells;  // 37 is coprime with 400: every cell in turn
      Quote q = r.source->value();
      // Steps run from -3 to 3. A step of 0 becomes +1 and counts as up, so the bid moves on every
      // change.
      const int step = int(rng.bounded(7)) - 3;
      q.bid += step == 0 ? 1 : step;
      q.tick = step < 0 ? QkTick::down : QkTick::up;
      r.source->set(q);
    }
    maxRunningFlashes = std::max(maxRunningFlashes, QkTickFlashClock::instance().running());
  });
  const int64_t clockFrames0 = QkTickFlashClock::instance().frames();
  const int64_t cpu0 = threadCpuUs();
  // The clock has to start before the feed, whose handler reads it to work out what is due.
  wall.start();
  feed.start();
  runLoop(int(seconds * 1000));
  feed.stop();
  // Rates are divided by the measured time, not the requested seconds, as the loop may run a
  // little over.
  const double wallS = wall.nsecsElapsed() / 1e9;
  // This includes the bench's own work on the thread, such as the feed's handler and the paint
  // spy.
  const int64_t cpuUs = threadCpuUs() - cpu0;
  window.recording = false;
  const int64_t clockFrames = QkTickFlashClock::instance().frames() - clockFrames0;

  std::vector<int64_t> f = window.frameUs;
  std::sort(f.begin(), f.end());
  // Takes the sorted value at the rounded-down index and turns microseconds into milliseconds:
  // with 101 frames, p95 is f[95]. No frames gives 0.
  auto pct = [&](double p) { return f.empty() ? 0.0 : f[size_t(p * (f.size() - 1))] / 1000.0; };
  double sum = 0;
  for (int64_t v : f) sum += v;
  const double changes = double(delivered);
  const QSize cellSize = rows[0].cell->size();

  std::printf("\n== rate %s (%s), %s cells ==\n", qPrintable(displayRateName(rate)),
              rate == DisplayRate::live ? "every change" : "at most every 500 ms",
              opaque ? "opaque" : "see-through");
  std::printf("changes delivered       %.0f in %.2f s (%.0f/s) over %d cells\n", changes, wallS,
              changes / wallS, kCells);
  std::printf("UI thread busy          %.1f %% (thread CPU time / wall time; goal < %d %%)\n",
              100.0 * cpuUs / 1e6 / wallS, rate == DisplayRate::live ? 20 : 8);
  std::printf("frames                  %zu (%.1f/s)\n", f.size(), f.size() / wallS);
  std::printf("frame time              mean %.3f ms, p50 %.3f, p95 %.3f, p99 %.3f, max %.3f (goal < 4 ms)\n",
              f.empty() ? 0 : sum / f.size() / 1000.0, pct(0.5), pct(0.95), pct(0.99),
              pct(1.0));
  std::printf("flash clock             %lld frames (%.1f/s), one timer, up to %d flashes at once\n",
              (long long)clockFrames, clockFrames / wallS, maxRunningFlashes);
  // Paints per frame are divided by the flash clock's frames, not by the window's recorded ones,
  // and show 0 if the clock never ran.
  std::printf("cell paints             %lld (%.2f per change, flash frames included; %.1f per frame)\n",
              (long long)spy.cellPaints, spy.cellPaints / changes,
              clockFrames > 0 ? double(spy.cellPaints) / double(clockFrames) : 0.0);
  std::printf("other widgets' paints   %lld (%.0f px² in all)\n", (long long)spy.otherPaints,
              double(spy.otherArea));
  std::printf("painted per change      %.0f px² on cells (cell is %d×%d = %d px²)\n",
              spy.cellArea / changes, cellSize.width(), cellSize.height(),
              cellSize.width() * cellSize.height());
  // The verdict allows one paint more than there were flash frames, so 10 frames pass with 11
  // paints. It also needs the bounding box of everything painted in the window to lie inside the
  // probed cell.
  std::printf("one change, whole flash %lld paint(s) of its cell in %lld display frames (goal <= one per "
              "frame), %lld of other widgets; region %d×%d at (%d,%d), its cell %d×%d at (%d,%d): %s\n",
              (long long)probeCellPaints, (long long)probeFrames, (long long)probeOtherPaints,
              probeRegion.width(), probeRegion.height(), probeRegion.x(), probeRegion.y(),
              probeCell.width(), probeCell.height(), probeCell.x(), probeCell.y(),
              probeCellPaints <= probeFrames + 1 && probeCell.contains(probeRegion)
                  ? "only its own cell"
                  : "MORE THAN ITS CELL OR ITS FRAMES");
  std::fflush(stdout);
}

// Qt's floor for this many widgets: 400 opaque widgets of the cells' size in
// the same rows, each only filling itself, all repainted on every frame of
// the flash clock's rate, as the flashing cells are at the live rate.
void runFloor(double seconds) {
  BenchWindow window;
  window.setAutoFillBackground(true);
  struct Plain : QWidget {
    using QWidget::QWidget;
    QColor color{0x20, 0x24, 0x2c};
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), color);
    }
  };
  std::vector<Plain*> cells;
  for (QHBoxLayout* l : quoteRows(window)) {
    for (int c = 0; c < kColumns; ++c) {
      auto* w = new Plain(l->parentWidget());
      // Tells Qt that the widget covers all its pixels, so nothing is painted behind it. That
      // holds because paintEvent fills the whole rect.
      w->setAttribute(Qt::WA_OpaquePaintEvent);
      w->setFixedHeight(21);
      l->addWidget(w);
      cells.push_back(w);
    }
  }
  window.resize(kColumns * 82 + 16, (kCells / kColumns) * 24 + 16);
  window.show();
  runLoop(300);
  QTimer frame;
  frame.setInterval(QkTickFlashClock::kFrameMs);
  int shade = 0;
  QObject::connect(&frame, &QTimer::timeout, [&] {
    shade = (shade + 1) % 8;
    for (Plain* w : cells) {
      w->color = QColor(0x20 + shade, 0x24, 0x2c);
      // Only schedules a repaint; the painting happens once control is back in the event loop,
      // after all 400 colours are set.
      w->update();
    }
  });
  window.frameUs.clear();
  window.recording = true;
  QElapsedTimer wall;
  const int64_t cpu0 = threadCpuUs();
  wall.start();
  frame.start();
  runLoop(int(seconds * 1000));
  frame.stop();
  const double wallS = wall.nsecsElapsed() / 1e9;
  const int64_t cpuUs = threadCpuUs() - cpu0;
  std::vector<int64_t> f = window.frameUs;
  std::sort(f.begin(), f.end());
  double sum = 0;
  for (int64_t v : f) sum += v;
  std::printf("\n== Qt's floor: %d plain opaque widgets, all repainted every %d ms ==\n", kCells,
              QkTickFlashClock::kFrameMs);
  std::printf("UI thread busy          %.1f %% (thread CPU time / wall time)\n", 100.0 * cpuUs / 1e6 / wallS);
  // The median here is the upper middle value, while pct in runOnce rounds down: of 4 frames this
  // takes f[2], pct(0.5) takes f[1].
  std::printf("frames                  %zu (%.1f/s), frame time mean %.3f ms, p50 %.3f\n", f.size(),
              f.size() / wallS, f.empty() ? 0 : sum / f.size() / 1000.0,
              f.empty() ? 0 : f[f.size() / 2] / 1000.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is constructed, so this must come first. A
  // value already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Text that is not a number reads as 0 and is raised to 1 second. At the default of 5, the four
  // runs and the floor take 25 seconds of measuring, plus settling and probing.
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
  for (bool opaque : {false, true}) {
    runOnce(DisplayRate::live, seconds, opaque);
    runOnce(DisplayRate::calm, seconds, opaque);
  }
  runFloor(seconds);
  return 0;
}
