#pragma once

// The gateway's side of the price alerts: it keeps each account's alerts,
// answers AlertSet with the stored AlertInfo (echoing the request id),
// AlertListRequest with the list and AlertDelete with a RequestResult (ok
// false for an alert it does not hold), refuses a 101st active alert, and
// fires an alert when a price it is told of reaches it, unless the alert
// has expired. Each request can be scripted to answer otherwise. Test
// infrastructure only.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

class GatewayAlerts {
 public:
  static constexpr int kActiveLimit = 100;

  enum class Reply {
    byRules,
    error,          // Error with the script's code and message for the command's sequence number
    notOk,          // deletes only: RequestResult with ok false
    otherSeqError,  // an Error for another sequence number, then silence
    silent,
  };
  struct Script {
    Reply reply = Reply::byRules;
    v0::ErrorCode code = v0::ERROR_CODE_BAD_REQUEST;
    std::string message;
    int times = -1;  // how many requests it answers; -1: all
  };

  explicit GatewayAlerts(TestGateway& gateway);
  // The gateway outlives it and then stays silent to alert requests.
  ~GatewayAlerts();

  // The account a socket is signed in to (one account when unset); an empty
  // answer means none, and such a socket is never told of a fired alert.
  std::function<QString(GatewayPeer&)> accountOf;
  // The gateway's clock (UTC µs); the wall clock when unset.
  std::function<int64_t()> nowUs;

  Script set, list, remove;

  QList<v0::AlertInfo>& alerts(const QString& account = {});
  // Adds an alert as if set earlier; answers its id.
  uint64_t add(const v0::AlertSet& spec, int64_t createdUs, int64_t firedUs = 0, const QString& account = {});
  // Fires every alert whose condition the quote meets; the number fired.
  int onPrice(const QString& symbol, int64_t bid, int64_t ask);
  // Marks an alert fired and pushes AlertFired to its account's sockets.
  void fire(const QString& account, uint64_t alertId, int64_t tsUs);

 private:
  QString accountId(GatewayPeer& peer) const;
  int64_t now() const;
  bool scripted(GatewayPeer& peer, const v0::ClientMessage& m, Script& s, const std::string& requestId);
  void onSet(GatewayPeer& peer, const v0::ClientMessage& m);
  void onList(GatewayPeer& peer, const v0::ClientMessage& m);
  void onDelete(GatewayPeer& peer, const v0::ClientMessage& m);

  TestGateway& _gateway;
  QHash<QString, QList<v0::AlertInfo>> _accounts;
  uint64_t _nextId = 7001;
};

}  // namespace qk::test
