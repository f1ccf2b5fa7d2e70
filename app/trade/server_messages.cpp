/*
 * Ties order sending to a connection through functions that hold guarded pointers, so they may
 * outlive it: subscribing and cancelling then do nothing, and sending returns none.
 */
#include "trade/server_messages.h"

#include <QPointer>

#include "core/connection/connection.h"

namespace qk {

ServerMessageStream serverMessagesOf(Connection& connection) {
  QPointer<MessageChannel> channel(&connection.messages());
  return [channel](ServerMessageListener listener) -> std::function<void()> {
    if (!channel) return [] {};
    const MessageChannel::ListenerId id = channel->listen([listener = std::move(listener)](const ServerMessagePtr& m) {
      // Null messages are dropped, as the listener takes a reference.
      if (m) listener(*m);
    });
    return [channel, id] {
      if (channel) channel->unlisten(id);
    };
  };
}

OutboxLink outboxLinkOf(Connection& connection, const QString& server, Clock* clock) {
  QPointer<Connection> conn(&connection);
  OutboxLink link;
  link.messages = serverMessagesOf(connection);
  link.sendCommand = [conn](v0::ClientMessage& command) -> std::optional<uint64_t> {
    if (!conn) return std::nullopt;
    return conn->sendCommand(command);
  };
  link.session = &connection.state();
  link.server = server;
  // Held as a plain pointer, so the clock must outlive its use through the link.
  link.clock = clock ? clock : &connection.clock();
  return link;
}

}  // namespace qk
