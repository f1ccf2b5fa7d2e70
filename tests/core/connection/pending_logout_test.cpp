/*
 * Runs the sign-out queue against a gateway inside the test, an in-memory store and real marker
 * files. A test usually scripts the gateway's answers, builds the queue, loads what is stored,
 * notes a token and drains. Each attempt of a drain opens its own socket, sends a Login with the
 * refresh token and, once that is acknowledged, a LogoutRequest; the answers decide whether record
 * and marker go or stay. Tasks run in the background while the test moves a virtual clock, so time
 * limits are reached without real waiting.
 */
#include "core/connection/pending_logout.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "qk/build_config.h"
#include "core/connection/pending_logout_fixture.h"
#include "qk_ui/net/pin_trust.h"
#include "support/await_task.h"
#include "test_gateway/silent_listener.h"
#include "test_gateway/test_gateway.h"

namespace qk {
namespace {

using namespace std::chrono_literals;
using test::GatewayPeer;
using test::PendingLogoutStoreFixture;
using test::pump;
using test::ServedCertificate;
using test::StoreBehaviour;
using test::StoreOp;
using test::TestGateway;
using test::waitFor;

const QString kDeviceId = QStringLiteral("device-1");
const QString kLegacyKey = QString::fromLatin1(kLegacyPendingLogoutKey);

// The delivery test looks for these same values in the fields of the Login.
PendingLogoutConfig testConfig() {
  return PendingLogoutConfig{QStringLiteral("dev-token"), QStringLiteral("1.1.3"),
                             QStringLiteral("macos"), QStringLiteral("orlix-demo")};
}

// Runs a task to its end in the background; the flag says when it ended.
std::shared_ptr<bool> start(QCoro::Task<void> task) {
  // A QCoro task runs at once up to its first suspension, so the flag can already be true when
  // start returns. If the task throws, the flag stays false and a wait on it fails.
  auto done = std::make_shared<bool>(false);
  // Task and flag are passed as arguments, not captured: the lambda object is gone after this
  // statement, while the arguments live on in the coroutine.
  [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
    co_await t;
    *d = true;
  }(std::move(task), done);
  return done;
}

// The co_return is not reached, but it makes this a coroutine, so the error is raised where the
// task is awaited and not at the call.
QCoro::Task<std::unique_ptr<WireSocket>> refusedOpen() {
  throw SocketOpenError(QStringLiteral("refused"));
  co_return std::unique_ptr<WireSocket>();
}

QString refreshTokenOf(const v0::ClientMessage& m) { return QString::fromStdString(m.login().refresh_token()); }

// How the gateway answers a sign-out.
struct SignOutScript {
  // With all defaults the Login and the LogoutRequest are both acknowledged and no token is
  // rotated. closeOnLogin goes before error, and error before rotateTo.
  std::optional<v0::ErrorCode> error;  // answer the Login with this error
  QString rotateTo;                    // LoginAck hands out this refresh token
  bool ackLogout = true;               // answer LogoutRequest with LogoutAck
  bool garbageFirst = false;           // an undecodable frame before each answer
  bool closeOnLogin = false;           // close the socket instead of answering
};

class PendingLogoutTest : public PendingLogoutStoreFixture {
 protected:
  void SetUp() override {
    PendingLogoutStoreFixture::SetUp();
    gateway = std::make_unique<TestGateway>();
    ASSERT_TRUE(gateway->listen());
  }

  void TearDown() override {
    // The queue goes first, while the store, the clock and the gateway it works with still exist.
    // The log is read after that, so lines written while it shuts down are checked as well.
    queue.reset();
    pump(20);
    // Refresh tokens are secrets: none may reach a log line.
    for (const QString& line : log.lines()) {
      for (const QString& token : tokens) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
      }
    }
    PendingLogoutStoreFixture::TearDown();
  }

