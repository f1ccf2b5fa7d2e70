#pragma once

// Trading commands answered by the local test gateway: execution reports of
// every status, request results, scripted errors that refer to the
// command's client sequence number, and answers held back on demand. Every
// key it executed is remembered: a repeated key gets the same last answer
// marked duplicate and is not executed again. Test infrastructure only.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

// One answer to a command.
struct OrderStep {
  std::optional<v0::OrderStatus> status;  // an ExecutionReport
  std::optional<bool> ok;                 // a RequestResult
  std::optional<v0::ErrorCode> error;     // an Error referring to the command
  QString errorMessage;
  v0::RejectCode rejectCode = v0::REJECT_CODE_NONE;
  std::optional<uint64_t> orderId;  // the order's own id unless given

  static OrderStep report(v0::OrderStatus status) { return {.status = status}; }
  static OrderStep result(bool ok) { return {.ok = ok}; }
  static OrderStep fail(v0::ErrorCode code, QString message = {}) {
    return {.error = code, .errorMessage = std::move(message)};
  }
};

class GatewayOrders : public QObject {
  Q_OBJECT
 public:
  // Installs the answers on `gateway`, which must outlive this.
  explicit GatewayOrders(TestGateway& gateway, QObject* parent = nullptr);
  ~GatewayOrders() override;

  // The answers of the next new key; scripts are used in the order given.
  // Without a script: a market order or a close fills, a pending order
  // rests, a request is accepted. A script that ends in an error leaves the
  // key unexecuted.
  void script(std::vector<OrderStep> steps) { _scripts.push_back(std::move(steps)); }
  // The answers of the next arrival of `key`, also of a key executed before.
  void scriptKey(const QString& key, std::vector<OrderStep> steps) { _keyScripts[key].push_back(std::move(steps)); }
  // While held, answers wait (the command is executed all the same).
  // A refusal for a command that breaks the broker's rules, or none; asked
  // after the scripts, before the default answers.
  using Check = std::function<std::optional<OrderStep>(const v0::ClientMessage&)>;
  void setCheck(Check check) { _check = std::move(check); }
  const Check& check() const { return _check; }
  // Asked first for every trading command; true: it answered the command
  // itself (a dealing desk), and nothing else happens here.
  std::function<bool(GatewayPeer& peer, const v0::ClientMessage& command)> intercept;

  void hold(bool held);
  void release() { hold(false); }
  int heldCount() const { return int(_held.size()); }

  // How often a key was executed (0 or 1) and how often it arrived.
  int executions(const QString& key) const { return _executions.value(key); }
  int arrivals(const QString& key) const { return _arrivals.value(key); }
  // Keys in the order they first arrived.
  const QList<QString>& keys() const { return _keys; }
  int totalExecutions() const;

  // The key of a trading command, empty for other bodies.
  static QString keyOf(const v0::ClientMessage& message);
  // A new deal id, from the counter of every fill reported here.
  uint64_t takeDealId() { return take(_nextDealId); }
  // Where new order, deal and position ids come from; none: the counters.
  std::function<uint64_t()> ids;

  // Told of every answer of an executed command, as it is made (a book of
  // positions follows them).
  // The price a filled close is reported at; none: 0.
  std::function<int64_t(const v0::ClosePosition& close)> closePrice;
  // The open position a close names, so its report tells the symbol, side
  // and the volume of a whole close (volume 0).
  std::function<std::optional<v0::Position>(const v0::ClosePosition& close)> closedPosition;
  std::function<void(GatewayPeer& peer, const v0::ClientMessage& command, const v0::ServerMessage& answer)>
      onAnswered;

 signals:
  void commandArrived(const QString& key);

 private:
  void onCommand(GatewayPeer& peer, const v0::ClientMessage& message);
  v0::ServerMessage answerOf(const v0::ClientMessage& message, const OrderStep& step, uint64_t orderId);
  void send(GatewayPeer& peer, v0::ServerMessage message);

  TestGateway& _gateway;
  std::deque<std::vector<OrderStep>> _scripts;
  QHash<QString, std::deque<std::vector<OrderStep>>> _keyScripts;
  bool _holding = false;
  struct Held {
    QPointer<GatewayPeer> peer;
    v0::ServerMessage message;
  };
  std::vector<Held> _held;
  QHash<QString, int> _executions;
  QHash<QString, int> _arrivals;
  QHash<QString, v0::ServerMessage> _lastAnswers;
  QList<QString> _keys;
  uint64_t take(uint64_t& counter) { return ids ? ids() : counter++; }
  uint64_t _nextOrderId = 5001;
  uint64_t _nextDealId = 9001;
  uint64_t _nextPositionId = 7001;
  Check _check;
};

}  // namespace qk::test
