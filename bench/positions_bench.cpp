// 1,000 open positions over 50 symbols (a fifth of them quoted in JPY or
// CHF and converted through USDJPY or CHFUSD), 5,000 ticks a second at 60
// frames a second, through the real positions store: the ticks arrive on a
// real connection's message channel and the store publishes once per frame.
// Beside it, in the same run, the same ticks with every position repriced
// and a new view published on every tick.
//
//   ./positions_bench [--benchmark_filter=...]
//
// Counters (per second of ticks): store_cpu_ms, naive_cpu_ms, ratio
// (naive / store), store_pubs_per_frame (mean) and store_max_pubs_per_frame.
#include <QCoreApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/frame_clock.h"
#include "trade/positions_store.h"

namespace {

using namespace qk;

constexpr int kPositions = 1'000;
constexpr int kSymbols = 50;
constexpr int kTicksPerSecond = 5'000;
constexpr int kFramesPerSecond = 60;

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Market {
  std::vector<v0::SymbolBrief> symbols;
  std::vector<ServerMessagePtr> ticks;  // one second of them
  v0::Snapshot snapshot;
};

Market makeMarket() {
  Market m;
  QRandomGenerator rng(11);
  const auto add = [&](const QString& name, const char* quote) {
    v0::SymbolBrief s;
    s.set_name(name.toStdString());
    s.set_digits(5);
    s.set_contract_size(100'000);
    s.set_quote_currency(quote);
    m.symbols.push_back(s);
  };
  add(QStringLiteral("USDJPY"), "JPY");
  add(QStringLiteral("CHFUSD"), "USD");
  for (int i = 2; i < kSymbols; ++i) {
    const char* quote = i % 5 == 0 ? "JPY" : i % 5 == 1 ? "CHF" : "USD";
    add(QStringLiteral("S%1%2").arg(i).arg(QLatin1String(quote)), quote);
  }
  m.snapshot.mutable_account()->set_currency("USD");
  for (int i = 0; i < kPositions; ++i) {
    v0::Position* p = m.snapshot.add_positions();
    p->set_position_id(uint64_t(i + 1));
    p->set_symbol(m.symbols[size_t(i % kSymbols)].name());
    p->set_side(i % 2 ? v0::SIDE_SELL : v0::SIDE_BUY);
    p->set_volume(1'000 + i);
    p->set_open_price(110'000 + i);
    p->set_open_ts_us(1'767'225'600'000'000LL + i);
  }
  for (int t = 0; t < kTicksPerSecond; ++t) {
    auto msg = std::make_shared<v0::ServerMessage>();
    v0::Tick* tick = msg->mutable_tick();
    tick->set_symbol(m.symbols[size_t(rng.bounded(kSymbols))].name());
    tick->set_bid(110'000 + rng.bounded(1'000));
    tick->set_ask(tick->bid() + 12);
    m.ticks.push_back(std::move(msg));
  }
  return m;
}

// The naive way: every tick reprices every position and publishes a view.
struct EveryPositionEveryTick {
  PositionsStore& store;  // its profit rule and held prices, unchanged
  Observable<PositionsViewPtr> view{std::make_shared<const PositionsView>()};
  int64_t publications = 0;

  void onTick(const PositionsView& current) {
    auto next = std::make_shared<PositionsView>();
    next->positions.reserve(current.positions.size());
    for (const auto& p : current.positions) {
      auto shown = std::make_shared<DisplayPosition>(*p);
      if (const auto q = store.quoteOf(p->symbol())) {
        const int64_t close = p->position->side() == v0::SIDE_SELL ? q->second : q->first;
        if (const auto profit = store.profitAtE8(p->symbol(), p->position->side(), p->position->volume(),
                                                 p->position->open_price(), close)) {
          shown->profitE8 = *profit;
          shown->closePrice = close;
        }
      }
      next->positions.push_back(std::move(shown));
    }
    next->state = current.state;
    ++publications;
    view.set(std::move(next));
  }
};

void BM_PositionsTicks(benchmark::State& state) {
  const Market market = makeMarket();
  ConnectionInputs in;
  VirtualClock clock;
  in.clock = &clock;
  Connection conn(std::move(in));
  conn.symbols().set(std::make_shared<const std::vector<v0::SymbolBrief>>(market.symbols));
  conn.accountCurrency().set(QStringLiteral("USD"));
  VirtualClock frameTime;
  FrameClock frames(frameTime, false);
  PositionsStore store(conn, &frames);
  int64_t listened = 0;
  QObject::connect(&store.view(), &ObservableBase::changed, [&] { ++listened; });
  auto snapshot = std::make_shared<v0::ServerMessage>();
  *snapshot->mutable_snapshot() = market.snapshot;
  conn.messages().forward(snapshot);
  EveryPositionEveryTick naive{store};
  int64_t naiveListened = 0;
  QObject::connect(&naive.view, &ObservableBase::changed, [&] { ++naiveListened; });

  const int perFrame = kTicksPerSecond / kFramesPerSecond;
  double storeMs = 0, naiveMs = 0;
  int64_t seconds = 0, frameCount = 0, storePubs = 0, maxPubs = 0;
  for (auto _ : state) {
    // One second through the store, frame by frame.
    const double a = threadCpuMs();
    for (int f = 0; f < kFramesPerSecond; ++f) {
      const int64_t before = store.tickPublications();
      const int from = f * perFrame;
      const int to = f + 1 == kFramesPerSecond ? kTicksPerSecond : from + perFrame;
      for (int t = from; t < to; ++t) conn.messages().forward(market.ticks[size_t(t)]);
      frames.runFrame();
      const int64_t pubs = store.tickPublications() - before;
      storePubs += pubs;
      maxPubs = std::max(maxPubs, pubs);
      ++frameCount;
    }
    const double b = threadCpuMs();
    // The same second, every position on every tick.
    for (const auto& tick : market.ticks) {
      conn.messages().forward(tick);  // the store keeps the price the naive pass reads
      naive.onTick(*store.view().value());
    }
    frames.runFrame();
    const double c = threadCpuMs();
    storeMs += b - a;
    naiveMs += c - b;
    ++seconds;
  }
  // The naive pass also fed the store once per tick, so its time includes
  // the store's own intake; the ratio understates the gain slightly.
  state.counters["store_cpu_ms"] = storeMs / double(seconds);
  state.counters["naive_cpu_ms"] = naiveMs / double(seconds);
  state.counters["ratio"] = naiveMs / storeMs;
  state.counters["store_pubs_per_frame"] = double(storePubs) / double(frameCount);
  state.counters["store_max_pubs_per_frame"] = double(maxPubs);
  benchmark::DoNotOptimize(listened);
  benchmark::DoNotOptimize(naiveListened);
}
BENCHMARK(BM_PositionsTicks)->Unit(benchmark::kMillisecond)->Iterations(20);

// A large account: a Snapshot of 5,000 positions, then one update of each
// (a changed stop loss, as a gateway sends after a bulk modify). Counters:
// snapshot_ms (the Snapshot taken and published) and update_us (mean per
// update, the publication included).
void BM_LargeAccountUpdates(benchmark::State& state) {
  constexpr int kLarge = 5'000;
  Market market = makeMarket();
  market.snapshot.clear_positions();
  for (int i = 0; i < kLarge; ++i) {
    v0::Position* p = market.snapshot.add_positions();
    p->set_position_id(uint64_t(i + 1));
    p->set_symbol(market.symbols[size_t(i % kSymbols)].name());
    p->set_side(i % 2 ? v0::SIDE_SELL : v0::SIDE_BUY);
    p->set_volume(1'000 + i);
    p->set_open_price(110'000 + i);
    p->set_open_ts_us(1'767'225'600'000'000LL + i);
  }
  std::vector<ServerMessagePtr> updates;
  for (const v0::Position& p : market.snapshot.positions()) {
    auto msg = std::make_shared<v0::ServerMessage>();
    *msg->mutable_position_update()->mutable_position() = p;
    msg->mutable_position_update()->mutable_position()->set_sl(100'000);
    updates.push_back(std::move(msg));
  }
  double snapshotMs = 0, updatesMs = 0;
  for (auto _ : state) {
    ConnectionInputs in;
    VirtualClock clock;
    in.clock = &clock;
    Connection conn(std::move(in));
    conn.symbols().set(std::make_shared<const std::vector<v0::SymbolBrief>>(market.symbols));
    conn.accountCurrency().set(QStringLiteral("USD"));
    VirtualClock frameTime;
    FrameClock frames(frameTime, false);
    PositionsStore store(conn, &frames);
    auto snapshot = std::make_shared<v0::ServerMessage>();
    *snapshot->mutable_snapshot() = market.snapshot;
    const double a = threadCpuMs();
    conn.messages().forward(snapshot);
    const double b = threadCpuMs();
    for (const auto& u : updates) conn.messages().forward(u);
    const double c = threadCpuMs();
    if (store.view().value()->positions.size() != size_t(kLarge)) state.SkipWithError("positions lost");
    snapshotMs += b - a;
    updatesMs += c - b;
  }
  const double n = double(state.iterations());
  state.counters["snapshot_ms"] = snapshotMs / n;
  state.counters["update_us"] = updatesMs * 1000.0 / n / double(kLarge);
}
BENCHMARK(BM_LargeAccountUpdates)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