  // Also registers the text for the log check in TearDown. A token made without this call is not
  // looked for there.
  QString token(const char* name) {
    tokens << QString::fromUtf8(name);
    return tokens.last();
  }

  void makeQueue(SocketOpener opener = {}) {
    // The default opener takes the address of the current gateway, so a test that replaces the
    // gateway must do so before it calls this.
    if (!opener) opener = pinnedWebSocketOpener(gateway->url(), pinPolicyFor(), &clock);
    queue = std::make_unique<PendingLogout>(testConfig(), kDeviceId, records, std::move(opener), &clock);
  }

  // A failed ASSERT in this helper leaves only the helper: the failure is recorded, but the test
  // goes on. The same holds for noteAndStore.
  void load() {
    auto loaded = start(queue->load());
    ASSERT_TRUE(waitFor([&] { return *loaded; }));
  }

  // Can be called again in the middle of a test to change the answers for later connections. The
  // handlers keep their own copies of the script, since they run long after this call has
  // returned.
  void script(SignOutScript s) {
    gateway->on(v0::ClientMessage::kLogin, [s](GatewayPeer& peer, const v0::ClientMessage& in) {
      if (s.garbageFirst) peer.sendRawBinary(QByteArray("\xff\xff\xff", 3));
      if (s.closeOnLogin) {
        peer.closeWith(1000);
        return;
      }
      v0::ServerMessage m;
      if (s.error) {
        m.mutable_error()->set_code(*s.error);
        // Names the Login by its sequence number, so the client can tell what the error answers.
        m.mutable_error()->set_ref_client_seq(in.client_seq());
      } else {
        m.mutable_login_ack()->set_session_id("sign-out");
        if (!s.rotateTo.isEmpty()) m.mutable_login_ack()->set_refresh_token(s.rotateTo.toStdString());
      }
      peer.send(m);
    });
    gateway->on(v0::ClientMessage::kLogoutRequest,
                [s](GatewayPeer& peer, const v0::ClientMessage& in) {
                  // Without an answer the attempt stays open until its time runs out, which lets a
                  // test look at the state in between.
                  if (!s.ackLogout) return;
                  v0::ServerMessage m;
                  m.mutable_logout_ack()->set_client_request_id(in.logout_request().client_request_id());
                  peer.send(m);
                });
  }

  bool isStored(const QString& t) const {
    return stored(t).has_value() && hasMarker(pendingLogoutIdFor(t));
  }
  // Not the opposite of isStored: with only the record or only the marker left, both return false.
  bool isGone(const QString& t) const { return !stored(t) && !hasMarker(pendingLogoutIdFor(t)); }

  // note() returns before the record is written, so this waits for both the stored value and the
  // marker.
  void noteAndStore(const QString& t) {
    queue->note(t);
    ASSERT_TRUE(waitFor([&] { return isStored(t); }));
  }

  QList<v0::ClientMessage> logins() const {
    QList<v0::ClientMessage> out;
    for (const auto& m : gateway->received()) {
      if (m.has_login()) out << m;
    }
    return out;
  }

