/*
 * Calls WireSignupApi directly against the local gateway and checks how each kind of answer
 * reaches the caller. A call opens a socket, sends one message and takes the first answer body;
 * the outcome is a result or one of three exceptions, for a refusal, a network failure or an
 * unverified server. Callers such as the outbox choose between retrying, failing and waiting by
 * that type. The tests also check that the client closes the socket itself after an answer or a
 * time-out.
 */
#include "signup_fixture.h"

#include "core/wire/server_message_body.h"

namespace qk::test {
namespace {

class WireSignupApiTest : public SignupFixture {
 protected:
  WireSignupApi api{opener(), &clock};

  // The error a sign-up answered by `script` raises, as text.
  template <typename Error>
  QString failureOf(QCoro::Task<v0::SignupResult> task) {
    // An exception of another type is not caught here and fails the test by itself; the failure
    // below is reached only when the task succeeds.
    try {
      awaitTask(std::move(task));
    } catch (const Error& e) {
      return e.message();
    }
    ADD_FAILURE() << "no failure of the expected kind";
    return {};
  }

  // Waits for the close code, because the close frame may arrive after the answer was handed to
  // the caller. Code 1000 is a normal WebSocket closure.
  bool clientClosedWith1000() {
    return waitFor([&] { return gateway.lastPeer() && gateway.lastPeer()->closeCodeFromClient() == 1000; });
  }
};

TEST_F(WireSignupApiTest, SignupSendsSequenceOneAndClosesAfterTheAnswer) {
  installSignup(gateway);
  const v0::SignupResult result = awaitTask(api.signup(request()));
  EXPECT_EQ(result.client_request_id(), "req-1");
  EXPECT_EQ(result.login(), "50001234");
  ASSERT_EQ(signups().size(), 1);
  EXPECT_EQ(signups()[0].client_seq(), 1u);
  EXPECT_EQ(signups()[0].signup_request().password(), "Tr4ding!pass");
  EXPECT_TRUE(clientClosedWith1000());
}

TEST_F(WireSignupApiTest, OptionsCarryTheBrandAndSkipOtherMessages) {
  gateway.on(Body::kDemoOptionsRequest, [](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.send(serverTime(1));  // not an answer body: skipped
    peer.send(demoOptionsMessage());
  });
  const v0::DemoOptions options = awaitTask(api.options(QStringLiteral("orlix-demo")));
  EXPECT_EQ(options.groups_size(), 2);
  EXPECT_EQ(options.terms_version(), "2");
  const auto asked = gateway.receivedOf(Body::kDemoOptionsRequest);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].client_seq(), 1u);
  EXPECT_EQ(asked[0].demo_options_request().brand_id(), "orlix-demo");
  EXPECT_TRUE(clientClosedWith1000());
}

