#pragma once

// The demo broker's book: each account's open positions and resting pending
// orders. It sends them in a Snapshot at sign-in, opens a position for a
// filled market order, closes whole or part for a filled close, cancels and
// modifies on an accepted request, and triggers a resting order when the
// price crosses it (routed, then filled). Test infrastructure only.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayOrders;
class GatewayPeer;

class GatewayPositions : public QObject {
  Q_OBJECT
 public:
  // Follows what `orders` answers; both must outlive this.
  explicit GatewayPositions(GatewayOrders& orders, QObject* parent = nullptr);
  ~GatewayPositions() override;

  struct Book {
    std::map<uint64_t, v0::Position> positions;     // by id
    std::map<uint64_t, v0::ExecutionReport> orders;  // resting, by order id
    std::map<uint64_t, v0::NewOrder> placed;         // the order each was placed with
    bool seeded = false;
  };

  // The account's book; made (and seeded, when seeding is on) on first use.
  Book& book(uint64_t accountId);
  // Seeds each new account with a few positions around the prices known
  // then, and with pending orders where seedsOrders says so.
  void setSeeding(bool on) { _seeding = on; }
  // Whether a new account's seed holds pending orders too (placed on no
  // device of the account, so known to the gateway alone); none: every one.
  std::function<bool(uint64_t accountId)> seedsOrders;

  // At sign-in: `peer` now trades for `accountId`; sends the Snapshot.
  void startSession(GatewayPeer& peer, uint64_t accountId, const v0::AccountUpdate& figures);
  // A new price: resting orders it crosses trigger.
  void onPrice(const QString& symbol, int64_t bid, int64_t ask);
  std::optional<std::pair<int64_t, int64_t>> priceOf(const QString& symbol) const;

  // Adds a position or a resting order directly (tests).
  void addPosition(uint64_t accountId, v0::Position position);
  void addOrder(uint64_t accountId, const v0::NewOrder& order);
  // The accounts with a book, and a position's change told to its account.
  std::vector<uint64_t> accounts() const;
  void sendPosition(uint64_t accountId, const v0::Position& position);

  // Told of every fill that opens a position or closes part or all of one.
  std::function<void(uint64_t accountId, const v0::Position& position, bool opening, int64_t volume, int64_t price,
                     int64_t tsUs)>
      onFill;

  // The server closes a position (stop loss, take profit, the dealer, a
  // stop-out) at `price`: the closed position, with its profit, goes to its
  // account and to onServerClose. None when the account has no such position.
  std::optional<v0::Position> close(uint64_t accountId, uint64_t positionId, v0::CloseReason reason, int64_t price);
  // The profit of closing `volume` of a position at a price; none: 0.
  std::function<std::optional<int64_t>(const v0::Position&, int64_t volume, int64_t price)> profitOf;
  std::function<void(uint64_t accountId, const v0::Position& closed)> onServerClose;
  // Where new position and order ids come from; none: the counters.
  std::function<uint64_t()> ids;

 private:
  void onAnswered(GatewayPeer& peer, const v0::ClientMessage& command, const v0::ServerMessage& answer);
  void seed(uint64_t accountId, Book& b);
  void sendTo(uint64_t accountId, const v0::ServerMessage& message);
  void trigger(uint64_t accountId, uint64_t orderId, int64_t price);
  std::optional<uint64_t> accountOf(GatewayPeer& peer) const;
  uint64_t take(uint64_t& counter) { return ids ? ids() : counter++; }

  GatewayOrders& _orders;
  std::map<uint64_t, Book> _books;
  QHash<GatewayPeer*, uint64_t> _accountOn;
  std::vector<QPointer<GatewayPeer>> _peers;
  QHash<QString, std::pair<int64_t, int64_t>> _prices;
  bool _seeding = true;
  uint64_t _nextPositionId = 30'001;
  uint64_t _nextOrderId = 60'001;
};

}  // namespace qk::test
