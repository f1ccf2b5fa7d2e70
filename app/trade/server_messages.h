#pragma once

// How order sending reaches the connection: its server-message stream, its
// sendCommand and its session state. The one place that knows how the
// connection delivers its messages.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/connection/session_state.h"
#include "core/observable.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Clock;
class Connection;

using ServerMessageListener = std::function<void(const v0::ServerMessage&)>;
// Subscribes a listener; the result cancels the subscription.
using ServerMessageStream = std::function<std::function<void()>(ServerMessageListener)>;
// Stamps the next client sequence number and sends; none when not connected.
using SendCommand = std::function<std::optional<uint64_t>(v0::ClientMessage&)>;

// The connection's every server message, in arrival order.
ServerMessageStream serverMessagesOf(Connection& connection);

// What the order outbox is opened over.
struct OutboxLink {
  ServerMessageStream messages;
  SendCommand sendCommand;
  // Not owned; the connection may end before an opening does.
  QPointer<Observable<SessionStatePtr>> session;
  QString server;                                  // the build's gateway URL
  Clock* clock = nullptr;                          // null: the system clock
};

OutboxLink outboxLinkOf(Connection& connection, const QString& server, Clock* clock = nullptr);

}  // namespace qk
