// Session states of the connection against the local test gateway.
#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "qk/dev_certs.h"
#include "test_gateway/silent_listener.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

class ConnectionStateTest : public ConnectionFixture {};

TEST_F(ConnectionStateTest, FirstLoginCarriesTheBuildAndNoCredentials) {
  // connected() returns with the first login already acknowledged, so everything checked below
  // comes from that single exchange.
  auto& c = connected();
  const auto all = logins();
  ASSERT_EQ(all.size(), 1);
  const auto& l = all[0];
  // The login is the first message on its socket and takes number 1; later commands count on from
  // there.
  EXPECT_EQ(l.client_seq(), 1u);
  EXPECT_EQ(l.login().token(), "dev-token");
  EXPECT_EQ(l.login().device_id(), "device-1");
  EXPECT_EQ(l.login().app_version(), "1.1.3");
  EXPECT_EQ(l.login().platform(), "macos");
  EXPECT_EQ(l.login().app_brand_id(), "orlix-demo");
  EXPECT_EQ(l.login().last_server_seq(), 0u);
  EXPECT_EQ(l.login().login(), "");
  EXPECT_EQ(l.login().password(), "");
  EXPECT_TRUE(l.login().device_key().empty());
  EXPECT_EQ(c.currentState().toString(), "Connected(test-session, account 1)");
  ASSERT_TRUE(c.updateAnswer().value());
  ASSERT_TRUE(c.profile().value());
  EXPECT_EQ(c.profile().value()->display_name(), "Test Trader");
  EXPECT_EQ(c.protocolVersion().value(), QStringLiteral("0.1.0"));
  EXPECT_TRUE(c.serverClock().nowUs().has_value());
  // The states in order: construction's Connecting is the initial value.
  ASSERT_EQ(states.size(), 1);
  EXPECT_TRUE(states[0]->is(Kind::connected));
}

TEST_F(ConnectionStateTest, EachNewStateIsAChangeEvenWithEqualFields) {
  auto a = SessionState::authFailed();
  auto b = SessionState::authFailed();
  Observable<SessionStatePtr> o{a};
  // Both states have equal fields but are separate objects. The change test compares the pointers,
  // so b counts as new once, and setting the same pointer again does not.
  EXPECT_TRUE(o.set(b));
  EXPECT_FALSE(o.set(b));
  EXPECT_EQ(SessionState::connecting(), SessionState::connecting());
  // isAuthFailed covers more than the authFailed kind: the two-step and rate-limited states count
  // as well, so code that needs one exact state must use is().
  EXPECT_TRUE(SessionState::mfaRequired(false)->isAuthFailed());
  EXPECT_TRUE(SessionState::loginRateLimited()->isAuthFailed());
  EXPECT_EQ(SessionState::mfaRequired(true)->toString(), "MfaRequired(rejected: true)");
  // The second argument is temporaryId and the third is expired, while the text prints them the
  // other way round; both are plain bools, so a swap would compile.
  EXPECT_EQ(SessionState::authFailed(QStringLiteral("u1"), false, true)->toString(),
            "AuthFailed(expired: true, temporaryId: false, deletedLogin: u1)");
  EXPECT_EQ(SessionState::reconnecting(2, std::nullopt, 0)->toString(), "Reconnecting(2, null)");
}

