// Sending: sequence numbers, heartbeats, the subscription set, requests,
// sign-out and the scope.
#include <QWidget>
#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "core/connection/connection_scope.h"
#include "core/connection/request_answer.h"
#include "core/uuid.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

// Adds nothing to the fixture; its own type gives these tests their suite name. GoogleTest builds
// a new fixture object for each test, so a test must set up its own gateway handlers and
// connection.
class ConnectionSendTest : public ConnectionFixture {};

// Calling the mutable accessor is what selects the message body. The request has no fields to
// fill, and without this call the message would go out with no body at all.
v0::ClientMessage deviceListRequest() {
  v0::ClientMessage m;
  m.mutable_device_list_request();
  return m;
}

// Carries one device, "d1", so a test can check that the payload reached the caller and not only
// that some answer did.
v0::ServerMessage deviceList() {
  v0::ServerMessage m;
  m.mutable_device_list()->add_devices()->set_device_id("d1");
  return m;
}

// Matches on the body type alone, so whichever device list arrives first while a request waits
// ends that request.
bool isDeviceList(const v0::ServerMessage& m) { return m.has_device_list(); }

// Starts a request and keeps its outcome once it ends.
struct Pending {
  // Set after answer is stored, so a test that sees done as true can read answer.
  bool done = false;
  RequestAnswer answer;
};

// Starts the request and returns at once; the task runs detached. Everything is passed as a
// parameter rather than captured, because the closure is a temporary that dies with this statement
// while parameters live in the coroutine frame. The shared pointer keeps the result alive for both
// sides.
std::shared_ptr<Pending> startRequest(Connection& c, v0::ClientMessage m, AnswerTest test) {
  auto p = std::make_shared<Pending>();
  [](Connection& c, v0::ClientMessage m, AnswerTest test, std::shared_ptr<Pending> p) -> QCoro::Task<> {
    p->answer = co_await requestAnswer(c, std::move(m), std::move(test));
    p->done = true;
  }(c, std::move(m), std::move(test), p);
  return p;
}

TEST_F(ConnectionSendTest, SendCommandOnlyWhileConnectedAndNumbersRestartPerSocket) {
  auto& c = make();
  c.start(false);
  EXPECT_FALSE(c.sendCommand(deviceListRequest()));  // Connecting
  answerLogins();
  // Not connected yet, so this only records the symbol. It goes out after the login and takes one
  // sequence number on each new socket.
  c.subscribe({QStringLiteral("EURUSD")});
  c.restart();
  ASSERT_TRUE(waitKind(Kind::connected));
  // Login 1, the re-subscription 2, so the first command is 3.
  EXPECT_EQ(c.sendCommand(deviceListRequest()), 3u);
  EXPECT_EQ(c.sendCommand(deviceListRequest()), 4u);
  ASSERT_TRUE(waitCount(Body::kDeviceListRequest, 2));
  peer().closeWith(4000);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_FALSE(c.sendCommand(deviceListRequest()));
  // Virtual time moves only by advance, so the retry timer cannot fire until the test steps past
  // its delay.
  clock.advance(1s);
  ASSERT_TRUE(waitKind(Kind::connected));
  // The new socket counts from the start again: login 1, the re-sent subscription 2, this command
  // 3.
  EXPECT_EQ(c.sendCommand(deviceListRequest()), 3u);
  ASSERT_TRUE(waitCount(Body::kDeviceListRequest, 3));
  // The gateway's record spans both sockets: entries 0 and 1 came over the first, entry 2 over the
  // second.
  const auto sent = gateway.receivedOf(Body::kDeviceListRequest);
  EXPECT_EQ(sent[2].client_seq(), 3u);
  EXPECT_EQ(gateway.countOf(Body::kDeviceListRequest), 3);  // nothing queued while offline
}

