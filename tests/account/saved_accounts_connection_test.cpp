/*
 * Checks which refresh token ends up stored with which saved account while a real connection signs
 * in, renews, switches, reconnects and fails. A token from the connection is written to the
 * session store at once, but SavedAccounts only holds it as the latest one until a Connected state
 * names the account it belongs to. The gateway's login answers set the account ids and tokens, and
 * the tests then read the stored JSON itself. Each test wires the connection before starting it,
 * and settles the queue before reading that text.
 */
#include "account/saved_accounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "core/connection/connection_fixture.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"
#include "support/await_task.h"

namespace qk {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::GatewayPeer;
using test::Kind;
using test::LoginAckFields;
using test::waitFor;
using Body = v0::ClientMessage::BodyCase;

// The seeded and expected JSON texts spell these ids out as 11 and 22, so they must change
// together.
constexpr uint64_t kA = 11;
constexpr uint64_t kB = 22;

// A real connection to the test gateway whose refresh tokens reach the
// session store and the saved accounts, as start-up wires them.
class SavedAccountsConnectionTest : public test::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    resetStorageFailureReportForTests();
  }
  // saved is disposed while the connection it is attached to still exists, and destroyed only
  // after the base class has torn down. The last pump lets remaining events run while the storage
  // members are still alive.
  void TearDown() override {
    if (saved) saved->dispose();
    ConnectionFixture::TearDown();
    saved.reset();
    test::pump(20);
  }

  // Call this before start(), so that saved is attached when the first Connected arrives. The
  // callbacks are set before the inputs are moved into the Connection.
  Connection& wired() {
    ConnectionInputs in = inputs();
    in.onRefreshToken = [this](const QString& token) {
      store.writeRefreshToken(token, clock.nowUs());
      saved->setLatestRefreshToken(token);
    };
    in.onSessionToken = [this](const QString& token) { store.write(token); };
    conn = std::make_unique<Connection>(std::move(in));
    saved->attach(*conn);
    return *conn;
  }

  // Logins that carry `token` as their refresh token are answered with
  // `ack`; every other login with `otherwise`.
  void answerByToken(const QString& token, v0::ServerMessage ack, v0::ServerMessage otherwise) {
    // The captures are copies because the handler runs long after this function has returned.
    gateway.on(Body::kLogin, [=](GatewayPeer& peer, const v0::ClientMessage& in) {
      peer.send(QString::fromStdString(in.login().refresh_token()) == token ? ack : otherwise);
    });
  }

  // Reads what was really written to storage, not what SavedAccounts holds in memory.
  std::optional<QString> text() const { return memory.stored(session_keys::savedAccounts); }
  bool textHas(const QString& part) const { return text() && text()->contains(part); }
  // The token stored for the account, or none.
  std::optional<QString> tokenOf(uint64_t id) const {
    // None covers three cases: nothing stored, account not listed, and account listed without a
    // token. Tests that need to tell the last one apart also look the account up with byId().
    const auto doc = QJsonDocument::fromJson(text().value_or(QString()).toUtf8());
    for (const QJsonValue& e : doc.object().value(QStringLiteral("accounts")).toArray()) {
      const QJsonObject o = e.toObject();
      if (o.value(QStringLiteral("id")).toInteger() != qint64(id)) continue;
      if (!o.contains(QStringLiteral("token"))) return std::nullopt;
      return o.value(QStringLiteral("token")).toString();
    }
    return std::nullopt;
  }
  // Awaiting load() is how the tests let storage work that is already queued finish before they
  // read the text.
  void settleQueue() { awaitTask(saved->load()); }

  // The order matters: each member refers to one above it, and C++ destroys them in reverse, so
  // the storage outlives its users.
  MemorySecureStorage memory;
  SessionStore store{memory};
  SessionSavedAccountsStorage accountStorage{store};
  std::unique_ptr<SavedAccounts> saved = std::make_unique<SavedAccounts>(nullptr, accountStorage, &clock);
};

