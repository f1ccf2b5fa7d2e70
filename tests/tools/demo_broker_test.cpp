// The simulated demo broker, driven by the real Connection over the pinned
// socket, and the qk-test-gateway program that serves it.
#include "test_gateway/demo_broker.h"

#include <QProcess>
#include <algorithm>
#include <QRegularExpression>

#include "account/mfa/mfa_api.h"
#include "account/reset_password_api.h"
#include "account/services/demo_reset_api.h"
#include "account/signup/signup_api.h"
#include "core/connection/connection_fixture.h"
#include "history/history_api.h"
#include "support/await_task.h"
#include "test_gateway/gateway_messages.h"

using namespace std::chrono_literals;

namespace qk::test {
namespace {

// The broker is built on the inherited gateway. Base members are constructed first and destroyed
// last, so the gateway outlives the broker that uses it.
class DemoBrokerTest : public ConnectionFixture {
 protected:
  DemoBroker broker{gateway};
};

TEST_F(DemoBrokerTest, AFreshStartIsRefusedAndTheDemoLoginSignsIn) {
  Connection& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::authFailed)) << "no credentials yet: the login screen";
  EXPECT_FALSE(c.currentState().expired());

  c.submitLogin(QStringLiteral("demo"), QStringLiteral("wrong"));
  // The state is already authFailed from the first refusal, so the wait counts logins at the
  // gateway to show that the wrong password was sent. The 2 includes the empty login that start()
  // sent.
  ASSERT_TRUE(waitCount(Body::kLogin, 2));
  ASSERT_TRUE(waitKind(Kind::authFailed));

  c.submitLogin(QStringLiteral("demo"), broker.settings().password);
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(c.currentState().accountId(), broker.settings().accountId);
  // The symbol list and the account figures come in messages of their own after the login ack, so
  // being connected does not mean they are here yet. The values are dereferenced below, which
  // needs this wait.
  ASSERT_TRUE(waitFor([&] { return c.symbols().value() && c.account().value(); }));
  EXPECT_EQ(c.symbols().value()->size(), DemoBroker::symbols().size());
  EXPECT_EQ(c.symbols().value()->front().name(), "EURUSD");
  EXPECT_EQ(c.account().value()->balance(), broker.accountFigures().balance());
  EXPECT_EQ(c.accountCurrency().value(), std::optional<QString>(QStringLiteral("USD")));
  ASSERT_TRUE(waitFor([&] { return bool(c.accountSettings().value()); }));
  ASSERT_TRUE(c.profile().value());
  EXPECT_TRUE(c.profile().value()->is_demo());
  EXPECT_EQ(c.serverLoginName(), std::optional<QString>(QStringLiteral("demo")));
  // Three logins were sent but just one token was handed over: the two refused ones gave none.
  ASSERT_EQ(refreshTokens.size(), 1);
  EXPECT_FALSE(refreshTokens[0].isEmpty());
  EXPECT_TRUE(c.sessionToken().has_value() && !c.sessionToken()->isEmpty());
  ASSERT_EQ(savedKeys.size(), 1);
  // The device key is saved under the login name it was issued for, and it must equal the key the
  // broker holds.
  EXPECT_EQ(savedKeys[0], qMakePair(QStringLiteral("demo"), broker.deviceKey()));
  EXPECT_EQ(broker.deviceKey().size(), 32);
}

TEST_F(DemoBrokerTest, TheSessionStaysAliveOnHeartbeats) {
  Connection& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::authFailed));
  c.submitLogin(QStringLiteral("demo"), broker.settings().password);
  ASSERT_TRUE(waitKind(Kind::connected));
  // A minute of virtual time: every heartbeat is echoed before the 15 s
  // silence limit, so the socket is never dropped.
  for (int i = 1; i <= 12; ++i) {
    // Twelve steps of 5 s make the 60 s. The clock must not run ahead of the echoes: three steps
    // without one would already reach the 15 s limit, so the loop waits for heartbeat number i
    // before it moves on.
    clock.advance(5s);
    ASSERT_TRUE(waitCount(Body::kHeartbeat, i));
    settle(50);  // the echo reaches the connection
  }
  EXPECT_TRUE(c.currentState().is(Kind::connected));
  EXPECT_EQ(gateway.connectionCount(), 2) << "the refused socket and the session's, no reconnect";
}