  // Declared before the queue, which holds its address, so the clock is destroyed after the queue.
  VirtualClock clock;
  std::unique_ptr<TestGateway> gateway;
  std::unique_ptr<PendingLogout> queue;
  QStringList tokens;
};

TEST(PendingLogoutConfigTest, TakesTheBuildConstants) {
  const PendingLogoutConfig config = PendingLogoutConfig::fromBuild();
  EXPECT_EQ(config.token, QString::fromUtf8(build::kDevToken));
  EXPECT_EQ(config.appVersion, QString::fromUtf8(build::kAppVersion));
  EXPECT_EQ(config.platform, QString::fromUtf8(build::kPlatformName));
  EXPECT_EQ(config.appBrandId, QString::fromUtf8(build::kBrandId));
}

TEST_F(PendingLogoutTest, DrainWithNothingPendingOpensNoSocket) {
  makeQueue();
  load();
  EXPECT_TRUE(queue->isComplete());
  auto drained = start(queue->drain());
  // Checked without waiting: with nothing pending, drain ends before it ever suspends.
  EXPECT_TRUE(*drained);
  pump(20);
  EXPECT_EQ(gateway->connectionCount(), 0);
}

TEST_F(PendingLogoutTest, DeliveredSignOutClearsItsRecord) {
  script({});
  makeQueue();
  load();
  const QString t = token("refresh-one");
  noteAndStore(t);
  // The clock has not moved since the note, so its present time is the one in the record.
  EXPECT_EQ(stored(t), QString::number(clock.nowUs()) + u'|' + t);

  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  // The list is empty when the run ends, but the record and the marker may take a little longer,
  // so this waits for them.
  EXPECT_TRUE(waitFor([&] { return isGone(t); }));

  ASSERT_EQ(gateway->connectionCount(), 1);
  GatewayPeer* peer = gateway->lastPeer();
  ASSERT_EQ(peer->received().size(), 2);
  const v0::ClientMessage& first = peer->received()[0];
  EXPECT_EQ(first.client_seq(), 1u);
  ASSERT_TRUE(first.has_login());
  const v0::Login& login = first.login();
  EXPECT_EQ(login.refresh_token(), t.toStdString());
  EXPECT_EQ(login.device_id(), "device-1");
  EXPECT_EQ(login.platform(), "macos");
  EXPECT_EQ(login.token(), "dev-token");
  EXPECT_EQ(login.app_version(), "1.1.3");
  EXPECT_EQ(login.app_brand_id(), "orlix-demo");
  // The refresh token says which session to end; the fields of an ordinary sign-in stay empty.
  EXPECT_TRUE(login.password().empty());
  EXPECT_TRUE(login.session_token().empty());
  EXPECT_TRUE(login.device_key().empty());
  EXPECT_TRUE(login.login().empty());
  EXPECT_TRUE(login.mfa_code().empty());
  EXPECT_EQ(login.last_server_seq(), 0u);

  const v0::ClientMessage& second = peer->received()[1];
  EXPECT_EQ(second.client_seq(), 2u);
  ASSERT_TRUE(second.has_logout_request());
  // A random UUID of version 4: the third group starts with 4 and the fourth with 8, 9, a or b.
  const QRegularExpression v4(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  EXPECT_TRUE(v4.match(QString::fromStdString(second.logout_request().client_request_id())).hasMatch());

  // The attempt's socket is closed normally.
  ASSERT_TRUE(waitFor([&] { return peer->closeCodeFromClient().has_value(); }));
  EXPECT_EQ(*peer->closeCodeFromClient(), 1000);

  // Nothing left: the next drain opens nothing.
  auto again = start(queue->drain());
  EXPECT_TRUE(*again);
  EXPECT_EQ(gateway->connectionCount(), 1);
}

TEST_F(PendingLogoutTest, SignOutStoredByAnEarlierLaunchIsDelivered) {
  const QString t = token("refresh-earlier");
  // Written straight to the store before a queue exists, so only load() can find it.
  test::awaitTask(records.writePendingLogout(t, 42));
  script({.garbageFirst = true});  // undecodable frames are skipped
  makeQueue();
  load();
  EXPECT_EQ(queue->pendingTokens(), QStringList{t});
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  EXPECT_TRUE(waitFor([&] { return isGone(t); }));
}

// A token is forgotten after a LogoutAck, or when the error says that it has expired or its device
// is revoked. Other errors and a closed socket keep it for a later run. The LogoutRequest is sent
// only after an acknowledged Login.
TEST_F(PendingLogoutTest, TheGatewaysAnswerDecidesWhetherTheTokenIsForgotten) {
  struct Case {
    const char* name;
    SignOutScript script;
    bool forgotten;
    bool logoutSent;
  };
  // The order matters, because the cases share one store. The tokens kept by "auth failed",
  // "internal" and "closed by the gateway" are loaded again by later cases, so the last case signs
  // out four tokens before its list is empty. A case that expects an empty list cannot follow one
  // that keeps its token unless its script clears that one too.
  const std::vector<Case> cases = {
      {"expired", {.error = v0::ERROR_CODE_AUTH_EXPIRED}, true, false},
      {"revoked", {.error = v0::ERROR_CODE_DEVICE_REVOKED}, true, false},
      {"auth failed", {.error = v0::ERROR_CODE_AUTH_FAILED}, false, false},
      {"internal", {.error = v0::ERROR_CODE_INTERNAL}, false, false},
      {"closed by the gateway", {.closeOnLogin = true}, false, false},
      {"acknowledged", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new gateway for each case, so that received() holds the messages of this case alone.
    gateway = std::make_unique<TestGateway>();
    ASSERT_TRUE(gateway->listen());
    script(c.script);
    makeQueue();
    load();
    // The case's name doubles as its token, so it must not be a text that gets logged, or TearDown
    // would report it as a leaked token.
    const QString t = token(c.name);
    noteAndStore(t);
    auto drained = start(queue->drain());
    ASSERT_TRUE(waitFor([&] { return *drained; }));
    EXPECT_EQ(queue->pendingTokens().isEmpty(), c.forgotten);
    if (c.forgotten) {
      EXPECT_TRUE(waitFor([&] { return isGone(t); }));
    } else {
      // Gives a wrong removal time to happen before the record is checked.
      pump(20);
      EXPECT_TRUE(isStored(t));
    }
    bool logoutSent = false;
    for (const auto& m : gateway->received()) logoutSent = logoutSent || m.has_logout_request();
    EXPECT_EQ(logoutSent, c.logoutSent);
    queue.reset();
    pump(20);
  }
}

TEST_F(PendingLogoutTest, SilentGatewayEndsTheRunWithinSixSeconds) {
  gateway->setSilent(true);
  makeQueue();
  load();
  // Noted at the same moment: tried in the text order of the tokens.
  const QString c = token("tok-c"), a = token("tok-a"), b = token("tok-b");
  // Noted as c, a, b, so that attempts in the order a, b, c can only come from sorting.
  for (const QString& t : {c, a, b}) noteAndStore(t);

  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return logins().size() == 1; }));
  EXPECT_EQ(refreshTokenOf(logins()[0]), a);

