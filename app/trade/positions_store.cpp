/*
 * Keeps the rows of open positions sorted by open time and publishes them as views. Snapshots,
 * position and account updates publish at once, while a tick only stores its quote and marks its
 * symbol, leaving the repricing to one frame callback. Ticks find their rows through maps built by
 * _reindex, so it must run after a change of membership, order, listed symbols or currency, and
 * before _publish. Rows are replaced, not altered, so views already handed out keep their figures.
 */
#include "trade/positions_store.h"

#include <QPointer>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/frame_clock.h"

namespace qk {

namespace {

using i128 = __int128;

constexpr i128 kInt64Max = INT64_MAX;
constexpr i128 kInt64Min = INT64_MIN;

std::optional<i128> pow10(uint32_t n) {
  // 10^36 fits in 128 bits and so does its double, which profitWithTerms forms for the conversion
  // rate.
  if (n > 36) return std::nullopt;
  i128 v = 1;
  for (uint32_t i = 0; i < n; ++i) v *= 10;
  return v;
}

// False on overflow; v then holds a wrapped value and must be dropped.
bool mul(i128& v, i128 by) { return !__builtin_mul_overflow(v, by, &v); }

// The id breaks ties, so positions opened in the same microsecond have one fixed order whatever
// their arrival.
bool openedBefore(const DisplayPositionPtr& a, const DisplayPositionPtr& b) {
  const auto ta = a->position->open_ts_us();
  const auto tb = b->position->open_ts_us();
  if (ta != tb) return ta < tb;
  return a->position->position_id() < b->position->position_id();
}

}  // namespace

std::optional<int64_t> profitWithTerms(const ProfitTerms& terms, v0::Side side, int64_t volumeUnits,
                                       int64_t openPrice, int64_t closePrice) {
  const auto scale = pow10(terms.digits);
  if (!scale) return std::nullopt;
  // Widened before subtracting, so prices at opposite ends of the 64-bit range cannot overflow.
  i128 v = i128(closePrice) - i128(openPrice);
  // All factors go in before the division, so only its result is truncated. With digits 5,
  // contract size 100,000, volume 100 and prices 110000 to 110250: 250 × 100,000 × 100 × 10,000 /
  // 10^5 = 250,000,000, or 2.5 in E8.
  if (!mul(v, terms.contractSize) || !mul(v, volumeUnits) || !mul(v, 10'000)) return std::nullopt;
  v /= *scale;
  // Negated after the division, which truncates toward zero, so a sell is the exact mirror of a
  // buy.
  if (side == v0::SIDE_SELL) v = -v;
  if (terms.conversion != ProfitTerms::Conversion::none) {
    if (terms.rateSum == 0) return std::nullopt;
    const auto pairScale = pow10(terms.rateDigits);
    if (!pairScale) return std::nullopt;
    // rateSum is twice the middle rate, so the scale is doubled rather than the sum halved, which
    // could lose half a point. For bid 109990 and ask 110010 with 5 digits, 250,000,000 × 220,000
    // / 200,000 = 275,000,000; dividing instead gives 227,272,727.
    i128 twice = 2 * *pairScale;
    if (terms.conversion == ProfitTerms::Conversion::multiply) {
      if (!mul(v, terms.rateSum)) return std::nullopt;
      v /= twice;
    } else {
      if (!mul(v, twice)) return std::nullopt;
      v /= i128(terms.rateSum);
    }
  }
  if (v > kInt64Max || v < kInt64Min) return std::nullopt;
  return int64_t(v);
}

PositionsStore::PositionsStore(Connection& connection, FrameClock* frames, QObject* parent)
    : QObject(parent),
      _connection(connection),
      _frames(frames ? *frames : FrameClock::instance()),
      _view(std::make_shared<const PositionsView>()) {
  _loadTimer = connection.clock().createTimer(this);
  connect(_loadTimer.get(), &Timer::timeout, this, [this] {
    // Only a load still pending turns into an error. A snapshot arriving later still makes the
    // state ready.
    if (_disposed || _state != PositionsLoadState::loading) return;
    _state = PositionsLoadState::error;
    _publish();
  });
  // Listened to directly: a Snapshot's positions are kept as parts of the
  // shared message.
  QPointer<MessageChannel> channel(&connection.messages());
  const MessageChannel::ListenerId id =
      channel->listen([this](const ServerMessagePtr& m) { if (m) _onMessage(m); });
  // The channel may be destroyed before the store is disposed; cancelling then does nothing.
  _unsubscribe = [channel, id] {
    if (channel) channel->unlisten(id);
  };
  _listeners << connect(&connection.state(), &ObservableBase::changed, this, [this] { _onSession(); });
  _listeners << connect(&connection.symbols(), &ObservableBase::changed, this, [this] { _onSymbols(); });
  _listeners << connect(&connection.accountCurrency(), &ObservableBase::changed, this, [this] { _onCurrency(); });
  // The signals tell only of later changes, so the present values are read here, symbols first.
  _onSymbols();
  _onSession();
}

PositionsStore::~PositionsStore() {
  dispose();
  _life.end();
}

// May be called more than once. The last view stays readable, and a frame callback still pending
// finds _disposed set and does nothing.
void PositionsStore::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_unsubscribe) _unsubscribe();
  _unsubscribe = nullptr;
  for (const auto& l : _listeners) disconnect(l);
  _listeners.clear();
  _loadTimer->stop();
}

QString PositionsStore::_currency() const {
  // The currency of the account record wins over the connection's; the result is an empty text
  // while neither is known.
  if (_account && !_account->currency().empty()) return QString::fromStdString(_account->currency());
  return _connection.accountCurrency().value().value_or(QString());
}

std::optional<QString> PositionsStore::_pairOf(const QString& base, const QString& quote) const {
  const QString name = base + quote;
  if (_listed.contains(name)) return name;
  return std::nullopt;
}

std::optional<ProfitTerms> PositionsStore::termsOf(const QString& symbol) const {
  const auto it = _listed.constFind(symbol);
  if (it == _listed.cend()) return std::nullopt;
  const QString account = _currency();
  if (account.isEmpty()) return std::nullopt;
  ProfitTerms t;
  t.digits = it->digits;
  t.contractSize = it->contractSize;
  // An empty quote currency counts as the account's own, so no conversion is applied.
  if (it->quoteCurrency == account || it->quoteCurrency.isEmpty()) return t;
  // A pair whose quote is missing or zero offers no rate; the other may.
  const auto rateOf = [this](const std::optional<QString>& pair) -> std::optional<std::pair<int64_t, uint32_t>> {
    if (!pair) return std::nullopt;
    const auto q = _quotes.constFind(*pair);
    if (q == _quotes.cend()) return std::nullopt;
    const int64_t sum = q->first + q->second;
    if (sum <= 0) return std::nullopt;
    // _pairOf returns listed names only, so this look-up finds the pair.
    return std::pair{sum, _listed.value(*pair).digits};
  };
  // For a symbol quoted in USD and an account in EUR, USDEUR is tried first and multiplies; EURUSD
  // comes second and divides.
  if (const auto r = rateOf(_pairOf(it->quoteCurrency, account))) {
    t.conversion = ProfitTerms::Conversion::multiply;
    std::tie(t.rateSum, t.rateDigits) = *r;
    return t;
  }
  if (const auto r = rateOf(_pairOf(account, it->quoteCurrency))) {
    t.conversion = ProfitTerms::Conversion::divide;
    std::tie(t.rateSum, t.rateDigits) = *r;
    return t;
  }
  return std::nullopt;
}

std::optional<int64_t> PositionsStore::profitAtE8(const QString& symbol, v0::Side side, int64_t volumeUnits,
                                                  int64_t openPrice, int64_t closePrice) const {
  const auto terms = termsOf(symbol);
  if (!terms) return std::nullopt;
  return profitWithTerms(*terms, side, volumeUnits, openPrice, closePrice);
}

std::optional<std::pair<int64_t, int64_t>> PositionsStore::quoteOf(const QString& symbol) const {
  const auto it = _quotes.constFind(symbol);
  if (it == _quotes.cend()) return std::nullopt;
  return *it;
}

PositionsStore::Pricing PositionsStore::_pricingOf(const QString& symbol) const {
  Pricing pricing;
  // Without a quote there is no close price to work from, so the terms are not looked up.
  if (const auto q = _quotes.constFind(symbol); q != _quotes.cend()) {
    pricing.quote = *q;
    pricing.terms = termsOf(symbol);
  }
  return pricing;
}

const PositionsStore::Pricing& PositionsStore::_pricingOf(const std::string& symbol, PricingCache& cache) const {
  // A cache holds good only while quotes, listed symbols and currency stay unchanged, so each pass
  // makes its own. The returned reference survives later insertions but not the cache.
  auto it = cache.find(symbol);
  if (it == cache.end()) it = cache.emplace(symbol, _pricingOf(QString::fromStdString(symbol))).first;
  return it->second;
}

DisplayPositionPtr PositionsStore::_shown(const std::shared_ptr<const v0::Position>& position) const {
  return _shown(position, _pricingOf(QString::fromStdString(position->symbol())));
}

DisplayPositionPtr PositionsStore::_shown(const std::shared_ptr<const v0::Position>& position,
                                          const Pricing& pricing) const {
  auto shown = std::make_shared<DisplayPosition>();
  shown->position = position;
  shown->profitE8 = position->profit();
  if (pricing.quote) {
    const int64_t close = position->side() == v0::SIDE_SELL ? pricing.quote->second : pricing.quote->first;
    // The close price stands even while the profit cannot be worked out yet
    // (no conversion quote): the modify dialog checks stops against it.
    shown->closePrice = close;
    if (pricing.terms) {
      if (const auto profit =
              profitWithTerms(*pricing.terms, position->side(), position->volume(), position->open_price(), close)) {
        shown->profitE8 = *profit;
        shown->profitLive = true;
      }
    }
  }
  return shown;
}

void PositionsStore::_onMessage(const ServerMessagePtr& message) {
  if (_disposed) return;
  const v0::ServerMessage& m = *message;
  switch (m.body_case()) {
    case v0::ServerMessage::kTick: _onTick(m.tick()); break;
    case v0::ServerMessage::kSnapshot: _onSnapshot(message); break;
    case v0::ServerMessage::kPositionUpdate: _onPositionUpdate(m.position_update().position()); break;
    case v0::ServerMessage::kAccountUpdate: {
      // Read before _account is replaced, since the currency comes from that record.
      const QString before = _currency();
      _account = std::make_shared<const v0::AccountUpdate>(m.account_update());
      if (_currency() != before) _recomputeAll();
      // Published even if _recomputeAll just did so: that call publishes only when a row changes,
      // and the account's figures may have changed alone.
      _publish();
      break;
    }
    default: break;
  }
}

void PositionsStore::_onSnapshot(const ServerMessagePtr& message) {
  const v0::Snapshot& snapshot = message->snapshot();
  // Set before the rows are built, because their conversion depends on the account's currency.
  _account = std::make_shared<const v0::AccountUpdate>(snapshot.account());
  _list.clear();
  _list.reserve(size_t(snapshot.positions_size()));
  PricingCache pricing;
  // One row per id: a later record of an id replaces the earlier one, as an
  // update would (a later closed record removes it).
  QHash<uint64_t, int> at;
  at.reserve(snapshot.positions_size());
  for (const v0::Position& p : snapshot.positions()) {
    const auto seen = at.constFind(p.position_id());
    if (seen != at.cend()) {
      // Emptied rather than erased, so the places held in `at` stay right. For ids 7, 8, 7 the
      // places 0 and 1 fill, 0 is emptied and the new 7 takes 2; the row of 8 then comes first
      // until the sort.
      _list[*seen] = nullptr;
      at.erase(seen);
    }
    if (p.closed()) continue;
    at.insert(p.position_id(), int(_list.size()));
    // The record stays part of the message: shared, not copied.
    std::shared_ptr<const v0::Position> record(message, &p);
    _list.push_back(_shown(record, _pricingOf(p.symbol(), pricing)));
  }
  // The empty places must go before _sort, which dereferences every row.
  std::erase(_list, nullptr);
  _sort();
  _snapshotThisSession = true;
  _state = PositionsLoadState::ready;
  _loadTimer->stop();
  _reindex();
  _publish();
}

void PositionsStore::_onPositionUpdate(const v0::Position& position) {
  const auto at = _indexOf.constFind(position.position_id());
  if (position.closed()) {
    // A close for an id not held changes nothing and publishes nothing.
    if (at == _indexOf.cend()) return;
    _list.erase(_list.begin() + *at);
  } else {
    // Only a reference arrives here, without the message that owns it, so the record is copied.
    auto shown = _shown(std::make_shared<const v0::Position>(position));
    if (at == _indexOf.cend()) {
      // The list is already sorted, so the new row goes straight to its place without a full sort.
      _list.insert(std::upper_bound(_list.begin(), _list.end(), shown, openedBefore), shown);
    } else if (_list[*at]->position->open_ts_us() == position.open_ts_us()) {
      // In place: the places and, with the same symbol, what depends on
      // which price stay as they are; only the record changes.
      const bool sameSymbol = _list[*at]->position->symbol() == position.symbol();
      _list[*at] = std::move(shown);
      if (sameSymbol) {
        _publish();
        return;
      }
    } else {
      // A changed open time may move the row, so the list is sorted and indexed again.
      _list[*at] = std::move(shown);
      _sort();
    }
  }
  _reindex();
  _publish();
}

void PositionsStore::_onTick(const v0::Tick& tick) {
  const QString symbol = QString::fromStdString(tick.symbol());
  // Stored even if no position depends on the symbol: quoteOf serves it, and a position opened
  // later is priced from it at once.
  _quotes.insert(symbol, {tick.bid(), tick.ask()});
  if (!_dependents.contains(symbol)) return;
  _dirty.insert(symbol);
  // Further ticks before the frame only overwrite the quote, so ten ticks of one symbol cost one
  // repricing, at the last price.
  if (_frameRequested) return;
  _frameRequested = true;
  _frames.requestFrameCallback(_life.guard([this] { _onFrame(); }));
}

void PositionsStore::_onFrame() {
  // Cleared before the early return; left set, it would keep later ticks from asking for a frame.
  _frameRequested = false;
  if (_disposed || _dirty.isEmpty()) return;
  QSet<uint64_t> seen;
  PricingCache pricing;
  bool changed = false;
  for (const QString& symbol : std::as_const(_dirty)) {
    for (uint64_t id : _dependents.value(symbol)) {
      // A position can be listed under its own symbol and its conversion pairs, and several of
      // these may be dirty in one frame.
      if (seen.contains(id)) continue;
      seen.insert(id);
      const int at = _indexOf.value(id, -1);
      if (at < 0) continue;
      const auto& record = _list[at]->position;
      auto next = _shown(record, _pricingOf(record->symbol(), pricing));
      // An unchanged row keeps its pointer, and a frame that changes no row publishes nothing.
      if (next->sameFigures(*_list[at])) continue;
      _list[at] = std::move(next);
      changed = true;
    }
  }
  _dirty.clear();
  if (changed) _publish(true);
}

void PositionsStore::_onSession() {
  if (_disposed) return;
  const SessionState& s = _connection.currentState();
  if (!s.is(SessionState::Kind::connected)) {
    // The rows stay as they are while disconnected; only the wait for a snapshot ends.
    _loadTimer->stop();
    return;
  }
  if (s.sessionId() == _sessionId && _accountId == s.accountId()) return;
  _sessionId = s.sessionId();
  // A new session of the same account keeps its rows and state until the next snapshot replaces
  // them.
  _snapshotThisSession = false;
  if (_accountId != s.accountId()) {
    // Another account: nothing of the last one stays.
    const bool had = _accountId.has_value();
    _accountId = s.accountId();
    _list.clear();
    _account.reset();
    _state = PositionsLoadState::loading;
    _reindex();
    if (had) _publish();
  }
  _armLoadTimer();
}

void PositionsStore::_armLoadTimer() {
  // A list that is already ready does not start the limit on a reconnect, so it cannot fall into
  // an error.
  if (_state == PositionsLoadState::loading && !_snapshotThisSession &&
      _connection.currentState().is(SessionState::Kind::connected)) {
    _loadTimer->start(kLoadLimit);
  }
}

void PositionsStore::retry() {
  if (_disposed || _state != PositionsLoadState::error) return;
  _state = PositionsLoadState::loading;
  _publish();
  // Sends no request. When not connected the timer stays off, and _onSession arms it for a new
  // session.
  _armLoadTimer();
}

void PositionsStore::_onSymbols() {
  _listed.clear();
  const auto list = _connection.symbols().value();
  // With no list every symbol counts as unlisted, and the rows fall back to the gateway's profit.
  if (list) {
    for (const v0::SymbolBrief& s : *list) {
      _listed.insert(QString::fromStdString(s.name()),
                     Listed{s.digits(), s.contract_size(), QString::fromStdString(s.quote_currency())});
    }
  }
  _recomputeAll();
}

void PositionsStore::_onCurrency() { _recomputeAll(); }

void PositionsStore::_recomputeAll() {
  if (_disposed) return;
  bool changed = false;
  PricingCache pricing;
  for (auto& p : _list) {
    auto next = _shown(p->position, _pricingOf(p->position->symbol(), pricing));
    if (next->sameFigures(*p)) continue;
    p = std::move(next);
    changed = true;
  }
  // Runs even when no figure changed: a new listing or currency can change which conversion pairs
  // the rows depend on.
  _reindex();
  if (changed) _publish();
}

void PositionsStore::_sort() {
  // A Snapshot usually comes in open order already.
  if (std::is_sorted(_list.begin(), _list.end(), openedBefore)) return;
  std::stable_sort(_list.begin(), _list.end(), openedBefore);
}

void PositionsStore::_reindex() {
  _indexOf.clear();
  _indexOf.reserve(qsizetype(_list.size()));
  _dependents.clear();
  SymbolSet inUse;
  const QString account = _currency();
  // Per symbol, the names it is priced through (its own and any conversion
  // pair) and the positions that depend on each, gathered in one pass.
  struct Through {
    QStringList names;
    std::vector<uint64_t> ids;
  };
  std::unordered_map<std::string, Through> bySymbol;
  for (int i = 0; i < int(_list.size()); ++i) {
    const v0::Position& p = *_list[i]->position;
    _indexOf.insert(p.position_id(), i);
    // Still found by id, but no tick can reprice it.
    if (p.symbol().empty()) continue;
    auto [it, added] = bySymbol.try_emplace(p.symbol());
    if (added) {
      const QString symbol = QString::fromStdString(p.symbol());
      it->second.names << symbol;
      const auto listed = _listed.constFind(symbol);
      // Must match the conditions under which termsOf converts; otherwise a tick of the conversion
      // pair would leave the profit stale.
      if (!account.isEmpty() && listed != _listed.cend() && !listed->quoteCurrency.isEmpty() &&
          listed->quoteCurrency != account) {
        // Both directions are followed, since termsOf falls back to the second when the first has
        // no usable quote.
        for (const auto& pair : {_pairOf(listed->quoteCurrency, account), _pairOf(account, listed->quoteCurrency)}) {
          if (pair) it->second.names << *pair;
        }
      }
    }
    it->second.ids.push_back(p.position_id());
  }
  for (auto& [_, through] : bySymbol) {
    for (const QString& name : std::as_const(through.names)) {
      inUse.insert(name);
      std::vector<uint64_t>& ids = _dependents[name];
      // Appended, because one name can serve several symbols: for an EUR account, EURUSD prices
      // its own positions and converts those of GBPUSD. EURUSD is also its own conversion pair, so
      // its ids go in twice; _onFrame skips the repeats.
      ids.insert(ids.end(), through.ids.begin(), through.ids.end());
    }
  }
  _inUse.set(std::move(inUse));
}

void PositionsStore::_publish(bool forTicks) {
  auto view = std::make_shared<PositionsView>();
  // The view gets its own copy of the row pointers, so later changes to _list do not reach it.
  view->positions = _list;
  view->account = _account;
  view->state = _state;
  ++_publications;
  if (forTicks) ++_tickPublications;
  _view.set(std::move(view));
}

}  // namespace qk
