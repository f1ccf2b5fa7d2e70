/*
 * Answers logins on the test gateway from a list of accounts, by refresh token or by name and
 * password with an optional two-step code. Each login is recorded first, then a set fault
 * overrides the account rules, and a successful one ends in accept, which issues fresh tokens.
 * Those refresh tokens go into a table that maps them back to a login, which is how a later resume
 * finds its account. Heartbeats are echoed with the gateway's time beside the client's.
 */
#include "test_gateway/gateway_sign_in.h"

#include <QUuid>

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

using Body = v0::ClientMessage::BodyCase;

QString newToken() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

GatewaySignIn::GatewaySignIn(TestGateway& gateway, QObject* parent) : QObject(parent), _gateway(gateway) {
  _gateway.on(Body::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage& m) { onLogin(peer, m); });
  _gateway.on(Body::kHeartbeat, [](GatewayPeer& peer, const v0::ClientMessage& m) {
    peer.send(heartbeatEcho(wallNowUs(), m.heartbeat().ts_us()));
  });
  _gateway.answerLogout();
}

void GatewaySignIn::addAccount(SignInAccount account) { _accounts << std::move(account); }

// The login is not checked here. A token for a login without an account is refused as expired when
// it is used.
QString GatewaySignIn::issueRefreshToken(const QString& login) {
  const QString token = newToken();
  _refreshTokens.insert(token, login);
  return token;
}

// The pointer refers into _accounts, so it must not be kept across addAccount, which may move the
// elements.
const SignInAccount* GatewaySignIn::find(const QString& login) const {
  for (const auto& a : _accounts) {
    if (a.login == login) return &a;
  }
  return nullptr;
}

void GatewaySignIn::onLogin(GatewayPeer& peer, const v0::ClientMessage& message) {
  const v0::Login& login = message.login();
  _logins << login;
  const uint64_t ref = message.client_seq();
  switch (_fault) {
    case SignInFault::none: break;
    case SignInFault::unknownBrand:
      peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_BRAND, QStringLiteral("unknown brand"), ref));
      return;
    case SignInFault::protocolVersion:
      peer.send(errorMessage(v0::ERROR_CODE_PROTOCOL_VERSION, QStringLiteral("version too old"), ref));
      return;
    case SignInFault::tokenRefused:
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_FAILED, QStringLiteral("developer token refused"), ref));
      return;
    case SignInFault::closeSocket: peer.abort(); return;
    case SignInFault::silent: return;
  }

  const QString refresh = QString::fromStdString(login.refresh_token());
  if (!refresh.isEmpty()) {
    // An unknown token yields an empty login, which normally matches no account and so ends in the
    // expired answer.
    const SignInAccount* account = find(_refreshTokens.value(refresh));
    if (!account) {
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_EXPIRED, QStringLiteral("session expired"), ref));
      return;
    }
    // A two-step account is not resumed by token alone; the client has to log in again with
    // password and code, leaving the refresh token empty.
    if (!account->mfaCode.isEmpty()) {
      peer.send(mfaRequiredAck());
      return;
    }
    accept(peer, *account);
    return;
  }

  const QString name = QString::fromStdString(login.login()).trimmed();
  const SignInAccount* account = find(name);
  if (!account || account->password != QString::fromStdString(login.password())) {
    ++_wrong;
    // With a limit of 3, the first two wrong tries get AUTH_FAILED and the third and later ones
    // RATE_LIMITED. Unknown logins count too, a success does not reset the count, and a right
    // password still gets in past the limit.
    if (_rateLimitAfter > 0 && _wrong >= _rateLimitAfter) {
      peer.send(errorMessage(v0::ERROR_CODE_RATE_LIMITED, QStringLiteral("too many login attempts"), ref));
    } else {
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_FAILED, QStringLiteral("wrong login or password"), ref));
    }
    return;
  }
  if (!account->mfaCode.isEmpty()) {
    const QString code = QString::fromStdString(login.mfa_code()).trimmed();
    if (code.isEmpty()) {
      peer.send(mfaRequiredAck());
      return;
    }
    // Used codes are kept in one set for all accounts, so a recovery code shared by two accounts
    // works once between them.
    const bool recovery = account->recoveryCodes.contains(code) && !_usedRecoveryCodes.contains(code);
    if (code != account->mfaCode && !recovery) {
      peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), ref));
      return;
    }
    if (recovery) _usedRecoveryCodes.insert(code);
  }
  accept(peer, *account);
}

void GatewaySignIn::accept(GatewayPeer& peer, const SignInAccount& account) {
  LoginAckFields fields;
  // The counter is raised before use, so the first accepted login gets "sign-in-session-1".
  fields.sessionId = QStringLiteral("sign-in-session-%1").arg(++_sessions);
  fields.accountId = account.accountId;
  fields.sessionToken = newToken();
  fields.refreshToken = issueRefreshToken(account.login);
  fields.login = account.login;
  _lastSessionToken = fields.sessionToken;
  _lastRefreshToken = fields.refreshToken;
  peer.send(loginAck(fields));
}

}  // namespace qk::test