TEST_F(ConnectionStateTest, PasswordLoginSavesTheIssuedDeviceKeyAndResumesWithTheSessionToken) {
  // The stored key and the one issued in the ack use different bytes, so the checks can tell which
  // was sent and which was saved.
  deviceKey = QByteArray(32, 'k');
  LoginAckFields f;
  f.sessionToken = QStringLiteral("st-1");
  f.refreshToken = QStringLiteral("rt-1");
  f.deviceKey = QByteArray(32, 'n');
  // The server's name comes back with spaces around it; serverLoginName() is expected to hold it
  // trimmed.
  f.login = QStringLiteral("  trader7 ");
  answerLogins(f);
  auto& c = make();
  c.start(false);
  c.submitLogin(QStringLiteral("trader7"), QStringLiteral("pw"));
  ASSERT_TRUE(waitKind(Kind::connected));
  const auto first = logins()[0].login();
  EXPECT_EQ(first.login(), "trader7");
  EXPECT_EQ(first.password(), "pw");
  EXPECT_EQ(QByteArray::fromStdString(first.device_key()), QByteArray(32, 'k'));
  // The device key is looked up by the login name the user typed, and is read just once for this
  // login.
  EXPECT_EQ(keyReads, QStringList{"trader7"});
  ASSERT_EQ(savedKeys.size(), 1);
  EXPECT_EQ(savedKeys[0].second, QByteArray(32, 'n'));
  EXPECT_EQ(refreshTokens, QStringList{"rt-1"});
  EXPECT_EQ(c.sessionToken(), QStringLiteral("st-1"));
  EXPECT_EQ(c.loginName(), QStringLiteral("trader7"));
  EXPECT_EQ(c.serverLoginName(), QStringLiteral("trader7"));

  // The lost socket must be resumed with the session token alone: neither name and password nor
  // the refresh token go out a second time.
  peer().closeWith(4001);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  clock.advance(1s);
  ASSERT_TRUE(waitCount(Body::kLogin, 2));
  const auto second = logins()[1].login();
  EXPECT_EQ(second.login(), "");
  EXPECT_EQ(second.password(), "");
  EXPECT_EQ(second.session_token(), "st-1");
  EXPECT_EQ(second.refresh_token(), "");
}

