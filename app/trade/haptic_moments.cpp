/*
 * Listens to server messages and to the outbox list, and fires a haptic moment when something
 * changes that the user should feel. Remembered deal ids, position ids and the last account status
 * keep repeats of the same event silent, and a snapshot resets all three without firing. Outbox
 * watching starts separately through watchOutbox, and dispose stops both sources for good.
 */
#include "trade/haptic_moments.h"

#include "core/wire/wire_enum.h"

namespace qk {

// The set answers whether an id is known and the deque remembers its age. The 201st id pushes out
// the oldest, which would count as new if it came again; a repeated id does not renew its place.
bool HapticMoments::FeltIds::add(uint64_t id) {
  if (!_ids.insert(id).second) return false;
  _order.push_back(id);
  if (_order.size() > kFeltMax) {
    _ids.erase(_order.front());
    _order.pop_front();
  }
  return true;
}

void HapticMoments::FeltIds::clear() {
  _order.clear();
  _ids.clear();
}

HapticMoments::HapticMoments(std::shared_ptr<const Haptics> haptics, ServerMessageStream messages)
    : _haptics(std::move(haptics)) {
  if (messages) {
    _sub = messages(_life.guard([this](const v0::ServerMessage& m) { _onMessage(m); }));
  }
}

HapticMoments::~HapticMoments() {
  dispose();
  _life.end();
}

void HapticMoments::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_sub) std::exchange(_sub, {})();
  // Moved out first, so the member list is already empty while the stop functions run.
  auto watchers = std::move(_watchers);
  _watchers.clear();
  for (auto& stop : watchers) stop();
}

void HapticMoments::_fire(HapticMoment moment) {
  if (_haptics) _haptics->fire(moment);
}

void HapticMoments::_onMessage(const v0::ServerMessage& m) {
  if (_disposed) return;
  switch (m.body_case()) {
    case v0::ServerMessage::kExecutionReport: {
      const v0::ExecutionReport& r = m.execution_report();
      const v0::OrderStatus status = knownOrZero(r.status());
      if (status != v0::ORDER_STATUS_FILLED && status != v0::ORDER_STATUS_PARTIAL) return;
      // Only fills that carry a client order id count. Each deal has its own id, so a partial fill
      // and the one completing it are felt separately, while a repeat of either is not.
      if (r.duplicate() || r.deal_id() == 0 || r.client_order_id().empty()) return;
      if (_deals.add(r.deal_id())) _fire(HapticMoment::orderFilled);
      return;
    }
    case v0::ServerMessage::kPositionUpdate: {
      const v0::Position& p = m.position_update().position();
      const v0::CloseReason reason = knownOrZero(p.close_reason());
      if (!p.closed() || (reason != v0::CLOSE_REASON_SL && reason != v0::CLOSE_REASON_TP)) return;
      if (_closes.add(p.position_id())) _fire(HapticMoment::orderFilled);
      return;
    }
    case v0::ServerMessage::kAccountUpdate:
      _noteStatus(knownOrZero(m.account_update().status()));
      return;
    case v0::ServerMessage::kSnapshot:
      // The snapshot's status becomes the baseline silently, so connecting to an account already
      // in margin call is not felt as a fall into it.
      _lastStatus = knownOrZero(m.snapshot().account().status());
      _deals.clear();
      _closes.clear();
      return;
    case v0::ServerMessage::kAccountEvent:
      switch (knownOrZero(m.account_event().kind())) {
        case v0::ACCOUNT_EVENT_KIND_MARGIN_CALL: _noteStatus(v0::ACCOUNT_STATUS_MARGIN_CALL); break;
        case v0::ACCOUNT_EVENT_KIND_STOP_OUT: _noteStatus(v0::ACCOUNT_STATUS_STOP_OUT); break;
        case v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED:
          // Only a margin call is lifted, so a recorded stop-out stays. Without this step the next
          // margin call would look unchanged and go unfelt.
          if (_lastStatus == v0::ACCOUNT_STATUS_MARGIN_CALL) _lastStatus = v0::ACCOUNT_STATUS_ACTIVE;
          break;
        default: break;
      }
      return;
    default:
      return;
  }
}

void HapticMoments::_noteStatus(v0::AccountStatus status) {
  const std::optional<v0::AccountStatus> previous = _lastStatus;
  _lastStatus = status;
  // The first status only sets the baseline. An account event and an account update reporting the
  // same change fire once, since the second finds the status already noted.
  if (!previous || *previous == status) return;
  // Only a worsening fires: active to margin call or margin call to stop-out, but not stop-out
  // back to margin call.
  if (status == v0::ACCOUNT_STATUS_STOP_OUT ||
      (status == v0::ACCOUNT_STATUS_MARGIN_CALL && *previous != v0::ACCOUNT_STATUS_STOP_OUT)) {
    _fire(HapticMoment::marginCallOrStopOut);
  }
}

void HapticMoments::watchOutbox(Observable<OutboxList>& entries) {
  if (_disposed) return;
  auto seen = std::make_shared<QHash<QString, OutboxState>>();
  // Entries present at the start are recorded without firing, so old rejections are not felt.
  for (const OutboxEntry& e : *entries.value()) seen->insert(e.key, e.state);
  Observable<OutboxList>* source = &entries;
  const QMetaObject::Connection c =
      QObject::connect(&entries, &ObservableBase::changed, &_context, [this, seen, source] {
        if (_disposed) return;
        const OutboxList list = source->value();
        for (const OutboxEntry& e : *list) {
          const auto it = seen->constFind(e.key);
          if (it != seen->constEnd() && *it == e.state) continue;
          // Worked out before the insert, which may invalidate the iterator.
          const bool known = it != seen->constEnd();
          seen->insert(e.key, e.state);
          // An entry must have been seen in another state first; one that appears already rejected
          // is only recorded. Rejected cancels and modifications are silent.
          if (known && e.state == OutboxState::rejected && (e.isNewOrder() || e.isClose())) {
            _fire(HapticMoment::orderRefused);
          }
        }
      });
  _watchers.push_back([c] { QObject::disconnect(c); });
}

}  // namespace qk
