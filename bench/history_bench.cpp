// History: pages of 200 deals appended to the deals table up to 20,000
// rows (the last append against the first, and the longest UI stall), and
// the CSV of 100,000 deals built and encoded against a bare loop writing
// the same fields, with the heap's peak measured while it is built (every
// allocation of the process counted, Qt's buffers included).

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ui_bench_support.h"
#include "core/platform/export_sink.h"
#include "core/platform/file_worker.h"
#include "history/history_export.h"
#include "history/history_lazy_list.h"
#include "history/history_views.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"

// The heap in use and its peak, counted by wrapping the C allocator of the
// whole process: the bytes of every block (its usable size) from allocation
// to release.
namespace heap {
std::atomic<int64_t> current{0}, peak{0};
inline void grew(void* p) {
  if (!p) return;
  const int64_t now = current.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
  int64_t top = peak.load(std::memory_order_relaxed);
  while (now > top && !peak.compare_exchange_weak(top, now)) {
  }
}
inline void shrank(void* p) {
  if (p) current.fetch_sub(int64_t(malloc_usable_size(p)));
}
// The peak from now on starts at what is in use now.
inline void resetPeak() { peak.store(current.load()); }
}  // namespace heap

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  heap::grew(p);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  heap::grew(p);
  return p;
}
void* realloc(void* old, size_t n) {
  heap::shrank(old);
  void* p = __libc_realloc(old, n);
  heap::grew(p ? p : (n ? old : nullptr));
  return p;
}
void free(void* p) {
  heap::shrank(p);
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  heap::grew(p);
  return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace qk {
namespace {

using bench::BenchWindow;

v0::DealRow dealAt(int i) {
  v0::DealRow d;
  d.set_deal_id(7'000'000 + uint64_t(i));
  d.set_order_id(8'000'000 + uint64_t(i));
  d.set_symbol(i % 3 ? "EURUSD" : "USDJPY");
  d.set_side(i % 2 ? v0::SIDE_BUY : v0::SIDE_SELL);
  d.set_entry(i % 2 ? "in" : "out");
  d.set_volume(1000 + i % 9000);
  d.set_price(i % 3 ? 108'000 + i % 500 : 157'000 + i % 500);
  d.set_commission_e8(-int64_t(i % 97) * 1'000'000);
  d.set_swap_e8(-int64_t(i % 13) * 100'000);
  d.set_profit_e8((int64_t(i % 2001) - 1000) * 12'345'678);
  d.set_ts_us(1'717'000'000'000'000LL + int64_t(i) * 61'000'123);
  return d;
}

void BM_DealsTableAppend(benchmark::State& state) {
  const int pages = 100, pageSize = 200;
  for (auto _ : state) {
    BenchWindow window;
    QkThemeHost::install(&window, AppTheme::dark(0xFF3B82F6));
    window.resize(1300, 420);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new HistoryLazyList(&window);
    layout->addWidget(list);
    window.show();
    bench::runLoop(20);
    auto rows = std::make_shared<HistoryRows>();
    std::vector<int64_t> appendUs;
    int64_t maxStallUs = 0;
    for (int p = 0; p < pages; ++p) {
      for (int i = 0; i < pageSize; ++i) rows->deals.push_back(dealAt(p * pageSize + i));
      auto spec = std::make_shared<HistoryViewSpec>();
      spec->view = HistoryView::deals;
      spec->rows = rows;
      spec->currency = QStringLiteral("USD");
      spec->digits = {{QStringLiteral("EURUSD"), 5}, {QStringLiteral("USDJPY"), 3}};
      spec->footer = [](QWidget* parent) { return new QWidget(parent); };
      QElapsedTimer t;
      t.start();
      showHistoryView(*list, spec, p > 0);
      // The user is near the end when a page comes: scrolled there, painted.
      list->jumpTo(list->maxExtent() - 300);
      list->repaint();
      window.repaint();
      const int64_t us = t.nsecsElapsed() / 1000;
      appendUs.push_back(us);
      maxStallUs = std::max(maxStallUs, us);
      QCoreApplication::processEvents();
    }
    const auto median = [](std::vector<int64_t> v) {
      std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
      return double(v[v.size() / 2]);
    };
    std::vector<int64_t> firsts(appendUs.begin() + 1, appendUs.begin() + 11);
    std::vector<int64_t> lasts(appendUs.end() - 10, appendUs.end());
    state.counters["rows"] = double(rows->deals.size());
    state.counters["first_page_us"] = double(appendUs.front());
    state.counters["early_median_us"] = median(firsts);
    state.counters["late_median_us"] = median(lasts);
    state.counters["late_vs_early"] = median(lasts) / std::max(1.0, median(firsts));
    state.counters["max_stall_us"] = double(maxStallUs);
  }
}
BENCHMARK(BM_DealsTableAppend)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<v0::DealRow> manyDeals() {
  std::vector<v0::DealRow> rows;
  rows.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) rows.push_back(dealAt(i));
  return rows;
}

const DigitsOf kDigits = [](const QString& s) -> std::optional<int> { return s == QLatin1String("EURUSD") ? 5 : 3; };

// The file's bytes, whether the builder gives text or bytes.
QByteArray fileBytes(QByteArray bytes) { return bytes; }
QByteArray fileBytes(const QString& text) { return statementBytes(text); }

// The rows held, the CSV built and its bytes written to a file as the
// export does, with the heap's peak over all of it measured: the goal is at
// most the rows plus twice the CSV text (the file is ASCII: a character is a
// byte).
void BM_CsvBuildAndEncode(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("history.csv"));
  const int64_t before = heap::current.load();
  const std::vector<v0::DealRow> rows = manyDeals();
  const int64_t rowsHeap = heap::current.load() - before;
  for (auto _ : state) {
    heap::resetPeak();
    const int64_t start = heap::current.load();
    QByteArray bytes = fileBytes(buildHistoryCsv(rows, QStringLiteral("USD"), kDigits));
    const QString error = replaceFileNow(path, bytes, FileAccess::usual);
    if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
    const int64_t peak = heap::peak.load() - start + rowsHeap;
    const double csvBytes = double(bytes.size());
    const double goal = double(rowsHeap) + 2 * csvBytes;
    state.counters["rows_mb"] = double(rowsHeap) / 1e6;
    state.counters["csv_mb"] = csvBytes / 1e6;
    state.counters["peak_mb"] = double(peak) / 1e6;
    state.counters["goal_rows_plus_2csv_mb"] = goal / 1e6;
    state.counters["peak_vs_goal"] = double(peak) / goal;
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_CsvBuildAndEncode)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same fields printed with snprintf into one byte string.
void BM_CsvBareLoop(benchmark::State& state) {
  const std::vector<v0::DealRow> rows = manyDeals();
  for (auto _ : state) {
    std::string out;
    out.reserve(rows.size() * 110);
    out += "Time (UTC),Deal,Symbol,Type,Direction,Volume,Price,Commission (USD),Swap (USD),Profit (USD)\r\n";
    char buf[256];
    for (const auto& d : rows) {
      const time_t secs = time_t(d.ts_us() / 1'000'000);
      tm utc{};
      gmtime_r(&secs, &utc);
      const int digits = d.symbol() == "EURUSD" ? 5 : 3;
      const auto money = [](int64_t e8) { return double(e8) / 1e8; };
      const int n = std::snprintf(
          buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ,%llu,%s,%s,%s,%.2f,%.*f,%.2f,%.2f,%.2f\r\n",
          utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
          int(d.ts_us() / 1000 % 1000), static_cast<unsigned long long>(d.deal_id()), d.symbol().c_str(),
          d.side() == v0::SIDE_BUY ? "buy" : "sell", d.entry().c_str(), double(d.volume()) / 10'000, digits,
          double(d.price()) / (digits == 5 ? 1e5 : 1e3), money(d.commission_e8()), money(d.swap_e8()),
          money(d.profit_e8()));
      out.append(buf, size_t(n));
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CsvBareLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qk

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
