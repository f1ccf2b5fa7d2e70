/*
 * Puts the key operations behind an abstract interface, so that callers need not know the
 * connection that carries them. Results arrive through QCoro tasks, and a failure the connection
 * version recognises surfaces as an ApiKeysException when the task is awaited.
 */
#pragma once

// Listing, creating and revoking the account's API keys over the session.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "core/connection/request_answer.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

struct ApiKeyEntry {
  QString keyId;
  QString label;
  QStringList scopes;
  QStringList ipAllow;
  int64_t lastUsedUs = 0;  // 0 or less: never used
  bool revoked = false;
  // Copied from the message whether or not `revoked` is set.
  QString revokedReason;

  static ApiKeyEntry fromInfo(const v0::ApiKeyInfo& info);
};

struct CreatedApiKey {
  QString keyId;
};

// What the create form hands over.
struct ApiKeyDraft {
  QString label;
  QStringList scopes;
  QStringList ipAllow;
  // Goes out with the create request; revoke takes no code.
  QString mfaCode;
};

// The first two mean that no answer arrived; the others come from the gateway's error codes. A new
// value also needs its case in apiKeysFailureName, or it is named "unavailable".
enum class ApiKeysFailure { offline, noAnswer, wrongCode, rateLimited, mfaRequired, rejected, notAllowed, unavailable };

// "ApiKeysFailure.offline", ...
QString apiKeysFailureName(ApiKeysFailure failure);

class ApiKeysException : public std::runtime_error {
 public:
  explicit ApiKeysException(ApiKeysFailure failure);
  ApiKeysFailure failure() const { return _failure; }
  QString toString() const { return QString::fromStdString(what()); }

 private:
  ApiKeysFailure _failure;
};

class ApiKeysApi {
 public:
  virtual ~ApiKeysApi() = default;
  virtual QCoro::Task<QList<ApiKeyEntry>> list() = 0;
  // Arguments are taken by value so that the coroutine owns them; a reference could dangle once it
  // is suspended.
  virtual QCoro::Task<CreatedApiKey> create(QString label, QStringList scopes, QStringList ipAllow, QString mfaCode,
                                            QByteArray publicKey) = 0;
  virtual QCoro::Task<void> revoke(QString keyId) = 0;
};

class ConnectionApiKeysApi : public ApiKeysApi {
 public:
  explicit ConnectionApiKeysApi(Connection& connection, std::chrono::milliseconds limit = kRequestLimit,
                                std::function<QString()> newRequestId = {});

  QCoro::Task<QList<ApiKeyEntry>> list() override;
  QCoro::Task<CreatedApiKey> create(QString label, QStringList scopes, QStringList ipAllow, QString mfaCode,
                                    QByteArray publicKey) override;
  QCoro::Task<void> revoke(QString keyId) override;

  static ApiKeysFailure failureOf(v0::ErrorCode code);

 private:
  QCoro::Task<ServerMessagePtr> ask(v0::ClientMessage command, AnswerTest isAnswer);

  // Not owned: the connection must outlive this object and the requests it has running.
  Connection& _connection;
  std::chrono::milliseconds _limit;
  std::function<QString()> _newRequestId;
};

}  // namespace qk