TEST_F(ConnectionSendTest, HeartbeatsGoEveryFiveSecondsFromTheLoginAck) {
  auto& c = connected();
  // The clock stands still between advances, so this reading is still the time of the login ack.
  const int64_t ackAt = clock.nowUs();
  clock.advance(4999ms);
  // Gives a heartbeat sent too early the time to reach the gateway; without the wait a count of
  // zero would prove nothing.
  settle(100);
  EXPECT_EQ(gateway.countOf(Body::kHeartbeat), 0);
  clock.advance(1ms);
  ASSERT_TRUE(waitCount(Body::kHeartbeat, 1));
  clock.advance(5s);
  ASSERT_TRUE(waitCount(Body::kHeartbeat, 2));
  const auto beats = gateway.receivedOf(Body::kHeartbeat);
  EXPECT_EQ(beats[0].heartbeat().ts_us(), ackAt + 5'000'000);
  EXPECT_EQ(beats[1].heartbeat().ts_us(), ackAt + 10'000'000);
  // Heartbeats share the counter with other messages: the login took 1, so they take 2 and 3.
  EXPECT_EQ(beats[0].client_seq(), 2u);
  EXPECT_EQ(beats[1].client_seq(), 3u);
  // The gateway's echo gives the round trip.
  peer().send(heartbeatEcho(wallNowUs(), beats[1].heartbeat().ts_us()));
  ASSERT_TRUE(waitFor([&] { return c.ping().value().has_value(); }));
  EXPECT_EQ(*c.ping().value(), 0us);  // no virtual time passed
}

TEST_F(ConnectionSendTest, OneSubscribeWithTheWholeSetAfterTheLoginAck) {
  auto& c = make();
  c.start(false);
  c.subscribe({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")});
  c.subscribe({QStringLiteral("EURUSD"), QStringLiteral("XAUUSD")});
  // The set is now EURUSD, XAUUSD: the repeated EURUSD counts once, GBPUSD is taken out again, and
  // removing a symbol that was never added does nothing.
  c.unsubscribe({QStringLiteral("GBPUSD"), QStringLiteral("NOPE")});
  answerLogins();
  c.restart();
  ASSERT_TRUE(waitKind(Kind::connected));
  ASSERT_TRUE(waitCount(Body::kSubscribe, 1));
  // Leaves room for a second subscribe message to show up before the exact count is checked.
  settle(100);
  const auto subs = gateway.receivedOf(Body::kSubscribe);
  ASSERT_EQ(subs.size(), 1);
  EXPECT_EQ(subs[0].client_seq(), 2u);
  ASSERT_EQ(subs[0].subscribe().symbols_size(), 2);
  EXPECT_EQ(subs[0].subscribe().symbols(0), "EURUSD");
  EXPECT_EQ(subs[0].subscribe().symbols(1), "XAUUSD");
  EXPECT_EQ(subs[0].subscribe().conflation_hz(), 0u);
  EXPECT_EQ(gateway.countOf(Body::kUnsubscribe), 0);

  // While connected only the new symbols go out; known ones send nothing.
  c.subscribe({QStringLiteral("EURUSD")});
  // XAUUSD is already in the set, so the message that goes out names only USDJPY.
  c.subscribe({QStringLiteral("XAUUSD"), QStringLiteral("USDJPY")});
  c.unsubscribe({QStringLiteral("NOPE")});
  c.unsubscribe({QStringLiteral("EURUSD")});
  // Messages on one socket arrive in order, so once the unsubscribe is here the earlier subscribe
  // is too, and the counts below need no further wait.
  ASSERT_TRUE(waitCount(Body::kUnsubscribe, 1));
  const auto all = gateway.receivedOf(Body::kSubscribe);
  ASSERT_EQ(all.size(), 2);
  ASSERT_EQ(all[1].subscribe().symbols_size(), 1);
  EXPECT_EQ(all[1].subscribe().symbols(0), "USDJPY");
  const auto un = gateway.receivedOf(Body::kUnsubscribe);
  ASSERT_EQ(un[0].unsubscribe().symbols_size(), 1);
  EXPECT_EQ(un[0].unsubscribe().symbols(0), "EURUSD");
  // The set keeps the order in which symbols were added: removing EURUSD leaves XAUUSD first, and
  // USDJPY follows.
  EXPECT_EQ(c.subscriptions(), (std::vector<QString>{"XAUUSD", "USDJPY"}));
}

TEST_F(ConnectionSendTest, RequestAnsweredRefusedAndUnanswered) {
  auto& c = connected();
  // Answered, after an error meant for someone else.
  gateway.on(Body::kDeviceListRequest, [](GatewayPeer& peer, const v0::ClientMessage& in) {
    // Refers to a command this test never sent, so the waiting request has to pass over it and
    // take the device list that follows.
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("other"), in.client_seq() + 7));
    peer.send(deviceList());
  });
  auto a = startRequest(c, deviceListRequest(), isDeviceList);
  ASSERT_TRUE(waitFor([&] { return a->done; }));
  ASSERT_TRUE(a->answer.answered());
  EXPECT_EQ(a->answer.message->device_list().devices(0).device_id(), "d1");
  EXPECT_EQ(a->answer.clientSeq, 2u);

  // Refused: an Error with our refClientSeq.
  gateway.on(Body::kDeviceListRequest, [](GatewayPeer& peer, const v0::ClientMessage& in) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("no"), in.client_seq()));
  });
  auto r = startRequest(c, deviceListRequest(), isDeviceList);
  ASSERT_TRUE(waitFor([&] { return r->done; }));
  EXPECT_EQ(r->answer.outcome, RequestAnswer::Outcome::error);
  EXPECT_EQ(r->answer.failureKind(), RequestFailureKind::refused);
  EXPECT_EQ(r->answer.error()->message(), "no");

  // Same path as the refusal, but an internal error is reported as unavailable: the failure kind
  // depends on the error code.
  gateway.on(Body::kDeviceListRequest, [](GatewayPeer& peer, const v0::ClientMessage& in) {
    peer.send(errorMessage(v0::ERROR_CODE_INTERNAL, QString(), in.client_seq()));
  });
  auto u = startRequest(c, deviceListRequest(), isDeviceList);
  ASSERT_TRUE(waitFor([&] { return u->done; }));
  EXPECT_EQ(u->answer.failureKind(), RequestFailureKind::unavailable);

  // Unanswered: no answer within 10 s; the late one is ignored.
  gateway.on(Body::kDeviceListRequest, [](GatewayPeer&, const v0::ClientMessage&) {});
  // Earlier requests in this test are already in the gateway's record, so the wait below counts
  // from here.
  const int before = gateway.countOf(Body::kDeviceListRequest);
  auto n = startRequest(c, deviceListRequest(), isDeviceList);
  ASSERT_TRUE(waitCount(Body::kDeviceListRequest, before + 1));
  peer().send(serverTime(wallNowUs()));  // keeps the socket from going silent
  settle(100);
  // 9999 ms leaves the request waiting and 1 ms more reaches the 10 s limit, which pins the limit
  // from both sides.
  clock.advance(9999ms);
  settle(50);
  EXPECT_FALSE(n->done);
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return n->done; }));
  EXPECT_EQ(n->answer.failureKind(), RequestFailureKind::noAnswer);
  // This would satisfy isDeviceList, so an unchanged outcome shows that the request stopped
  // listening when it timed out.
  peer().send(deviceList());
  settle(100);
  EXPECT_EQ(n->answer.outcome, RequestAnswer::Outcome::noAnswer);
}