TEST_F(WireSignupApiTest, AnErrorIsARefusalWithItsCodeAndMessage) {
  SignupScript script;
  script.refuseCode = v0::ERROR_CODE_BAD_REQUEST;
  script.refuseMessage = QStringLiteral("password is too common, choose another");
  installSignup(gateway, script);
  try {
    awaitTask(api.signup(request()));
    FAIL() << "no refusal";
  } catch (const SignupRefused& e) {
    EXPECT_EQ(e.code(), v0::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(e.message(), "password is too common, choose another");
    EXPECT_EQ(e.toString(), "SignupRefused(ERROR_CODE_BAD_REQUEST, password is too common, choose another)");
  }
}

TEST_F(WireSignupApiTest, TheFirstErrorWinsWhateverItsReference) {
  gateway.on(Body::kSignupRequest, [](GatewayPeer& peer, const v0::ClientMessage&) {
    // The reference 99 does not match the request, which has sequence number 1, yet the error
    // decides. The good result sent after it is not used.
    peer.send(errorMessage(v0::ERROR_CODE_INTERNAL, QStringLiteral("busy"), 99));
    peer.send(signupResultMessage(QStringLiteral("req-1"), QStringLiteral("1"), 1));
  });
  try {
    awaitTask(api.signup(request()));
    FAIL() << "no refusal";
  } catch (const SignupRefused& e) {
    EXPECT_EQ(e.code(), v0::ERROR_CODE_INTERNAL);
  }
}

TEST_F(WireSignupApiTest, AWrongAnswerBodyIsAnInternalRefusal) {
  gateway.answer(Body::kSignupRequest, {demoOptionsMessage()});
  try {
    awaitTask(api.signup(request()));
    FAIL() << "no refusal";
  } catch (const SignupRefused& e) {
    EXPECT_EQ(e.code(), v0::ERROR_CODE_INTERNAL);
    // The text starts with a fixed phrase, and only that much is checked.
    EXPECT_TRUE(e.message().startsWith("unexpected answer ")) << e.message().toStdString();
  }
}

TEST_F(WireSignupApiTest, NetworkFailuresBecomeNetworkErrors) {
  struct Case {
    const char* name;
    std::function<void(GatewayPeer&)> answer;
    QString expected;
  };
  // The first two texts are the client's own and are compared in full. For the dropped socket and
  // the undecodable bytes, `expected` is empty and the message only has to say something.
  const std::vector<Case> cases = {
      {"closed", [](GatewayPeer& p) { p.closeWith(1000); }, QStringLiteral("closed before an answer")},
      {"text frame", [](GatewayPeer& p) { p.sendText(QStringLiteral("hello")); },
       QStringLiteral("text frame from the gateway")},
      {"dropped", [](GatewayPeer& p) { p.abort(); }, QString()},
      {"undecodable", [](GatewayPeer& p) { p.sendRawBinary(QByteArray("\xff\xff\xff", 3)); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler refers to `c`, which lives in `cases` until the test ends.
    gateway.on(Body::kSignupRequest, [&c](GatewayPeer& peer, const v0::ClientMessage&) { c.answer(peer); });
    const QString message = failureOf<SignupNetworkError>(api.signup(request()));
    if (!c.expected.isEmpty()) EXPECT_EQ(message, c.expected);
    EXPECT_FALSE(message.isEmpty());
  }
}

TEST_F(WireSignupApiTest, SilenceFailsAfterFifteenSecondsAndClosesTheSocket) {
  gateway.setSilent(true);
  // The task starts to run at the call, so the request can reach the gateway before anything
  // awaits it.
  auto task = api.signup(request());
  // The clock must not move before the request has arrived, or the time-out could strike while the
  // socket is still opening.
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kSignupRequest) == 1; }));
  std::optional<QString> message;
  // Awaits the task in the background, so the test can move the clock meanwhile. The lambda has to
  // be a named local: its coroutine uses the captures through the lambda object, which must
  // outlive it.
  auto watch = [&]() -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const SignupNetworkError& e) {
      message = e.message();
    }
  };
  auto watching = watch();
  // One millisecond short of the limit; the pump gives an early time-out the chance to show.
  clock.advance(std::chrono::milliseconds(14'999));
  pump(50);
  EXPECT_FALSE(message);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return message.has_value(); }));
  EXPECT_EQ(*message, "no answer in time");
  EXPECT_TRUE(clientClosedWith1000());
}

TEST_F(WireSignupApiTest, AnUnpinnedServerPassesServerNotVerified) {
  gateway.setServedCertificate(ServedCertificate::unpinned);
  installSignup(gateway);
  // Passes through as its own type instead of a network error, since the outbox retries the one by
  // itself and not the other.
  EXPECT_THROW(awaitTask(api.signup(request())), ServerNotVerified);
  // The check comes before the request, so the password is not sent to an unpinned server.
  EXPECT_EQ(gateway.countOf(Body::kSignupRequest), 0);
}

}  // namespace
}  // namespace qk::test