TEST_F(ConnectionStateTest, DeviceKeyReadFailureSendsTheLoginWithoutKey) {
  // An unreadable key must not block the sign-in; the failure is logged and the login goes out
  // with the key left empty.
  deviceKeyFails = true;
  answerLogins();
  auto& c = make();
  c.start(false);
  c.submitLogin(QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_TRUE(logins()[0].login().device_key().empty());
  EXPECT_TRUE(logs.contains("connection: device key not read: keychain locked"));
}

TEST_F(ConnectionStateTest, FailedOpenReconnectsOnTheBackoff) {
  url = QStringLiteral("wss://127.0.0.1:1/");  // nothing listens
  auto& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_TRUE(logs.containsPrefix("connection: connect failed: "));
  const auto s = c.state().value();
  EXPECT_EQ(s->attempt(), 1);
  ASSERT_TRUE(s->nextAttemptUs());
  // The test accepts 200 to 300 ms for the first retry instead of one fixed value, and reuses the
  // measured delay to step the clock.
  const int64_t delay = *s->nextAttemptUs() - clock.nowUs();
  EXPECT_GE(delay, 200'000);
  EXPECT_LE(delay, 300'000);
  EXPECT_EQ(s->firstFailureUs(), clock.nowUs());

  // Must come before the clock moves: the address is looked up again for each attempt, and the
  // retry should now find the gateway.
  url.reset();
  answerLogins();
  // Steps exactly to the announced time, so the state's nextAttemptUs has to be the moment at
  // which the retry really runs.
  clock.advance(std::chrono::microseconds(delay));
  ASSERT_TRUE(waitKind(Kind::connected));
}

// The real pinned socket, whose first write fails the way a broken socket
// layer would.
class FailingFirstWrite final : public WireSocket {
 public:
  // The connection listens to this wrapper, not to the inner socket, so each signal has to be
  // passed on. A signal left out here would leave the connection waiting for an event it never
  // hears.
  explicit FailingFirstWrite(std::unique_ptr<WireSocket> inner) : _inner(std::move(inner)) {
    connect(_inner.get(), &WireSocket::frameReceived, this, &WireSocket::frameReceived);
    connect(_inner.get(), &WireSocket::failed, this, &WireSocket::failed);
    connect(_inner.get(), &WireSocket::ended, this, &WireSocket::ended);
  }
  // The flag is set before the throw, so just the first write on this object fails. That write is
  // the login, which therefore never reaches the gateway.
  void send(const QByteArray& bytes) override {
    if (!_failed) {
      _failed = true;
      throw std::runtime_error("socket write failed");
    }
    _inner->send(bytes);
  }
  // The remaining calls go straight to the inner socket, so dropping the failed attempt closes the
  // real connection.
  void close() override { _inner->close(); }
  QCoro::Task<> closeAfterFlush() override { return _inner->closeAfterFlush(); }
  std::optional<int> closeCode() const override { return _inner->closeCode(); }
  void startReading() override { _inner->startReading(); }

 private:
  std::unique_ptr<WireSocket> _inner;
  bool _failed = false;
};

TEST_F(ConnectionStateTest, AConnectStepThatThrowsIsRetriedOnTheBackoff) {
  answerLogins();
  ConnectionInputs in = inputs();
  int opens = 0;
  in.openSocket = [this, &opens]() -> QCoro::Task<std::unique_ptr<WireSocket>> {
    auto socket = co_await pinnedWebSocketOpener(gateway.url(), pinPolicyFor(), &clock)();
    // Only the first open gets the failing wrapper; the retry receives the plain socket, so the
    // second attempt can succeed.
    if (++opens == 1) co_return std::make_unique<FailingFirstWrite>(std::move(socket));
    co_return socket;
  };
  conn = std::make_unique<Connection>(std::move(in));
  conn->start();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_TRUE(logs.contains(QStringLiteral("connection: connect failed: socket write failed")));
  // The socket of the failed attempt was dropped, not kept.
  ASSERT_TRUE(waitFor([&] { return gateway.connectionCount() == 1 && !gateway.lastPeer()->isOpen(); }));
  expectReconnectOnBackoff();
  // Two opens but one login at the gateway: the first attempt connected and then failed while
  // writing its login.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(logins().size(), 1);
}

TEST_F(ConnectionStateTest, UntrustedServerStopsInCannotVerifyUntilRetry) {
  gateway.setServedCertificate(ServedCertificate::unpinned);
  auto& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::cannotVerify));
  EXPECT_TRUE(logs.containsPrefix("connection: server not verified, nothing sent: "));
  // No frame arrived, so the login with its token was held back from a server whose certificate
  // did not match.
  EXPECT_EQ(gateway.framesReceived(), 0);
  // Far longer than the retry delays, which shows that this state sets no timer and waits for
  // retry().
  clock.advance(60s);
  settle();
  EXPECT_TRUE(c.currentState().is(Kind::cannotVerify));

  gateway.setServedCertificate(ServedCertificate::pinned);
  answerLogins();
  c.retry();
  // The state changes inside retry() itself; the opening then runs in the background.
  EXPECT_TRUE(c.currentState().is(Kind::connecting));
  ASSERT_TRUE(waitKind(Kind::connected));
}

TEST_F(ConnectionStateTest, SilentServerWithAnUnpinnedLeafStopsInCannotVerifyWithNothingSent) {
  SilentTlsListener listener(gatewayTls(ServedCertificate::unpinned));
  ASSERT_TRUE(listener.listen());
  url = listener.url();
  auto& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::cannotVerify));
  EXPECT_TRUE(logs.contains(QStringLiteral("connection: server not verified, nothing sent: pin mismatch: sha256/") +
                            QString::fromLatin1(devcerts::kUnpinnedPin)));
  clock.advance(60s);
  settle();
  EXPECT_TRUE(c.currentState().is(Kind::cannotVerify));
  // One accepted connection after 60 s of virtual time means that no retry took place.
  EXPECT_EQ(listener.accepted(), 1);
  // A WebSocket client opens with an HTTP request, so no bytes at all means the pin was checked
  // before even that was written.
  EXPECT_EQ(listener.received(), QByteArray());
}

// The errors that end a session, each during a password login.
struct EndingCase {
  const char* name;
  v0::ErrorCode code;
  const char* text;
  Kind kind;
  // Tells apart cases that end in the same kind: a wrong password gives authFailed with false, an
  // expired session or revoked device gives authFailed with true.
  bool expired;
};