TEST_F(ConnectionSendTest, RequestWhileOfflineFailsAtOnce) {
  auto& c = make();
  c.start(false);
  auto p = startRequest(c, deviceListRequest(), isDeviceList);
  // Checked without any wait: with no connected socket the request ends inside startRequest,
  // before it first suspends.
  EXPECT_TRUE(p->done);
  EXPECT_EQ(p->answer.failureKind(), RequestFailureKind::offline);
}

// Nothing answers a request once its connection is disposed or gone: the
// wait ends as unanswered, on a later turn rather than inside the dispose.
TEST_F(ConnectionSendTest, RequestsStillWaitingEndWhenTheirConnectionGoes) {
  gateway.on(Body::kDeviceListRequest, [](GatewayPeer&, const v0::ClientMessage&) {});
  auto& c = connected();
  auto disposed = startRequest(c, deviceListRequest(), isDeviceList);
  ASSERT_TRUE(waitCount(Body::kDeviceListRequest, 1));
  c.dispose();
  EXPECT_FALSE(disposed->done);
  ASSERT_TRUE(waitFor([&] { return disposed->done; }));
  EXPECT_EQ(disposed->answer.outcome, RequestAnswer::Outcome::noAnswer);
  // The number given at sending is kept in the answer even though no reply came.
  EXPECT_EQ(disposed->answer.clientSeq, 2u);
  // Unlike the request caught by the dispose, a new one fails at once as offline, because nothing
  // could be sent.
  auto after = startRequest(c, deviceListRequest(), isDeviceList);
  EXPECT_TRUE(after->done);
  EXPECT_EQ(after->answer.outcome, RequestAnswer::Outcome::offline);

  auto& d = connected();
  auto destroyed = startRequest(d, deviceListRequest(), isDeviceList);
  ASSERT_TRUE(waitCount(Body::kDeviceListRequest, 2));
  // Destroys the connection while the request coroutine still holds a reference to it, so the wait
  // must end without calling into it again.
  conn.reset();
  ASSERT_TRUE(waitFor([&] { return destroyed->done; }));
  EXPECT_EQ(destroyed->answer.outcome, RequestAnswer::Outcome::noAnswer);
}