TEST_F(DemoBrokerTest, TokensItGaveOutResumeAndOthersHaveExpired) {
  {
    // The inner block ends the reference's scope before conn.reset() below destroys the connection
    // it names.
    Connection& c = make();
    c.start();
    ASSERT_TRUE(waitKind(Kind::authFailed));
    c.submitLogin(QStringLiteral("demo"), broker.settings().password);
    ASSERT_TRUE(waitKind(Kind::connected));
  }
  ASSERT_EQ(refreshTokens.size(), 1);
  const QString refresh = refreshTokens[0];
  conn.reset();

  Connection& resumed = make();
  // Here submitRefresh() supplies the credentials, so the login under test is the one that carries
  // the token.
  resumed.start(false);
  resumed.submitRefresh(refresh);
  ASSERT_TRUE(waitKind(Kind::connected));
  // An empty login name in the last login message shows that the token, not a name and password,
  // identified the account.
  EXPECT_TRUE(logins().back().login().login().empty());
  conn.reset();

  Connection& stale = make();
  stale.start(false);
  stale.submitRefresh(QStringLiteral("from-an-earlier-run"));
  ASSERT_TRUE(waitKind(Kind::authFailed));
  // expired() tells a dead session from refused credentials: after the plain refusal in the first
  // test it is false, with the same authFailed kind.
  EXPECT_TRUE(stale.currentState().expired());
}

TEST_F(DemoBrokerTest, TheTwoStepAccountAsksForTheCode) {
  Connection& c = make();
  c.start();
  ASSERT_TRUE(waitKind(Kind::authFailed));
  c.submitLogin(broker.settings().twoStepLogin, broker.settings().password);
  ASSERT_TRUE(waitKind(Kind::mfaRequired));
  // The first prompt for a code must not look like the answer to a wrong one.
  EXPECT_FALSE(c.currentState().rejected());

  c.submitMfaCode(QStringLiteral("000000"));
  // The kind is mfaRequired before and after the wrong code, so waiting for the kind alone would
  // return at once on the old prompt. The rejected() flag marks the new answer. The configured
  // code must differ from "000000" for this to hold.
  ASSERT_TRUE(waitFor([&] { return c.currentState().is(Kind::mfaRequired) && c.currentState().rejected(); }));

  c.submitMfaCode(broker.settings().twoStepCode);
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(c.currentState().accountId(), broker.settings().twoStepAccountId);
  EXPECT_EQ(c.serverLoginName(), std::optional<QString>(broker.settings().twoStepLogin));
  // The code travels inside another login message, which is why the last login recorded by the
  // gateway carries it.
  EXPECT_EQ(logins().back().login().mfa_code(), broker.settings().twoStepCode.toStdString());
}

