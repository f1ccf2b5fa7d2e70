#pragma once

// The gateway's market side for the tests and the demo: it keeps each
// socket's subscriptions as Subscribe and Unsubscribe change them, answers
// SymbolSpecRequest with the specifications it knows (with their session
// windows) or ERROR_CODE_UNKNOWN_SYMBOL, and sends scripted ticks (stale
// ones too) and day statistics. Test infrastructure only.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

struct SessionWindowFields {
  uint32_t weekday = 0;  // 0 = Monday
  uint32_t openMinute = 0;
  uint32_t closeMinute = 1440;
};

v0::SymbolSpec symbolSpecOf(const QString& name, uint32_t digits = 5,
                            const std::vector<SessionWindowFields>& sessions = {},
                            v0::PriceOrigin origin = v0::PRICE_ORIGIN_SIMULATED);
v0::ServerMessage symbolSpecMessage(const v0::SymbolSpec& spec);
v0::ServerMessage tickOf(const QString& symbol, int64_t bid, int64_t ask, int64_t tsUs = 0, bool stale = false);
v0::ServerMessage dayStatsOf(const QString& symbol, int64_t open, int64_t high, int64_t low);

// The demo broker's symbols: forex majors and crosses, metals, indices and
// crypto (about forty), with simulated prices except the two perpetuals.
std::vector<v0::SymbolBrief> demoMarketSymbols();

class GatewayMarket {
 public:
  enum class SpecReply {
    answer,       // the specification, or UNKNOWN_SYMBOL for a name it does not know
    unavailable,  // Error INTERNAL for the request
    otherError,   // Error UNKNOWN_SYMBOL for another sequence number, then silence
    silent,       // no answer
  };

  explicit GatewayMarket(TestGateway& gateway);
  ~GatewayMarket();

  void addSpec(const v0::SymbolSpec& spec);
  void setSpecReply(SpecReply reply) { _reply = reply; }

  // Every Subscribe and Unsubscribe received, in order.
  QList<v0::ClientMessage> subscriptionFrames() const;
  // The symbols of each Subscribe (or Unsubscribe) frame, in order.
  QList<QStringList> subscribeFrames() const;
  QList<QStringList> unsubscribeFrames() const;
  // What `peer` is subscribed to now.
  std::set<QString> subscribedOn(const GatewayPeer& peer) const;
  QList<QString> specRequests() const;

  // Sends a tick to every open socket subscribed to its symbol; the count.
  int sendTick(const QString& symbol, int64_t bid, int64_t ask, int64_t tsUs = 0, bool stale = false);
  // Told of every tick sent, subscribed or not (a book triggers orders).
  std::function<void(const QString& symbol, int64_t bid, int64_t ask)> onPrice;
  int sendDayStats(const QString& symbol, int64_t open, int64_t high, int64_t low);

  // Demo: answers specifications of `symbols` (open around the clock on
  // weekdays) and streams a random walk to subscribers every `every`.
  void serveDemo(const std::vector<v0::SymbolBrief>& symbols, std::chrono::milliseconds every);
  // The demo's current bid of a symbol, none when it has none.
  std::optional<int64_t> demoBid(const QString& symbol) const;

 private:
  void onSubscribe(GatewayPeer& peer, const v0::ClientMessage& m, bool add);
  void onSpecRequest(GatewayPeer& peer, const v0::ClientMessage& m);
  int sendToSubscribers(const QString& symbol, const v0::ServerMessage& m);
  void demoStep();

  TestGateway& _gateway;
  std::map<QString, v0::SymbolSpec> _specs;
  SpecReply _reply = SpecReply::answer;
  QHash<const GatewayPeer*, std::set<QString>> _subscribed;
  std::unique_ptr<QTimer> _demo;
  std::map<QString, std::pair<int64_t, int64_t>> _demoPrices;  // bid, spread
  std::map<QString, std::array<int64_t, 3>> _demoDay;          // open, high, low
};

}  // namespace qk::test
