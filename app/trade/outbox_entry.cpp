/*
 * Sorts outbox states and commands into the groups the rest of the outbox asks about, and turns
 * states into stored names and back.
 */
#include "trade/outbox_entry.h"

namespace qk {

bool isUnanswered(OutboxState state) { return state == OutboxState::sending || state == OutboxState::unknown; }

bool isOpen(OutboxState state) { return isUnanswered(state) || state == OutboxState::routed; }

// The open states except `sending`: an entry still `sending` is open but is not sent again here.
bool isResentOnNewSession(OutboxState state) {
  return state == OutboxState::unknown || state == OutboxState::routed;
}

QString outboxStateName(OutboxState state) {
  switch (state) {
    case OutboxState::sending: return QStringLiteral("sending");
    case OutboxState::routed: return QStringLiteral("routed");
    case OutboxState::confirmed: return QStringLiteral("confirmed");
    case OutboxState::rejected: return QStringLiteral("rejected");
    case OutboxState::unknown: return QStringLiteral("unknown");
  }
  // Reached only by a value outside the enum, which then reads as `unknown`.
  return QStringLiteral("unknown");
}

// Searches through outboxStateName, so both directions share one spelling. A new state must join
// this list too, or its stored name comes back as nullopt.
std::optional<OutboxState> outboxStateNamed(const QString& name) {
  for (OutboxState s : {OutboxState::sending, OutboxState::routed, OutboxState::confirmed, OutboxState::rejected,
                        OutboxState::unknown}) {
    if (outboxStateName(s) == name) return s;
  }
  return std::nullopt;
}

OutboxEntry OutboxEntry::copyWith(const Change& change) const {
  OutboxEntry next = *this;
  if (change.state) next.state = *change.state;
  // Tests presence, not value: a given `false` is applied.
  if (change.resent) next.resent = *change.resent;
  // For the shared pointers null means "not given".
  if (change.report) next.report = change.report;
  if (change.result) next.result = change.result;
  if (change.errorCode) next.errorCode = change.errorCode;
  if (change.errorMessage) next.errorMessage = change.errorMessage;
  return next;
}

bool isRequestCommand(const v0::ClientMessage& command) {
  switch (command.body_case()) {
    case v0::ClientMessage::kCancelOrder:
    case v0::ClientMessage::kModifyOrder:
    case v0::ClientMessage::kModifyPosition:
    case v0::ClientMessage::kRequoteAnswer:
      return true;
    default:
      return false;
  }
}

// An entry without a command is neither a request nor an order.
bool OutboxEntry::isRequest() const { return command && isRequestCommand(*command); }
bool OutboxEntry::isNewOrder() const { return command && command->has_new_order(); }
bool OutboxEntry::isClose() const { return command && command->has_close_position(); }

}  // namespace qk
