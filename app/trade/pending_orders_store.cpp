/*
 * Keeps the resting orders in _list and the trigger notes in _known, fed by the gateway's
 * messages. A snapshot replaces the list, a report moves one order, and ticks refresh prices once
 * per frame. Since reports lack symbol and prices, _describe finds the placing command in the
 * outbox by client order id, and _onEntries fills in what was not yet known there. Both containers
 * are private working state: after an edit, _publishOrders or _publishNotes must run for observers
 * to see it.
 */
#include "trade/pending_orders_store.h"

#include <algorithm>
#include <exception>
#include <qcoro/qcorotask.h>

#include "core/connection/connection.h"
#include "core/frame_clock.h"
#include "core/log.h"
#include "trade/order_outbox.h"
#include "trade/server_messages.h"

namespace qk {

namespace {

// A free function, so the running coroutine holds no pointer to the store, which may be gone
// before it ends. Nobody awaits it, so errors are logged here.
QCoro::Task<void> pruneIn(OrderOutbox* outbox, int64_t accountId, std::set<QString> keys) {
  try {
    auto pruning = outbox->pruneEndedPlacements(accountId, std::move(keys));
    co_await std::move(pruning);
  } catch (...) {
    logLine(QStringLiteral("outbox: could not remove ended pending placements: ") +
            describeError(std::current_exception()));
  }
}

}  // namespace

// Other types, the unspecified one included, count as buy.
bool isSellType(v0::OrderType type) {
  return type == v0::ORDER_TYPE_SELL_LIMIT || type == v0::ORDER_TYPE_SELL_STOP;
}

PendingOrdersStore::PendingOrdersStore(Connection& connection, FrameClock* frames, QObject* parent)
    : QObject(parent),
      _connection(connection),
      _frames(frames ? *frames : FrameClock::instance()),
      _orders(std::make_shared<const std::vector<DisplayPendingOrderPtr>>()),
      _notes(std::make_shared<const std::vector<TriggeredOrderPtr>>()) {
  _unsubscribe = serverMessagesOf(connection)([this](const v0::ServerMessage& m) { _onMessage(m); });
  _listeners << connect(&connection.state(), &ObservableBase::changed, this, [this] { _onSession(); });
  // A session that is already connected sends no change signal, so its account is read once here.
  _onSession();
}

PendingOrdersStore::~PendingOrdersStore() {
  dispose();
  _life.end();
}

// Can be called more than once; the destructor calls it again.
void PendingOrdersStore::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_unsubscribe) _unsubscribe();
  _unsubscribe = nullptr;
  for (const auto& l : _listeners) disconnect(l);
  disconnect(_entriesListener);
  _outbox = nullptr;
}

void PendingOrdersStore::attachOutbox(OrderOutbox& outbox) {
  if (_disposed || _outbox) return;
  _outbox = &outbox;
  _entriesListener = connect(&outbox.entries(), &ObservableBase::changed, this, [this] { _onEntries(); });
  // The end of the entries is taken as the end of the outbox, so the plain pointer is not used
  // after it.
  connect(&outbox.entries(), &QObject::destroyed, this, [this] { _outbox = nullptr; });
  // Catch up on what came before the outbox: orders listed without a description, and snapshot
  // keys waiting to prune.
  _onEntries();
  _prune();
}

void PendingOrdersStore::_onMessage(const v0::ServerMessage& m) {
  if (_disposed) return;
  switch (m.body_case()) {
    case v0::ServerMessage::kTick: _onTick(m.tick()); break;
    case v0::ServerMessage::kSnapshot: _onSnapshot(m.snapshot()); break;
    case v0::ServerMessage::kExecutionReport: _onReport(m.execution_report()); break;
    default: break;
  }
}

