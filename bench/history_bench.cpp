// History: pages of 200 deals appended to the deals table up to 20,000
// rows (the last append against the first, and the longest UI stall), and
// the CSV of 100,000 deals built and encoded against a bare loop writing
// the same fields.

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ui_bench_support.h"
#include "core/platform/export_sink.h"
#include "history/history_export.h"
#include "history/history_lazy_list.h"
#include "history/history_views.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"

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

void BM_CsvBuildAndEncode(benchmark::State& state) {
  const std::vector<v0::DealRow> rows = manyDeals();
  size_t rowsBytes = 0;
  for (const auto& r : rows) rowsBytes += r.SpaceUsedLong();
  for (auto _ : state) {
    const QString csv = buildHistoryCsv(rows, QStringLiteral("USD"), kDigits);
    const QByteArray bytes = statementBytes(csv);
    benchmark::DoNotOptimize(bytes.data());
    state.counters["rows_mb"] = double(rowsBytes) / 1e6;
    state.counters["csv_utf8_mb"] = double(bytes.size()) / 1e6;
    // Held at once: the rows, the text (UTF-16) and its UTF-8 bytes.
    const double peak = double(rowsBytes) + double(csv.capacity()) * 2 + double(bytes.size());
    state.counters["peak_mb"] = peak / 1e6;
    state.counters["peak_vs_rows_plus_2csv_text"] = peak / (double(rowsBytes) + 2.0 * double(csv.size()) * 2);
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
