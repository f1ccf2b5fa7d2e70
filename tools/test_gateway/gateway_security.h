#pragma once

// The gateway's side of the account security requests: changing the
// password and turning on two-step verification with its recovery codes.
// By default it behaves like the real gateway (checks the current password,
// asks for a two-step code when two-step is on, answers the key and the
// codes); each request can be scripted to refuse, stay silent or answer
// oddly instead.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

class GatewaySecurity {
 public:
  enum class Reply {
    byRules,        // as the real gateway would
    error,          // Error with the script's code and message for the command's sequence number
    notOk,          // RequestResult with ok false (password change only)
    otherSeqError,  // an Error for another sequence number, then silence
    silent,         // no answer
    answerThenError,  // the expected answer, then an Error for the command (enrolment only)
  };
  struct Script {
    Reply reply = Reply::byRules;
    v0::ErrorCode code = v0::ERROR_CODE_BAD_REQUEST;
    QString message;
  };

  explicit GatewaySecurity(TestGateway& gateway);

  // The account as the gateway keeps it.
  QString password = QStringLiteral("Old-pass1!");
  bool mfaOn = false;
  // The code the authenticator shows now.
  QString currentCode = QStringLiteral("123456");
  QString secret = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP");
  QString uri = QStringLiteral(
      "otpauth://totp/Orlix%20Demo:demo?secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Orlix%20Demo&algorithm=SHA1"
      "&digits=6&period=30");
  QStringList recoveryCodes = {QStringLiteral("7KQ2M-XD4PA"), QStringLiteral("R9WJ3-C6TNE"),
                               QStringLiteral("H2FVB-8LMQS"), QStringLiteral("P4ZUK-N7YGD"),
                               QStringLiteral("E5TRA-2WXJH"), QStringLiteral("M8CQL-V3BFN"),
                               QStringLiteral("D6HSY-K9PUE"), QStringLiteral("W3NJG-T5ZRA"),
                               QStringLiteral("B7XEM-Q4LCV"), QStringLiteral("F2UPD-6HKWS")};

  // Called first for each request, so an owner keeping several accounts
  // can load the peer's into password and mfaOn.
  std::function<void(GatewayPeer&)> beforeRequest;
  // Told the new password after each accepted change.
  std::function<void(GatewayPeer&, const QString&)> onPasswordChanged;
  // Told after each confirmed enrolment.
  std::function<void(GatewayPeer&)> onEnrolled;
  Script change;
  Script start;
  Script confirm;

  QList<v0::ChangePassword> changes() const;
  QList<v0::MfaEnrollStart> starts() const;
  QList<v0::MfaEnrollConfirm> confirms() const;

 private:
  void onChange(GatewayPeer& peer, const v0::ClientMessage& m);
  void onStart(GatewayPeer& peer, const v0::ClientMessage& m);
  void onConfirm(GatewayPeer& peer, const v0::ClientMessage& m);
  // Handles every reply but byRules and answerThenError; true when it did.
  bool scripted(GatewayPeer& peer, const v0::ClientMessage& m, const Script& s);

  TestGateway& _gateway;
  bool _started = false;
};

v0::ServerMessage mfaChallengeMessage(const QString& uri, const QString& secret);
v0::ServerMessage mfaRecoveryCodesMessage(const QStringList& codes);

}  // namespace qk::test
