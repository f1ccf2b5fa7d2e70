/*
 * Turns list, create and revoke into client messages, sends them through one shared coroutine and
 * converts the answers into plain values. That coroutine, ask, returns only when a matching answer
 * came and throws ApiKeysException for the other outcomes. Create and revoke carry a request id
 * which the answer must repeat; a list request has none, so an answer holding a key list is
 * accepted.
 */
#include "settings/api_keys_api.h"

#include "core/connection/connection.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

namespace {

QStringList textsOf(const google::protobuf::RepeatedPtrField<std::string>& items) {
  QStringList out;
  for (const std::string& s : items) out << QString::fromStdString(s);
  return out;
}

}  // namespace

ApiKeyEntry ApiKeyEntry::fromInfo(const v0::ApiKeyInfo& info) {
  // The values follow the declaration order of ApiKeyEntry. Swapping two neighbouring fields of
  // the same type there would still compile and mix them up here.
  return {QString::fromStdString(info.key_id()), QString::fromStdString(info.label()), textsOf(info.scopes()),
          textsOf(info.ip_allow()), info.last_used_at_us(), info.revoked(),
          QString::fromStdString(info.revoked_reason())};
}

QString apiKeysFailureName(ApiKeysFailure failure) {
  // Stays in place for a value outside the enum, so the name is never null.
  const char* name = "unavailable";
  switch (failure) {
    case ApiKeysFailure::offline: name = "offline"; break;
    case ApiKeysFailure::noAnswer: name = "noAnswer"; break;
    case ApiKeysFailure::wrongCode: name = "wrongCode"; break;
    case ApiKeysFailure::rateLimited: name = "rateLimited"; break;
    case ApiKeysFailure::mfaRequired: name = "mfaRequired"; break;
    case ApiKeysFailure::rejected: name = "rejected"; break;
    case ApiKeysFailure::notAllowed: name = "notAllowed"; break;
    case ApiKeysFailure::unavailable: name = "unavailable"; break;
  }
  return QStringLiteral("ApiKeysFailure.") + QLatin1String(name);
}

ApiKeysException::ApiKeysException(ApiKeysFailure failure)
    : std::runtime_error(("ApiKeysException(" + apiKeysFailureName(failure) + ")").toStdString()), _failure(failure) {}

ConnectionApiKeysApi::ConnectionApiKeysApi(Connection& connection, std::chrono::milliseconds limit,
                                           std::function<QString()> newRequestId)
    : _connection(connection), _limit(limit), _newRequestId(std::move(newRequestId)) {
  // An empty function would throw when called, so it is replaced here once and the requests can
  // call it unchecked.
  if (!_newRequestId) _newRequestId = [] { return newUuidV4(); };
}

// Separates the codes that have a failure of their own; the rest count as unavailable, so a new
// code needs a case here to be told apart.
ApiKeysFailure ConnectionApiKeysApi::failureOf(v0::ErrorCode code) {
  switch (knownOrZero(code)) {
    case v0::ERROR_CODE_MFA_INVALID: return ApiKeysFailure::wrongCode;
    case v0::ERROR_CODE_MFA_REQUIRED: return ApiKeysFailure::mfaRequired;
    case v0::ERROR_CODE_RATE_LIMITED: return ApiKeysFailure::rateLimited;
    case v0::ERROR_CODE_BAD_REQUEST: return ApiKeysFailure::rejected;
    case v0::ERROR_CODE_NOT_ALLOWED: return ApiKeysFailure::notAllowed;
    default: return ApiKeysFailure::unavailable;
  }
}

// Being a coroutine, it delivers its exceptions where the caller awaits the task, not where ask is
// called.
QCoro::Task<ServerMessagePtr> ConnectionApiKeysApi::ask(v0::ClientMessage command, AnswerTest isAnswer) {
  // Named first: g++ 12 destroys temporaries of a co_await expression twice.
  auto request = requestAnswer(_connection, std::move(command), std::move(isAnswer), _limit);
  const RequestAnswer answer = co_await std::move(request);
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw ApiKeysException(ApiKeysFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw ApiKeysException(ApiKeysFailure::noAnswer);
    // The error is read only under this outcome.
    case RequestAnswer::Outcome::error: throw ApiKeysException(failureOf(answer.error()->code()));
    case RequestAnswer::Outcome::answered: break;
  }
  co_return answer.message;
}

QCoro::Task<QList<ApiKeyEntry>> ConnectionApiKeysApi::list() {
  v0::ClientMessage command;
  // Selects the message's body though no field is set; its presence alone makes this a list
  // request.
  command.mutable_api_key_list_request();
  auto request = ask(std::move(command), [](const v0::ServerMessage& s) { return s.has_api_key_list(); });
  // The local pointer keeps the message alive while the loop reads the keys in place.
  const ServerMessagePtr m = co_await std::move(request);
  QList<ApiKeyEntry> out;
  for (const v0::ApiKeyInfo& info : m->api_key_list().keys()) out << ApiKeyEntry::fromInfo(info);
  co_return out;
}

QCoro::Task<CreatedApiKey> ConnectionApiKeysApi::create(QString label, QStringList scopes, QStringList ipAllow,
                                                        QString mfaCode, QByteArray publicKey) {
  const std::string requestId = _newRequestId().toStdString();
  v0::ClientMessage command;
  auto* body = command.mutable_api_key_create();
  body->set_client_request_id(requestId);
  body->set_label(label.toStdString());
  for (const QString& s : scopes) body->add_scopes(s.toStdString());
  for (const QString& ip : ipAllow) body->add_ip_allow(ip.toStdString());
  // The raw bytes are copied by length, so a zero byte inside the key does not cut it short.
  body->set_public_key(publicKey.toStdString());
  body->set_mfa_code(mfaCode.toStdString());
  // The id is captured by value because the test is moved into the request and must not depend on
  // this function's locals. Comparing it keeps the answer to another create from completing this
  // one.
  AnswerTest isAnswer = [requestId](const v0::ServerMessage& s) {
    return s.has_api_key_created() && s.api_key_created().client_request_id() == requestId;
  };
  auto request = ask(std::move(command), std::move(isAnswer));
  const ServerMessagePtr m = co_await std::move(request);
  co_return CreatedApiKey{QString::fromStdString(m->api_key_created().key_id())};
}

QCoro::Task<void> ConnectionApiKeysApi::revoke(QString keyId) {
  const std::string requestId = _newRequestId().toStdString();
  v0::ClientMessage command;
  auto* body = command.mutable_api_key_revoke();
  body->set_client_request_id(requestId);
  body->set_key_id(keyId.toStdString());
  AnswerTest isAnswer = [requestId](const v0::ServerMessage& s) {
    return s.has_api_key_revoked() && s.api_key_revoked().client_request_id() == requestId;
  };
  auto request = ask(std::move(command), std::move(isAnswer));
  // The answer's content is not needed, but awaiting it is what reports a failure: returning
  // normally means the gateway confirmed this request id.
  co_await std::move(request);
}

}  // namespace qk
