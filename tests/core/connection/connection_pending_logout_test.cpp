// The sign-out queue wired into the connection the way start-up wires it:
// the real queue over its secure-storage records and marker files, the
// real connection, both against the local test gateway over the pinned TLS
// socket, with virtual time for every timer.

#include <gtest/gtest.h>

#include "core/connection/connection_fixture.h"
#include "core/connection/pending_logout.h"
#include "core/connection/pending_logout_fixture.h"
#include "support/await_task.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

const QString kRefreshKey = QStringLiteral("qk_refresh_token");

// The session store's token operations over the same secure storage.
class StoredTokens final : public SessionTokenStore {
 public:
  explicit StoredTokens(MemorySecureStorage& storage) : _storage(storage) {}
  QCoro::Task<std::optional<QString>> readRefreshToken() override {
    try {
      co_return co_await _storage.read(kRefreshKey);
    } catch (...) {
      co_return std::nullopt;
    }
  }
  void write(const QString&) override {}
  void writeRefreshToken(const QString& token, int64_t) override { _storage.put(kRefreshKey, token); }

 private:
  MemorySecureStorage& _storage;
};

// How the gateway treats a sign-out's own socket.
enum class SignOutAnswer { acknowledged, silent, loginAckOnly };

class ConnectionPendingLogoutTest : public PendingLogoutStoreFixture {
 protected:
  void SetUp() override {
    PendingLogoutStoreFixture::SetUp();
    ASSERT_TRUE(gateway.listen());
    QObject::connect(&gateway, &TestGateway::peerConnected, &gateway,
                     [this](GatewayPeer*) { events << QStringLiteral("open"); });
  }

  void TearDown() override {
    conn.reset();
    queue.reset();
    pump(20);
    // Refresh tokens are secrets: none may reach a log line.
    for (const QString& line : log.lines()) {
      EXPECT_FALSE(line.contains(QStringLiteral("rt-"))) << line.toStdString();
    }
    PendingLogoutStoreFixture::TearDown();
  }

  AppConfig config() const {
    AppConfig c;
    c.gatewayUrl = gateway.url();
    c.appVersion = QStringLiteral("1.1.3");
    c.platformName = QStringLiteral("macos");
    c.brandId = QStringLiteral("orlix-demo");
    return c;
  }

  // The main session's Login is answered with a LoginAck; a Login that
  // carries `signOutToken` is a sign-out's and answered as `answer` says.
  void script(const QString& signOutToken, SignOutAnswer answer) {
    gateway.on(v0::ClientMessage::kLogin, [=, this](GatewayPeer& peer, const v0::ClientMessage& in) {
      const bool signOut = QString::fromStdString(in.login().refresh_token()) == signOutToken;
      events << (signOut ? QStringLiteral("sign-out login") : QStringLiteral("session login"));
      if (!signOut) {
        peer.send(loginAck());
        return;
      }
      if (answer != SignOutAnswer::silent) peer.send(loginAck({.sessionId = QStringLiteral("sign-out")}));
    });
    gateway.on(v0::ClientMessage::kLogoutRequest, [=, this](GatewayPeer& peer, const v0::ClientMessage& in) {
      events << QStringLiteral("logout request");
      if (answer == SignOutAnswer::acknowledged) {
        peer.send(logoutAck(QString::fromStdString(in.logout_request().client_request_id())));
      }
    });
  }

  // Start-up's order: the queue is built and loaded, then the connection.
  void build() {
    const AppConfig c = config();
    queue = std::make_unique<PendingLogout>(PendingLogoutConfig::from(c), QStringLiteral("device-1"), records,
                                            pinnedWebSocketOpener(c.gatewayUrl, pinPolicyFor(), &clock), &clock);
    awaitTask(queue->load());
    ConnectionInputs in;
    in.config = c;
    in.deviceId = QStringLiteral("device-1");
    in.openSocket = pinnedWebSocketOpener(c.gatewayUrl, pinPolicyFor(), &clock);
    in.clock = &clock;
    in.lifecycle = &lifecycle;
    in.useSessionStore(tokens);
    in.usePendingLogout(*queue);
    conn = std::make_unique<Connection>(std::move(in));
  }

