#pragma once

// The market watch's one listener on the connection's server messages: it
// hands each Tick, DayStats and SymbolSpec to its handler and ignores every
// other body. Stops at stop() or when destroyed.

#include <QObject>
#include <QPointer>
#include <functional>

#include "core/connection/message_channel.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

class MarketMessages : public QObject {
  Q_OBJECT
 public:
  struct Handlers {
    std::function<void(const v0::Tick&)> tick;
    std::function<void(const v0::DayStats&)> dayStats;
    std::function<void(const v0::SymbolSpec&)> symbolSpec;
  };

  MarketMessages(Connection& connection, Handlers handlers, QObject* parent = nullptr);
  ~MarketMessages() override;
  void stop();

 private:
  Handlers _handlers;
  QPointer<MessageChannel> _channel;
  MessageChannel::ListenerId _listening = 0;
};

}  // namespace qk
