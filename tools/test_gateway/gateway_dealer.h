#pragma once

// The demo broker's dealing desk and account events, driven by typed
// commands (see help()): it holds the next market order for a dealer with a
// decision deadline, requotes it with a dealer price and an answer deadline
// (accept routes and fills it, decline or lateness refuses it), refuses
// stop changes on the wrong side and everything but closes and cancels
// while trading is off, and pushes margin warnings and calls, stop-outs,
// a negative-balance reset, server-side closes and pending orders that
// trigger and route, fail or partly fill, and on demand answers the next
// instant-execution order or close with a requote. Test infrastructure only.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"

class QTimer;

namespace qk::test {

class GatewayOrders;
class GatewayPeer;
class GatewayPositions;
class TestGateway;

class GatewayDealer : public QObject {
  Q_OBJECT
 public:
  // `figures` gives the account's figures as the broker sends them.
  GatewayDealer(TestGateway& gateway, GatewayOrders& orders, GatewayPositions& positions, uint64_t accountId,
                std::function<v0::AccountUpdate()> figures, QObject* parent = nullptr);
  ~GatewayDealer() override;

  // Runs one command line; the answer is a line to print.
  QString run(const QString& line);
  static QString help();
  // Reads command lines appended to `path` (made when missing).
  bool followFile(const QString& path);

  struct Held {
    uint64_t orderId = 0;
    QString key;
    v0::NewOrder order;
    int64_t decideByUs = 0;
    int64_t answerByUs = 0;
    int64_t dealerPrice = 0;
    bool requoted = false;
  };
  const std::map<uint64_t, Held>& held() const { return _held; }
  bool tradingOff() const { return _tradingOff; }
  // Where the held orders' ids come from; none: the counter.
  std::function<uint64_t()> ids;
  // The account status and margin warning the dealer set last, carried by
  // every later figures update of the account.
  void applyState(v0::AccountUpdate& figures) const;

 private:
  bool _intercept(GatewayPeer& peer, const v0::ClientMessage& m);
  bool _requote(GatewayPeer& peer, const v0::ClientMessage& m);
  void _broadcast(const v0::ServerMessage& m);
  v0::ExecutionReport _report(const Held& h, v0::OrderStatus status) const;
  void _end(uint64_t orderId, v0::OrderStatus status, v0::RejectCode code = v0::REJECT_CODE_NONE);
  void _fill(uint64_t orderId, int64_t price);
  void _armDeadline(uint64_t orderId);
  void _sendFigures(v0::AccountStatus status, std::optional<uint32_t> warnPct = std::nullopt, int64_t levelBp = -1);
  // The ids of the positions it closed.
  QStringList _closeBy(v0::CloseReason reason, const QStringList& ids);
  QString _trigger(const QString& how, const QStringList& ids);
  std::optional<int64_t> _price(const QString& symbol, v0::Side side) const;
  void _readFile();

  TestGateway& _gateway;
  GatewayOrders& _orders;
  GatewayPositions& _positions;
  uint64_t _accountId;
  std::function<v0::AccountUpdate()> _figures;
  std::optional<int> _holdNext;  // seconds the dealer gets for the next market order
  std::optional<int> _requoteNext;  // points the next instant order or close is requoted by
  QHash<QString, v0::ServerMessage> _requoted;  // the requotes given, by key, for a key sent again
  std::map<uint64_t, Held> _held;
  std::map<uint64_t, std::unique_ptr<QTimer>> _deadlines;
  bool _tradingOff = false;
  v0::AccountStatus _status = v0::ACCOUNT_STATUS_ACTIVE;
  std::optional<uint32_t> _warnPct;
  uint64_t _nextOrderId = 80'001;
  QString _file;
  qint64 _offset = 0;
  QString _partial;
  QTimer* _poll = nullptr;
};

}  // namespace qk::test
