#include "market/tick_cache.h"

#include "core/frame_clock.h"
#include "market/quote_figures.h"

#include <algorithm>

namespace qk {

namespace {

constexpr int kNotFresh = -1;

// Characters of the decimal text of ask − bid.
int spreadLength(int64_t bid, int64_t ask) {
  __int128 d = __int128(ask) - __int128(bid);
  int n = d < 0 ? 2 : 1;
  if (d < 0) d = -d;
  while (d >= 10) {
    d /= 10;
    ++n;
  }
  return n;
}

}  // namespace

QuotePtr LiveOnly::value() const {
  if (!_notifier) return nullptr;
  const QuotePtr& q = _notifier->value();
  return q && q->cached ? nullptr : q;
}

TickCache::TickCache(FrameClock& frames, QObject* parent)
    : QObject(parent),
      _frames(frames),
      _widths(std::make_unique<Observable<QuoteWidths>>()),
      _cachedCount(std::make_unique<Observable<int>>(0)) {}

TickCache::~TickCache() { dispose(); }

QuoteNotifier& TickCache::notifierFor(const QString& symbol) {
  auto it = _notifiers.find(symbol);
  if (it != _notifiers.end()) return **it;
  auto* n = new QuoteNotifier(nullptr, this);
  _notifiers.insert(symbol, n);
  return *n;
}

LiveOnly TickCache::liveNotifierFor(const QString& symbol) { return LiveOnly(&notifierFor(symbol)); }

void TickCache::_setPending(const QString& symbol, QuotePtr quote) {
  auto it = _pendingIndex.find(symbol);
  if (it != _pendingIndex.end()) {
    _pending[*it].second = std::move(quote);
  } else {
    _pendingIndex.insert(symbol, _pending.size());
    _pending.emplace_back(symbol, std::move(quote));
  }
  _schedule();
}

void TickCache::_schedule() {
  if (_frameScheduled) return;
  _frameScheduled = true;
  std::weak_ptr<bool> alive = _alive;
  _frames.requestFrameCallback([this, alive] {
    if (auto a = alive.lock(); a && *a) flush();
  });
}

void TickCache::put(QuotePtr quote) {
  if (_disposed || !quote) return;
  const QString& symbol = quote->symbol;
  _previousLogin.remove(symbol);
  _pendingEpochs.insert(symbol, quote->stale || !_live ? kNotFresh : _epoch);
  auto day = _days.constFind(symbol);
  if (day != _days.constEnd()) {
    quote = quote->copyWith(quote->dayOpen ? quote->dayOpen : std::optional(day->open),
                            quote->dayHigh ? quote->dayHigh : std::optional(day->high),
                            quote->dayLow ? quote->dayLow : std::optional(day->low));
  }
  _setPending(symbol, std::move(quote));
}

void TickCache::putDayStats(const QString& symbol, int64_t open, int64_t high, int64_t low) {
  if (_disposed) return;
  _days.insert(symbol, Day{open, high, low});
  QuotePtr base;
  if (auto it = _pendingIndex.constFind(symbol); it != _pendingIndex.constEnd()) {
    base = _pending[*it].second;
  } else if (auto n = _notifiers.constFind(symbol); n != _notifiers.constEnd()) {
    base = (*n)->value();
  }
  if (!base) return;
  if (!_pendingEpochs.contains(symbol)) _pendingEpochs.insert(symbol, _shownEpochs.value(symbol, kNotFresh));
  _setPending(symbol, base->copyWith(open, high, low));
}

void TickCache::flush() {
  _frameScheduled = false;
  if (_disposed || _pending.empty()) return;
  std::vector<std::pair<QString, QuotePtr>> batch;
  batch.swap(_pending);
  _pendingIndex.clear();
  std::vector<QuotePtr> quotes;
  quotes.reserve(batch.size());
  for (auto& [symbol, quote] : batch) {
    auto e = _pendingEpochs.find(symbol);
    if (e != _pendingEpochs.end()) {
      _shownEpochs.insert(symbol, *e);
      _pendingEpochs.erase(e);
    } else {
      _shownEpochs.insert(symbol, kNotFresh);
    }
    if (!quote->cached) _cachedSymbols.remove(symbol);
    quotes.push_back(quote);
    notifierFor(symbol).set(std::move(quote));
    // A listener may have disposed the cache.
    if (_disposed) return;
  }
  _widen(quotes.data(), quotes.size());
  if (_cachedSymbols.size() != _cachedCount->value()) _cachedCount->set(int(_cachedSymbols.size()));
  if (_flushHook) _flushHook();
  // Keep the batch's storage for the next frame.
  if (_pending.empty()) {
    batch.clear();
    _pending.swap(batch);
  }
}

void TickCache::_widen(const QuotePtr* quotes, size_t count) {
  QuoteWidths w = _widths->value();
  for (size_t i = 0; i < count; ++i) {
    const Quote& q = *quotes[i];
    w.price = std::max({w.price, scaledPriceLength(q.bid, q.digits), scaledPriceLength(q.ask, q.digits)});
    w.spread = std::max(w.spread, spreadLength(q.bid, q.ask));
    if (q.dayOpen) {
      const std::optional<int64_t> c = dailyChangePercentScaled(q.bid, q.dayOpen);
      w.change = std::max(w.change, c ? scaledPriceLength(*c, 2) + 1 : 1);
    }
  }
  _widths->set(w);
}

void TickCache::putCached(QuotePtr quote) {
  if (_disposed || !quote) return;
  const QString symbol = quote->symbol;
  QuoteNotifier& n = notifierFor(symbol);
  if (n.value() || _pendingIndex.contains(symbol)) return;
  _shownEpochs.insert(symbol, kNotFresh);
  n.set(quote);
  _cachedSymbols.insert(symbol);
  _cachedCount->set(int(_cachedSymbols.size()));
  _widen(&quote, 1);
}

void TickCache::dropCached(const std::function<bool(const QString&)>& keep) {
  if (_disposed) return;
  const QSet<QString> symbols = _cachedSymbols;
  for (const QString& s : symbols) {
    if (keep && keep(s)) continue;
    _cachedSymbols.remove(s);
    auto n = _notifiers.constFind(s);
    if (n != _notifiers.constEnd() && (*n)->value() && (*n)->value()->cached) (*n)->set(nullptr);
  }
  _cachedCount->set(int(_cachedSymbols.size()));
}

QuotePtr TickCache::freshQuote(const QString& symbol) const {
  auto n = _notifiers.constFind(symbol);
  if (n == _notifiers.constEnd()) return nullptr;
  auto e = _shownEpochs.constFind(symbol);
  if (e == _shownEpochs.constEnd() || *e != _epoch) return nullptr;
  return (*n)->value();
}

std::vector<std::pair<QString, QuotePtr>> TickCache::shownQuotes(const std::vector<QString>& symbols) const {
  std::vector<std::pair<QString, QuotePtr>> out;
  out.reserve(symbols.size());
  for (const QString& s : symbols) {
    if (_previousLogin.contains(s)) continue;
    auto n = _notifiers.constFind(s);
    if (n == _notifiers.constEnd() || !(*n)->value()) continue;
    out.emplace_back(s, (*n)->value());
  }
  return out;
}

void TickCache::sessionLost() {
  ++_epoch;
  _live = false;
}

void TickCache::sessionStarted(int64_t accountId) {
  _live = true;
  if (accountId == 0) return;
  if (_lastAccount && *_lastAccount != accountId) {
    for (auto it = _notifiers.constBegin(); it != _notifiers.constEnd(); ++it) {
      if ((*it)->value()) _previousLogin.insert(it.key());
    }
  }
  _lastAccount = accountId;
}

void TickCache::dispose() {
  if (_disposed) return;
  _disposed = true;
  *_alive = false;
  _flushHook = nullptr;
  for (QuoteNotifier* n : std::as_const(_notifiers)) delete n;
  _notifiers.clear();
  _pending.clear();
  _pendingIndex.clear();
  _pendingEpochs.clear();
  _shownEpochs.clear();
  _days.clear();
  _cachedSymbols.clear();
  _previousLogin.clear();
  _widths.reset();
  _cachedCount.reset();
}

}  // namespace qk
