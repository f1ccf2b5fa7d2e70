/*
 * Follows a sign-up through the outbox, from submit to done, failed, paused or not verified, with
 * a scripted gateway at the other end of the socket. Retry timers run on the virtual clock, so a
 * test reads the armed delay, moves the clock by it and sees the next try start at once. Along the
 * way the tests check what the outbox still holds: the pending request, the password and the retry
 * timer.
 */
#include "signup_fixture.h"

namespace qk::test {
namespace {

class SignupOutboxTest : public SignupFixture {
 protected:
  // Declared before the outbox, which refers to it until it is destroyed.
  WireSignupApi api{opener(), &clock};
  SignupOutbox outbox{api, &network, &clock};

  // Polls the status without moving the virtual clock, so a retry timer that is armed meanwhile
  // stays armed.
  template <typename S>
  bool waitStatus(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return waitFor([&] { return std::holds_alternative<S>(outbox.status().value()); }, limit);
  }
  // Looks once, without running the event loop; a check right after a call therefore proves that
  // the status changed inside that call.
  template <typename S>
  bool is() const {
    return std::holds_alternative<S>(outbox.status().value());
  }
  // The armed retry delay, in µs of virtual time.
  int64_t retryDelayUs() const { return clock.nextDeadlineUs() - clock.monotonicUs(); }
};

TEST_F(SignupOutboxTest, SubmittingTwiceSendsOnceAndThePasswordIsTakenOnce) {
  installSignup(gateway);
  outbox.submit(request());
  auto second = request(QStringLiteral("req-2"));
  second.set_password("Other#pass1");
  // Comes while the first request is under way and is dropped whole: neither its id nor its
  // password replaces the kept ones.
  outbox.submit(second);
  ASSERT_TRUE(waitStatus<SignupDone>());
  // Gives a wrongly sent second request time to arrive before the count.
  pump(50);
  ASSERT_EQ(signups().size(), 1);
  EXPECT_EQ(signups()[0].signup_request().client_request_id(), "req-1");
  EXPECT_EQ(std::get<SignupDone>(outbox.status().value()).result->login(), "50001234");
  // Success drops the request but keeps the password, which a login can still take, once.
  EXPECT_EQ(outbox.pending(), std::nullopt);
  EXPECT_EQ(outbox.takePassword(), QStringLiteral("Tr4ding!pass"));
  EXPECT_EQ(outbox.takePassword(), std::nullopt);
}

TEST_F(SignupOutboxTest, DroppedSocketsRetryOnTheBackoffWithTheSameRequest) {
  SignupScript script;
  // Five drops give five waits, and the sixth try is answered.
  script.dropFirst = 5;
  installSignup(gateway, script);
  outbox.submit(request());
  // The nominal delays double from 250 ms and stay at 2,000 ms.
  const std::vector<int64_t> expectedMs = {250, 500, 1000, 2000, 2000};
  for (size_t i = 0; i < expectedMs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(waitStatus<SignupWaiting>());
    ASSERT_TRUE(outbox.retryScheduled());
    const int64_t delay = retryDelayUs();
    // Each delay may vary by 20 % either way: 250 ms gives 250 × 800 = 200,000 µs to 250 × 1200 =
    // 300,000 µs, plus 1,000 µs of slack.
    EXPECT_GE(delay, expectedMs[i] * 800);
    EXPECT_LE(delay, expectedMs[i] * 1200 + 1000);
    // Stops one microsecond short to show that the retry does not come early; the last microsecond
    // then starts it.
    clock.advance(std::chrono::microseconds(delay - 1));
    pump(20);
    EXPECT_TRUE(is<SignupWaiting>());
    clock.advance(std::chrono::microseconds(1));
    EXPECT_TRUE(is<SignupSending>());
  }
  ASSERT_TRUE(waitStatus<SignupDone>());
  const auto sent = signups();
  ASSERT_EQ(sent.size(), 6);
  for (const auto& m : sent) {
    EXPECT_EQ(m.signup_request().client_request_id(), "req-1");
    // Each try opens its own connection, so the numbering starts again at 1 while the request id
    // stays the same.
    EXPECT_EQ(m.client_seq(), 1u);
  }
  EXPECT_TRUE(logs.containsPrefix("signup: no answer ("));
  EXPECT_EQ(outbox.takePassword(), QStringLiteral("Tr4ding!pass"));
}

TEST_F(SignupOutboxTest, AfterTwoMinutesTheSlowLadderApplies) {
  gateway.setAccepting(false);
  outbox.submit(request());
  ASSERT_TRUE(waitStatus<SignupWaiting>());
  // The retry fires at once; the try fails two minutes after the first.
  clock.advance(std::chrono::seconds(121));
  // Past the two minutes the nominal delays are 5, 10 and 30 seconds, then stay at 30. With the 20
  // % spread the first lies between 4,000,000 and 6,000,000 µs, plus the slack.
  const std::vector<int64_t> expectedS = {5, 10, 30, 30};
  for (size_t i = 0; i < expectedS.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(waitFor([&] { return is<SignupWaiting>() && outbox.retryScheduled(); }));
    const int64_t delay = retryDelayUs();
    EXPECT_GE(delay, expectedS[i] * 800'000);
    EXPECT_LE(delay, expectedS[i] * 1'200'000 + 1000);
    clock.advance(std::chrono::microseconds(delay));
    EXPECT_TRUE(is<SignupSending>());
  }
}

TEST_F(SignupOutboxTest, NetworkBackSendsAtOnceOnlyWhileWaiting) {
  network.fire();  // idle: nothing
  pump(20);
  EXPECT_TRUE(is<SignupIdle>());
  SignupScript script;
  script.dropFirst = 1;
  installSignup(gateway, script);
  outbox.submit(request());
  ASSERT_TRUE(waitStatus<SignupWaiting>());
  // The signal sends within the call and takes the armed timer away, so the same wait cannot lead
  // to a second send later.
  network.fire();
  EXPECT_TRUE(is<SignupSending>());
  EXPECT_FALSE(outbox.retryScheduled());
  ASSERT_TRUE(waitStatus<SignupDone>());
  // The dropped try and the one the signal started.
  EXPECT_EQ(signups().size(), 2);
  network.fire();  // done: nothing
  pump(50);
  EXPECT_EQ(signups().size(), 2);
}

TEST_F(SignupOutboxTest, RefusalsDecideWhatIsKept) {
  struct Case {
    v0::ErrorCode code;
    const char* message;
    bool paused;
    bool pendingKept;
  };
  // A request the server finds bad, or a pause, drops both request and password. An internal error
  // keeps both, since the same request may succeed later.
  const std::vector<Case> cases = {
      {v0::ERROR_CODE_BAD_REQUEST, "password is too common, choose another", false, false},
      {v0::ERROR_CODE_INTERNAL, "try later", false, true},
      {v0::ERROR_CODE_SIGNUP_PAUSED, "paused", true, false},
  };
  // The installed handler reads this shared script, so a change to it takes effect at the next
  // request.
  auto script = installSignup(gateway);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    script->refuseCode = c.code;
    script->refuseMessage = QString::fromUtf8(c.message);
    // Each case starts from idle; the request kept after the internal error would otherwise still
    // be there at the next submit.
    outbox.reset();
    outbox.submit(request());
    if (c.paused) {
      ASSERT_TRUE(waitStatus<SignupPaused>());
    } else {
      ASSERT_TRUE(waitStatus<SignupFailed>());
      const auto& failed = std::get<SignupFailed>(outbox.status().value());
      EXPECT_EQ(failed.code, c.code);
      EXPECT_EQ(failed.message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(outbox.pending().has_value(), c.pendingKept);
    // No refusal arms a timer: the server did answer, so another try is up to the user.
    EXPECT_FALSE(outbox.retryScheduled());
    EXPECT_EQ(outbox.takePassword().has_value(), c.pendingKept);
  }
}

TEST_F(SignupOutboxTest, AnInternalRefusalCanBeRetried) {
  auto script = installSignup(gateway);
  script->refuseCode = v0::ERROR_CODE_INTERNAL;
  outbox.submit(request());
  ASSERT_TRUE(waitStatus<SignupFailed>());
  // With no refusal code the gateway accepts, so the retry of the kept request succeeds.
  script->refuseCode.reset();
  outbox.retryNow();
  EXPECT_TRUE(is<SignupSending>());
  ASSERT_TRUE(waitStatus<SignupDone>());
  EXPECT_EQ(signups().size(), 2);
  EXPECT_EQ(outbox.takePassword(), QStringLiteral("Tr4ding!pass"));
}

TEST_F(SignupOutboxTest, AWrongAnswerFailsAsInternal) {
  gateway.answer(Body::kSignupRequest, {demoOptionsMessage()});
  outbox.submit(request());
  ASSERT_TRUE(waitStatus<SignupFailed>());
  const auto& failed = std::get<SignupFailed>(outbox.status().value());
  // The gateway sent no error here; the client makes this code itself, and so the request stays
  // pending as after a real internal error.
  EXPECT_EQ(failed.code, v0::ERROR_CODE_INTERNAL);
  EXPECT_TRUE(failed.message.startsWith("unexpected answer "));
  EXPECT_TRUE(outbox.pending().has_value());
}

TEST_F(SignupOutboxTest, ResetWhileWaitingChangesNothing) {
  SignupScript script;
  script.dropFirst = 1;
  installSignup(gateway, script);
  outbox.submit(request());
  ASSERT_TRUE(waitStatus<SignupWaiting>());
  // The gateway had the request before it dropped the socket, so the sign-up may be under way;
  // reset() leaves the request, the timer and the password alone until an answer comes.
  outbox.reset();
  EXPECT_TRUE(is<SignupWaiting>());
  clock.advance(std::chrono::microseconds(retryDelayUs()));
  ASSERT_TRUE(waitStatus<SignupDone>());
  EXPECT_EQ(outbox.takePassword(), QStringLiteral("Tr4ding!pass"));
  outbox.reset();
  EXPECT_TRUE(is<SignupIdle>());
}

TEST_F(SignupOutboxTest, ATextFrameIsANetworkFailure) {
  // Answers are binary messages, so a text frame counts as no answer and leads to a retry, not to
  // a failure.
  gateway.on(Body::kSignupRequest, [](GatewayPeer& peer, const v0::ClientMessage&) { peer.sendText("x"); });
  outbox.submit(request());
  ASSERT_TRUE(waitStatus<SignupWaiting>());
  EXPECT_TRUE(logs.contains("signup: no answer (text frame from the gateway); kept in the outbox"));
}

TEST_F(SignupOutboxTest, AnUnverifiedServerWaitsForRetry) {
  gateway.setServedCertificate(ServedCertificate::unpinned);
  installSignup(gateway);
  outbox.submit(request());
  ASSERT_TRUE(waitStatus<SignupNotVerified>());
  // Unlike a lost connection, a failed certificate check arms no timer, and the network signal
  // does not restart it either; only retryNow() does.
  EXPECT_FALSE(outbox.retryScheduled());
  EXPECT_TRUE(logs.containsPrefix("signup: server not verified ("));
  outbox.submit(request(QStringLiteral("req-2")));  // ignored: the kept one waits
  network.fire();                                    // not waiting: nothing
  pump(50);
  EXPECT_TRUE(is<SignupNotVerified>());
  gateway.setServedCertificate(ServedCertificate::pinned);
  outbox.retryNow();
  ASSERT_TRUE(waitStatus<SignupDone>());
  // One request in all: the try against the unpinned server sent none, and the ignored req-2 never
  // replaced req-1.
  ASSERT_EQ(signups().size(), 1);
  EXPECT_EQ(signups()[0].signup_request().client_request_id(), "req-1");
}

}  // namespace
}  // namespace qk::test
