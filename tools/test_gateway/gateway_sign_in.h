#pragma once

// Scripted password sign-in on the local test gateway: accounts with a
// password and, for two-step accounts, a code and recovery codes; the login
// errors the sign-in screens map (wrong password, the rate limit after too
// many tries, unknown brand, protocol version, a refused development token,
// a socket closed at the login); refresh-token resumes. Test
// infrastructure only.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

struct SignInAccount {
  QString login;
  QString password;
  uint64_t accountId = 1;
  QString mfaCode;             // empty: no two-step
  QStringList recoveryCodes;   // each accepted once
};

// What the next Login gets instead of the accounts' rules.
enum class SignInFault {
  none,
  unknownBrand,     // ERROR_CODE_UNKNOWN_BRAND
  protocolVersion,  // ERROR_CODE_PROTOCOL_VERSION
  tokenRefused,     // ERROR_CODE_AUTH_FAILED for any login
  closeSocket,      // the socket drops without an answer
  silent,           // no answer at all
};

class GatewaySignIn : public QObject {
  Q_OBJECT
 public:
  // Installs its Login, Heartbeat and Logout answers on `gateway`, which
  // must outlive it.
  explicit GatewaySignIn(TestGateway& gateway, QObject* parent = nullptr);

  void addAccount(SignInAccount account);
  // Wrong passwords from one run before the rate limit answers; 0: never.
  void setRateLimitAfter(int wrongTries) { _rateLimitAfter = wrongTries; }
  // Applies to every Login until cleared.
  void setFault(SignInFault fault) { _fault = fault; }
  // A refresh token the gateway resumes, for the account with that login.
  QString issueRefreshToken(const QString& login);

  int wrongTries() const { return _wrong; }
  // Every Login received, in order.
  const QList<v0::Login>& logins() const { return _logins; }
  // The tokens of the last accepted sign-in.
  const QString& lastSessionToken() const { return _lastSessionToken; }
  const QString& lastRefreshToken() const { return _lastRefreshToken; }

 private:
  void onLogin(GatewayPeer& peer, const v0::ClientMessage& message);
  void accept(GatewayPeer& peer, const SignInAccount& account);
  const SignInAccount* find(const QString& login) const;

  TestGateway& _gateway;
  QList<SignInAccount> _accounts;
  QHash<QString, QString> _refreshTokens;  // token → login
  QSet<QString> _usedRecoveryCodes;
  int _rateLimitAfter = 0;
  int _wrong = 0;
  int _sessions = 0;
  SignInFault _fault = SignInFault::none;
  QList<v0::Login> _logins;
  QString _lastSessionToken;
  QString _lastRefreshToken;
};

}  // namespace qk::test
