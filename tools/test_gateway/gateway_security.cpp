/*
 * Plays the account side of password changes and two-step enrolment, checking requests against the
 * public fields and updating them on success. Each request passes through beforeRequest, then
 * through its Script, and then through the normal rules if the script did not settle it. Enrolment
 * takes two messages: a start with the right password sets _started and sends the key, and a
 * confirmation with the current code turns mfaOn on and sends the recovery codes. Later password
 * changes then need a code as well.
 */
#include "test_gateway/gateway_security.h"

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

v0::ServerMessage mfaChallengeMessage(const QString& uri, const QString& secret) {
  v0::ServerMessage m;
  m.mutable_mfa_enroll_challenge()->set_otpauth_uri(uri.toStdString());
  m.mutable_mfa_enroll_challenge()->set_secret_base32(secret.toStdString());
  return m;
}

v0::ServerMessage mfaRecoveryCodesMessage(const QStringList& codes) {
  v0::ServerMessage m;
  for (const QString& c : codes) m.mutable_mfa_recovery_codes()->add_codes(c.toStdString());
  return m;
}

// The handlers capture this, so the object has to live as long as the gateway can call them.
GatewaySecurity::GatewaySecurity(TestGateway& gateway) : _gateway(gateway) {
  using Body = v0::ClientMessage::BodyCase;
  const auto handle = [this](void (GatewaySecurity::*step)(GatewayPeer&, const v0::ClientMessage&)) {
    return [this, step](GatewayPeer& p, const v0::ClientMessage& m) {
      // The hook runs before the script and the rules, so whatever it loads into password and
      // mfaOn is what this same request is checked against.
      if (beforeRequest) beforeRequest(p);
      (this->*step)(p, m);
    };
  };
  _gateway.on(Body::kChangePassword, handle(&GatewaySecurity::onChange));
  _gateway.on(Body::kMfaEnrollStart, handle(&GatewaySecurity::onStart));
  _gateway.on(Body::kMfaEnrollConfirm, handle(&GatewaySecurity::onConfirm));
}

// Built from the gateway's record of received messages on every call; the handlers here keep no
// list of their own.
QList<v0::ChangePassword> GatewaySecurity::changes() const {
  QList<v0::ChangePassword> out;
  for (const auto& m : _gateway.receivedOf(v0::ClientMessage::kChangePassword)) out << m.change_password();
  return out;
}

QList<v0::MfaEnrollStart> GatewaySecurity::starts() const {
  QList<v0::MfaEnrollStart> out;
  for (const auto& m : _gateway.receivedOf(v0::ClientMessage::kMfaEnrollStart)) out << m.mfa_enroll_start();
  return out;
}

QList<v0::MfaEnrollConfirm> GatewaySecurity::confirms() const {
  QList<v0::MfaEnrollConfirm> out;
  for (const auto& m : _gateway.receivedOf(v0::ClientMessage::kMfaEnrollConfirm)) out << m.mfa_enroll_confirm();
  return out;
}

bool GatewaySecurity::scripted(GatewayPeer& peer, const v0::ClientMessage& m, const Script& s) {
  switch (s.reply) {
    case Reply::error: peer.send(errorMessage(s.code, s.message, m.client_seq())); return true;
    case Reply::otherSeqError:
      // The offset makes the error name a sequence number other than this command's: command 7
      // gets an error for 107, and no reply that refers to 7 follows.
      peer.send(errorMessage(s.code, s.message, m.client_seq() + 100));
      return true;
    case Reply::silent: return true;
    case Reply::notOk:
      // An enrolment message has no RequestResult to fail here, so with notOk it returns false and
      // is handled by the normal rules.
      if (m.has_change_password()) {
        peer.send(requestResult(QString::fromStdString(m.change_password().client_request_id()), false));
        return true;
      }
      return false;
    case Reply::byRules:
    case Reply::answerThenError: return false;
  }
  return false;
}

// The checks run in a fixed order: current password, code, then the new password's length. A
// request with several mistakes is answered for the first one, and password stays as it was until
// all have passed.
void GatewaySecurity::onChange(GatewayPeer& peer, const v0::ClientMessage& m) {
  if (scripted(peer, m, change)) return;
  const auto& c = m.change_password();
  const QString id = QString::fromStdString(c.client_request_id());
  if (QString::fromStdString(c.current_password()) != password) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("the current password is wrong"), m.client_seq()));
    return;
  }
  if (mfaOn && c.mfa_code().empty()) {
    peer.send(errorMessage(v0::ERROR_CODE_MFA_REQUIRED, QStringLiteral("two-step code required"), m.client_seq()));
    return;
  }
  // With two-step on, either the authenticator's current code or one of the recovery codes is
  // enough.
  if (mfaOn && QString::fromStdString(c.mfa_code()) != currentCode && !recoveryCodes.contains(QString::fromStdString(c.mfa_code()))) {
    peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), m.client_seq()));
    return;
  }
  const QString fresh = QString::fromStdString(c.new_password());
  if (fresh.size() < 8) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("password must be at least 8 characters"),
                           m.client_seq()));
    return;
  }
  // The new password is in place and the owner has been told before the client hears success, so a
  // request sent on that answer is checked against the new one.
  password = fresh;
  if (onPasswordChanged) onPasswordChanged(peer, fresh);
  peer.send(requestResult(id, true));
}

void GatewaySecurity::onStart(GatewayPeer& peer, const v0::ClientMessage& m) {
  if (scripted(peer, m, start)) return;
  // The challenge goes out without setting _started or checking the password, so this reply does
  // not open an enrolment that a confirmation under the normal rules could finish.
  if (start.reply == Reply::answerThenError) {
    peer.send(mfaChallengeMessage(uri, secret));
    peer.send(errorMessage(start.code, start.message, m.client_seq()));
    return;
  }
  if (mfaOn) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("two-step is already on"), m.client_seq()));
    return;
  }
  if (QString::fromStdString(m.mfa_enroll_start().current_password()) != password) {
    peer.send(errorMessage(v0::ERROR_CODE_AUTH_FAILED, QStringLiteral("wrong password"), m.client_seq()));
    return;
  }
  // Only this path lets onConfirm succeed. A wrong code there leaves the flag set, so the client
  // can try again without a new start.
  _started = true;
  peer.send(mfaChallengeMessage(uri, secret));
}

void GatewaySecurity::onConfirm(GatewayPeer& peer, const v0::ClientMessage& m) {
  if (scripted(peer, m, confirm)) return;
  if (confirm.reply == Reply::answerThenError) {
    peer.send(mfaRecoveryCodesMessage(recoveryCodes));
    peer.send(errorMessage(confirm.code, confirm.message, m.client_seq()));
    return;
  }
  if (!_started) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("no enrolment started"), m.client_seq()));
    return;
  }
  // Unlike a password change, this accepts the current code alone; a recovery code is refused.
  if (QString::fromStdString(m.mfa_enroll_confirm().code()) != currentCode) {
    peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), m.client_seq()));
    return;
  }
  // Clearing _started closes the enrolment: another confirmation is refused until a new start, and
  // a new start is refused while mfaOn holds.
  mfaOn = true;
  _started = false;
  if (onEnrolled) onEnrolled(peer);
  peer.send(mfaRecoveryCodesMessage(recoveryCodes));
}

}  // namespace qk::test
