/*
 * Registers one callback on the connection's message channel at construction and passes the
 * payload of matching messages to the handlers. Destruction ends the listening through the same
 * path as an explicit stop.
 */
#include "market/market_messages.h"

#include "core/connection/connection.h"

namespace qk {

MarketMessages::MarketMessages(Connection& connection, Handlers handlers, QObject* parent)
    : QObject(parent), _handlers(std::move(handlers)), _channel(&connection.messages()) {
  _listening = _channel->listen(this, [this](const ServerMessagePtr& m) {
    switch (m->body_case()) {
      case v0::ServerMessage::kTick:
        // Handlers are optional; a message without one is dropped.
        if (_handlers.tick) _handlers.tick(m->tick());
        break;
      case v0::ServerMessage::kDayStats:
        if (_handlers.dayStats) _handlers.dayStats(m->day_stats());
        break;
      case v0::ServerMessage::kSymbolSpec:
        if (_handlers.symbolSpec) _handlers.symbolSpec(m->symbol_spec());
        break;
      default: break;
    }
  });
}

MarketMessages::~MarketMessages() { stop(); }

void MarketMessages::stop() {
  // The channel may be destroyed first, which clears the guarded pointer. Zeroing the id makes a
  // second stop do nothing.
  if (_channel && _listening) _channel->unlisten(_listening);
  _listening = 0;
}

}  // namespace qk