  // Three tokens, 6 s: the first attempt has 2 s.
  clock.advance(1999ms);
  pump(50);
  EXPECT_EQ(gateway->connectionCount(), 1);
  EXPECT_FALSE(gateway->peers()[0]->closeCodeFromClient());
  // This millisecond completes the 2 s: the attempt for a is given up, its socket is closed and b
  // has its turn.
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return logins().size() == 2; }));
  EXPECT_EQ(refreshTokenOf(logins()[1]), b);
  ASSERT_TRUE(waitFor([&] { return gateway->peers()[0]->closeCodeFromClient().has_value(); }));
  EXPECT_EQ(*gateway->peers()[0]->closeCodeFromClient(), 1000);

  clock.advance(2s);
  ASSERT_TRUE(waitFor([&] { return logins().size() == 3; }));
  EXPECT_EQ(refreshTokenOf(logins()[2]), c);
  EXPECT_FALSE(*drained);

  // Two attempts have used 4 s. This brings the run to 5.999 s, and the last millisecond to its
  // limit of 6 s.
  clock.advance(1999ms);
  pump(20);
  EXPECT_FALSE(*drained);
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_EQ(gateway->connectionCount(), 3);

  // Nothing was lost: every token is still pending and stored.
  EXPECT_EQ(queue->pendingTokens().size(), 3);
  for (const QString& t : {a, b, c}) EXPECT_TRUE(isStored(t));
}