// Sign-up, enrolment and reset by link act on the account concerned.
class DemoBrokerAccountsTest : public DemoBrokerTest {
 protected:
  // The callback receives the address and token of a reset link. Keeping them in links lets a test
  // use the token and also check that no link was made.
  void SetUp() override {
    DemoBrokerTest::SetUp();
    broker.serveAccountRequests([this](const QString& email, const QString& token) { links << qMakePair(email, token); });
  }
  // The pinned opener is built and run inside the lambda, so the gateway's address and the pin
  // policy are read when a socket is opened, not when the API object is constructed.
  SocketOpener opener() {
    return [this] { return pinnedWebSocketOpener(gateway.url(), pinPolicyFor(), &clock)(); };
  }
  // Returns right after submitting, without waiting for the outcome, because callers expect either
  // connected or mfaRequired. It uses EXPECT_TRUE since a fatal ASSERT_TRUE returns void and
  // cannot be used in a function that returns a reference.
  Connection& signIn(const QString& login, const QString& password) {
    Connection& c = make();
    c.start();
    EXPECT_TRUE(waitKind(Kind::authFailed));
    c.submitLogin(login, password);
    return c;
  }
  // A sign-up with a deposit of 1,000 and the password "Fresh-demo-9".
  static v0::SignupRequest signupOf(const char* name, const char* email, const char* group) {
    v0::SignupRequest r;
    r.set_client_request_id("signup-1");
    r.set_name(name);
    r.set_email(email);
    r.set_password("Fresh-demo-9");
    r.set_country("GB");
    r.set_group_id(group);
    // Amounts are scaled by 10^8, so 1,000 becomes 100,000,000,000. That exceeds a 32-bit int,
    // hence the cast before the multiplication.
    r.set_deposit_e8(int64_t(1'000) * 100'000'000);
    r.set_accepted_terms_version("2");
    return r;
  }
  QList<QPair<QString, QString>> links;
};

TEST_F(DemoBrokerAccountsTest, AnOpenedAccountSignsInWithItsPasswordAndChoices) {
  WireSignupApi api(opener(), &clock);
  v0::SignupRequest r = signupOf("Ada Trader", "ada@example.com", "demo-eur");
  const v0::SignupResult opened = awaitTask(api.signup(r));
  ASSERT_FALSE(opened.login().empty());
  // The login name is the account number in decimal, not the email address.
  EXPECT_EQ(opened.login(), std::to_string(opened.account_id()));

  // The same address again is taken.
  r.set_client_request_id("signup-2");
  // The new request id makes this a second sign-up rather than a repeat of the first request.
  EXPECT_THROW(awaitTask(api.signup(r)), SignupRefused);

  Connection& c = signIn(QString::fromStdString(opened.login()), QStringLiteral("Fresh-demo-9"));
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(c.currentState().accountId(), opened.account_id());
  ASSERT_TRUE(waitFor([&] { return bool(c.account().value()); }));
  // The currency follows from the group "demo-eur" chosen at sign-up.
  EXPECT_EQ(c.accountCurrency().value(), std::optional<QString>(QStringLiteral("EUR")));
  EXPECT_EQ(c.account().value()->balance(), int64_t(1'000) * 100'000'000);
  ASSERT_TRUE(c.profile().value());
  // signupOf() sends no leverage, so the 50 is set on the broker's side.
  EXPECT_EQ(c.profile().value()->leverage(), 50u);
  EXPECT_EQ(c.profile().value()->display_name(), "Ada Trader");
}

TEST_F(DemoBrokerAccountsTest, ADemoResetRestoresTheBalanceAndShowsInTheMoneyHistory) {
  WireSignupApi signup(opener(), &clock);
  const v0::SignupResult opened = awaitTask(signup.signup(signupOf("Reset Trader", "reset@example.com", "demo-usd")));
  Connection& c = signIn(QString::fromStdString(opened.login()), QStringLiteral("Fresh-demo-9"));
  ASSERT_TRUE(waitKind(Kind::connected));
  // Seeing the deposit of 1,000 first gives the reset a known starting balance, on which the
  // ledger amount below depends.
  ASSERT_TRUE(waitFor([&] { return c.account().value() && c.account().value()->balance() == int64_t(1'000) * 100'000'000; }));

  ConnectionDemoResetApi reset(c);
  awaitTask(reset.reset(QStringLiteral("reset-1")));
  // The target is read from a default DemoAccount, so the test follows that default if it changes.
  const int64_t restored = DemoAccount{}.balanceE8;
  ASSERT_TRUE(waitFor([&] { return c.account().value() && c.account().value()->balance() == restored; }));

  ConnectionHistoryApi history(c);
  const int64_t now = wallNowUs();
  // Times are in microseconds: the range starts 3,600 s before now and ends 1 s after it, which
  // keeps a row stamped at the very edge inside.
  const MoneyPage page = awaitTask(history.money(now - int64_t(3'600) * 1'000'000, now + 1'000'000));
  const auto found = std::find_if(page.rows->begin(), page.rows->end(),
                                  [](const v0::LedgerRow& l) { return l.type() == "demo_reset"; });
  ASSERT_NE(found, page.rows->end()) << "the reset is a money row of the last hour";
  // The row books the difference, not the new balance. With a default of 10,000, for example, the
  // amount would be 9,000 and the balance after it 10,000.
  EXPECT_EQ(found->amount_e8(), restored - int64_t(1'000) * 100'000'000);
  EXPECT_EQ(found->balance_after_e8(), restored);
}

TEST_F(DemoBrokerAccountsTest, EnrolmentTurnsTwoStepOnAndAResetLinkSetsANewPassword) {
  const QString password = broker.settings().password;
  {
    Connection& c = signIn(QStringLiteral("demo"), password);
    ASSERT_TRUE(waitKind(Kind::connected));
    ConnectionMfaApi mfa(c);
    // Enrolment asks for the password again even within a signed-in session.
    EXPECT_THROW(awaitTask(mfa.start(QStringLiteral("not-the-password"))), std::exception);
    const MfaChallenge challenge = awaitTask(mfa.start(password));
    EXPECT_FALSE(challenge.secret.isEmpty());
    // The broker accepts the code from its settings here, so the test need not compute one from
    // the challenge's secret.
    const QStringList codes = awaitTask(mfa.confirm(broker.settings().twoStepCode));
    EXPECT_EQ(codes.size(), 10);
    EXPECT_TRUE(broker.account(QStringLiteral("demo"))->twoStep);
    EXPECT_FALSE(broker.account(broker.settings().twoStepLogin)->recoveryCodes.contains(codes[0]))
        << "only the enrolled account takes its codes";
    conn.reset();

    // The next sign-in asks for the code; a recovery code works once.
    Connection& again = signIn(QStringLiteral("demo"), password);
    ASSERT_TRUE(waitKind(Kind::mfaRequired));
    again.submitMfaCode(codes[0]);
    ASSERT_TRUE(waitKind(Kind::connected));
    conn.reset();
    Connection& reused = signIn(QStringLiteral("demo"), password);
    ASSERT_TRUE(waitKind(Kind::mfaRequired));
    reused.submitMfaCode(codes[0]);
    ASSERT_TRUE(waitFor([&] { return reused.currentState().rejected(); }));
    conn.reset();
  }

  WireResetPasswordApi reset(opener(), &clock);
  // The call must complete without throwing for an unknown address, so a caller cannot tell
  // whether an account exists.
  awaitTask(reset.request(QStringLiteral("reset-1"), QStringLiteral("nobody@example.com")));
  EXPECT_TRUE(links.isEmpty()) << "no account, no link; the answer is the same";
  // The capitals are deliberate input: the address must still find the account, and the sign-in as
  // "demo" at the end shows which account it was.
  awaitTask(reset.request(QStringLiteral("reset-2"), QStringLiteral("DEMO@example.com")));
  ASSERT_EQ(links.size(), 1);
  const QString token = links[0].second;
  EXPECT_EQ(token.size(), 43);
  // Two-step is on now, so the confirmation needs the code.
  EXPECT_THROW(awaitTask(reset.confirm(QStringLiteral("reset-3"), token, QStringLiteral("Reset-pw-77"), QString())),
               std::exception);
  // The same token is accepted after the attempt without a code failed, so a refused confirmation
  // does not use up the link.
  awaitTask(reset.confirm(QStringLiteral("reset-4"), token, QStringLiteral("Reset-pw-77"), broker.settings().twoStepCode));
  EXPECT_THROW(awaitTask(reset.confirm(QStringLiteral("reset-5"), token, QStringLiteral("Other-pw-88"),
                                       broker.settings().twoStepCode)),
               std::exception)
      << "a link works once";

  // Reaching the code prompt shows that the new password was taken, and that the reset left
  // two-step on.
  Connection& c = signIn(QStringLiteral("demo"), QStringLiteral("Reset-pw-77"));
  ASSERT_TRUE(waitKind(Kind::mfaRequired));
  c.submitMfaCode(broker.settings().twoStepCode);
  ASSERT_TRUE(waitKind(Kind::connected));
}

TEST(DemoBrokerSettings, TheDemoCredentialsAreSettings) {
  TestGateway gateway;
  // Settings left out of the designated initializers keep their defaults. The checks below pin the
  // default login and password as literals, since people type them.
  DemoBroker broker(gateway, {.login = QStringLiteral("trial"), .password = QStringLiteral("p4ss")});
  EXPECT_EQ(broker.settings().login, QStringLiteral("trial"));
  EXPECT_EQ(DemoBrokerSettings{}.login, QStringLiteral("demo"));
  EXPECT_EQ(DemoBrokerSettings{}.password, QStringLiteral("demo1234"));
}

#ifdef QK_TEST_GATEWAY_PROGRAM
// A client over the real pinned socket to the program.
struct ProgramClient {
  // Stays null when the connection is refused; error then holds the reason.
  std::unique_ptr<WireSocket> socket;
  QList<v0::ServerMessage> messages;
  QString error;
  // Set on success and on failure alike, so after waiting for it a caller still has to check
  // socket.
  bool done = false;
};

// Callers drop the returned task and wait on client->done instead. Both parameters are taken by
// value so that the coroutine's frame keeps them alive across the co_await.
QCoro::Task<> open(QString url, std::shared_ptr<ProgramClient> client) {
  try {
    auto opener = pinnedWebSocketOpener(url, pinPolicyFor());
    client->socket = co_await opener();
    // The handler captures a plain pointer. A shared_ptr held by the socket's own connection would
    // form a cycle, with client and socket keeping each other alive.
    auto* c = client.get();
    QObject::connect(c->socket.get(), &WireSocket::frameReceived, [c](const QByteArray& f) {
      v0::ServerMessage m;
      if (m.ParseFromArray(f.constData(), int(f.size()))) c->messages << m;
    });
    // Reading starts after the handler is connected, so the first frames cannot arrive unheard.
    c->socket->startReading();
  } catch (const std::exception& e) {
    client->error = QString::fromUtf8(e.what());
  }
  client->done = true;
}

v0::ClientMessage loginWith(const char* login, const char* password) {
  v0::ClientMessage m;
  // The program names this number in ref_client_seq when it refuses the login. Later messages on
  // the same socket use 2 and 3.
  m.set_client_seq(1);
  m.mutable_login()->set_login(login);
  m.mutable_login()->set_password(password);
  m.mutable_login()->set_device_id("device-1");
  return m;
}

TEST(TestGatewayProgram, ServesTheDemoBrokerByDefault) {
  QProcess program;
  program.start(QStringLiteral(QK_TEST_GATEWAY_PROGRAM),
                {QStringLiteral("--demo-password"), QStringLiteral("s3cret-pw"), QStringLiteral("0")});
  ASSERT_TRUE(program.waitForStarted(5000));
  QString url;
  // The address is known only from the program's output. peek() leaves the bytes in the buffer, so
  // a line that arrives in pieces can be matched on a later try; it must lie within the first
  // 4,096 bytes.
  ASSERT_TRUE(waitFor([&] {
    const auto m = QRegularExpression(QStringLiteral("listening on (wss://\\S+)"))
                       .match(QString::fromUtf8(program.peek(4096)));
    if (m.hasMatch()) url = m.captured(1);
    return !url.isEmpty();
  }));

  // Runs one login on a socket of its own and returns the messages received. It waits for at least
  // the expected number, so a result may hold more, and it returns an empty list if no socket was
  // opened.
  const auto road = [&](const v0::ClientMessage& login, int expected) {
    auto client = std::make_shared<ProgramClient>();
    open(url, client);
    EXPECT_TRUE(waitFor([&] { return client->done; }));
    EXPECT_TRUE(client->socket) << client->error.toStdString();
    if (!client->socket) return QList<v0::ServerMessage>{};
    client->socket->send(QByteArray::fromStdString(login.SerializeAsString()));
    EXPECT_TRUE(waitFor([&] { return client->messages.size() >= expected; }));
    client->socket->close();
    return client->messages;
  };

  const auto refused = road(loginWith("", ""), 1);
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(refused[0].error().code(), v0::ERROR_CODE_AUTH_FAILED);
  EXPECT_EQ(refused[0].error().ref_client_seq(), 1u);

  const auto wrongPassword = road(loginWith("demo", "demo1234"), 1);
  ASSERT_EQ(wrongPassword.size(), 1);
  EXPECT_EQ(wrongPassword[0].error().code(), v0::ERROR_CODE_AUTH_FAILED) << "the flag replaced the default";

  const auto session = road(loginWith("demo", "s3cret-pw"), 5);
  // More messages may follow the five that open a session, so the count is a lower bound while the
  // order of the first five is fixed.
  ASSERT_GE(session.size(), 5);
  ASSERT_TRUE(session[0].has_login_ack());
  EXPECT_FALSE(session[0].login_ack().session_token().empty());
  EXPECT_FALSE(session[0].login_ack().refresh_token().empty());
  EXPECT_FALSE(session[0].login_ack().device_key().empty());
  EXPECT_TRUE(session[0].login_ack().has_profile());
  EXPECT_TRUE(session[1].has_server_time());
  EXPECT_TRUE(session[2].has_symbol_list());
  EXPECT_TRUE(session[3].has_account_update());
  EXPECT_TRUE(session[4].has_account_settings());
  // The server numbers its messages from 1 on each connection without gaps: index 0 has seq 1 and
  // index 4 has seq 5.
  for (int i = 0; i < session.size(); ++i) EXPECT_EQ(session[i].seq(), uint64_t(i + 1));

  // A password change over a session checks the demo password; the demo
  // login takes the new one afterwards.
  {
    // road() closes its socket after the login's answer, so this part opens one by hand to send
    // two requests over the same session.
    auto client = std::make_shared<ProgramClient>();
    open(url, client);
    ASSERT_TRUE(waitFor([&] { return client->done; }));
    ASSERT_TRUE(client->socket) << client->error.toStdString();
    client->socket->send(QByteArray::fromStdString(loginWith("demo", "s3cret-pw").SerializeAsString()));
    ASSERT_TRUE(waitFor([&] { return client->messages.size() >= 5; }));
    // Sends one change and returns its answer. An error is matched by client seq, but a request
    // result is recognised by arriving after the send, so changes must run one at a time.
    const auto change = [&](uint64_t seq, const char* current) {
      v0::ClientMessage m;
      m.set_client_seq(seq);
      m.mutable_change_password()->set_client_request_id("change-1");
      m.mutable_change_password()->set_current_password(current);
      m.mutable_change_password()->set_new_password("n3w-secret-pw");
      const auto before = client->messages.size();
      client->socket->send(QByteArray::fromStdString(m.SerializeAsString()));
      EXPECT_TRUE(waitFor([&] {
        for (auto i = before; i < client->messages.size(); ++i) {
          const auto& a = client->messages[i];
          if (a.has_request_result() || (a.has_error() && a.error().ref_client_seq() == seq)) return true;
        }
        return false;
      }));
      for (auto i = before; i < client->messages.size(); ++i) {
        const auto& a = client->messages[i];
        if (a.has_request_result() || (a.has_error() && a.error().ref_client_seq() == seq)) return a;
      }
      // Reached when the wait timed out. The empty message has neither an error nor an ok result,
      // so both checks below fail on it.
      return v0::ServerMessage{};
    };
    EXPECT_TRUE(change(2, "wrong-pw").has_error());
    // The request id is the same as in the refused attempt, so a refusal does not block a later
    // try under that id.
    EXPECT_TRUE(change(3, "s3cret-pw").request_result().ok());
    client->socket->close();
  }
  EXPECT_EQ(road(loginWith("demo", "s3cret-pw"), 1)[0].error().code(), v0::ERROR_CODE_AUTH_FAILED);
  const auto changed = road(loginWith("demo", "n3w-secret-pw"), 5);
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_TRUE(changed[0].has_login_ack());

  program.kill();
  // Waiting after kill() lets the process end before the QProcess object is destroyed.
  program.waitForFinished(5000);
}
TEST(TestGatewayProgram, ShowsTheCertificateItIsTold) {
  QProcess bad;
  bad.start(QStringLiteral(QK_TEST_GATEWAY_PROGRAM), {QStringLiteral("--certificate"), QStringLiteral("forged"), QStringLiteral("0")});
  // An unknown certificate name must end the program by itself with code 2, without any kill().
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_EQ(bad.exitCode(), 2);

  QProcess program;
  program.start(QStringLiteral(QK_TEST_GATEWAY_PROGRAM),
                {QStringLiteral("--certificate"), QStringLiteral("unpinned"), QStringLiteral("0")});
  ASSERT_TRUE(program.waitForStarted(5000));
  QString url;
  ASSERT_TRUE(waitFor([&] {
    const auto m = QRegularExpression(QStringLiteral("listening on (wss://\\S+)"))
                       .match(QString::fromUtf8(program.peek(4096)));
    if (m.hasMatch()) url = m.captured(1);
    return !url.isEmpty();
  }));
  auto client = std::make_shared<ProgramClient>();
  open(url, client);
  ASSERT_TRUE(waitFor([&] { return client->done; }));
  // The program has already printed its address, so it is up and listening, and the failure
  // belongs to the handshake. done is set all the same, which lets the wait above finish.
  EXPECT_FALSE(client->socket) << "a key off the pins is refused";
  EXPECT_FALSE(client->error.isEmpty());
  program.kill();
  program.waitForFinished(5000);
}
#endif

}  // namespace
}  // namespace qk::test
