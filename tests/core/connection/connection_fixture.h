/*
 * Builds a Connection whose surroundings a test can steer: fakes stand in for lifecycle and
 * reachability, and the callbacks record what they are given or throw on demand. A test sets its
 * fields and the gateway's answers first, then calls make() and start(), or connected() for both
 * plus a login. Sockets run in real time and are awaited with the wait helpers, while the
 * connection's timers move through clock.advance().
 */
#pragma once

// A Connection against the local test gateway over the real pinned TLS
// socket, with virtual time for every timer the connection arms.

#include <QList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/reachability.h"
#include "core/wire/server_message_body.h"
#include "qk_ui/net/pin_trust.h"
#include "support/qt_wait.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

class FakeLifecycle final : public AppLifecycle {
 public:
  State state() const override { return _state; }
  void respondExit() override {}
  QCoro::Task<void> requestExit() override { co_return; }
  void set(State s) {
    _state = s;
    emit stateChanged(s);
  }

 private:
  State _state = State::resumed;
};

class FakeReachability final : public Reachability {
 public:
  void fire() { emit networkAvailable(); }
};

// An asynchronous step the test ends by hand.
struct ManualStep {
  AsyncSignal release;
  bool released = false;
  int calls = 0;
  void finish() {
    // Set before the signal fires, so that a run() starting from then on returns at once instead
    // of waiting for a signal that has already gone.
    released = true;
    release.fire();
  }
  QCoro::Task<void> run() {
    ++calls;
    if (!released) co_await qCoro(&release, &AsyncSignal::fired);
  }
};

using Kind = SessionState::Kind;
using Body = v0::ClientMessage::BodyCase;

class ConnectionFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gateway.listen()); }
  void TearDown() override {
    // The callbacks from inputs() capture this fixture, and the connection was given pointers to
    // the clock, lifecycle and reachability, so it goes while they still exist.
    conn.reset();
    // A pending-logout drain the test held back ends, so that nothing the
    // connection started is left waiting on it.
    if (drain && !drain->released) {
      drain->finish();
      for (int i = 0; i < 3; ++i) pump();
    }
  }

  ConnectionInputs inputs() {
    ConnectionInputs in;
    in.config.gatewayUrl = gateway.url();
    in.config.developerToken = QStringLiteral("dev-token");
    in.config.appVersion = QStringLiteral("1.1.3");
    in.config.platformName = QStringLiteral("macos");
    in.config.brandId = QStringLiteral("orlix-demo");
    in.deviceId = QStringLiteral("device-1");
    // The address is read at each open, so a test can move the gateway.
    in.openSocket = [this]() {
      return pinnedWebSocketOpener(url ? *url : gateway.url(), pinPolicyFor(), &clock)();
    };
    in.networkAvailable = &reachability;
    in.clock = &clock;
    in.lifecycle = &lifecycle;
    in.onRefreshToken = [this](const QString& t) {
      // Throws before recording, so refreshTokens holds just the tokens that were accepted.
      if (throwOnRefreshToken) throw std::runtime_error("store refused");
      refreshTokens << t;
    };
    in.onSessionToken = [this](const QString& t) { sessionTokens << t; };
    in.loadDeviceKey = [this](const QString& login) -> QCoro::Task<std::optional<QByteArray>> {
      // Noted before the possible failure, so a read that throws still shows up in keyReads.
      keyReads << login;
      if (deviceKeyFails) throw std::runtime_error("keychain locked");
      co_return deviceKey;
    };
    in.saveDeviceKey = [this](const QString& login, const QByteArray& key) { savedKeys << qMakePair(login, key); };
    in.notePendingLogout = [this](const QString& t) { noted << t; };
    in.onLogoutAcknowledged = [this](const std::optional<QString>& t) { acknowledged << t; };
    in.readRefreshToken = [this]() -> QCoro::Task<std::optional<QString>> { co_return storedRefreshToken; };
    // Looked at once, when the inputs are built: a test that wants to hold the drain back must set
    // it before make().
    if (drain) {
      in.drainPendingLogouts = [this]() { return drain->run(); };
    }
    return in;
  }

  Connection& make() {
    conn = std::make_unique<Connection>(inputs());
    // Both listeners are attached before start(), so nothing from the first login is missed. The
    // states list holds changes, not the state the connection was built with.
    QObject::connect(&conn->messages(), &MessageChannel::received, &conn->messages(),
                     [this](const ServerMessagePtr& m) { forwarded << m; });
    QObject::connect(&conn->state(), &ObservableBase::changed, &conn->state(),
                     [this] { states << conn->state().value(); });
    return *conn;
  }

  // Every Login answered with a plain LoginAck.
  void answerLogins(LoginAckFields fields = {}) { gateway.answer(Body::kLogin, {loginAck(fields)}); }

  // Returns a reference, which rules out ASSERT here: if the login fails, the test is marked
  // failed but carries on.
  Connection& connected(LoginAckFields fields = {}) {
    answerLogins(fields);
    make().start();
    EXPECT_TRUE(waitKind(Kind::connected));
    return *conn;
  }

  // The wait does not move the virtual clock. If the state depends on a timer, advance the clock
  // first.
  bool waitKind(Kind k, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return waitFor([&] { return conn->currentState().is(k); }, limit);
  }
  // Met by n or more messages; a test that needs an exact number must check countOf() itself.
  bool waitCount(Body body, int n) {
    return waitFor([&] { return gateway.countOf(body) >= n; });
  }
  // After a loss: Reconnecting on the first rung of the backoff, then a new
  // Login on a new socket once the delay has passed.
  void expectReconnectOnBackoff() {
    ASSERT_TRUE(waitKind(Kind::reconnecting));
    const auto s = conn->state().value();
    EXPECT_EQ(s->attempt(), 1);
    ASSERT_TRUE(s->nextAttemptUs());
    const int64_t delay = *s->nextAttemptUs() - clock.nowUs();
    EXPECT_GE(delay, 200'000);
    EXPECT_LE(delay, 300'000);
    const int before = gateway.connectionCount();
    // Stops 1 ms short of the deadline. With a delay of 250'000 us this advances 249 ms, the pause
    // gives a premature socket real time to appear, and the last 1 ms reaches the deadline
    // exactly.
    clock.advance(std::chrono::microseconds(delay - 1000));
    settle(50);
    EXPECT_EQ(gateway.connectionCount(), before);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return gateway.connectionCount() == before + 1; }));
    ASSERT_TRUE(waitKind(Kind::connected));
  }
  QList<v0::ClientMessage> logins() const { return gateway.receivedOf(Body::kLogin); }
  GatewayPeer& peer() { return *gateway.lastPeer(); }
  int forwardedOf(ServerMessage_Body body) const {
    int n = 0;
    for (const auto& m : forwarded) n += whichBody(*m) == body;
    return n;
  }

  // Lets the event loop run for a moment of real time.
  void settle(int ms = 100) { pump(ms); }

  VirtualClock clock;
  TestGateway gateway;
  std::optional<QString> url;
  FakeLifecycle lifecycle;
  FakeReachability reachability;
  LogCapture logs;
  std::unique_ptr<ManualStep> drain;
  std::optional<QByteArray> deviceKey;
  bool deviceKeyFails = false;
  bool throwOnRefreshToken = false;
  std::optional<QString> storedRefreshToken;
  QStringList refreshTokens, sessionTokens, noted, keyReads;
  QList<std::optional<QString>> acknowledged;
  QList<QPair<QString, QByteArray>> savedKeys;
  QList<ServerMessagePtr> forwarded;
  QList<SessionStatePtr> states;
  // Declared last, so it is destroyed first, before the members its callbacks write to, should it
  // still be set.
  std::unique_ptr<Connection> conn;
};

}  // namespace qk::test