// The listener accepts the connection but never answers the TLS handshake, so the time limit has
// to cover opening the socket as well. A single token gets the whole 6 s.
TEST_F(PendingLogoutTest, HandshakeThatNeverEndsStillEndsTheRunAtSixSeconds) {
  test::SilentListener listener;
  ASSERT_TRUE(listener.listen());
  makeQueue(pinnedWebSocketOpener(listener.url(), pinPolicyFor(), &clock));
  load();
  const QString t = token("tok-silent-tls");
  noteAndStore(t);
  auto drained = start(queue->drain());
  // The clock may move only once the attempt is under way.
  ASSERT_TRUE(waitFor([&] { return listener.accepted() == 1; }));
  clock.advance(5999ms);
  pump(20);
  EXPECT_FALSE(*drained);
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_TRUE(isStored(t));
}

TEST_F(PendingLogoutTest, RotatedTokenReplacesTheOldRecord) {
  const QString oldToken = token("tok-old"), newToken = token("tok-new");
  // The missing LogoutAck holds the run open after the rotation, so the swapped records can be
  // seen before anything is forgotten.
  script({.rotateTo = newToken, .ackLogout = false});
  makeQueue();
  load();
  noteAndStore(oldToken);
  const qint64 notedAt = clock.nowUs();
  // Sets the present apart from the time of the note; otherwise the check of the kept time below
  // would prove nothing.
  clock.advance(10s);

  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return isStored(newToken) && isGone(oldToken); }));
  EXPECT_EQ(queue->pendingTokens(), QStringList{newToken});
  // The new record keeps the old one's time.
  EXPECT_EQ(stored(newToken), QString::number(notedAt) + u'|' + newToken);
  ASSERT_TRUE(waitFor([&] { return gateway->received().size() == 2; }));
  EXPECT_TRUE(gateway->received()[1].has_logout_request());
  // The run ends without an acknowledgement, so the new token has to stay for the next one.
  clock.advance(6s);
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_TRUE(isStored(newToken));

  // Next run: the new token is signed out and acknowledged.
  script({});
  auto again = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *again; }));
  EXPECT_EQ(refreshTokenOf(logins().last()), newToken);
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  EXPECT_TRUE(waitFor([&] { return isGone(newToken) && isGone(oldToken); }));
}

TEST_F(PendingLogoutTest, RotationThenAcknowledgementForgetsBothTokens) {
  const QString oldToken = token("tok-first"), newToken = token("tok-second");
  script({.rotateTo = newToken});
  makeQueue();
  load();
  noteAndStore(oldToken);
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  EXPECT_TRUE(waitFor([&] { return isGone(newToken) && isGone(oldToken); }));
  // A later listing brings neither back.
  test::awaitTask(records.writePendingLogout(oldToken, 1));
  // The old token is in the store again, so an empty list shows that the queue itself remembers
  // which tokens are done with.
  auto relisted = start(queue->load());
  ASSERT_TRUE(waitFor([&] { return *relisted; }));
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
}

TEST_F(PendingLogoutTest, LegacyRecordMovesToItsOwnKeyAndIsDelivered) {
  const QString t = token("tok-legacy");
  storage.put(kLegacyKey, QStringLiteral("1000|") + t);
  makeQueue();
  load();
  EXPECT_EQ(queue->pendingTokens(), QStringList{t});
  // The move may still be going on when load() ends. The old key goes once the token has its own
  // record and marker.
  ASSERT_TRUE(waitFor([&] { return isStored(t) && !storage.stored(kLegacyKey); }));
  EXPECT_EQ(stored(t), QStringLiteral("1000|") + t);

  script({});
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_TRUE(waitFor([&] { return isGone(t); }));
}