TEST_F(SavedAccountsConnectionTest, RecordsTheSignedInAccountWithItsToken) {
  LoginAckFields ack;
  ack.accountId = kA;
  ack.refreshToken = QStringLiteral("rt-a1");
  ack.sessionToken = QStringLiteral("st-a1");
  answerLogins(ack);
  Connection& c = wired();
  c.start(false);
  c.submitLogin(QStringLiteral("alice"), QStringLiteral("pw"));
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(saved->currentId(), int64_t(kA));
  settleQueue();

  // The clock has not been advanced, so the time stored with the token equals the present reading
  // and the whole text can be compared exactly, including the order of its keys.
  const QString at = QString::number(clock.nowUs());
  EXPECT_EQ(text(), QStringLiteral(R"({"v":1,"accounts":[{"id":11,"login":"alice","name":"Test Trader",)"
                                   R"("kind":"live","leverage":100,"token":"rt-a1","tokenAtUs":)") +
                        at + QStringLiteral("}]}"));
  EXPECT_EQ(saved->accountIdForToken(QStringLiteral("rt-a1")), int64_t(kA));
  ASSERT_TRUE(waitFor([&] { return memory.stored(session_keys::refreshToken) == QStringLiteral("rt-a1"); }));
  // Connected has used up the held token, so nothing is left that a later account could receive by
  // mistake.
  EXPECT_FALSE(saved->hasLatestRefreshToken());
}

// The danger is a token of A that is still held when B connects: recorded at that moment, it would
// be stored as B's. B's login answer brings no token of its own, so nothing would overwrite the
// mistake.
TEST_F(SavedAccountsConnectionTest, ARenewalNeverFollowsASwitchToAnotherAccount) {
  LoginAckFields a;
  a.accountId = kA;
  a.refreshToken = QStringLiteral("rt-a1");
  LoginAckFields b;
  b.accountId = kB;  // answers the switch without a new refresh token
  answerByToken(QStringLiteral("rt-b"), test::loginAck(b), test::loginAck(a));
  memory.put(session_keys::savedAccounts,
             QStringLiteral(R"({"v":1,"accounts":[{"id":22,"kind":"live","token":"rt-b","tokenAtUs":%1}]})")
                 .arg(clock.nowUs()));
  // The seeded text has to be loaded before the switch, which needs B's token from it.
  awaitTask(saved->load());

  Connection& c = wired();
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  settleQueue();
  EXPECT_EQ(tokenOf(kA), QStringLiteral("rt-a1"));

  // A renewal while connected as A waits for A's next Connected.
  peer().send(test::sessionRenewed(QStringLiteral("st-a2"), QStringLiteral("rt-a2")));
  ASSERT_TRUE(waitFor([&] { return saved->hasLatestRefreshToken(); }));
  settleQueue();
  EXPECT_FALSE(textHas(QStringLiteral("rt-a2")));

  EXPECT_EQ(awaitTask(saved->switchTo(c, kB)), SwitchResult::started);
  EXPECT_EQ(saved->switchingTo(), int64_t(kB));
  // The connected state alone is not enough to wait for, since the connection was already
  // connected as A before the switch.
  ASSERT_TRUE(waitFor([&] { return c.currentState().is(Kind::connected) && c.currentState().accountId() == kB; }));
  settleQueue();
  EXPECT_EQ(saved->currentId(), int64_t(kB));
  EXPECT_EQ(saved->switchingTo(), std::nullopt);
  // The renewal is dropped, not filed under either account: B keeps rt-b and A keeps rt-a1.
  EXPECT_FALSE(textHas(QStringLiteral("rt-a2"))) << text()->toStdString();
  EXPECT_EQ(tokenOf(kB), QStringLiteral("rt-b"));
  EXPECT_EQ(tokenOf(kA), QStringLiteral("rt-a1"));
}

// The same rule for a password sign-in, where B was not saved before. B is added with its login
// name but has no token, because its answer carried none and A's must not fill the gap.
TEST_F(SavedAccountsConnectionTest, ARenewalNeverFollowsANewSignIn) {
  LoginAckFields a;
  a.accountId = kA;
  a.refreshToken = QStringLiteral("rt-a1");
  LoginAckFields b;
  b.accountId = kB;  // the password sign-in answers without a refresh token
  gateway.on(Body::kLogin, [=](GatewayPeer& peer, const v0::ClientMessage& in) {
    peer.send(test::loginAck(in.login().login() == "bob" ? b : a));
  });
  Connection& c = wired();
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  peer().send(test::sessionRenewed(QString(), QStringLiteral("rt-a2")));
  ASSERT_TRUE(waitFor([&] { return saved->hasLatestRefreshToken(); }));

  c.submitLogin(QStringLiteral("bob"), QStringLiteral("pw"));
  ASSERT_TRUE(waitFor([&] { return c.currentState().is(Kind::connected) && c.currentState().accountId() == kB; }));
  settleQueue();
  EXPECT_EQ(saved->byId(kB)->login, QStringLiteral("bob"));
  EXPECT_EQ(tokenOf(kB), std::nullopt) << text()->toStdString();
  EXPECT_EQ(tokenOf(kA), QStringLiteral("rt-a1"));
  EXPECT_FALSE(saved->hasLatestRefreshToken());
}

