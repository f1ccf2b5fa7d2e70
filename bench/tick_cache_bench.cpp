// Ticks through the tick cache with one flush per frame, beside a bare hash
// map update of the same quotes, over 20, 500 and 2,000 symbols. Each frame
// carries twice as many ticks as there are symbols: spread evenly
// ("uniform"), or nine in ten on a tenth of the symbols ("bursty"). Every
// notifier has one listener, as a quote row would.
//
//   ./tick_cache_bench [--benchmark_filter=...]
//
// Counters: ticks_per_s, ns_per_tick (put), flush_us (per frame),
// notes_per_frame and max_notes_per_symbol (per frame; never above 1).
#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <vector>

#include "core/clock.h"
#include "core/frame_clock.h"
#include "market/tick_cache.h"

namespace {

using namespace qk;
using Clock = std::chrono::steady_clock;

constexpr int kFramesPrepared = 16;

struct Feed {
  std::vector<QString> symbols;
  std::vector<std::vector<QuotePtr>> frames;  // the ticks of each frame
};

Feed makeFeed(int symbols, bool bursty) {
  Feed feed;
  for (int i = 0; i < symbols; ++i) feed.symbols.push_back(QStringLiteral("SYM%1").arg(i));
  QRandomGenerator rng(7);
  const int ticks = 2 * symbols;
  const int hot = std::max(1, symbols / 10);
  for (int f = 0; f < kFramesPrepared; ++f) {
    std::vector<QuotePtr> frame;
    frame.reserve(size_t(ticks));
    for (int t = 0; t < ticks; ++t) {
      int s = t % symbols;
      if (bursty) s = rng.bounded(10) < 9 ? int(rng.bounded(hot)) : int(rng.bounded(symbols));
      const int64_t bid = 110'000 + rng.bounded(500);
      frame.push_back(makeQuote({.symbol = feed.symbols[size_t(s)], .digits = 5, .bid = bid, .ask = bid + 12,
                                 .tsUs = 1'767'225'600'000'000 + t}));
    }
    feed.frames.push_back(std::move(frame));
  }
  return feed;
}

double usBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

void BM_TickCache(benchmark::State& state) {
  const int symbols = int(state.range(0));
  const bool bursty = state.range(1) != 0;
  const Feed feed = makeFeed(symbols, bursty);
  VirtualClock clock;
  FrameClock frames(clock, false);
  TickCache cache(frames);
  std::vector<int> notes(size_t(symbols), 0);
  for (int i = 0; i < symbols; ++i) {
    QObject::connect(&cache.notifierFor(feed.symbols[size_t(i)]), &ObservableBase::changed,
                     [&notes, i] { ++notes[size_t(i)]; });
  }
  double putUs = 0, flushUs = 0;
  int64_t ticks = 0, frameCount = 0, totalNotes = 0, maxPerSymbol = 0;
  size_t f = 0;
  for (auto _ : state) {
    const std::vector<QuotePtr>& frame = feed.frames[f++ % feed.frames.size()];
    const auto t0 = Clock::now();
    for (const QuotePtr& q : frame) cache.put(q);
    const auto t1 = Clock::now();
    frames.runFrame();
    const auto t2 = Clock::now();
    putUs += usBetween(t0, t1);
    flushUs += usBetween(t1, t2);
    state.SetIterationTime(usBetween(t0, t2) / 1e6);
    ticks += int64_t(frame.size());
    ++frameCount;
    for (int& n : notes) {
      totalNotes += n;
      maxPerSymbol = std::max<int64_t>(maxPerSymbol, n);
      n = 0;
    }
  }
  state.counters["ticks_per_s"] = benchmark::Counter(double(ticks) / ((putUs + flushUs) / 1e6));
  state.counters["ns_per_tick"] = benchmark::Counter(putUs * 1000 / double(ticks));
  state.counters["flush_us"] = benchmark::Counter(flushUs / double(frameCount));
  state.counters["notes_per_frame"] = benchmark::Counter(double(totalNotes) / double(frameCount));
  state.counters["max_notes_per_symbol"] = benchmark::Counter(double(maxPerSymbol));
  state.counters["ns_per_tick_all"] = benchmark::Counter((putUs + flushUs) * 1000 / double(ticks));
}

// The same quotes into a plain hash map: the floor the cache is measured by.
void BM_BareHashMap(benchmark::State& state) {
  const int symbols = int(state.range(0));
  const Feed feed = makeFeed(symbols, state.range(1) != 0);
  QHash<QString, QuotePtr> latest;
  latest.reserve(symbols);
  double us = 0;
  int64_t ticks = 0;
  size_t f = 0;
  for (auto _ : state) {
    const std::vector<QuotePtr>& frame = feed.frames[f++ % feed.frames.size()];
    const auto t0 = Clock::now();
    for (const QuotePtr& q : frame) latest[q->symbol] = q;
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(latest.size());
    us += usBetween(t0, t1);
    state.SetIterationTime(usBetween(t0, t1) / 1e6);
    ticks += int64_t(frame.size());
  }
  state.counters["ticks_per_s"] = benchmark::Counter(double(ticks) / (us / 1e6));
  state.counters["ns_per_tick"] = benchmark::Counter(us * 1000 / double(ticks));
}

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"symbols", "bursty"});
  for (int s : {20, 500, 2000}) {
    for (int bursty : {0, 1}) b->Args({s, bursty});
  }
  b->UseManualTime();
}

BENCHMARK(BM_TickCache)->Apply(shapes);
BENCHMARK(BM_BareHashMap)->Apply(shapes);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
