#pragma once

// The price alerts' requests to the gateway: create, delete, list and
// replace, each answered or ended by a typed failure. The gateway keeps the
// alerts and watches the prices; the alerts store is the only caller.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "core/connection/request_answer.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Connection;

enum class AlertsFailure { offline, noAnswer, rateLimited, limitReached, unknownSymbol, refused, unavailable };

// "offline", "noAnswer", ...
QString alertsFailureName(AlertsFailure failure);

// Every failed alert request ends in one; its text is "AlertsException(" + failure + ")".
class AlertsException : public std::runtime_error {
 public:
  explicit AlertsException(AlertsFailure failure);
  AlertsFailure failure() const { return _failure; }

 private:
  AlertsFailure _failure;
};

// A replace whose new alert was created while the old one stayed.
class ReplaceIncomplete : public std::runtime_error {
 public:
  ReplaceIncomplete(v0::AlertInfo created, AlertsException cause);
  const v0::AlertInfo& created() const { return _created; }
  const AlertsException& cause() const { return _cause; }

 private:
  v0::AlertInfo _created;
  AlertsException _cause;
};

class ConnectionAlertsApi {
 public:
  static constexpr std::chrono::milliseconds kAnswerLimit{10000};
  static constexpr std::chrono::milliseconds kRetryWait{250};
  // The gateway's refusal text when the account holds its most alerts.
  static constexpr const char* kLimitPrefix = "100 active alerts is the limit";

  // Timers run on the connection's clock. Without `newRequestId` each
  // request takes a new UUID version 4.
  explicit ConnectionAlertsApi(Connection& connection, std::function<QString()> newRequestId = {});
  ~ConnectionAlertsApi();
  ConnectionAlertsApi(const ConnectionAlertsApi&) = delete;
  ConnectionAlertsApi& operator=(const ConnectionAlertsApi&) = delete;

  // The stored alert; the one retry after a rate limit sends the same request id.
  QCoro::Task<v0::AlertInfo> create(v0::AlertSet spec);
  // Each attempt takes a new request id. Only an `ok` answer deletes: an
  // answer with `ok` false fails as unavailable and the alert stays.
  QCoro::Task<void> deleteAlert(uint64_t alertId);
  // The account's alerts in the gateway's order.
  QCoro::Task<QList<v0::AlertInfo>> list();
  // Creates the new alert, then deletes the old one; ReplaceIncomplete when
  // only the first half succeeded.
  QCoro::Task<v0::AlertInfo> replace(uint64_t oldAlertId, v0::AlertSet spec);
  // Ends every waiting request with offline; nothing is sent afterwards.
  void close();

  static AlertsFailure _failureOf(const v0::Error& error);
  // Requests waiting for their answer.
  int waiting() const { return int(_waits->size()); }

 private:
  struct Wait;
  QCoro::Task<ServerMessagePtr> _ask(v0::ClientMessage envelope, AnswerTest matcher);
  QCoro::Task<v0::AlertInfo> _createOnce(v0::ClientMessage envelope, std::string requestId);
  QCoro::Task<void> _deleteOnce(uint64_t alertId);
  QCoro::Task<QList<v0::AlertInfo>> _listOnce();
  QCoro::Task<void> _retryWait();

  Connection& _connection;
  std::function<QString()> _newRequestId;
  std::shared_ptr<std::set<std::shared_ptr<Wait>>> _waits;
  QkLifetime _life;  // ended by close(); last: ends before the other members go
};

}  // namespace qk
