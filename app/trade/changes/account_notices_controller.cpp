/*
 * Listens to the server's messages and the session, and folds them into one immutable notices
 * state that is replaced as a whole on each change. Message handlers and dismiss calls describe
 * their change as a small set of fields, which _publish() merges into a copy of the current state
 * before it notifies. Connecting to a different account starts again from an empty state. After
 * dispose() nothing is published any more.
 */
#include "trade/changes/account_notices_controller.h"

#include "core/connection/connection.h"
#include "trade/server_messages.h"

namespace qk {

AccountNoticesController::AccountNoticesController(Connection& connection, QObject* parent)
    : QObject(parent), _connection(connection) {
  _unsubscribe = serverMessagesOf(connection)([this](const v0::ServerMessage& m) { _onMessage(m); });
  _sessionListener = connect(&connection.state(), &ObservableBase::changed, this, [this] { _onSession(); });
  // The session may already be connected, in which case no change signal would come to record its
  // account id.
  _onSession();
}

AccountNoticesController::~AccountNoticesController() { dispose(); }

// May be called early and again from the destructor; the second call does nothing.
void AccountNoticesController::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_unsubscribe) _unsubscribe();
  _unsubscribe = nullptr;
  disconnect(_sessionListener);
}

Observable<std::shared_ptr<const v0::AccountUpdate>>& AccountNoticesController::account() {
  return _connection.account();
}

// Fields left unset keep their current value, and a new notice wins over a clear flag in the same
// change. The old state is released here, so a reference obtained from current() must not be used
// after a publication.
void AccountNoticesController::_publish(const Change& c) {
  if (_disposed) return;
  AccountNoticesState next = *_current;
  if (c.closes) next.closes = *c.closes;
  if (c.marginCall) next.marginCall = c.marginCall;
  else if (c.clearMarginCall) next.marginCall.reset();
  if (c.marginWarning) next.marginWarning = c.marginWarning;
  else if (c.clearMarginWarning) next.marginWarning.reset();
  if (c.stopOut) next.stopOut = c.stopOut;
  else if (c.clearStopOut) next.stopOut.reset();
  if (c.negativeBalanceReset) next.negativeBalanceReset = *c.negativeBalanceReset;
  if (c.tradingDisabled) next.tradingDisabled = *c.tradingDisabled;
  _current = std::make_shared<const AccountNoticesState>(std::move(next));
  emit _state.changed();
}

void AccountNoticesController::_reset() {
  if (_disposed) return;
  _current = std::make_shared<const AccountNoticesState>();
  emit _state.changed();
}

void AccountNoticesController::_onSession() {
  const SessionState& s = *_connection.state().value();
  if (!s.is(SessionState::Kind::connected)) return;
  // A reconnect to the same account keeps its notices, dismissals included. The first account seen
  // resets nothing.
  const bool changed = _accountId && *_accountId != s.accountId();
  _accountId = s.accountId();
  if (changed) _reset();
}

void AccountNoticesController::_onMessage(const v0::ServerMessage& m) {
  if (_disposed) return;
  if (m.has_snapshot()) {
    _onSnapshot(m.snapshot().account());
  } else if (m.has_account_update()) {
    const v0::AccountUpdate& a = m.account_update();
    // Each of these steps may publish on its own, so one account update can notify up to three
    // times.
    _setTradingDisabled(a.status());
    _clearMarginCallWhenActive(a.status());
    _setMarginWarning(a, false);
  } else if (m.has_account_event()) {
    _onAccountEvent(m.account_event());
  } else if (m.has_position_update()) {
    _onPositionUpdate(m.position_update().position());
  }
}

void AccountNoticesController::_setTradingDisabled(v0::AccountStatus status) {
  const bool off = status == v0::ACCOUNT_STATUS_TRADING_DISABLED;
  if (off != _current->tradingDisabled) _publish({.tradingDisabled = off});
}

// Other statuses leave the margin call standing here; a snapshot, by contrast, clears it for
// anything but the margin-call status.
void AccountNoticesController::_clearMarginCallWhenActive(v0::AccountStatus status) {
  if (status == v0::ACCOUNT_STATUS_ACTIVE && _current->marginCall) _publish({.clearMarginCall = true});
}