TEST_F(ConnectionSendTest, RequestMatchedByClientRequestId) {
  auto& c = connected();
  gateway.on(Body::kChangePassword, [](GatewayPeer& peer, const v0::ClientMessage& in) {
    peer.send(requestResult(QStringLiteral("someone-else")));
    // The result says not ok, yet the request counts as answered: the verdict is in the message,
    // and the caller has to read ok() itself.
    peer.send(requestResult(QString::fromStdString(in.change_password().client_request_id()), false));
  });
  const QString id = newUuidV4();
  v0::ClientMessage m;
  m.mutable_change_password()->set_client_request_id(id.toStdString());
  auto p = startRequest(c, m, answeredByRequestId(id));
  ASSERT_TRUE(waitFor([&] { return p->done; }));
  ASSERT_TRUE(p->answer.answered());
  EXPECT_FALSE(p->answer.message->request_result().ok());
}

TEST_F(ConnectionSendTest, SignOutWhileConnectedIsAcknowledgedOnItsClosingSocket) {
  LoginAckFields f;
  f.refreshToken = QStringLiteral("rt-live");
  auto& c = connected(f);
  gateway.answerLogout();
  const auto id = c.sendLogout();
  ASSERT_TRUE(id);
  // Checked straight after the call: the token is recorded when the sign-out is sent, not when it
  // is acknowledged.
  EXPECT_EQ(noted, QStringList{"rt-live"});
  c.leaveSession();  // what the caller does next
  ASSERT_TRUE(waitFor([&] { return acknowledged.size() == 1; }));
  EXPECT_EQ(acknowledged[0], QStringLiteral("rt-live"));
  const auto req = gateway.receivedOf(Body::kLogoutRequest);
  ASSERT_EQ(req.size(), 1);
  EXPECT_EQ(QString::fromStdString(req[0].logout_request().client_request_id()), *id);
  // leaveSession has already ended the session, but the old socket stays up for the
  // acknowledgement and then closes with 1000, the normal WebSocket closure.
  ASSERT_TRUE(waitFor([&] { return !peer().isOpen(); }));
  EXPECT_EQ(peer().closeCodeFromClient(), 1000);
  EXPECT_TRUE(c.currentState().is(Kind::authFailed));
}

TEST_F(ConnectionSendTest, UnacknowledgedSignOutSocketClosesAfterHalfASecond) {
  LoginAckFields f;
  f.refreshToken = QStringLiteral("rt-live");
  auto& c = connected(f);
  ASSERT_TRUE(c.sendLogout());
  c.leaveSession();
  ASSERT_TRUE(waitCount(Body::kLogoutRequest, 1));
  settle(100);
  // No virtual time has passed since the sign-out, so the socket must still be open; the 500 ms
  // step below is what closes it.
  EXPECT_TRUE(peer().isOpen());
  clock.advance(500ms);
  ASSERT_TRUE(waitFor([&] { return !peer().isOpen(); }));
  // The token stays noted but is never reported as acknowledged, which is how a sign-out without
  // confirmation differs from a delivered one.
  EXPECT_TRUE(acknowledged.isEmpty());
  EXPECT_EQ(noted, QStringList{"rt-live"});
}