// Without a usable outbox, a client order id or a new-order entry under that id, the result holds
// just the two ids.
DisplayPendingOrder PendingOrdersStore::_describe(const v0::ExecutionReport& report) const {
  DisplayPendingOrder d;
  d.orderId = report.order_id();
  d.clientOrderId = QString::fromStdString(report.client_order_id());
  if (_outbox && !_outbox->isDisposed() && !d.clientOrderId.isEmpty()) {
    if (const auto entry = _outbox->entry(d.clientOrderId); entry && entry->isNewOrder()) {
      const v0::NewOrder& o = entry->command->new_order();
      d.described = true;
      d.symbol = QString::fromStdString(o.symbol());
      d.type = o.type();
      d.volume = o.volume();
      d.price = o.price();
      d.sl = o.sl();
      d.tp = o.tp();
      d.expirationUs = o.expiration_us();
      d.placedUs = entry->createdUs;
    }
    // Accepted modifications are found by the gateway's order id, not the client's, and go over
    // the values of the placement.
    if (d.described) {
      if (const auto modify = _acceptedModifies(); modify.count(d.orderId)) _applyModify(d, modify.at(d.orderId));
    }
  }
  // Comes last because the side of the quote depends on the symbol and type filled in above.
  _setPrice(d);
  return d;
}

// Reports carry no prices, so an order's changes are the newest modification
// of it the gateway accepted.
std::map<uint64_t, v0::ModifyOrder> PendingOrdersStore::_acceptedModifies() const {
  std::map<uint64_t, std::pair<int64_t, v0::ModifyOrder>> newest;
  const OutboxList list = _outbox->entries().value();
  if (list) {
    for (const OutboxEntry& e : *list) {
      if (e.state != OutboxState::confirmed || !e.command || !e.command->has_modify_order()) continue;
      const v0::ModifyOrder& m = e.command->modify_order();
      auto it = newest.find(m.order_id());
      // For modifications of one order created at 100, 300 and 200 the one at 300 stays: it
      // replaces 100, and 300 <= 200 is false. With equal times the later one in the list wins.
      if (it == newest.end() || it->second.first <= e.createdUs) newest[m.order_id()] = {e.createdUs, m};
    }
  }
  std::map<uint64_t, v0::ModifyOrder> out;
  for (auto& [id, m] : newest) out.emplace(id, std::move(m.second));
  return out;
}

// Replaces all four values, zeros too: a modification with sl 0 leaves the order without a stop
// loss.
void PendingOrdersStore::_applyModify(DisplayPendingOrder& d, const v0::ModifyOrder& m) {
  d.price = m.price();
  d.sl = m.sl();
  d.tp = m.tp();
  d.expirationUs = m.expiration_us();
}

void PendingOrdersStore::_setPrice(DisplayPendingOrder& d) const {
  d.currentPrice.reset();
  if (!d.described || d.symbol.isEmpty()) return;
  const auto q = _quotes.constFind(d.symbol);
  if (q == _quotes.cend()) return;
  // Quotes are stored as bid, ask. With bid 100 and ask 102 a sell type shows 100 and a buy type
  // 102.
  d.currentPrice = isSellType(d.type) ? q->first : q->second;
}

void PendingOrdersStore::_onSnapshot(const v0::Snapshot& snapshot) {
  _list.clear();
  std::set<QString> keys;
  for (const v0::ExecutionReport& r : snapshot.pending_orders()) {
    if (r.status() != v0::ORDER_STATUS_PENDING) continue;
    _list.push_back(std::make_shared<const DisplayPendingOrder>(_describe(r)));
    if (!r.client_order_id().empty()) keys.insert(QString::fromStdString(r.client_order_id()));
  }
  // Set even when no order had a key: an empty set still prunes, while nullopt means that nothing
  // waits. Keys left from an earlier snapshot are replaced.
  _pruneWaiting = std::move(keys);
  _publishOrders();
  _prune();
}

void PendingOrdersStore::_prune() {
  if (!_outbox || _outbox->isDisposed() || !_pruneWaiting || !_accountId) return;
  std::set<QString> keys = std::move(*_pruneWaiting);
  // Cleared so that one snapshot prunes once.
  _pruneWaiting.reset();
  pruneIn(_outbox, int64_t(*_accountId), std::move(keys));
}