  bool isStored(const QString& t) const { return stored(t).has_value() && hasMarker(pendingLogoutIdFor(t)); }
  bool isGone(const QString& t) const { return !stored(t) && !hasMarker(pendingLogoutIdFor(t)); }
  GatewayPeer& peerAt(int i) { return *gateway.peers().at(size_t(i)); }

  // Signs out with no session up: the stored refresh token is recorded.
  void signOutOffline(const QString& storedToken) {
    storage.put(kRefreshKey, storedToken);
    const int before = gateway.connectionCount();
    conn->start(false);
    EXPECT_FALSE(conn->sendLogout());
    ASSERT_TRUE(waitFor([&] { return isStored(storedToken); }));
    EXPECT_EQ(queue->pendingTokens(), QStringList{storedToken});
    EXPECT_EQ(gateway.connectionCount(), before);
  }

  VirtualClock clock;
  TestGateway gateway;
  FakeLifecycle lifecycle;
  StoredTokens tokens{storage};
  QStringList events;
  std::unique_ptr<PendingLogout> queue;
  std::unique_ptr<Connection> conn;
};

TEST_F(ConnectionPendingLogoutTest, OfflineSignOutIsDeliveredOnItsOwnSocketBeforeTheNextSession) {
  script(QStringLiteral("rt-old"), SignOutAnswer::acknowledged);
  build();
  signOutOffline(QStringLiteral("rt-old"));

  conn->submitLogin(QStringLiteral("alice"), QStringLiteral("pw"));
  ASSERT_TRUE(waitFor([&] { return conn->currentState().is(Kind::connected); }));

  // The sign-out ran to its acknowledgement before the session socket opened.
  EXPECT_EQ(events, (QStringList{"open", "sign-out login", "logout request", "open", "session login"}));
  ASSERT_EQ(gateway.connectionCount(), 2);
  const auto& signOut = peerAt(0).received();
  ASSERT_EQ(signOut.size(), 2);
  EXPECT_EQ(signOut[0].client_seq(), 1u);
  EXPECT_EQ(signOut[0].login().refresh_token(), "rt-old");
  EXPECT_EQ(signOut[0].login().device_id(), "device-1");
  EXPECT_EQ(signOut[0].login().platform(), "macos");
  EXPECT_TRUE(signOut[0].login().login().empty());
  EXPECT_TRUE(signOut[0].login().password().empty());
  EXPECT_EQ(signOut[1].client_seq(), 2u);
  EXPECT_TRUE(signOut[1].has_logout_request());
  ASSERT_TRUE(waitFor([&] { return !peerAt(0).isOpen(); }));
  EXPECT_EQ(peerAt(0).closeCodeFromClient(), 1000);

  const auto& session = peerAt(1).received();
  ASSERT_GE(session.size(), 1);
  EXPECT_EQ(session[0].login().login(), "alice");
  EXPECT_TRUE(session[0].login().refresh_token().empty());

  // Acknowledged: forgotten in memory, in secure storage and on disk.
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
  ASSERT_TRUE(waitFor([&] { return isGone(QStringLiteral("rt-old")); }));

  // Nothing is left to deliver: a reconnect opens the session at once.
  peerAt(1).closeWith(1000);
  ASSERT_TRUE(waitFor([&] { return conn->currentState().is(Kind::reconnecting); }));
  clock.advance(1s);
  ASSERT_TRUE(waitFor([&] { return conn->currentState().is(Kind::connected); }));
  EXPECT_EQ(gateway.connectionCount(), 3);
  EXPECT_EQ(gateway.countOf(v0::ClientMessage::kLogoutRequest), 1);
}