void AccountNoticesController::_setMarginWarning(const v0::AccountUpdate& a, bool fromSnapshot) {
  std::optional<int> level;
  if (a.status() == v0::ACCOUNT_STATUS_ACTIVE && a.has_margin_warning_call_level_pct()) {
    level = int(a.margin_warning_call_level_pct());
  }
  const auto& shown = _current->marginWarning;
  if (level) {
    // A dismissed warning at level 80 stays hidden through updates that repeat 80, comes back when
    // the level becomes 90, and also comes back when a snapshot repeats 80.
    if (shown && shown->callLevelPct == *level && (!fromSnapshot || !shown->dismissed)) return;
    _publish({.marginWarning = MarginWarningNotice{*level, false}});
  } else if (shown) {
    _publish({.clearMarginWarning = true});
  }
}

void AccountNoticesController::_onSnapshot(const v0::AccountUpdate& a) {
  _setTradingDisabled(a.status());
  _setMarginWarning(a, true);
  if (a.status() == v0::ACCOUNT_STATUS_MARGIN_CALL) {
    // A snapshot in margin call builds a fresh notice, so an earlier dismissal does not carry
    // over.
    _publish({.marginCall = MarginCallNotice{a.margin_level_bp(), false}});
  } else if (_current->marginCall) {
    _publish({.clearMarginCall = true});
  }
}

void AccountNoticesController::_onAccountEvent(const v0::AccountEvent& e) {
  switch (e.kind()) {
    case v0::ACCOUNT_EVENT_KIND_MARGIN_CALL:
      _publish({.marginCall = MarginCallNotice{e.margin_level_bp(), false}});
      break;
    case v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED:
      _publish({.clearMarginCall = true});
      break;
    case v0::ACCOUNT_EVENT_KIND_STOP_OUT: {
      StopOutNotice n;
      n.positionIds.assign(e.closed_position_ids().begin(), e.closed_position_ids().end());
      // The serial is not set back by _reset(), so a later stop-out never repeats a number the
      // view has already handled.
      n.serial = ++_serial;
      _publish({.stopOut = std::move(n)});
      break;
    }
    case v0::ACCOUNT_EVENT_KIND_NEGATIVE_BALANCE_RESET:
      _publish({.negativeBalanceReset = true});
      break;
    default: break;
  }
}

void AccountNoticesController::_onPositionUpdate(const v0::Position& p) {
  if (!p.closed()) return;
  // Only these four reasons make a line; a position closed for another reason passes silently.
  switch (p.close_reason()) {
    case v0::CLOSE_REASON_SL:
    case v0::CLOSE_REASON_TP:
    case v0::CLOSE_REASON_DEALER_CLOSE:
    case v0::CLOSE_REASON_EXPIRY: break;
    default: return;
  }
  // A repeated update for a position whose line is still held changes nothing.
  for (const auto& n : _current->closes)
    if (n.positionId == p.position_id()) return;
  ClosedPositionNotice n;
  n.positionId = p.position_id();
  n.symbol = QString::fromStdString(p.symbol());
  n.side = p.side();
  n.volume = p.volume();
  n.closePrice = p.close_price();
  // Unknown digits stay unset, and the view then shows a dash instead of the price.
  if (const auto digits = _connection.symbolDirectory().digitsOf(QString::fromStdString(p.symbol()))) {
    n.digits = *digits;
  }
  n.profit = p.profit();
  n.currency = _connection.accountCurrency().value();
  n.reason = p.close_reason();
  std::vector<ClosedPositionNotice> closes{n};
  for (const auto& c : _current->closes) {
    // The new line goes first, so with five lines held the sixth pushes out the oldest.
    if (int(closes.size()) >= kCloses) break;
    closes.push_back(c);
  }
  _publish({.closes = std::move(closes)});
}

void AccountNoticesController::dismissClose(uint64_t positionId) {
  std::vector<ClosedPositionNotice> closes;
  bool found = false;
  for (const auto& c : _current->closes) {
    if (c.positionId == positionId) found = true;
    else closes.push_back(c);
  }
  // An unknown id publishes nothing, since every publication notifies even without a difference.
  if (found) _publish({.closes = std::move(closes)});
}

// The notice is kept and marked as dismissed instead of removed, because its presence still tells
// the view that a margin call is in force.
void AccountNoticesController::dismissMarginCall() {
  if (_current->marginCall && !_current->marginCall->dismissed) _publish({.marginCall = _current->marginCall->copyWith()});
}

void AccountNoticesController::dismissMarginWarning() {
  if (_current->marginWarning && !_current->marginWarning->dismissed) {
    _publish({.marginWarning = _current->marginWarning->copyWith()});
  }
}

void AccountNoticesController::dismissNegativeBalanceReset() {
  if (_current->negativeBalanceReset) _publish({.negativeBalanceReset = false});
}

void AccountNoticesController::dismissStopOut() {
  if (_current->stopOut) _publish({.clearStopOut = true});
}

}  // namespace qk