// The held renewal is recorded when the same account connects again. The second answer carries no
// token, so rt-a2 can only come from the renewal.
TEST_F(SavedAccountsConnectionTest, ARenewalIsRecordedAtTheNextConnectedOfItsAccount) {
  LoginAckFields a;
  a.accountId = kA;
  a.refreshToken = QStringLiteral("rt-a1");
  LoginAckFields resumed;
  resumed.accountId = kA;  // the resume hands out no new token
  int logins = 0;
  gateway.on(Body::kLogin, [&](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.send(test::loginAck(logins++ == 0 ? a : resumed));
  });
  Connection& c = wired();
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  peer().send(test::sessionRenewed(QString(), QStringLiteral("rt-a2")));
  ASSERT_TRUE(waitFor([&] { return saved->hasLatestRefreshToken(); }));

  peer().closeWith(4001);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_EQ(saved->currentId(), int64_t(kA)) << "kept while reconnecting";
  // The retry waits on the test clock, so it does not happen until the clock is moved.
  clock.advance(1s);
  // Counting two logins makes sure that this Connected belongs to the new session, not the old
  // one.
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kLogin) >= 2 && c.currentState().is(Kind::connected); }));
  settleQueue();
  EXPECT_EQ(tokenOf(kA), QStringLiteral("rt-a2")) << text()->toStdString();

  // A renewal followed by a failed session is dropped.
  peer().send(test::sessionRenewed(QString(), QStringLiteral("rt-a3")));
  ASSERT_TRUE(waitFor([&] { return saved->hasLatestRefreshToken(); }));
  // Leaving the session clears the held token and the current account directly; both are checked
  // without waiting.
  c.leaveSession();
  EXPECT_FALSE(saved->hasLatestRefreshToken());
  EXPECT_EQ(saved->currentId(), std::nullopt);
  settleQueue();
  EXPECT_FALSE(textHas(QStringLiteral("rt-a3")));
}

// The gateway rejects rt-b as expired. The token is then useless, so it is removed while the
// account stays listed: the first switch reports started, and the second reports needsLogin
// without a token to try.
TEST_F(SavedAccountsConnectionTest, AFailedSwitchForgetsThatAccountsToken) {
  LoginAckFields a;
  a.accountId = kA;
  answerByToken(QStringLiteral("rt-b"), test::errorMessage(v0::ERROR_CODE_AUTH_EXPIRED), test::loginAck(a));
  memory.put(session_keys::savedAccounts,
             QStringLiteral(R"({"v":1,"accounts":[{"id":22,"kind":"live","token":"rt-b","tokenAtUs":%1}]})")
                 .arg(clock.nowUs()));
  awaitTask(saved->load());
  Connection& c = wired();
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));

  EXPECT_EQ(awaitTask(saved->switchTo(c, kB)), SwitchResult::started);
  ASSERT_TRUE(waitKind(Kind::authFailed));
  EXPECT_EQ(saved->switchingTo(), std::nullopt);
  EXPECT_EQ(saved->currentId(), std::nullopt);
  EXPECT_EQ(awaitTask(saved->refreshTokenFor(kB)), std::nullopt);
  EXPECT_EQ(awaitTask(saved->switchTo(c, kB)), SwitchResult::needsLogin);
  EXPECT_FALSE(textHas(QStringLiteral("rt-b")));
  EXPECT_TRUE(saved->byId(kB)) << "the account stays, without its token";
}

// An answer with account id 0 names no account, so its token rt-0 has no owner and must not be
// stored with A, which stays current from the first login.
TEST_F(SavedAccountsConnectionTest, AConnectedWithoutAnAccountRecordsNothing) {
  LoginAckFields a;
  a.accountId = kA;
  LoginAckFields none;
  none.accountId = 0;
  none.refreshToken = QStringLiteral("rt-0");
  bool first = true;
  gateway.on(Body::kLogin, [&](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.send(test::loginAck(first ? a : none));
    first = false;
  });
  Connection& c = wired();
  c.start();
  ASSERT_TRUE(waitKind(Kind::connected));
  settleQueue();
  peer().closeWith(4001);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  clock.advance(1s);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kLogin) >= 2 && c.currentState().is(Kind::connected); }));
  settleQueue();
  EXPECT_EQ(saved->currentId(), int64_t(kA));
  // Still one entry: id 0 has not been added as an account of its own.
  EXPECT_EQ(saved->accounts().size(), 1);
  EXPECT_FALSE(textHas(QStringLiteral("rt-0")));
}

}  // namespace
}  // namespace qk