// GoogleTest finds this by argument type and uses it in failure messages; otherwise it would print
// the struct as raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// Joins the connection fixture with the parameter interface, which is what gives the test body
// GetParam().
class SessionEndingErrorTest : public ConnectionFixture, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(SessionEndingErrorTest, StopsTheLoopWithoutForwarding) {
  const auto& p = GetParam();
  // The last argument is the number of the message the error refers to: 1, the login.
  gateway.answer(Body::kLogin, {errorMessage(p.code, QString::fromUtf8(p.text), 1)});
  auto& c = make();
  c.start(false);
  // A password login is needed for the rate-limit case, because the same error during a token
  // login does not end the session.
  c.submitLogin(QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(waitKind(p.kind)) << c.currentState().toString().toStdString();
  EXPECT_EQ(c.currentState().expired(), p.expired);
  // An error that ends the session is expressed by the state alone and is not passed on as a
  // message too.
  EXPECT_TRUE(forwarded.isEmpty());
  EXPECT_FALSE(c.hasSocket());
  // Terminal: the connection does not retry by itself.
  clock.advance(120s);
  settle();
  EXPECT_EQ(logins().size(), 1);
  EXPECT_TRUE(c.currentState().is(p.kind));
}

// Each row runs as a test of its own, named by the function at the end. The names must be unique
// and made of letters and digits, since GoogleTest puts them into the test names.
INSTANTIATE_TEST_SUITE_P(
    Errors, SessionEndingErrorTest,
    ::testing::Values(EndingCase{"authFailed", v0::ERROR_CODE_AUTH_FAILED, "bad password", Kind::authFailed, false},
                      EndingCase{"protocol", v0::ERROR_CODE_PROTOCOL_VERSION, "", Kind::updateRequired, false},
                      EndingCase{"brand", v0::ERROR_CODE_UNKNOWN_BRAND, "", Kind::unknownBrand, false},
                      EndingCase{"expired", v0::ERROR_CODE_AUTH_EXPIRED, "", Kind::authFailed, true},
                      EndingCase{"revoked", v0::ERROR_CODE_DEVICE_REVOKED, "", Kind::authFailed, true},
                      EndingCase{"rateLimited", v0::ERROR_CODE_RATE_LIMITED, "too many login attempts",
                                 Kind::loginRateLimited, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors that look alike but do not end the session: forwarded, still waiting.
TEST_F(ConnectionStateTest, LookAlikeErrorsAreForwardedAndTheLoginGoesOn) {
  gateway.on(Body::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.send(errorMessage(v0::ERROR_CODE_RATE_LIMITED, QStringLiteral("slow down")));
    peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("no code pending")));
    peer.send(loginAck());
    // The same code would end a login in progress, but it comes after the ack, so it belongs to
    // some other operation and is forwarded.
    peer.send(errorMessage(v0::ERROR_CODE_AUTH_FAILED, QStringLiteral("wrong password for enrolment")));
  });
  auto& c = make();
  c.start(false);
  c.submitRefresh(QStringLiteral("rt"));  // a token login: rate limit does not end it
  // Three, not four: the errors are forwarded, while the ack between them is used up by the
  // connection.
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 3; }));
  EXPECT_TRUE(c.currentState().is(Kind::connected));
  EXPECT_EQ(logins()[0].login().refresh_token(), "rt");
}

TEST_F(ConnectionStateTest, RateLimitDuringATokenLoginDoesNotStop) {
  // The same code and text as the rate-limit case that stops a password login. Here the login
  // carries a refresh token, so the error is forwarded and the socket keeps waiting for its ack.
  gateway.answer(Body::kLogin, {errorMessage(v0::ERROR_CODE_RATE_LIMITED, QStringLiteral("too many login attempts"))});
  auto& c = make();
  c.start(false);
  c.submitRefresh(QStringLiteral("rt"));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 1; }));
  EXPECT_TRUE(c.currentState().is(Kind::connecting));
  EXPECT_TRUE(c.hasSocket());
}