// An order goes from the list to a note when it triggers, and the note goes when the order ends.
// For example, pending lists it, routed turns it into a note, partial updates that note, and
// filled removes it. A trigger or end report for an order neither listed nor noted changes
// nothing.
void PendingOrdersStore::_onReport(const v0::ExecutionReport& report) {
  const auto resting = std::find_if(_list.begin(), _list.end(),
                                    [&](const auto& o) { return o->orderId == report.order_id(); });
  const auto noted = std::find_if(_known.begin(), _known.end(),
                                  [&](const Note& n) { return n.note.order.orderId == report.order_id(); });
  switch (report.status()) {
    case v0::ORDER_STATUS_PENDING: {
      auto shown = std::make_shared<const DisplayPendingOrder>(_describe(report));
      // Replacing in place keeps the order's position in the list.
      if (resting != _list.end()) *resting = std::move(shown);
      else _list.push_back(std::move(shown));
      _publishOrders();
      return;
    }
    case v0::ORDER_STATUS_ROUTED:
    case v0::ORDER_STATUS_REJECTED:
    case v0::ORDER_STATUS_PARTIAL: {
      const TriggeredState state = report.status() == v0::ORDER_STATUS_ROUTED     ? TriggeredState::routed
                                   : report.status() == v0::ORDER_STATUS_REJECTED ? TriggeredState::rejected
                                                                                  : TriggeredState::partlyFilled;
      if (resting != _list.end()) {
        // A copy, because erasing the list element may free the order it points to.
        const DisplayPendingOrder order = **resting;
        _list.erase(resting);
        _publishOrders();
        _note(order, report, state);
      } else if (noted != _known.end()) {
        // The order left the list at an earlier report, so the note holds the last description of
        // it.
        _note(noted->note.order, report, state);
      }
      return;
    }
    case v0::ORDER_STATUS_FILLED:
    case v0::ORDER_STATUS_CANCELLED:
    case v0::ORDER_STATUS_EXPIRED: {
      // The order has ended: off the list, and a note about it has nothing
      // more to wait for.
      if (resting != _list.end()) {
        _list.erase(resting);
        _publishOrders();
      }
      if (noted != _known.end()) {
        _known.erase(noted);
        _publishNotes();
      }
      return;
    }
    default: return;
  }
}

// `order` may refer into _known, so it must not be read after the old note is replaced at the end.
void PendingOrdersStore::_note(const DisplayPendingOrder& order, const v0::ExecutionReport& report,
                               TriggeredState state) {
  TriggeredOrder t;
  t.order = order;
  t.state = state;
  if (const auto digits = _connection.symbolDirectory().digitsOf(order.symbol)) t.digits = *digits;
  t.rejectCode = state == TriggeredState::rejected ? report.reject_code() : v0::REJECT_CODE_NONE;
  if (state == TriggeredState::partlyFilled) {
    t.filledVolume = report.filled_volume();
    t.fillPrice = report.fill_price();
  }
  auto it = std::find_if(_known.begin(), _known.end(),
                         [&](const Note& n) { return n.note.order.orderId == order.orderId; });
  if (it == _known.end()) {
    _known.push_back(Note{std::move(t), false, ++_noteOrder});
    // Notes are appended on arrival and updated in place, so the first is the oldest; the 51st
    // pushes it out.
    if (int(_known.size()) > kKnownNotes) _known.erase(_known.begin());
  } else {
    // A new outcome of a hidden routed note is news again.
    it->hidden = it->hidden && state == TriggeredState::routed;
    it->note = std::move(t);
  }
  _publishNotes();
}

void PendingOrdersStore::dismissInFlight(const QString& clientOrderId, uint64_t orderId) {
  if (_disposed || (clientOrderId.isEmpty() && orderId == 0)) return;
  // A note of an order known only from the gateway has no client id: its
  // own key, the order id, finds it.
  auto it = std::find_if(_known.begin(), _known.end(), [&](const Note& n) {
    return clientOrderId.isEmpty() ? n.note.order.orderId == orderId : n.note.order.clientOrderId == clientOrderId;
  });
  if (it == _known.end()) return;
  // A routed note is hidden, not erased: the order is no longer in the list, and a later rejection
  // or partial fill needs the description kept here.
  if (it->note.state == TriggeredState::routed) it->hidden = true;
  else _known.erase(it);
  _publishNotes();
}

