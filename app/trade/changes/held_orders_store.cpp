/*
 * Builds the list of cards for dealer-held orders from gateway messages and the order outbox, and
 * writes the trader's cancels and answers to that outbox. Reports and snapshots move orders
 * between the maps _live and _ended, after which _publish() joins each live order with its latest
 * request and sets a new list if it differs. _seen remembers descriptions and endings beyond those
 * maps, so that later reports can be completed or ignored. An outbox has to be attached before a
 * request can be written, and after dispose() messages no longer have an effect.
 */
#include "trade/changes/held_orders_store.h"

#include <algorithm>

#include "core/connection/connection.h"
#include "core/connection/server_clock.h"
#include "core/log.h"
#include "trade/order_outbox.h"
#include "trade/server_messages.h"

namespace qk {

// The trader may act if there is no request, if the last one ended unknown with an error code, or
// if it was rejected without a gateway result. A request still on its way, or refused with a
// result, blocks a further one.
bool HeldCard::canAct() const {
  if (!request) return true;
  const OutboxEntry& e = request->entry;
  if (e.state == OutboxState::unknown && e.errorCode) return true;
  if (request->display == OutboxDisplay::rejected) return !e.result;
  return false;
}

// ---- the insertion-ordered map ----

template <typename V>
V* HeldOrdersStore::Ordered<V>::find(uint64_t id) {
  // The pointer leads into items, so it must not be used after an entry of the same map was added
  // or removed.
  for (auto& [k, v] : items)
    if (k == id) return &v;
  return nullptr;
}
template <typename V>
const V* HeldOrdersStore::Ordered<V>::find(uint64_t id) const {
  for (const auto& [k, v] : items)
    if (k == id) return &v;
  return nullptr;
}
template <typename V>
void HeldOrdersStore::Ordered<V>::put(uint64_t id, V value) {
  // Removing first moves a known id to the end. The maps that are capped drop entries from the
  // front, so the one put longest ago goes first.
  remove(id);
  items.emplace_back(id, std::move(value));
}
template <typename V>
void HeldOrdersStore::Ordered<V>::replace(uint64_t id, V value) {
  // Unlike put(), keeps the place of an id that is already there.
  if (V* v = find(id)) {
    *v = std::move(value);
    return;
  }
  items.emplace_back(id, std::move(value));
}
template <typename V>
bool HeldOrdersStore::Ordered<V>::remove(uint64_t id) {
  auto it = std::find_if(items.begin(), items.end(), [id](const auto& p) { return p.first == id; });
  if (it == items.end()) return false;
  items.erase(it);
  return true;
}

// All or nothing: a missing symbol, an unspecified side or a volume below 1 gives no description,
// so the three values can be copied together without further checks.
std::optional<HeldOrdersStore::Desc> HeldOrdersStore::Desc::whole(const QString& symbol, v0::Side side,
                                                                  int64_t volume) {
  if (symbol.isEmpty() || side == v0::SIDE_UNSPECIFIED || volume < 1) return std::nullopt;
  return Desc{symbol, side, volume};
}

// ---- life ----

HeldOrdersStore::HeldOrdersStore(Connection& connection, QObject* parent)
    : QObject(parent), _connection(connection), _cards(std::make_shared<const std::vector<HeldCard>>()) {
  _unsubscribe = serverMessagesOf(connection)([this](const v0::ServerMessage& m) { _onMessage(m); });
  _sessionListener = connect(&connection.state(), &ObservableBase::changed, this, [this] { _onSession(); });
  // The signal reports changes only, so a session that was connected before this store existed is
  // picked up here.
  _onSession();
}

HeldOrdersStore::~HeldOrdersStore() { dispose(); }

void HeldOrdersStore::dispose() {
  // The destructor calls this again after an explicit call, so a second run has to do nothing.
  if (_disposed) return;
  _disposed = true;
  if (_unsubscribe) _unsubscribe();
  _unsubscribe = nullptr;
  disconnect(_sessionListener);
  disconnect(_entriesListener);
  // _act() holds a token of this life and checks it after its wait, so a write that finishes later
  // does not touch the store.
  _life.end();
}

void HeldOrdersStore::attachOutbox(OrderOutbox& outbox) {
  if (_outbox) throw OutboxStateError(QStringLiteral("HeldOrdersStore already has an outbox"));
  _outbox = &outbox;
  _entriesListener = connect(&outbox.entries(), &ObservableBase::changed, this, [this] { _publish(); });
  // When the outbox's list goes away the pointer is cleared. Requests then fail as they do before
  // an outbox is attached, and another one may be attached.
  connect(&outbox.entries(), &QObject::destroyed, this, [this] {
    _outbox = nullptr;
    disconnect(_entriesListener);
  });
  _publish();
}

std::optional<int64_t> HeldOrdersStore::serverNowUs() const { return _connection.serverClock().nowUs(); }

// A reconnect to the same account keeps the cards, and the first account counts as no change. Only
// a different id clears them.
void HeldOrdersStore::_onSession() {
  const SessionState& s = *_connection.state().value();
  if (!s.is(SessionState::Kind::connected)) return;
  const uint64_t id = s.accountId();
  const bool changed = _sessionAccount && *_sessionAccount != id;
  _sessionAccount = id;
  if (changed) _clear();
}

// _busy is left out: a write still running takes its own id out when it finishes.
void HeldOrdersStore::_clear() {
  _live.clear();
  _ended.clear();
  _seen.clear();
  _hidden.clear();
  _failed.clear();
  _snapshotAccount.reset();
  _publish();
}

// ---- messages ----

void HeldOrdersStore::_onMessage(const v0::ServerMessage& message) {
  if (_disposed) return;
  if (message.has_snapshot()) {
    _onSnapshot(message.snapshot());
  } else if (message.has_execution_report()) {
    _onReport(message.execution_report());
  }
}

void HeldOrdersStore::_onReport(const v0::ExecutionReport& report) {
  if (report.order_id() == 0) return;
  switch (report.status()) {
    case v0::ORDER_STATUS_AWAITING_DEALER: _hold(report, HeldPhase::waiting); break;
    case v0::ORDER_STATUS_REQUOTED: _hold(report, HeldPhase::requoted); break;
    case v0::ORDER_STATUS_ROUTED: _routed(report); break;
    case v0::ORDER_STATUS_PENDING: break;
    // Any status not listed above ends the hold, including those for which _end() has no result to
    // show.
    default: _end(report); break;
  }
}

// An ended order is not revived by a late report; only a snapshot can do that. The phase also
// never goes back here, so a waiting report that follows a requote is dropped, while a second
// requote passes and brings its new price and deadline. The comparison relies on HeldPhase being
// declared in the order the phases follow.
void HeldOrdersStore::_hold(const v0::ExecutionReport& report, HeldPhase phase) {
  const uint64_t id = report.order_id();
  if (const Seen* seen = _seen.find(id); seen && seen->ended) return;
  const HeldOrder* live = _live.find(id);
  if (live && phase < live->phase) return;
  // Has to run before _from(), which takes the description from _seen.
  _remember(id, report);
  std::optional<HeldOrder> previous = live ? std::optional<HeldOrder>(*live) : std::nullopt;
  _live.replace(id, _from(report, phase, previous ? &*previous : nullptr));
  _publish();
}

HeldOrder HeldOrdersStore::_from(const v0::ExecutionReport& report, HeldPhase phase, const HeldOrder* previous) const {
  HeldOrder o;
  o.orderId = report.order_id();
  o.clientOrderId = QString::fromStdString(report.client_order_id());
  o.phase = phase;
  o.decideByUs = report.decide_by_us();
  o.answerByUs = report.answer_by_us();
  o.dealerPrice = report.dealer_price();
  const Seen* seen = _seen.find(o.orderId);
  if (seen && seen->desc) {
    o.symbol = seen->desc->symbol;
    o.side = seen->desc->side;
    o.volumeUnits = seen->desc->volume;
  } else if (previous) {
    o.symbol = previous->symbol;
    o.side = previous->side;
    o.volumeUnits = previous->volumeUnits;
  }
  return o;
}

HeldOrder HeldOrdersStore::_fromSeen(uint64_t orderId, const Seen& seen, HeldPhase phase) const {
  HeldOrder o;
  o.orderId = orderId;
  o.clientOrderId = seen.clientOrderId;
  o.phase = phase;
  if (seen.desc) {
    o.symbol = seen.desc->symbol;
    o.side = seen.desc->side;
    o.volumeUnits = seen.desc->volume;
  }
  return o;
}

// A whole description in the report replaces the known one, and an incomplete one never does. The
// outbox is searched only if nothing is known yet. Putting the entry back moves it to the end, so
// the cap drops the orders not heard of for longest.
void HeldOrdersStore::_remember(uint64_t orderId, const v0::ExecutionReport& report) {
  Seen seen;
  if (const Seen* had = _seen.find(orderId)) {
    seen = *had;
  } else {
    seen.clientOrderId = QString::fromStdString(report.client_order_id());
  }
  if (auto d = Desc::whole(QString::fromStdString(report.symbol()), report.side(), report.volume())) {
    seen.desc = d;
  } else if (!seen.desc) {
    seen.desc = _descFromOutbox(QString::fromStdString(report.client_order_id()));
  }
  _seen.put(orderId, std::move(seen));
  while (_seen.size() > kSeen) _seen.items.erase(_seen.items.begin());
}

// Finds the trader's own new-order request by client order id. The first match decides, even if
// its description is not whole.
std::optional<HeldOrdersStore::Desc> HeldOrdersStore::_descFromOutbox(const QString& clientOrderId) const {
  if (!_outbox || clientOrderId.isEmpty()) return std::nullopt;
  const OutboxList list = _outbox->entries().value();
  if (!list) return std::nullopt;
  for (const OutboxEntry& e : *list) {
    if (!_outbox->isCurrent(e) || !e.command || !e.command->has_new_order()) continue;
    const v0::NewOrder& n = e.command->new_order();
    if (QString::fromStdString(n.client_order_id()) != clientOrderId) continue;
    return Desc::whole(QString::fromStdString(n.symbol()), n.side(), n.volume());
  }
  return std::nullopt;
}

// Routed orders matter only if they were held before. One that is remembered but no longer live,
// for instance because a snapshot left it out, comes back in the routed phase.
void HeldOrdersStore::_routed(const v0::ExecutionReport& report) {
  const uint64_t id = report.order_id();
  const HeldOrder* live = _live.find(id);
  const Seen* seen = _seen.find(id);
  if (!live && (!seen || seen->ended)) return;
  HeldOrder o = live ? *live : _fromSeen(id, *seen, HeldPhase::routed);
  if (live && live->phase == HeldPhase::routed) return;
  o.phase = HeldPhase::routed;
  _live.replace(id, std::move(o));
  _publish();
}

void HeldOrdersStore::_end(const v0::ExecutionReport& report) {
  const uint64_t id = report.order_id();
  const HeldOrder* live = _live.find(id);
  Seen* seen = _seen.find(id);
  if (!live && (!seen || seen->ended)) return;
  // Copied before the removal below, which makes the pointer into _live unusable.
  HeldOrder o = live ? *live : _fromSeen(id, *seen, HeldPhase::ended);
  _live.remove(id);
  _hidden.remove(id);
  _failed.remove(id);
  // From here on late reports for this id are ignored.
  if (seen) seen->ended = true;

  std::optional<HeldResult> result;
  switch (report.status()) {
    case v0::ORDER_STATUS_FILLED:
    case v0::ORDER_STATUS_PARTIAL:
    case v0::ORDER_STATUS_CANCELLED:
      result = HeldResult{report.status(), v0::REJECT_CODE_NONE, report.filled_volume(), report.fill_price()};
      break;
    case v0::ORDER_STATUS_REJECTED:
      result = HeldResult{v0::ORDER_STATUS_REJECTED, report.reject_code(), 0, 0};
      break;
    default: break;
  }
  // A complete fill is exempt, as heldResultText() can tell it by the order number alone.
  // _describe() works on a copy, so the order itself may still lack its symbol here; _publish()
  // fills it in.
  if (result && result->status != v0::ORDER_STATUS_FILLED && result->filledVolume > 0) {
    // A fill of an order whose symbol is not known cannot be told.
    if (!_describe(o).described()) result.reset();
  }
  if (result) {
    o.phase = HeldPhase::ended;
    o.result = result;
    o.digits.reset();
    _ended.put(id, std::move(o));
    while (_ended.size() > kEnded) _ended.items.erase(_ended.items.begin());
  }
  _publish();
}

// The snapshot replaces the live list: an order it does not mention leaves without a result. An
// order it lists as waiting or requoted is live again even if it was marked as ended.
void HeldOrdersStore::_onSnapshot(const v0::Snapshot& snapshot) {
  const uint64_t account = snapshot.account().account_id();
  if (account != 0) {
    if (_snapshotAccount && *_snapshotAccount != account) _clear();
    _snapshotAccount = account;
  }
  Ordered<HeldOrder> next;
  std::vector<uint64_t> routed;
  for (const v0::ExecutionReport& r : snapshot.pending_orders()) {
    if (r.order_id() == 0) continue;
    HeldPhase phase;
    if (r.status() == v0::ORDER_STATUS_AWAITING_DEALER) {
      phase = HeldPhase::waiting;
    } else if (r.status() == v0::ORDER_STATUS_REQUOTED) {
      phase = HeldPhase::requoted;
    } else {
      // Routed orders are set aside for a second pass, so that an entry that is waiting or
      // requoted wins for the same id wherever it stands in the snapshot.
      if (r.status() == v0::ORDER_STATUS_ROUTED) routed.push_back(r.order_id());
      continue;
    }
    _remember(r.order_id(), r);
    if (Seen* s = _seen.find(r.order_id())) s->ended = false;
    _ended.remove(r.order_id());
    // _live still holds the old list here, which supplies the description if neither the report
    // nor _seen has one.
    next.replace(r.order_id(), _from(r, phase, _live.find(r.order_id())));
  }
  for (uint64_t id : routed) {
    if (next.contains(id)) continue;
    if (const HeldOrder* live = _live.find(id)) {
      HeldOrder o = *live;
      o.phase = HeldPhase::routed;
      next.replace(id, std::move(o));
    } else if (const Seen* s = _seen.find(id); s && !s->ended) {
      next.replace(id, _fromSeen(id, *s, HeldPhase::routed));
    }
  }
  _live = std::move(next);
  // A hide mark goes with its order, so an order that is listed again later starts as a full card.
  for (auto it = _hidden.begin(); it != _hidden.end();) {
    it = _live.contains(it.key()) ? std::next(it) : _hidden.erase(it);
  }
  _publish();
}

// ---- cards ----

HeldOrder HeldOrdersStore::_describe(HeldOrder order) {
  if (order.symbol.isEmpty()) {
    Seen* seen = _seen.find(order.orderId);
    std::optional<Desc> d = seen && seen->desc ? seen->desc : _descFromOutbox(order.clientOrderId);
    if (d) {
      if (seen && !seen->desc) seen->desc = d;
      order.symbol = d->symbol;
      order.side = d->side;
      order.volumeUnits = d->volume;
      for (auto* map : {&_live, &_ended}) {
        if (HeldOrder* held = map->find(order.orderId)) {
          held->symbol = d->symbol;
          held->side = d->side;
          held->volumeUnits = d->volume;
        }
      }
    }
  }
  // The digit count is looked up afresh each time, so a price becomes readable once the directory
  // knows the symbol.
  order.digits.reset();
  if (order.described()) {
    if (const auto digits = _connection.symbolDirectory().digitsOf(order.symbol)) order.digits = *digits;
  }
  return order;
}

std::optional<HeldRequest> HeldOrdersStore::_requestFor(uint64_t orderId) const {
  if (!_outbox) return std::nullopt;
  const OutboxList list = _outbox->entries().value();
  if (!list) return std::nullopt;
  // Goes from the end of the list, so the request listed last for this order is the one its card
  // shows.
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    const OutboxEntry& e = *it;
    if (!_outbox->isCurrent(e) || !e.command) continue;
    if (e.command->has_cancel_order() && e.command->cancel_order().order_id() == orderId) {
      return HeldRequest{HeldRequestKind::cancel, e, _outbox->displayOf(e)};
    }
    if (e.command->has_requote_answer() && e.command->requote_answer().order_id() == orderId) {
      return HeldRequest{e.command->requote_answer().accept() ? HeldRequestKind::accept : HeldRequestKind::decline,
                         e, _outbox->displayOf(e)};
    }
  }
  return std::nullopt;
}