TEST_F(ConnectionStateTest, TwoStepCodeRejectedThenHoldRunsOut) {
  int n = 0;
  // The first login is answered with a request for a code and the second with a rejection of that
  // code. The count at the end shows that no third login was sent.
  gateway.on(Body::kLogin, [&n](GatewayPeer& peer, const v0::ClientMessage&) {
    ++n;
    if (n == 1) peer.send(mfaRequiredAck());
    if (n == 2) peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), 1));
  });
  auto& c = make();
  c.start(false);
  c.submitLogin(QStringLiteral("u"), QStringLiteral("secret"));
  ASSERT_TRUE(waitKind(Kind::mfaRequired));
  EXPECT_FALSE(c.currentState().rejected());

  c.submitMfaCode(QStringLiteral("111111"));
  EXPECT_TRUE(c.currentState().is(Kind::connecting));
  ASSERT_TRUE(waitFor([&] { return c.currentState().is(Kind::mfaRequired) && c.currentState().rejected(); }));
  const auto second = logins()[1].login();
  EXPECT_EQ(second.mfa_code(), "111111");
  // The code travels in a complete new login, which is why the connection has to hold the password
  // while it waits for the user.
  EXPECT_EQ(second.password(), "secret");
  EXPECT_EQ(second.login(), "u");

  // The hold restarted with the rejection; 300 s later the password is gone.
  clock.advance(299s);
  // 299 s and 2 s make 301 s, just past the 300 s hold.
  clock.advance(2s);
  // Without the password there is nothing to send the code with, so the call ends in the expired
  // state at once and the login count stays at 2.
  c.submitMfaCode(QStringLiteral("222222"));
  EXPECT_TRUE(c.currentState().is(Kind::authFailed));
  EXPECT_TRUE(c.currentState().expired());
  EXPECT_EQ(logins().size(), 2);
}

TEST_F(ConnectionStateTest, HoldRunningOutWhileACodeIsPendingEndsExpired) {
  int n = 0;
  gateway.on(Body::kLogin, [&n](GatewayPeer& peer, const v0::ClientMessage&) {
    // The second login, the one with the code, is left without an answer so that the hold can run
    // out while it is pending.
    if (++n == 1) peer.send(mfaRequiredAck());
  });
  auto& c = make();
  c.start(false);
  c.submitLogin(QStringLiteral("u"), QStringLiteral("secret"));
  ASSERT_TRUE(waitKind(Kind::mfaRequired));
  c.submitMfaCode(QStringLiteral("111111"));
  ASSERT_TRUE(waitCount(Body::kLogin, 2));
  // Here the hold ends the wait by itself; the user does not have to enter another code to learn
  // that the sign-in expired.
  clock.advance(301s);
  ASSERT_TRUE(waitKind(Kind::authFailed));
  EXPECT_TRUE(c.currentState().expired());
}

TEST_F(ConnectionStateTest, SubmitLoginWhileOpeningIsIgnoredAndWhileConnectedReplacesTheSession) {
  answerLogins();
  auto& c = make();
  c.start(false);
  c.submitLogin(QStringLiteral("a"), QStringLiteral("1"));
  c.submitLogin(QStringLiteral("b"), QStringLiteral("2"));  // still opening
  ASSERT_TRUE(waitKind(Kind::connected));
  // Moves the last server number above zero, so the zero expected in the next login shows a reset
  // and not a counter that never moved.
  peer().send(tickMessage(QStringLiteral("EURUSD")));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 1; }));
  // While connected a new sign-in replaces the session, unlike the second call above, which came
  // during opening and was dropped.
  c.submitLogin(QStringLiteral("c"), QStringLiteral("3"));
  ASSERT_TRUE(waitCount(Body::kLogin, 2));
  ASSERT_TRUE(waitKind(Kind::connected));
  ASSERT_EQ(logins().size(), 2);
  EXPECT_EQ(logins()[0].login().login(), "a");
  EXPECT_EQ(logins()[1].login().login(), "c");
  EXPECT_EQ(logins()[1].login().last_server_seq(), 0u);
}