void PendingOrdersStore::_onTick(const v0::Tick& tick) {
  const QString symbol = QString::fromStdString(tick.symbol());
  // Stored for symbols without an order too, so an order that appears later has a price at once.
  _quotes.insert(symbol, {tick.bid(), tick.ask()});
  if (!_symbols.value().count(symbol)) return;
  _dirty.insert(symbol);
  // However many ticks arrive before the frame, one callback handles them all through _dirty.
  if (_frameRequested) return;
  _frameRequested = true;
  _frames.requestFrameCallback(_life.guard([this] { _onFrame(); }));
}

void PendingOrdersStore::_onFrame() {
  // Cleared before the early return, or later ticks would not ask for a frame again.
  _frameRequested = false;
  if (_disposed || _dirty.isEmpty()) return;
  bool changed = false;
  for (auto& o : _list) {
    if (!_dirty.contains(o->symbol)) continue;
    DisplayPendingOrder next = *o;
    _setPrice(next);
    // Skips ticks that moved just the other side, such as a new ask for a sell order.
    if (next.currentPrice == o->currentPrice) continue;
    // Published lists share these objects, so a change makes a new one instead of writing to the
    // old.
    o = std::make_shared<const DisplayPendingOrder>(std::move(next));
    changed = true;
  }
  _dirty.clear();
  if (changed) _publishOrders();
}

void PendingOrdersStore::_onEntries() {
  if (_disposed || !_outbox) return;
  bool changed = false;
  const auto modifies = _acceptedModifies();
  for (auto& o : _list) {
    if (o->described) {
      const auto m = modifies.find(o->orderId);
      // Without an accepted modification the order keeps the description it has, even if its
      // placing entry has since left the outbox.
      if (m == modifies.end()) continue;
      DisplayPendingOrder next = *o;
      _applyModify(next, m->second);
      if (next.price == o->price && next.sl == o->sl && next.tp == o->tp && next.expirationUs == o->expirationUs) continue;
      o = std::make_shared<const DisplayPendingOrder>(std::move(next));
      changed = true;
      continue;
    }
    if (o->clientOrderId.isEmpty()) continue;
    // The two ids are all that _describe reads from a report.
    v0::ExecutionReport r;
    r.set_order_id(o->orderId);
    r.set_client_order_id(o->clientOrderId.toStdString());
    DisplayPendingOrder next = _describe(r);
    if (!next.described) continue;
    o = std::make_shared<const DisplayPendingOrder>(std::move(next));
    changed = true;
  }
  if (changed) _publishOrders();
}

void PendingOrdersStore::_onSession() {
  if (_disposed) return;
  const SessionState& s = _connection.currentState();
  // Losing the session, or reconnecting to the same account, leaves orders and notes as they are
  // until new messages come.
  if (!s.is(SessionState::Kind::connected) || _accountId == s.accountId()) return;
  const bool had = _accountId.has_value();
  _accountId = s.accountId();
  // Waiting keys came before this account was known and must not prune its placements, so they go
  // even for the first account.
  _pruneWaiting.reset();
  if (!had) return;
  // Another account: its orders and notes are not this one's.
  _list.clear();
  _known.clear();
  _publishOrders();
  _publishNotes();
}

void PendingOrdersStore::_publishOrders() {
  std::set<QString> symbols;
  for (const auto& o : _list) {
    if (!o->symbol.isEmpty()) symbols.insert(o->symbol);
  }
  // _onTick filters by this set, so it has to follow each change of the list. Orders without a
  // description add no symbol.
  _symbols.set(std::move(symbols));
  _orders.set(std::make_shared<const std::vector<DisplayPendingOrderPtr>>(_list));
}

void PendingOrdersStore::_publishNotes() {
  // Points into _known, which must not change until the copies below are made.
  std::vector<const Note*> shown;
  for (const Note& n : _known) {
    if (!n.hidden) shown.push_back(&n);
  }
  std::sort(shown.begin(), shown.end(), [](const Note* a, const Note* b) { return a->order < b->order; });
  // Keeps the newest, oldest first: of visible notes 1 to 7, the first two go and 3 to 7 are
  // published.
  if (int(shown.size()) > kShownNotes) shown.erase(shown.begin(), shown.end() - kShownNotes);
  auto list = std::make_shared<std::vector<TriggeredOrderPtr>>();
  for (const Note* n : shown) list->push_back(std::make_shared<const TriggeredOrder>(n->note));
  _notes.set(std::move(list));
}

}  // namespace qk
