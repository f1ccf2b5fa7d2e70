/*
 * Serves demo account options and sign-up requests on a test gateway from a shared SignupScript.
 * Both handlers read the script when a message arrives, so changes made through the returned
 * pointer apply from the next message on. A sign-up goes through the drops, the fixed refusal, the
 * pause, the taken addresses and the terms check in that order, and the first that applies decides
 * the answer.
 */
#include "test_gateway/gateway_signup.h"

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

v0::DemoOptions demoOptionsSample() {
  v0::DemoOptions o;
  auto* usd = o.add_groups();
  usd->set_group_id("demo-usd");
  usd->set_currency("USD");
  usd->set_leverage(100);
  auto* eur = o.add_groups();
  eur->set_group_id("demo-eur");
  eur->set_currency("EUR");
  eur->set_leverage(50);
  // Deposits are scaled by 100,000,000, so 1,000 is sent as 100,000,000,000. The int64_t casts
  // make the multiplication 64-bit, since these products do not fit in 32 bits.
  for (int64_t d : {int64_t(1'000) * 100'000'000, int64_t(10'000) * 100'000'000, int64_t(100'000) * 100'000'000}) {
    o.add_deposits_e8(d);
  }
  for (const char* c : {"TW", "HK", "GB"}) o.add_countries(c);
  o.set_risk_warning("Trading carries a high level of risk.");
  o.set_terms_version("2");
  return o;
}

v0::ServerMessage demoOptionsMessage(const v0::DemoOptions& options) {
  v0::ServerMessage m;
  *m.mutable_demo_options() = options;
  return m;
}

v0::ServerMessage signupResultMessage(const QString& clientRequestId, const QString& login, int64_t accountId) {
  v0::ServerMessage m;
  auto* r = m.mutable_signup_result();
  r->set_client_request_id(clientRequestId.toStdString());
  r->set_login(login.toStdString());
  r->set_account_id(accountId);
  return m;
}

std::shared_ptr<SignupScript> installSignup(TestGateway& gateway, SignupScript script) {
  auto shared = std::make_shared<SignupScript>(std::move(script));
  gateway.on(v0::ClientMessage::kDemoOptionsRequest, [shared](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.send(demoOptionsMessage(shared->options.value_or(demoOptionsSample())));
  });
  gateway.on(v0::ClientMessage::kSignupRequest, [shared](GatewayPeer& peer, const v0::ClientMessage& in) {
    // Drops and refusals apply to sign-ups alone; options requests are still answered while they
    // are in force.
    if (shared->dropFirst > 0) {
      --shared->dropFirst;
      peer.abort();
      return;
    }
    if (shared->refuseCode) {
      peer.send(errorMessage(*shared->refuseCode, shared->refuseMessage, in.client_seq()));
      return;
    }
    const v0::SignupRequest& r = in.signup_request();
    auto refuse = [&](v0::ErrorCode code, const QString& message) {
      peer.send(errorMessage(code, message, in.client_seq()));
    };
    if (shared->paused) return refuse(v0::ERROR_CODE_SIGNUP_PAUSED, QStringLiteral("sign-up paused"));
    if (shared->takenEmails.contains(QString::fromStdString(r.email())))
      return refuse(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("email already registered"));
    // The comparison uses the same options the other handler sends, so a client that echoes the
    // version it was given passes. With the sample options, "2" is accepted and "1" or an empty
    // version is refused.
    if (shared->checkTerms &&
        r.accepted_terms_version() != shared->options.value_or(demoOptionsSample()).terms_version())
      return refuse(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("TERMS_NOT_ACCEPTED"));
    // The open callback runs after every check, so it sees accepted requests only, and its pair
    // replaces both login and accountId. The address is not added to takenEmails here, so a repeat
    // sign-up succeeds unless the test adds it.
    auto [login, accountId] = shared->open ? shared->open(r) : std::pair{shared->login, shared->accountId};
    peer.send(signupResultMessage(QString::fromStdString(r.client_request_id()), login, accountId));
  });
  return shared;
}

}  // namespace qk::test