TEST_F(PendingLogoutTest, LegacyRecordStaysUntilItCanBeMoved) {
  const QString t = token("tok-legacy-stuck");
  storage.put(kLegacyKey, t);  // a bare token
  // Only writes fail: the legacy record can be read, and so tried, but not moved.
  storage.setBehaviour(StoreOp::write, StoreBehaviour::fail);
  makeQueue();
  load();
  EXPECT_EQ(queue->pendingTokens(), QStringList{t});
  ASSERT_TRUE(waitFor([&] { return storage.calls(StoreOp::write) >= 1; }));
  pump(20);
  // The old key is the only stored copy as long as the new record cannot be written, so clearing
  // it now would lose the token on a restart.
  EXPECT_EQ(storage.stored(kLegacyKey), t);
  EXPECT_FALSE(stored(t));

  // Storage works again: the next run moves it before trying it.
  storage.setBehaviour(StoreOp::write, StoreBehaviour::normal);
  // A silent gateway cannot acknowledge the sign-out, so the moved record stays in place to be
  // checked.
  gateway->setSilent(true);
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return isStored(t) && !storage.stored(kLegacyKey); }));
  clock.advance(6s);
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  // A bare token decodes with time 0, and that is what the move writes.
  EXPECT_EQ(stored(t), QStringLiteral("0|") + t);
}

TEST_F(PendingLogoutTest, AcknowledgementDuringAListingIsNotUndone) {
  const QString t = token("tok-listed");
  test::awaitTask(records.writePendingLogout(t, 5));
  // Holds the listing open, so that the acknowledgement falls between its start and its result.
  storage.setBehaviour(StoreOp::read, StoreBehaviour::hang);
  makeQueue();
  auto loaded = start(queue->load());
  ASSERT_TRUE(waitFor([&] { return storage.hanging() > 0; }));
  queue->acknowledged(t);
  queue->acknowledged(std::nullopt);      // ignored
  queue->acknowledged(QString());         // ignored
  // Changed before the release, so that reads made afterwards do not hang again.
  storage.setBehaviour(StoreOp::read, StoreBehaviour::normal);
  storage.releaseHung();
  ASSERT_TRUE(waitFor([&] { return *loaded; }));
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  EXPECT_TRUE(waitFor([&] { return isGone(t); }));
}

TEST_F(PendingLogoutTest, NotingAgainKeepsTheFirstTime) {
  makeQueue();
  load();
  const QString t = token("tok-twice");
  queue->note(QString());  // ignored
  noteAndStore(t);
  const QString first = *stored(t);
  // The second note must leave the value as it was, so only the number of writes can show that it
  // has been handled.
  const int writes = storage.calls(StoreOp::write);
  clock.advance(5s);
  queue->note(t);
  ASSERT_TRUE(waitFor([&] { return storage.calls(StoreOp::write) > writes; }));
  pump(20);
  EXPECT_EQ(stored(t), first);
  EXPECT_EQ(queue->pendingTokens(), QStringList{t});
}

TEST_F(PendingLogoutTest, AFailedWriteIsRetriedByTheNextRun) {
  makeQueue();
  load();
  const QString t = token("tok-unwritten");
  storage.setBehaviour(StoreOp::write, StoreBehaviour::fail);
  queue->note(t);
  // One failed write and no retry until the next run; meanwhile the token is pending in memory
  // only.
  ASSERT_TRUE(waitFor([&] { return storage.calls(StoreOp::write) == 1; }));
  pump(20);
  EXPECT_FALSE(stored(t));
  EXPECT_EQ(queue->pendingTokens(), QStringList{t});
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("storage: WARNING: the secure storage failed on a write")));

  // The record is stored but its marker fails: still not persisted.
  storage.setBehaviour(StoreOp::write, StoreBehaviour::normal);
  breakMarkerFolder();
  gateway->setSilent(true);
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return stored(t).has_value(); }));
  clock.advance(6s);
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_FALSE(hasMarker(pendingLogoutIdFor(t)));

  repairMarkerFolder();
  auto again = start(queue->drain());
  // The marker is made here only because the queue still counts the token as not persisted after
  // the half-finished write.
  ASSERT_TRUE(waitFor([&] { return isStored(t); }));
  clock.advance(6s);
  ASSERT_TRUE(waitFor([&] { return *again; }));
  EXPECT_EQ(queue->pendingTokens(), QStringList{t});
}

