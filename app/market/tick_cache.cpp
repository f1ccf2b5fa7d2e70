/*
 * Gathers incoming quotes per symbol and publishes them to the symbols' notifiers at the next
 * frame. put() and putDayStats() leave a pending quote in the symbol's slot and ask for a frame;
 * flush() then moves the pending quotes to their notifiers and updates the widths and the cached
 * count. Freshness is an epoch number taken when a tick arrives and compared with the current one
 * on reading, so losing a session outdates the shown quotes with one increment. putCached() and
 * dropCached() bypass this queue and notify at once.
 */
#include "market/tick_cache.h"

#include "core/frame_clock.h"
#include "market/quote_figures.h"

#include <algorithm>

namespace qk {

namespace {

// Epochs count up from 0, so this value does not match a session.
constexpr int kNotFresh = -1;

// Characters of the decimal text of ask − bid.
int spreadLength(int64_t bid, int64_t ask) {
  __int128 d = __int128(ask) - __int128(bid);
  // The 2 includes the minus sign: -12 starts at 2 and gains one for its second digit, giving 3.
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

TickCache::Slot& TickCache::_slot(const QString& symbol) {
  auto it = _slots.constFind(symbol);
  if (it != _slots.constEnd()) return **it;
  Slot& slot = _slotStore.emplace_back();
  slot.symbol = symbol;
  _slots.insert(symbol, &slot);
  return slot;
}

QuoteNotifier& TickCache::_notifier(Slot& slot) {
  if (!slot.notifier) slot.notifier = new QuoteNotifier(nullptr, this);
  return *slot.notifier;
}

QuoteNotifier& TickCache::notifierFor(const QString& symbol) { return _notifier(_slot(symbol)); }

LiveOnly TickCache::liveNotifierFor(const QString& symbol) { return LiveOnly(&notifierFor(symbol)); }

void TickCache::_queue(Slot& slot, QuotePtr quote) {
  // An empty pending quote means the slot is not in the list yet, so a symbol enters it once
  // however many ticks arrive.
  if (!slot.pending) _pendingOrder.push_back(&slot);
  slot.pending = std::move(quote);
  _schedule();
}

void TickCache::_schedule() {
  if (_frameScheduled) return;
  _frameScheduled = true;
  _frames.requestFrameCallback(_life.guard([this] { flush(); }));
}

void TickCache::put(QuotePtr quote) {
  if (_disposed || !quote) return;
  Slot& slot = _slot(quote->symbol);
  slot.previousLogin = false;
  // The epoch is taken on arrival, not at the flush: a tick from epoch 0 shown after the session
  // was lost carries 0 against the current 1 and is not fresh.
  slot.pendingEpoch = quote->stale || !_live ? kNotFresh : _epoch;
  if (slot.hasDay) {
    // Day values the tick brings win; the stored ones fill the gaps.
    quote = quote->copyWith(quote->dayOpen ? quote->dayOpen : std::optional(slot.dayOpen),
                            quote->dayHigh ? quote->dayHigh : std::optional(slot.dayHigh),
                            quote->dayLow ? quote->dayLow : std::optional(slot.dayLow));
  }
  _queue(slot, std::move(quote));
}

void TickCache::putDayStats(const QString& symbol, int64_t open, int64_t high, int64_t low) {
  if (_disposed) return;
  Slot& slot = _slot(symbol);
  slot.hasDay = true;
  slot.dayOpen = open;
  slot.dayHigh = high;
  slot.dayLow = low;
  const QuotePtr base = slot.pending ? slot.pending : (slot.notifier ? slot.notifier->value() : nullptr);
  if (!base) return;
  // No pending epoch means no tick is waiting. The shown epoch is carried over so that new day
  // figures cannot make an old price fresh.
  if (!slot.pendingEpoch) slot.pendingEpoch = slot.shownEpoch;
  _queue(slot, base->copyWith(open, high, low));
}

void TickCache::flush() {
  _frameScheduled = false;
  if (_disposed || _pendingOrder.empty()) return;
  std::vector<Slot*> batch;
  // Quotes put by listeners during the loop go to the emptied list and wait for another frame,
  // leaving this batch unchanged.
  batch.swap(_pendingOrder);
  QuoteWidths widths = _widths->value();
  for (Slot* slot : batch) {
    QuotePtr quote = std::move(slot->pending);
    slot->pending = nullptr;
    slot->shownEpoch = slot->pendingEpoch.value_or(kNotFresh);
    slot->pendingEpoch.reset();
    if (!quote->cached && slot->cached) {
      slot->cached = false;
      _cachedSymbols.remove(slot->symbol);
    }
    _widen(widths, *quote);
    // The slot is settled before its listeners run, since they may put a new quote for it or
    // dispose the cache, which destroys the slots the batch points to.
    _notifier(*slot).set(std::move(quote));
    // A listener may have disposed the cache.
    if (_disposed) return;
  }
  _widths->set(widths);
  if (_cachedSymbols.size() != _cachedCount->value()) _cachedCount->set(int(_cachedSymbols.size()));
  if (_flushHook) _flushHook();
  // Keep the batch's storage for the next frame.
  if (_pendingOrder.empty()) {
    batch.clear();
    _pendingOrder.swap(batch);
  }
}

void TickCache::_widen(QuoteWidths& w, const Quote& q) {
  w.price = std::max({w.price, scaledPriceLength(q.bid, q.digits), scaledPriceLength(q.ask, q.digits)});
  w.spread = std::max(w.spread, spreadLength(q.bid, q.ask));
  if (q.dayOpen) {
    const std::optional<int64_t> c = dailyChangePercentScaled(q.bid, q.dayOpen);
    w.change = std::max(w.change, c ? scaledPriceLength(*c, 2) + 1 : 1);
  }
}

void TickCache::putCached(QuotePtr quote) {
  if (_disposed || !quote) return;
  Slot& slot = _slot(quote->symbol);
  QuoteNotifier& n = _notifier(slot);
  // A seeded quote fills an empty symbol only; a quote shown or waiting for the frame wins.
  if (n.value() || slot.pending) return;
  slot.shownEpoch = kNotFresh;
  n.set(quote);
  slot.cached = true;
  _cachedSymbols.insert(slot.symbol);
  _cachedCount->set(int(_cachedSymbols.size()));
  QuoteWidths widths = _widths->value();
  _widen(widths, *quote);
  _widths->set(widths);
}

void TickCache::dropCached(const std::function<bool(const QString&)>& keep) {
  if (_disposed) return;
  // The loop works on a copy because it removes symbols from the set itself.
  const QSet<QString> symbols = _cachedSymbols;
  for (const QString& s : symbols) {
    if (keep && keep(s)) continue;
    _cachedSymbols.remove(s);
    Slot& slot = _slot(s);
    slot.cached = false;
    if (slot.notifier && slot.notifier->value() && slot.notifier->value()->cached) slot.notifier->set(nullptr);
  }
  _cachedCount->set(int(_cachedSymbols.size()));
}

QuotePtr TickCache::freshQuote(const QString& symbol) const {
  auto it = _slots.constFind(symbol);
  if (it == _slots.constEnd() || !(*it)->notifier || (*it)->shownEpoch != _epoch) return nullptr;
  return (*it)->notifier->value();
}

std::vector<std::pair<QString, QuotePtr>> TickCache::shownQuotes(const std::vector<QString>& symbols) const {
  std::vector<std::pair<QString, QuotePtr>> out;
  out.reserve(symbols.size());
  for (const QString& s : symbols) {
    auto it = _slots.constFind(s);
    if (it == _slots.constEnd() || (*it)->previousLogin || !(*it)->notifier) continue;
    if (const QuotePtr& q = (*it)->notifier->value()) out.emplace_back(s, q);
  }
  return out;
}

void TickCache::sessionLost() {
  ++_epoch;
  // Ticks that arrive before the next sessionStarted() are still shown but marked not fresh; the
  // raised epoch alone would let them pass as fresh.
  _live = false;
}

void TickCache::sessionStarted(int64_t accountId) {
  _live = true;
  // An id of 0 marks the session live but leaves the last account as it was for the next
  // comparison.
  if (accountId == 0) return;
  // Account 7 followed by 8 marks the quotes already shown; a reconnect to 7 leaves them as they
  // are.
  if (_lastAccount && *_lastAccount != accountId) {
    for (Slot& slot : _slotStore) {
      if (slot.notifier && slot.notifier->value()) slot.previousLogin = true;
    }
  }
  _lastAccount = accountId;
}

void TickCache::dispose() {
  if (_disposed) return;
  _disposed = true;
  _life.end();
  _flushHook = nullptr;
  // Deleting the notifiers clears the weak pointers in LiveOnly views, whose value() then gives
  // null.
  for (Slot& slot : _slotStore) delete slot.notifier;
  _slots.clear();
  _slotStore.clear();
  _pendingOrder.clear();
  _cachedSymbols.clear();
  // widths() and cachedCount() dereference these two, so neither may be called after dispose().
  _widths.reset();
  _cachedCount.reset();
}

}  // namespace qk
