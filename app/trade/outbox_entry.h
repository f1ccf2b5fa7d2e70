#pragma once

// One stored trading command of the order outbox, its life state and the
// status screens show for it.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk {

enum class OutboxState { sending, routed, confirmed, rejected, unknown };

// No answer yet: stored and sent in this session, or of no known outcome.
bool isUnanswered(OutboxState state);
// Not settled: unanswered or routed.
bool isOpen(OutboxState state);
// Sent again when a new session of its account starts.
bool isResentOnNewSession(OutboxState state);
// The stored name: "sending", "routed", "confirmed", "rejected", "unknown".
QString outboxStateName(OutboxState state);
std::optional<OutboxState> outboxStateNamed(const QString& name);

// What a screen shows for an entry; computed, never stored.
enum class OutboxDisplay { sending, checking, statusUnknown, pendingConfirmation, confirmed, rejected };

// An error of the outbox's own rules (as opposed to a storage error).
class OutboxStateError : public std::runtime_error {
 public:
  explicit OutboxStateError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Immutable: a change makes a new entry with the same key. The messages are
// shared between copies and never changed after the entry is made.
struct OutboxEntry {
  QString key;
  int64_t accountId = 0;
  QString server;
  std::shared_ptr<const v0::ClientMessage> command;
  OutboxState state = OutboxState::sending;
  int64_t createdUs = 0;
  bool resent = false;
  std::shared_ptr<const v0::ExecutionReport> report;
  std::shared_ptr<const v0::RequestResult> result;
  std::optional<v0::ErrorCode> errorCode;
  std::optional<QString> errorMessage;

  // The fields a change may replace; a field not given keeps its value, so
  // a change never clears one.
  struct Change {
    std::optional<OutboxState> state;
    std::optional<bool> resent;
    std::shared_ptr<const v0::ExecutionReport> report;
    std::shared_ptr<const v0::RequestResult> result;
    std::optional<v0::ErrorCode> errorCode;
    std::optional<QString> errorMessage;
  };
  OutboxEntry copyWith(const Change& change) const;

  // Cancels, modifications and requote answers (answered by RequestResult);
  // new orders and closes are orders (answered by ExecutionReport).
  bool isRequest() const;
  // The command's body is a NewOrder / a ClosePosition.
  bool isNewOrder() const;
  bool isClose() const;
};

using OutboxList = std::shared_ptr<const std::vector<OutboxEntry>>;

// Whether a command body is a request (see OutboxEntry::isRequest).
bool isRequestCommand(const v0::ClientMessage& command);

}  // namespace qk
