/*
 * Answers password-reset requests and confirmations on a test gateway from one ResetScript. Both
 * handlers hold the same shared copy, so a token added while answering a request is found by a
 * later confirmation, and the caller can alter the script between messages. Each handler lets the
 * scripted drop or refusal go first and applies its own checks after that. A confirmation spends
 * its token once everything else has passed.
 */
#include "test_gateway/gateway_reset.h"

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

QString sampleResetToken(char fill) { return QString(43, QLatin1Char(fill)); }

v0::ServerMessage requestResultMessage(const QString& clientRequestId, bool ok) {
  v0::ServerMessage m;
  auto* r = m.mutable_request_result();
  r->set_client_request_id(clientRequestId.toStdString());
  r->set_ok(ok);
  return m;
}

std::shared_ptr<ResetScript> installReset(TestGateway& gateway, ResetScript script) {
  auto shared = std::make_shared<ResetScript>(std::move(script));
  // True when the script answered for itself (dropped or refused).
  auto scripted = [shared](GatewayPeer& peer, const v0::ClientMessage& in) {
    // Requests and confirmations draw on one counter: with dropFirst at 2, a request and then a
    // confirmation are both dropped, and the third message is answered.
    if (shared->dropFirst > 0) {
      --shared->dropFirst;
      peer.abort();
      return true;
    }
    if (shared->refuseCode) {
      peer.send(errorMessage(*shared->refuseCode, shared->refuseMessage, in.client_seq()));
      return true;
    }
    return false;
  };
  gateway.on(v0::ClientMessage::kPasswordResetRequest, [shared, scripted](GatewayPeer& peer,
                                                                         const v0::ClientMessage& in) {
    if (scripted(peer, in)) return;
    const auto& r = in.password_reset_request();
    const QString email = QString::fromStdString(r.email());
    const int at = email.indexOf(u'@');
    // The first test covers a missing @ (-1) and an empty name (0), the second an empty domain:
    // "a@" has the @ at 1 and size 2, so it is refused, while "a@b" passes.
    if (at <= 0 || at == email.size() - 1) {
      peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("that is not an email address"),
                             in.client_seq()));
      return;
    }
    // The token is stored before the answer goes out, so a confirmation sent on that answer finds
    // it. An empty token stores nothing and leaves the reply unchanged.
    if (shared->issueToken) {
      if (const QString token = shared->issueToken(email); !token.isEmpty()) shared->tokens.insert(token);
    }
    // Registered or not, the answer is the same.
    peer.send(requestResultMessage(QString::fromStdString(r.client_request_id())));
  });
  gateway.on(v0::ClientMessage::kPasswordResetConfirm,
             [shared, scripted](GatewayPeer& peer, const v0::ClientMessage& in) {
               if (scripted(peer, in)) return;
               const auto& c = in.password_reset_confirm();
               const QString token = QString::fromStdString(c.token());
               const QString password = QString::fromStdString(c.new_password());
               const QString code = QString::fromStdString(c.mfa_code());
               auto refuse = [&](v0::ErrorCode e, const char* message) {
                 peer.send(errorMessage(e, QString::fromLatin1(message), in.client_seq()));
               };
               if (!shared->tokens.contains(token)) {
                 refuse(v0::ERROR_CODE_BAD_REQUEST, "the reset link was used or has expired");
                 return;
               }
               // When mfaCodeFor is set it decides alone: an empty result means no code is asked,
               // even if mfaCode is filled.
               const QString rightCode = shared->mfaCodeFor ? shared->mfaCodeFor(token) : shared->mfaCode;
               if (!rightCode.isEmpty()) {
                 if (code.isEmpty()) return refuse(v0::ERROR_CODE_MFA_REQUIRED, "two-step code required");
                 if (code != rightCode) return refuse(v0::ERROR_CODE_MFA_INVALID, "wrong two-step code");
               }
               if (password.size() < 8) return refuse(v0::ERROR_CODE_BAD_REQUEST, "password must be at least 8 characters");
               if (shared->commonPasswords.contains(password))
                 return refuse(v0::ERROR_CODE_BAD_REQUEST, "password is too common, choose another");
               // Refusals above return before this, so the same token can be retried with a better
               // code or password. From here on a repeat gets the expired error.
               shared->tokens.remove(token);
               shared->changedTo << password;
               if (shared->onChanged) shared->onChanged(token, password);
               peer.send(requestResultMessage(QString::fromStdString(c.client_request_id())));
             });
  return shared;
}

}  // namespace qk::test
