#pragma once

// Password-reset answers of the local test gateway: the link request by
// e-mail and the confirmation with a token, with scripted refusals and
// dropped sockets.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class TestGateway;

struct ResetScript {
  // Requests and confirmations whose socket is dropped without an answer, first.
  int dropFirst = 0;
  // After the drops: refuse everything with this error.
  std::optional<v0::ErrorCode> refuseCode;
  QString refuseMessage;
  // Tokens a confirmation may use; each works once.
  QSet<QString> tokens;
  // Non-empty: the account has two-step on and this code is the right one.
  QString mfaCode;
  // Passwords the gateway calls too common.
  QStringList commonPasswords{QStringLiteral("Password1!")};
  // Confirmations that succeeded, by new password.
  QStringList changedTo;
  // Set: each well-formed request gets a token from it, accepted once.
  std::function<QString(const QString& email)> issueToken;
  // Set: the right two-step code for a token (empty: none asked) instead of mfaCode.
  std::function<QString(const QString& token)> mfaCodeFor;
  // Told each accepted new password with its token.
  std::function<void(const QString& token, const QString& password)> onChanged;
};

// A valid 43-character token.
QString sampleResetToken(char fill = 'A');

v0::ServerMessage requestResultMessage(const QString& clientRequestId, bool ok = true);

// Installs the handlers; the script is shared so a test may change it later.
std::shared_ptr<ResetScript> installReset(TestGateway& gateway, ResetScript script = {});

}  // namespace qk::test