void HeldOrdersStore::_publish() {
  if (_disposed) return;
  std::vector<HeldOrder> orders;
  for (const auto& [id, o] : _live.items) orders.push_back(o);
  const int skip = std::max(0, _ended.size() - kEndedShown);
  for (int i = skip; i < _ended.size(); ++i) orders.push_back(_ended.items[size_t(i)].second);
  // Sorting by order id keeps a card in its place when its order passes from live to ended.
  std::sort(orders.begin(), orders.end(), [](const HeldOrder& a, const HeldOrder& b) { return a.orderId < b.orderId; });
  auto cards = std::make_shared<std::vector<HeldCard>>();
  for (const HeldOrder& o : orders) {
    // A hide mark counts only for the phase it was made in: an order hidden while waiting shows
    // its full card again when the requote arrives. A hidden waiting order stays listed as a
    // compact row, in other phases it is left out.
    const bool hidden = _hidden.contains(o.orderId) && _hidden.value(o.orderId) == o.phase;
    if (hidden && o.phase != HeldPhase::waiting) continue;
    HeldCard card;
    card.order = _describe(o);
    const bool ended = o.phase == HeldPhase::ended;
    // An ended order carries no request, as a note about one would take the status line beside the
    // result.
    if (!ended) card.request = _requestFor(o.orderId);
    card.writeFailed = !ended && _failed.contains(o.orderId);
    card.hidden = hidden;
    cards->push_back(std::move(card));
  }
  // Only a real change is published: outbox changes of other orders leave
  // the list as it was.
  if (const HeldCards& now = _cards.value(); now && *now == *cards) return;
  _cards.set(std::move(cards));
}