TEST_F(ConnectionStateTest, LastServerSeqAfterALostSocketLeaveSessionAndSwitch) {
  auto& c = connected();
  peer().send(tickMessage(QStringLiteral("A")));
  peer().send(tickMessage(QStringLiteral("B")));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 2; }));
  // The ack was message 1 and the ticks were 2 and 3, so the login after this loss must report 3.
  peer().abort();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  clock.advance(1s);
  ASSERT_TRUE(waitCount(Body::kLogin, 2));
  EXPECT_EQ(logins()[1].login().last_server_seq(), 3u);
  ASSERT_TRUE(waitKind(Kind::connected));

  // Leaving drops both the credentials and the last server number, so the retry below logs in as a
  // first start would.
  c.leaveSession();
  EXPECT_TRUE(c.currentState().is(Kind::authFailed));
  c.retry();
  ASSERT_TRUE(waitCount(Body::kLogin, 3));
  const auto third = logins()[2].login();
  EXPECT_EQ(third.last_server_seq(), 0u);
  EXPECT_EQ(third.login(), "");
  EXPECT_EQ(third.password(), "");
  EXPECT_EQ(third.session_token(), "");
  EXPECT_EQ(third.refresh_token(), "");
  ASSERT_TRUE(waitKind(Kind::connected));

  peer().send(tickMessage(QStringLiteral("C")));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 3; }));
  // A switch brings another session, so the number reached in the old one must not be carried into
  // its login.
  c.switchWithRefresh(QStringLiteral("rt-other"));
  ASSERT_TRUE(waitCount(Body::kLogin, 4));
  EXPECT_EQ(logins()[3].login().last_server_seq(), 0u);
  EXPECT_EQ(logins()[3].login().refresh_token(), "rt-other");
}

TEST_F(ConnectionStateTest, SignInFromATerminalStateKeepsTheLastServerSeq) {
  int n = 0;
  gateway.on(Body::kLogin, [&n](GatewayPeer& peer, const v0::ClientMessage&) {
    ++n;
    if (n == 1) {
      peer.send(loginAck());
      // With the ack as 1, this tick raises the last server number to 2 on the first socket.
      peer.send(tickMessage(QStringLiteral("A")));
    } else if (n == 2) {
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_EXPIRED));
    } else {
      peer.send(loginAck());
    }
  });
  auto& c = make();
  c.start();
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 1; }));
  peer().closeWith(4000);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  clock.advance(1s);
  ASSERT_TRUE(waitKind(Kind::authFailed));
  // Signing in again after an expired session keeps the number, unlike leaveSession. The expected
  // 1 also shows that the value follows the latest socket and is not the highest ever seen, which
  // would be 2.
  c.submitRefresh(QStringLiteral("rt"));
  ASSERT_TRUE(waitCount(Body::kLogin, 3));
  // The error was the first message on the second socket.
  EXPECT_EQ(logins()[2].login().last_server_seq(), 1u);
}

TEST_F(ConnectionStateTest, UpdateRequiredLeavesOnlyByRestartSwitchOrLeave) {
  int n = 0;
  gateway.on(Body::kLogin, [&n](GatewayPeer& peer, const v0::ClientMessage&) {
    if (++n == 1) peer.send(errorMessage(v0::ERROR_CODE_PROTOCOL_VERSION));
    else peer.send(loginAck());
  });
  auto& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::updateRequired));
  // None of these three calls may leave the state or reach the gateway; the login count of 1
  // confirms it after the wait.
  c.submitLogin(QStringLiteral("u"), QStringLiteral("p"));
  c.submitRefresh(QStringLiteral("rt"));
  c.retry();
  settle();
  EXPECT_TRUE(c.currentState().is(Kind::updateRequired));
  EXPECT_EQ(logins().size(), 1);
  // The gateway accepts every login after the first, so only the connection's own rule kept the
  // earlier calls from succeeding.
  c.restart();
  ASSERT_TRUE(waitKind(Kind::connected));
}