TEST_F(PendingLogoutTest, UnreadableStorageIsListedAgainBeforeTheRun) {
  const QString t = token("tok-unreadable");
  test::awaitTask(records.writePendingLogout(t, 9));
  storage.setBehaviour(StoreOp::read, StoreBehaviour::fail);
  makeQueue();
  load();
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  // Tells this empty list from one that really means nothing is pending, and makes drain() list
  // again first.
  EXPECT_FALSE(queue->isComplete());

  storage.setBehaviour(StoreOp::read, StoreBehaviour::normal);
  script({});
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_TRUE(queue->isComplete());
  // value(0) gives an empty message if no Login came, so the check fails instead of reading past
  // the end.
  EXPECT_EQ(refreshTokenOf(logins().value(0)), t);
  EXPECT_TRUE(waitFor([&] { return isGone(t); }));
}

TEST_F(PendingLogoutTest, HangingStorageHoldsUpNeitherLoadNorDrain) {
  const QString t = token("tok-hung");
  test::awaitTask(records.writePendingLogout(t, 9));
  storage.setBehaviour(StoreOp::read, StoreBehaviour::hang);
  makeQueue();
  auto loaded = start(queue->load());
  ASSERT_TRUE(waitFor([&] { return storage.hanging() > 0; }));
  // The wait for a listing ends at 5 s: load() is still waiting at 4.999 s and returns one
  // millisecond later.
  clock.advance(4999ms);
  EXPECT_FALSE(*loaded);
  clock.advance(1ms);
  EXPECT_TRUE(waitFor([&] { return *loaded; }));

  // The timed-out listing is not waited for again.
  auto drained = start(queue->drain());
  // The clock stands still here, so a drain that waited on the hung storage would not end.
  EXPECT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_EQ(gateway->connectionCount(), 0);

  // Its late result is dropped; the next listing finds the record.
  storage.setBehaviour(StoreOp::read, StoreBehaviour::normal);
  storage.releaseHung();
  pump(20);
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  script({});
  auto again = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *again; }));
  EXPECT_EQ(gateway->connectionCount(), 1);
  EXPECT_TRUE(waitFor([&] { return isGone(t); }));
}

// The second drain joins the run of the first, and both end with it. One connection in total shows
// that no second run followed.
TEST_F(PendingLogoutTest, DrainsMeetInTheRunInProgress) {
  script({.ackLogout = false});
  makeQueue();
  load();
  const QString t = token("tok-shared-run");
  noteAndStore(t);
  auto first = start(queue->drain());
  auto second = start(queue->drain());
  // The two messages are the Login and the LogoutRequest; from here on the run only waits for its
  // limit.
  ASSERT_TRUE(waitFor([&] { return gateway->received().size() == 2; }));
  clock.advance(6s);
  ASSERT_TRUE(waitFor([&] { return *first && *second; }));
  EXPECT_EQ(gateway->connectionCount(), 1);
}