// ---- the trader's actions ----

QCoro::Task<void> HeldOrdersStore::answer(uint64_t orderId, bool accept) {
  // The order is looked up again, since the card that was pressed may be older than the latest
  // report.
  const HeldOrder* live = _live.find(orderId);
  if (!live || live->phase != HeldPhase::requoted) co_return;
  if (accept && !_describe(*live).canShowPrice()) co_return;
  // Named first: g++ 12 destroys a lambda made inside a co_await expression twice.
  auto acting = _act(orderId, [orderId, accept](OrderOutbox& o) { return o.submitRequoteAnswer(orderId, accept); });
  co_await std::move(acting);
}

QCoro::Task<void> HeldOrdersStore::cancel(uint64_t orderId) {
  const HeldOrder* live = _live.find(orderId);
  // Requoted is allowed too, so a cancel pressed just as the requote arrives still goes out.
  if (!live || (live->phase != HeldPhase::waiting && live->phase != HeldPhase::requoted)) co_return;
  auto acting = _act(orderId, [orderId](OrderOutbox& o) {
    v0::CancelOrder c;
    c.set_order_id(orderId);
    return o.submitCancel(std::move(c));
  });
  co_await std::move(acting);
}

QCoro::Task<void> HeldOrdersStore::_act(uint64_t orderId,
                                        std::function<QCoro::Task<OutboxEntry>(OrderOutbox&)> send) {
  if (_busy.contains(orderId)) co_return;
  if (const HeldCards shown = _cards.value()) {
    for (const HeldCard& c : *shown)
      if (c.order.orderId == orderId && !c.canAct()) co_return;
  }
  // Set before the wait, so that a second press for the same order returns above while the first
  // is being written.
  _busy.insert(orderId);
  _failed.remove(orderId);
  const QkLifeToken life = _life.token();
  bool failed = false;
  try {
    // Thrown inside the try, so a missing outbox is logged and shown on the card just like a
    // failed write.
    if (!_outbox) throw OutboxStateError(QStringLiteral("held orders: the order outbox is not open yet"));
    auto writing = send(*_outbox);
    co_await std::move(writing);
  } catch (...) {
    failed = true;
    logLine(QStringLiteral("held orders: WARNING: ") + describeError(std::current_exception()) +
            QStringLiteral(" (while writing a request for order %1)").arg(orderId));
  }
  // The store may have been disposed of during the wait, so this has to precede any use of its
  // members.
  if (!life) co_return;
  // An order that ended meanwhile gets no failure mark, as it no longer has a live card to show
  // it.
  if (failed && _live.contains(orderId)) _failed.insert(orderId);
  _busy.remove(orderId);
  _publish();
}

// Does nothing if the phase has changed since the card was drawn, so a requote cannot be hidden by
// a press meant for the waiting card. An ended order is removed for good and needs no mark.
void HeldOrdersStore::hide(uint64_t orderId, HeldPhase shownPhase) {
  if (const HeldOrder* live = _live.find(orderId)) {
    if (live->phase != shownPhase) return;
    _hidden.insert(orderId, shownPhase);
    _publish();
  } else if (_ended.remove(orderId)) {
    _publish();
  }
}

void HeldOrdersStore::show(uint64_t orderId) {
  // Only waiting orders have a compact row to press, so other marks are left as they are.
  if (_hidden.contains(orderId) && _hidden.value(orderId) == HeldPhase::waiting) {
    _hidden.remove(orderId);
    _publish();
  }
}

}  // namespace qk
