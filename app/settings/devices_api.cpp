/*
 * Turns each device operation into one client message, waits for the server message that answers
 * it and hands back plain Qt values. list() goes straight to ask(), while the two revocations go
 * through askResult(), which pairs the answer with the command by request id. Failed outcomes are
 * thrown as DevicesException, so a caller meets them at its co_await and not in a return value.
 */
#include "settings/devices_api.h"

#include "core/connection/connection.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

DeviceEntry DeviceEntry::fromInfo(const v0::DeviceInfo& info) {
  // The braces fill DeviceEntry by position, so this order must match the field order in the
  // struct; two swapped strings would still compile.
  return {QString::fromStdString(info.device_id()),   QString::fromStdString(info.platform()),
          QString::fromStdString(info.app_version()), QString::fromStdString(info.label()),
          info.last_seen_us(),                        QString::fromStdString(info.last_ip_country()),
          info.current()};
}

QString devicesFailureName(DevicesFailure failure) {
  // Stays in place if the value matches no enumerator, so the name is never null.
  const char* name = "unavailable";
  switch (failure) {
    case DevicesFailure::offline: name = "offline"; break;
    case DevicesFailure::noAnswer: name = "noAnswer"; break;
    case DevicesFailure::refused: name = "refused"; break;
    case DevicesFailure::unavailable: name = "unavailable"; break;
  }
  return QStringLiteral("DevicesFailure.") + QLatin1String(name);
}

DevicesException::DevicesException(DevicesFailure failure)
    : std::runtime_error(("DevicesException(" + devicesFailureName(failure) + ")").toStdString()), _failure(failure) {}

ConnectionDevicesApi::ConnectionDevicesApi(Connection& connection, std::chrono::milliseconds limit,
                                           std::function<QString()> newRequestId)
    : _connection(connection), _limit(limit), _newRequestId(std::move(newRequestId)) {
  // Calling an empty std::function throws, so a missing generator is replaced here, once, before
  // any revocation needs an id.
  if (!_newRequestId) _newRequestId = [] { return newUuidV4(); };
}

QCoro::Task<ServerMessagePtr> ConnectionDevicesApi::ask(v0::ClientMessage command, AnswerTest isAnswer) {
  // Named first: g++ 12 destroys temporaries of a co_await expression twice.
  auto request = requestAnswer(_connection, std::move(command), std::move(isAnswer), _limit);
  const RequestAnswer answer = co_await std::move(request);
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw DevicesException(DevicesFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw DevicesException(DevicesFailure::noAnswer);
    case RequestAnswer::Outcome::error:
      // An error answer splits in two: a bad request becomes refused, any other code unavailable.
      throw DevicesException(knownOrZero(answer.error()->code()) == v0::ERROR_CODE_BAD_REQUEST
                                 ? DevicesFailure::refused
                                 : DevicesFailure::unavailable);
    case RequestAnswer::Outcome::answered: break;
  }
  co_return answer.message;
}

QCoro::Task<void> ConnectionDevicesApi::askResult(v0::ClientMessage command, const QString& requestId) {
  auto request = ask(std::move(command), answeredByRequestId(requestId));
  const ServerMessagePtr m = co_await std::move(request);
  // An answer that arrives can still say no, so refused covers both this case and the bad request
  // in ask().
  if (!m->request_result().ok()) throw DevicesException(DevicesFailure::refused);
}

QCoro::Task<QList<DeviceEntry>> ConnectionDevicesApi::list() {
  v0::ClientMessage command;
  // The call alone selects the request in the message; it has no fields to fill here.
  command.mutable_device_list_request();
  // This command carries no request id, so the answer is recognised by its kind.
  auto request = ask(std::move(command), [](const v0::ServerMessage& s) { return s.has_device_list(); });
  const ServerMessagePtr m = co_await std::move(request);
  QList<DeviceEntry> out;
  for (const v0::DeviceInfo& info : m->device_list().devices()) out << DeviceEntry::fromInfo(info);
  co_return out;
}

QCoro::Task<void> ConnectionDevicesApi::revoke(QString deviceId) {
  // The same id goes into the message and into the answer test; with two different ids the result
  // would not be matched.
  const QString requestId = _newRequestId();
  v0::ClientMessage command;
  auto* body = command.mutable_revoke_device();
  body->set_client_request_id(requestId.toStdString());
  body->set_device_id(deviceId.toStdString());
  auto request = askResult(std::move(command), requestId);
  co_await std::move(request);
}

QCoro::Task<void> ConnectionDevicesApi::revokeOthers() {
  const QString requestId = _newRequestId();
  v0::ClientMessage command;
  // No device id is sent, unlike in revoke().
  command.mutable_revoke_other_devices()->set_client_request_id(requestId.toStdString());
  auto request = askResult(std::move(command), requestId);
  co_await std::move(request);
}

}  // namespace qk
