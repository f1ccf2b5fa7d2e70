#pragma once

// Deleting a demo account over the session. A confirmation that arrives
// after the wait has ended still counts: the adapter keeps listening after
// a time-out, and a later DeleteAccountResult for any pending request runs
// the forget step once, even after the screen that asked has gone. The
// adapter keeps itself alive while it listens.

#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>
#include <qcoro/qcorotask.h>

#include "core/connection/message_channel.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

enum class DeleteAccountFailure { offline, noAnswer, codeRequired, wrongCode, wrongPassword, rateLimited, unavailable };

QString deleteAccountFailureName(DeleteAccountFailure failure);

class DeleteAccountException : public std::runtime_error {
 public:
  explicit DeleteAccountException(DeleteAccountFailure failure);
  DeleteAccountFailure failure() const { return _failure; }

 private:
  DeleteAccountFailure _failure;
};

class DeleteAccountApi {
 public:
  virtual ~DeleteAccountApi() = default;
  // Completes once the account is deleted and forgotten here; throws
  // DeleteAccountException otherwise. The password goes as typed.
  virtual QCoro::Task<void> deleteAccount(QString code, QString password) = 0;
};

class ConnectionDeleteAccountApi final : public DeleteAccountApi,
                                         public std::enable_shared_from_this<ConnectionDeleteAccountApi> {
 public:
  static constexpr std::chrono::milliseconds kLimit{45000};
  using ForgetStep = std::function<QCoro::Task<void>()>;

  static std::shared_ptr<ConnectionDeleteAccountApi> create(Connection& connection, ForgetStep forget,
                                                            std::chrono::milliseconds limit = kLimit,
                                                            std::function<QString()> newRequestId = {});
  ~ConnectionDeleteAccountApi() override;

  QCoro::Task<void> deleteAccount(QString code, QString password) override;

  static DeleteAccountFailure failureOf(v0::ErrorCode code, const QString& message);

  bool isDone() const { return _done; }
  bool isListening() const { return _listener != 0; }
  int pendingCount() const { return int(_pending.size()); }

 private:
  struct Answer {
    bool ok = false;
    std::optional<v0::Error> error;  // none after a time-out
  };
  struct Wait;

  ConnectionDeleteAccountApi(Connection& connection, ForgetStep forget, std::chrono::milliseconds limit,
                             std::function<QString()> newRequestId);
  void _watch();
  void _end();
  void _stopIfIdle();
  void _onMessage(const ServerMessagePtr& message);
  void _settle(Answer answer);
  QCoro::Task<void> _forget();

  QPointer<Connection> _connection;
  ForgetStep _forgetStep;
  std::chrono::milliseconds _limit;
  std::function<QString()> _newRequestId;
  std::vector<std::pair<uint64_t, std::string>> _pending;  // sequence number, client request id
  MessageChannel::ListenerId _listener = 0;
  std::shared_ptr<ConnectionDeleteAccountApi> _self;  // held while listening
  bool _done = false;
  std::shared_ptr<Wait> _current;
};

}  // namespace qk