TEST_F(ConnectionPendingLogoutTest, SignOutUnacknowledgedOnTheSessionIsDeliveredBeforeTheNextOne) {
  // The gateway never answers the session's LogoutRequest; the queue keeps
  // the token and delivers it on a socket of its own at the next connect.
  gateway.on(v0::ClientMessage::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage& in) {
    const bool signOut = in.login().refresh_token() == "rt-live";
    events << (signOut ? QStringLiteral("sign-out login") : QStringLiteral("session login"));
    peer.send(loginAck({.refreshToken = signOut ? QString() : QStringLiteral("rt-live")}));
  });
  bool ackLogout = false;
  gateway.on(v0::ClientMessage::kLogoutRequest, [&](GatewayPeer& peer, const v0::ClientMessage& in) {
    events << QStringLiteral("logout request");
    if (ackLogout) peer.send(logoutAck(QString::fromStdString(in.logout_request().client_request_id())));
  });
  build();
  conn->start();
  ASSERT_TRUE(waitFor([&] { return conn->currentState().is(Kind::connected); }));
  EXPECT_EQ(storage.stored(kRefreshKey), QStringLiteral("rt-live"));

  ASSERT_TRUE(conn->sendLogout());
  conn->leaveSession();
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(v0::ClientMessage::kLogoutRequest) == 1; }));
  ASSERT_TRUE(waitFor([&] { return isStored(QStringLiteral("rt-live")); }));
  clock.advance(500ms);  // the sign-out socket's close limit
  ASSERT_TRUE(waitFor([&] { return !peerAt(0).isOpen(); }));
  EXPECT_EQ(queue->pendingTokens(), QStringList{"rt-live"});

  ackLogout = true;
  events.clear();
  conn->submitLogin(QStringLiteral("bob"), QStringLiteral("pw"));
  ASSERT_TRUE(waitFor([&] { return conn->currentState().is(Kind::connected); }));
  EXPECT_EQ(events, (QStringList{"open", "sign-out login", "logout request", "open", "session login"}));
  ASSERT_TRUE(waitFor([&] { return isGone(QStringLiteral("rt-live")); }));
  EXPECT_TRUE(queue->pendingTokens().isEmpty());
}

// A gateway that says nothing to sign-outs holds the session back at most
// 6 s; the token stays stored for the next run.
TEST_F(ConnectionPendingLogoutTest, SilentGatewayHoldsTheSessionSocketAtMostSixSeconds) {
  for (const SignOutAnswer answer : {SignOutAnswer::silent, SignOutAnswer::loginAckOnly}) {
    SCOPED_TRACE(int(answer));
    script(QStringLiteral("rt-old"), answer);
    build();
    signOutOffline(QStringLiteral("rt-old"));
    events.clear();
    const int before = gateway.connectionCount();

    conn->submitLogin(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString lastSignOutStep =
        answer == SignOutAnswer::silent ? QStringLiteral("sign-out login") : QStringLiteral("logout request");
    ASSERT_TRUE(waitFor([&] { return events.contains(lastSignOutStep); }));
    pump(100);
    clock.advance(5999ms);
    pump(200);
    EXPECT_EQ(gateway.connectionCount(), before + 1);  // the sign-out's socket only
    EXPECT_FALSE(conn->currentState().is(Kind::connected));

    clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return conn->currentState().is(Kind::connected); }));
    EXPECT_EQ(gateway.connectionCount(), before + 2);
    EXPECT_EQ(events.last(), QStringLiteral("session login"));
    // Its share of time over, the sign-out's socket was closed.
    ASSERT_TRUE(waitFor([&] { return !peerAt(before).isOpen(); }));
    EXPECT_EQ(queue->pendingTokens(), QStringList{"rt-old"});
    EXPECT_TRUE(isStored(QStringLiteral("rt-old")));

    conn.reset();
    queue.reset();
    pump(20);
    awaitTask(records.clearPendingLogout(QStringLiteral("rt-old")));
  }
}

}  // namespace
}  // namespace qk::test