TEST_F(ConnectionStateTest, UnknownBrandIgnoresRetryButTakesASignIn) {
  int n = 0;
  gateway.on(Body::kLogin, [&n](GatewayPeer& peer, const v0::ClientMessage&) {
    if (++n == 1) peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_BRAND));
    else peer.send(loginAck());
  });
  auto& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::unknownBrand));
  // Has no effect here, although it does restart a connection stopped in cannotVerify; new
  // credentials are what this state accepts.
  c.retry();
  settle();
  EXPECT_TRUE(c.currentState().is(Kind::unknownBrand));
  c.submitLogin(QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(waitKind(Kind::connected));
}

TEST_F(ConnectionStateTest, LeaveSessionPublishesItsFieldsAndForgetsTheAccount) {
  auto& c = connected();
  v0::ServerMessage account;
  account.mutable_account_update()->set_currency("USD");
  peer().send(account);
  // The account arrives on a later turn, so it must be seen set before the null check after
  // leaving can mean anything.
  ASSERT_TRUE(waitFor([&] { return c.account().value() != nullptr; }));
  EXPECT_EQ(c.accountCurrency().value(), QStringLiteral("USD"));
  // These values go straight into the published authFailed state, where a listener can read why
  // the session ended.
  c.leaveSession(QStringLiteral("gone"), true, true);
  const auto& s = c.currentState();
  EXPECT_TRUE(s.is(Kind::authFailed));
  EXPECT_EQ(s.deletedLogin(), QStringLiteral("gone"));
  EXPECT_TRUE(s.expired());
  EXPECT_TRUE(s.temporaryId());
  EXPECT_EQ(c.account().value(), nullptr);
  EXPECT_EQ(c.accountCurrency().value(), std::nullopt);
  EXPECT_EQ(c.profile().value(), nullptr);
  // The server time estimate belongs to the session as well and is empty until another login
  // supplies one.
  EXPECT_FALSE(c.serverClock().nowUs());
}

TEST_F(ConnectionStateTest, BackgroundHoldsTheRetryAndForegroundRetriesAtOnce) {
  auto& c = connected();
  peer().closeWith(4000);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  ASSERT_TRUE(c.state().value()->nextAttemptUs());
  // Pausing removes the planned time but keeps the attempt number, so the state still says
  // reconnecting with no next attempt.
  lifecycle.set(AppLifecycle::State::paused);
  EXPECT_TRUE(c.currentState().is(Kind::reconnecting));
  EXPECT_FALSE(c.currentState().nextAttemptUs());
  EXPECT_EQ(c.currentState().attempt(), 1);
  clock.advance(60s);
  settle();
  EXPECT_EQ(logins().size(), 1);
  // Inactive is not yet the foreground: it must not start the retry, or the second login would
  // appear before resumed.
  lifecycle.set(AppLifecycle::State::inactive);
  settle();
  EXPECT_EQ(logins().size(), 1);
  // The clock is not moved here, so the login that follows comes from the lifecycle change and not
  // from a timer.
  lifecycle.set(AppLifecycle::State::resumed);
  ASSERT_TRUE(waitCount(Body::kLogin, 2));
  ASSERT_TRUE(waitKind(Kind::connected));
}

TEST_F(ConnectionStateTest, LostInTheBackgroundSetsNoTimer) {
  auto& c = connected();
  lifecycle.set(AppLifecycle::State::paused);
  // The loss happens while the app is already paused, so the first attempt is counted but no time
  // is planned for it.
  peer().closeWith(4000);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_FALSE(c.currentState().nextAttemptUs());
  EXPECT_EQ(c.currentState().attempt(), 1);
}

TEST_F(ConnectionStateTest, NetworkAvailableRetriesAtOnce) {
  auto& c = connected();
  peer().closeWith(4000);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  // The new planned time equals the current one, so the retry runs without the clock being
  // advanced.
  reachability.fire();
  EXPECT_EQ(c.currentState().nextAttemptUs(), clock.nowUs());
  ASSERT_TRUE(waitCount(Body::kLogin, 2));
  ASSERT_TRUE(waitKind(Kind::connected));
}