TEST_F(PendingLogoutTest, OpenFailuresKeepTheToken) {
  // A server that is not pinned, then nothing listening at all.
  TestGateway unpinned(ServedCertificate::unpinned);
  ASSERT_TRUE(unpinned.listen());
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString closedUrl = QStringLiteral("wss://127.0.0.1:%1/").arg(closed.serverPort());
  // Listening for a moment yields a free port; once it is closed, a connection to it is refused.
  closed.close();
  struct Case {
    QString url;
    QString logged;
  };
  const std::vector<Case> cases = {
      {unpinned.url(), QStringLiteral("pending logout: the server could not be verified (")},
      {closedUrl, QStringLiteral("pending logout: could not connect (")},
  };
  for (const Case& c : cases) {
    makeQueue(pinnedWebSocketOpener(c.url, pinPolicyFor(), &clock));
    load();
    const QString t = token(c.url == closedUrl ? "tok-closed" : "tok-unpinned");
    noteAndStore(t);
    // Drops what came before the drain, so that only a line from this attempt can match.
    log.clear();
    auto drained = start(queue->drain());
    // The clock is not moved: a failed open ends the attempt at once and does not use up the 6 s.
    ASSERT_TRUE(waitFor([&] { return *drained; }));
    EXPECT_TRUE(log.containsPrefix(c.logged)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(queue->pendingTokens(), QStringList{t});
    EXPECT_TRUE(isStored(t));
    queue.reset();
    // The token was kept, so it is cleared by hand; otherwise the next case would load it and find
    // two tokens pending.
    test::awaitTask(records.clearPendingLogout(t));
  }
  // The connection is dropped before the Login, so the token never reaches a server that is not
  // pinned.
  EXPECT_EQ(unpinned.framesReceived(), 0);
}

TEST_F(PendingLogoutTest, WithoutPersistenceSignOutsLiveInMemoryOnly) {
  persistence = false;
  script({.ackLogout = false});
  makeQueue();
  load();
  const QString t = token("tok-memory");
  // Not noteAndStore, which would wait for a record that is never written.
  queue->note(t);
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return gateway->received().size() == 2; }));
  clock.advance(6s);
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  EXPECT_EQ(queue->pendingTokens(), QStringList{t});
  EXPECT_TRUE(storage.keys().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(markerFolder()));

  // Acknowledged by the session: forgotten.
  queue->acknowledged(t);
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
}

TEST_F(PendingLogoutTest, FailuresAreLoggedWithoutTheToken) {
  // Every path that logs, with tokens in play: a failing store, a listing
  // that fails as a whole, an opener that fails.
  const QString t = token("tok-secret-in-logs");
  storage.setBehaviour(StoreBehaviour::fail);
  // Gives the failure a text of its own, which the log check below looks for.
  storage.setFailure(PlatformException(QStringLiteral("-25300"), QStringLiteral("item not found")));
  bool listFails = true;
  // This constructor takes listing, opener, write, clear and legacy clear as separate functions,
  // so the listing can fail as a whole while the others still go through the session store.
  queue = std::make_unique<PendingLogout>(
      testConfig(), kDeviceId,
      [&]() -> QCoro::Task<PendingLogoutListing> {
        // This lambda is a plain function, so the exception leaves the call itself, before there
        // is a task to await. The one from refusedOpen arrives on awaiting, so the queue has to
        // handle both.
        if (listFails) throw PlatformException(QStringLiteral("locked"));
        return pendingLogoutListing(records);
      },
      [] { return refusedOpen(); },
      [this](QString tok, qint64 at) { return records.writePendingLogout(tok, at); },
      [this](QString tok) { return records.clearPendingLogout(tok); },
      [this] { return records.clearLegacyPendingLogout(); }, &clock);
  load();
  EXPECT_TRUE(log.contains(QStringLiteral("pending logout: the stored sign-outs could not be listed (PlatformException(locked, , details: null))")));
  queue->note(t);
  auto drained = start(queue->drain());
  ASSERT_TRUE(waitFor([&] { return *drained; }));
  listFails = false;
  // The store still fails, so clearing the record goes through a failing path as well, with the
  // token in hand.
  queue->acknowledged(t);
  pump(20);
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("storage: WARNING: the secure storage failed on a write (PlatformException(-25300, item not found")));
  EXPECT_TRUE(log.contains(QStringLiteral("pending logout: could not connect (refused)")));
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(t)) << line.toStdString();
}

}  // namespace
}  // namespace qk
