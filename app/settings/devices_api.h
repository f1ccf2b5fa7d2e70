/*
 * Declares an abstract set of device operations and its implementation over a Connection, together
 * with the values and the exception they use. The operations are coroutines: success yields the
 * list or nothing, and failure is thrown as a DevicesException carrying a DevicesFailure.
 */
#pragma once

// The devices where the account is signed in, and signing them out, over
// the session.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "core/connection/request_answer.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

struct DeviceEntry {
  QString deviceId;
  QString platform;
  QString appVersion;
  QString label;
  int64_t lastSeenUs = 0;  // 0 or less: none
  QString lastIpCountry;
  bool current = false;

  static DeviceEntry fromInfo(const v0::DeviceInfo& info);
};

enum class DevicesFailure { offline, noAnswer, refused, unavailable };

QString devicesFailureName(DevicesFailure failure);

// Keeps the failure as a value for code to branch on, and as text for logs: offline reads
// "DevicesException(DevicesFailure.offline)".
class DevicesException : public std::runtime_error {
 public:
  explicit DevicesException(DevicesFailure failure);
  DevicesFailure failure() const { return _failure; }
  QString toString() const { return QString::fromStdString(what()); }

 private:
  DevicesFailure _failure;
};

// Callers can hold this interface and be given another implementation; the virtual destructor lets
// them delete it through the base.
class DevicesApi {
 public:
  virtual ~DevicesApi() = default;
  virtual QCoro::Task<QList<DeviceEntry>> list() = 0;
  virtual QCoro::Task<void> revoke(QString deviceId) = 0;
  virtual QCoro::Task<void> revokeOthers() = 0;
};

class ConnectionDevicesApi : public DevicesApi {
 public:
  explicit ConnectionDevicesApi(Connection& connection, std::chrono::milliseconds limit = kRequestLimit,
                                std::function<QString()> newRequestId = {});
  QCoro::Task<QList<DeviceEntry>> list() override;
  QCoro::Task<void> revoke(QString deviceId) override;
  QCoro::Task<void> revokeOthers() override;

 private:
  QCoro::Task<ServerMessagePtr> ask(v0::ClientMessage command, AnswerTest isAnswer);
  // The id is taken by reference, so the caller must keep it alive until the task is awaited.
  QCoro::Task<void> askResult(v0::ClientMessage command, const QString& requestId);

  // Not owned: the connection must outlive this object.
  Connection& _connection;
  std::chrono::milliseconds _limit;
  std::function<QString()> _newRequestId;
};

}  // namespace qk