TEST_F(ConnectionStateTest, RestartWhileOpeningStartsOverWithTheNewCredentials) {
  answerLogins();
  auto& c = make();
  c.start(false);
  c.submitRefresh(QStringLiteral("rt-a"));
  // The first opening is still under way; it has to be abandoned before its login goes out, so
  // rt-a never reaches the gateway.
  c.switchWithRefresh(QStringLiteral("rt-b"));
  ASSERT_TRUE(waitKind(Kind::connected));
  // Gives the abandoned opening time to finish, so a stray second login would be counted.
  settle();
  ASSERT_EQ(logins().size(), 1);
  EXPECT_EQ(logins()[0].login().refresh_token(), "rt-b");
}

TEST_F(ConnectionStateTest, SubmitRefreshIsIgnoredWhileConnected) {
  auto& c = connected();
  // A refresh login is dropped while connected, whereas submitLogin in the same state replaces the
  // session.
  c.submitRefresh(QStringLiteral("rt"));
  settle();
  EXPECT_EQ(logins().size(), 1);
  EXPECT_TRUE(c.currentState().is(Kind::connected));
}

// The session store's token operations, wired through the inputs.
class RecordingStore final : public SessionTokenStore {
 public:
  // Offers a kept token for the connection to read; the tests look only at what is written.
  QCoro::Task<std::optional<QString>> readRefreshToken() override { co_return QStringLiteral("rt-kept"); }
  void write(const QString& t) override { sessionTokens << t; }
  // Keeps the time beside the token, so the test can compare it with the virtual clock.
  void writeRefreshToken(const QString& t, int64_t at) override { refresh << qMakePair(t, at); }
  QStringList sessionTokens;
  QList<QPair<QString, int64_t>> refresh;
};

TEST_F(ConnectionStateTest, SessionStoreReceivesRenewedTokensWithTheirTime) {
  RecordingStore store;
  LoginAckFields f;
  f.refreshToken = QStringLiteral("rt-1");
  answerLogins(f);
  auto in = inputs();
  // Points the token callbacks in the inputs at this store, so it has to happen before the inputs
  // are moved into the connection.
  in.useSessionStore(store);
  conn = std::make_unique<Connection>(std::move(in));
  conn->start();
  ASSERT_TRUE(waitKind(Kind::connected));
  // The login ack has already stored rt-1. This renewal brings a session token and no refresh
  // token, so the refresh list must still hold one entry.
  peer().send(sessionRenewed(QStringLiteral("st-2"), QString()));
  ASSERT_TRUE(waitFor([&] { return store.sessionTokens.size() == 1; }));
  ASSERT_EQ(store.refresh.size(), 1);
  EXPECT_EQ(store.refresh[0].first, "rt-1");
  EXPECT_EQ(store.refresh[0].second, clock.nowUs());
  EXPECT_EQ(store.sessionTokens[0], "st-2");
}

TEST_F(ConnectionStateTest, DisposedConnectionSendsNothingAndKeepsItsState) {
  auto& c = connected();
  c.dispose();
  EXPECT_TRUE(c.isDisposed());
  EXPECT_FALSE(c.hasSocket());
  // Disposing publishes no new state: the socket is gone, yet the last state stays as it was, so
  // isDisposed() is the call that tells the two apart.
  EXPECT_TRUE(c.currentState().is(Kind::connected));
  // Calls after the dispose must have no effect; the login count of 1 after the wait covers both
  // restart and submitLogin.
  c.restart();
  c.submitLogin(QStringLiteral("u"), QStringLiteral("p"));
  v0::ClientMessage m;
  m.mutable_device_list_request();
  EXPECT_FALSE(c.sendCommand(m));
  settle();
  EXPECT_EQ(logins().size(), 1);
}

}  // namespace
}  // namespace qk::test
