/*
 * Gives sign-up tests a listening gateway, a hand-moved clock, captured logs and a network signal
 * fired by the test, with one complete request whose id can vary.
 */
#pragma once

// Sign-up over real pinned sockets to the local test gateway, with virtual
// time for every limit and retry timer.

#include <gtest/gtest.h>

#include "account/signup/signup_api.h"
#include "account/signup/signup_outbox.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/platform/reachability.h"
#include "qk_ui/net/pin_trust.h"
#include "support/await_task.h"
#include "support/qt_wait.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_signup.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

class NetworkEvents final : public Reachability {
 public:
  void fire() { emit networkAvailable(); }
};

using Body = v0::ClientMessage::BodyCase;

class SignupFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gateway.listen()); }

  SocketOpener opener() {
    // The address is read at each opening, not when opener() is called: derived fixtures call it
    // in member initialisers, before SetUp starts the gateway listening.
    return [this] { return pinnedWebSocketOpener(gateway.url(), pinPolicyFor(), &clock)(); };
  }

  static v0::SignupRequest request(const QString& id = QStringLiteral("req-1")) {
    v0::SignupRequest r;
    r.set_client_request_id(id.toStdString());
    r.set_name("Mei Lin");
    r.set_email("mei@example.com");
    r.set_password("Tr4ding!pass");
    r.set_country("TW");
    r.set_brand_id("orlix-demo");
    r.set_group_id("demo-usd");
    // Amounts count in units of 1e-8, so 10,000 is 1,000,000,000,000.
    r.set_deposit_e8(int64_t(10'000) * 100'000'000);
    r.set_accepted_terms_version("2");
    r.set_app_version("1.1.3");
    return r;
  }

  QList<v0::ClientMessage> signups() const { return gateway.receivedOf(Body::kSignupRequest); }

  // Base members outlive those of derived fixtures, which keep pointers to the clock and the
  // network.
  VirtualClock clock;
  TestGateway gateway;
  LogCapture logs;
  NetworkEvents network;
};

}  // namespace qk::test