TEST_F(ConnectionSendTest, SignOutOfflineRecordsTheStoredTokenAndSendsNothing) {
  storedRefreshToken = QStringLiteral("rt-stored");
  auto& c = make();
  c.start(false);
  EXPECT_FALSE(c.sendLogout());
  // No token is held in memory here, so it comes from the asynchronous store read and is noted on
  // a later turn, unlike in the connected case.
  ASSERT_TRUE(waitFor([&] { return noted.size() == 1; }));
  EXPECT_EQ(noted[0], "rt-stored");
  EXPECT_EQ(gateway.connectionCount(), 0);
}

TEST_F(ConnectionSendTest, SignOutRecordIsSkippedWhenTheStoredTokenIsEmpty) {
  storedRefreshToken = QString();
  auto& c = make();
  c.start(false);
  EXPECT_FALSE(c.sendLogout());
  // There is no event to wait for when nothing is recorded, so the store read just gets time to
  // finish.
  settle(100);
  EXPECT_TRUE(noted.isEmpty());
}

// The sign-outs still to deliver go first; the main socket waits for them.
TEST_F(ConnectionSendTest, PendingSignOutsAreDrainedBeforeTheSocketOpens) {
  drain = std::make_unique<ManualStep>();
  answerLogins();
  auto& c = make();
  c.start(false);
  c.submitRefresh(QStringLiteral("rt"));
  EXPECT_FALSE(c.sendLogout());  // offline: recorded for later delivery
  // The token comes from the refresh login just submitted, so it is noted at once, with no store
  // read.
  EXPECT_EQ(noted, QStringList{"rt"});
  settle(200);
  EXPECT_EQ(drain->calls, 1);
  EXPECT_EQ(gateway.connectionCount(), 0);
  drain->finish();
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(gateway.connectionCount(), 1);
}

TEST_F(ConnectionSendTest, ASilentDrainHoldsTheSocketAtMostSixSeconds) {
  drain = std::make_unique<ManualStep>();  // never finishes
  answerLogins();
  auto& c = make();
  c.start();
  // Lets the drain start and its time limit be set before the clock moves; otherwise the 5999 ms
  // would not count against the limit.
  settle(200);
  clock.advance(5999ms);
  settle(200);
  EXPECT_EQ(gateway.connectionCount(), 0);
  clock.advance(1ms);
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_TRUE(logs.contains("connection: pending logout: not delivered within 6 s"));
}

TEST_F(ConnectionSendTest, AFailingDrainIsLoggedAndTheSocketOpens) {
  answerLogins();
  auto& c = make();
  auto in = inputs();
  // The co_return after the throw is never reached, but it makes this lambda a coroutine. The
  // exception then travels in the task and appears where the drain is awaited, not where the
  // lambda is called.
  in.drainPendingLogouts = []() -> QCoro::Task<void> {
    throw std::runtime_error("queue unreadable");
    co_return;
  };
  // Replaces the connection built by make(), so from here on only conn may be used.
  conn = std::make_unique<Connection>(std::move(in));
  (void)c;
  conn->start();
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_TRUE(logs.contains("connection: pending logout: queue unreadable"));
}

TEST_F(ConnectionSendTest, ScopeIsFoundAboveAndMissingScopeFails) {
  auto& c = make();
  QWidget root;
  QWidget middle(&root);
  QWidget leaf(&middle);
  EXPECT_THROW(ConnectionScope::of(&leaf), StateError);
  try {
    ConnectionScope::of(&leaf);
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "ConnectionScope missing above QWidget");
  }
  // The pre-login lookup reports a missing scope with null where of() throws.
  EXPECT_EQ(ConnectionScope::preLoginOf(&leaf), nullptr);
  auto* scope = new ConnectionScope(&root, {&c, QStringLiteral("https://dl"), {}, nullptr, nullptr});
  EXPECT_EQ(&ConnectionScope::of(&leaf), scope);
  EXPECT_EQ(&ConnectionScope::of(&leaf).connection(), &c);
  int changes = 0;
  QObject::connect(scope, &ConnectionScope::changed, [&] { ++changes; });
  // Only the callback differs from the current values, and that alone is not announced as a
  // change; the new address below is.
  scope->update({&c, QStringLiteral("https://dl"), []() -> QCoro::Task<bool> { co_return true; }, nullptr, nullptr});
  EXPECT_EQ(changes, 0);
  scope->update({&c, QStringLiteral("https://other"), {}, nullptr, nullptr});
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace qk::test
