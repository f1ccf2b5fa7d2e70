/*
 * Drives the pinned WebSocket opener against local listeners and checks which of three results an
 * open gives: a live socket, a refusal because the server was not verified, or a plain open error.
 * Tests build an opener from a URL and a pin policy, run it through open() or startOpen(), and
 * read the result from a shared OpenOutcome. Tests that exchange frames connect to the socket's
 * signals first and call startReading() afterwards. Two tests hand the opener a VirtualClock, so
 * that its ten second limit can be stepped through exactly.
 */
#include "core/connection/wire_socket.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/log.h"
#include "qk/build_config.h"
#include "qk/dev_certs.h"
#include "qk_ui/net/pin_trust.h"
#include "support/qt_wait.h"
#include "test_gateway/silent_listener.h"
#include "test_gateway/test_gateway.h"

namespace qk {
namespace {

using test::GatewayPeer;
using test::ServedCertificate;
using test::TestGateway;
using test::waitFor;

// Result of one open. done is set last, so once it reads true the other fields are final: either
// socket holds the connection or one of the two messages holds the refusal. An exception of
// another type leaves done false, and the wait in open() then fails.
struct OpenOutcome {
  bool done = false;
  std::unique_ptr<WireSocket> socket;
  std::optional<QString> notVerified;
  std::optional<QString> openError;
};

// Both parameters are taken by value on purpose: they are copied into the coroutine frame and so
// outlive startOpen(), which returns while the open is still suspended. A reference to the opener
// could dangle by then.
QCoro::Task<> runOpen(SocketOpener opener, std::shared_ptr<OpenOutcome> out) {
  try {
    out->socket = co_await opener();
  } catch (const ServerNotVerified& e) {
    out->notVerified = e.message();
  } catch (const SocketOpenError& e) {
    out->openError = e.message();
  }
  out->done = true;
}

// Returns while the open may still be pending, for tests that must act in between, such as moving
// a clock. The QCoro task runs at once up to its first suspension, and dropping the returned task
// does not cancel it.
std::shared_ptr<OpenOutcome> startOpen(const SocketOpener& opener) {
  auto out = std::make_shared<OpenOutcome>();
  runOpen(opener, out);
  return out;
}

// Runs the event loop until the open has ended. If the wait times out, the test is marked as
// failed but the unfinished outcome is still returned, so callers assert on its fields before they
// dereference them.
std::shared_ptr<OpenOutcome> open(const SocketOpener& opener) {
  auto out = startOpen(opener);
  EXPECT_TRUE(waitFor([&] { return out->done; }));
  return out;
}

// The policy of the build's own constants: the tests below show it letting the pinned leaf in and
// refusing the unpinned one.
PinPolicy devPolicy() { return pinPolicyFor(); }

v0::ServerMessage heartbeat(int64_t ts) {
  v0::ServerMessage m;
  m.mutable_heartbeat()->set_ts_us(ts);
  return m;
}

class WireSocketTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT returns without a value and so works only in void functions. Tests
  // hold the gateway in a local declared before the outcome, so the socket is destroyed before the
  // server it talks to.
  std::unique_ptr<TestGateway> startGateway(ServedCertificate which) {
    auto g = std::make_unique<TestGateway>(which);
    EXPECT_TRUE(g->listen());
    return g;
  }
};

TEST_F(WireSocketTest, PinnedLeafExchangesBinaryFrames) {
  auto gateway = startGateway(ServedCertificate::pinned);
  // Echoes the client's timestamp, so the 42 sent below must come back as echo_ts_us. The handler
  // sets no seq, which leaves the numbering to the peer.
  gateway->on(v0::ClientMessage::kHeartbeat, [](GatewayPeer& peer, const v0::ClientMessage& in) {
    v0::ServerMessage m;
    m.mutable_heartbeat()->set_echo_ts_us(in.heartbeat().ts_us());
    peer.send(m);
  });
  auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
  // Streams whichever refusal text is present, so a failed open reports its reason.
  ASSERT_TRUE(out->socket) << (out->notVerified ? out->notVerified->toStdString() : "")
                           << (out->openError ? out->openError->toStdString() : "");
  WireSocket& socket = *out->socket;
  QList<QByteArray> frames;
  QObject::connect(&socket, &WireSocket::frameReceived, [&](const QByteArray& f) { frames << f; });
  socket.startReading();

  v0::ClientMessage hb;
  hb.set_client_seq(1);
  hb.mutable_heartbeat()->set_ts_us(42);
  // fromStdString copies by length, so zero bytes inside the serialized message survive.
  socket.send(QByteArray::fromStdString(hb.SerializeAsString()));
  ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
  v0::ServerMessage answer;
  ASSERT_TRUE(answer.ParseFromArray(frames[0].constData(), int(frames[0].size())));
  // The handler left seq unset, so the 1 shows that the peer numbers what it sends, starting from
  // one.
  EXPECT_EQ(answer.seq(), 1u);
  EXPECT_EQ(answer.heartbeat().echo_ts_us(), 42);
  ASSERT_EQ(gateway->received().size(), 1);
  EXPECT_EQ(gateway->received()[0].client_seq(), 1u);
  // Shows that the client's message went out as a binary frame and not as text.
  EXPECT_EQ(gateway->lastPeer()->textFramesReceived(), 0);

  // The spy has to exist before close(), or an early signal would be missed.
  QSignalSpy ended(&socket, &WireSocket::ended);
  socket.close();
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  // 1000 is the WebSocket code for a normal closure. Both ends are checked, and the server side is
  // waited for separately because it learns of the close on its own.
  EXPECT_EQ(socket.closeCode(), 1000);
  ASSERT_TRUE(waitFor([&] { return gateway->lastPeer()->closeCodeFromClient().has_value(); }));
  EXPECT_EQ(gateway->lastPeer()->closeCodeFromClient(), 1000);
}

TEST_F(WireSocketTest, UnpinnedLeafIsRefusedBeforeAnyFrame) {
  auto gateway = startGateway(ServedCertificate::unpinned);
  auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
  ASSERT_TRUE(out->notVerified);
  // The message carries the pin of the leaf that was actually served, which tells a maintainer
  // which key to compare.
  EXPECT_EQ(*out->notVerified,
            QStringLiteral("pin mismatch: sha256/") + QString::fromLatin1(devcerts::kUnpinnedPin));
  // Gives a wrongly sent frame time to arrive; without the pause a count of zero would prove
  // little.
  test::pump(100);
  EXPECT_EQ(gateway->framesReceived(), 0);
}

TEST_F(WireSocketTest, UntrustedChainAndWrongHostAreNotVerified) {
  for (ServedCertificate which : {ServedCertificate::untrusted, ServedCertificate::wrongHost}) {
    SCOPED_TRACE(int(which));
    auto gateway = startGateway(which);
    auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
    ASSERT_TRUE(out->notVerified) << (out->openError ? out->openError->toStdString() : "opened");
    // These leaves fail the chain or host check, so the text differs from the pin mismatch one.
    // Only the frame around the reason is fixed here; the next test looks inside it for the host
    // name case.
    EXPECT_TRUE(out->notVerified->startsWith(QStringLiteral("certificate not trusted (")))
        << out->notVerified->toStdString();
    EXPECT_TRUE(out->notVerified->endsWith(u')'));
    EXPECT_EQ(gateway->connectionCount(), 0);
    EXPECT_EQ(gateway->framesReceived(), 0);
  }
}

TEST_F(WireSocketTest, WrongHostNamesTheHost) {
  auto gateway = startGateway(ServedCertificate::wrongHost);
  auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
  ASSERT_TRUE(out->notVerified);
  EXPECT_TRUE(out->notVerified->contains(QStringLiteral("host name"), Qt::CaseInsensitive))
      << out->notVerified->toStdString();
}

TEST_F(WireSocketTest, UnpinnedLeafAcceptedWhenItsKeyIsPinned) {
  // The CA alone never decides: with the other key pinned, that leaf passes.
  auto gateway = startGateway(ServedCertificate::unpinned);
  // Changes only the pin list, two pins joined by a comma, and keeps the build's extra CA so that
  // the chain still validates. The leaf refused under devPolicy() now matches the first pin.
  const PinPolicy policy = pinPolicyFor(PinConstants{
      "leaf", QString::fromLatin1(devcerts::kUnpinnedPin) + u',' + QString::fromLatin1(devcerts::kBackupPin),
      QString::fromUtf8(build::kExtraCa)});
  auto out = open(pinnedWebSocketOpener(gateway->url(), policy));
  EXPECT_TRUE(out->socket);
}

TEST_F(WireSocketTest, TextFrameIsAnError) {
  auto gateway = startGateway(ServedCertificate::pinned);
  auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
  ASSERT_TRUE(out->socket);
  // The client can finish opening before the gateway has recorded its peer, so the pointer is
  // waited for before it is used.
  ASSERT_TRUE(waitFor([&] { return gateway->lastPeer() != nullptr; }));
  QStringList errors;
  QList<QByteArray> frames;
  int ends = 0;
  QObject::connect(out->socket.get(), &WireSocket::failed, [&](const QString& e) { errors << e; });
  QObject::connect(out->socket.get(), &WireSocket::frameReceived, [&](const QByteArray& f) { frames << f; });
  QObject::connect(out->socket.get(), &WireSocket::ended, [&] { ++ends; });
  // The order matters: the first heartbeat must be delivered, the text frame must fail the stream,
  // and the second heartbeat must then be dropped. That gives one frame and one error in the end.
  gateway->lastPeer()->send(heartbeat(1));
  gateway->lastPeer()->sendText(QStringLiteral("hello"));
  gateway->lastPeer()->send(heartbeat(2));
  // Frames that arrived before reading started are delivered first.
  test::pump(200);
  out->socket->startReading();
  ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
  // Leaves time for the second heartbeat to show up, should it be delivered after the error.
  test::pump(100);
  EXPECT_EQ(frames.size(), 1);
  EXPECT_EQ(errors, QStringList{QStringLiteral("text frame from the gateway")});
  out->socket->close();
  test::pump(100);
  EXPECT_EQ(ends, 0);  // the stream already ended with its error
}

TEST_F(WireSocketTest, ServerCloseEndsTheStreamWithItsCode) {
  auto gateway = startGateway(ServedCertificate::pinned);
  auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
  ASSERT_TRUE(out->socket);
  ASSERT_TRUE(waitFor([&] { return gateway->lastPeer() != nullptr; }));
  QSignalSpy ended(out->socket.get(), &WireSocket::ended);
  out->socket->startReading();
  // 4001 lies in the range WebSocket leaves to applications. It must reach closeCode() unchanged,
  // not be replaced by a general code.
  gateway->lastPeer()->closeWith(4001, QStringLiteral("bye"));
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  EXPECT_EQ(out->socket->closeCode(), 4001);
}

TEST_F(WireSocketTest, CloseAfterFlushDeliversQueuedFramesFirst) {
  auto gateway = startGateway(ServedCertificate::pinned);
  auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
  ASSERT_TRUE(out->socket);
  // Sent before reading starts, since sending does not depend on startReading().
  for (uint64_t seq = 1; seq <= 3; ++seq) {
    v0::ClientMessage m;
    m.set_client_seq(seq);
    m.mutable_logout_request();
    out->socket->send(QByteArray::fromStdString(m.SerializeAsString()));
  }
  bool closed = false;
  QSignalSpy ended(out->socket.get(), &WireSocket::ended);
  out->socket->startReading();
  // The socket and flag come in as parameters because these are copied into the coroutine frame,
  // whereas captures would be read from the lambda object after each suspension.
  auto runner = [](WireSocket* s, bool* flag) -> QCoro::Task<> {
    co_await s->closeAfterFlush();
    *flag = true;
  };
  runner(out->socket.get(), &closed);
  ASSERT_TRUE(waitFor([&] { return closed; }));
  // Checked without another wait: by the time closeAfterFlush() completes, ended has already been
  // emitted.
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(out->socket->closeCode(), 1000);
  // The flush ends on the client's side, so the gateway may still be reading. The third message
  // having client_seq 3 shows that none was lost or reordered.
  ASSERT_TRUE(waitFor([&] { return gateway->received().size() == 3; }));
  EXPECT_EQ(gateway->received()[2].client_seq(), 3u);
  ASSERT_TRUE(waitFor([&] { return gateway->lastPeer()->closeCodeFromClient().has_value(); }));
  EXPECT_EQ(*gateway->lastPeer()->closeCodeFromClient(), 1000);
  // Closing a closed socket completes at once.
  bool again = false;
  // No events are pumped before the check, so the continuation has to run inside then().
  out->socket->closeAfterFlush().then([&] { again = true; });
  EXPECT_TRUE(again);
}

TEST_F(WireSocketTest, SilentTlsListenerFailsAfterTenSeconds) {
  test::SilentListener listener;
  ASSERT_TRUE(listener.listen());
  VirtualClock clock;
  auto out = startOpen(pinnedWebSocketOpener(listener.url(), devPolicy(), &clock));
  // Makes sure the TCP connection is accepted and the open is under way before virtual time moves.
  ASSERT_TRUE(waitFor([&] { return listener.accepted() == 1; }));
  test::pump(50);
  // 9,999 ms must leave the open pending, and one more makes 10,000 ms, the exact limit. Real time
  // spent in pump() does not count towards it.
  clock.advance(std::chrono::milliseconds(9'999));
  test::pump(50);
  EXPECT_FALSE(out->done);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return out->done; }));
  EXPECT_FALSE(out->socket);
  EXPECT_FALSE(out->notVerified);
  ASSERT_TRUE(out->openError);
  EXPECT_EQ(*out->openError, QStringLiteral("connecting timed out after 10 s"));
}

// The pin is part of the TLS handshake: a server that stays silent after
// it gets no HTTP byte when its leaf is not pinned, and is refused at once;
// the pinned leaf on the same listener receives the upgrade request.
TEST_F(WireSocketTest, PinIsCheckedBeforeTheUpgradeRequest) {
  struct Case {
    ServedCertificate served;
    bool pinned;
  };
  for (const Case c : {Case{ServedCertificate::unpinned, false}, Case{ServedCertificate::pinned, true}}) {
    SCOPED_TRACE(c.pinned ? "pinned" : "unpinned");
    test::SilentTlsListener listener(test::gatewayTls(c.served));
    ASSERT_TRUE(listener.listen());
    VirtualClock clock;
    auto out = startOpen(pinnedWebSocketOpener(listener.url(), devPolicy(), &clock));
    if (!c.pinned) {
      // No time passes: the refusal comes with the handshake.
      ASSERT_TRUE(waitFor([&] { return out->done; }));
      ASSERT_TRUE(out->notVerified);
      EXPECT_EQ(*out->notVerified,
                QStringLiteral("pin mismatch: sha256/") + QString::fromLatin1(devcerts::kUnpinnedPin));
      // Waits until the refused client has dropped the connection, so that the empty receive
      // buffer read below is final.
      ASSERT_TRUE(waitFor([&] { return listener.ended() == 1; }));
      test::pump(50);
      EXPECT_EQ(listener.received(), QByteArray());
      continue;
    }
    // The blank line ends an HTTP request header, so the whole upgrade request has arrived by
    // then.
    ASSERT_TRUE(waitFor([&] { return listener.received().contains("\r\n\r\n"); }));
    EXPECT_TRUE(listener.received().startsWith("GET / HTTP/1.1\r\n"));
    EXPECT_EQ(listener.handshakes(), 1);
    EXPECT_FALSE(out->done);
    // The clock has stood still since the open began, so a single step reaches the limit. It
    // covers the wait for the upgrade answer as well as the silent handshake of the previous test.
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(waitFor([&] { return out->done; }));
    EXPECT_FALSE(out->notVerified);
    ASSERT_TRUE(out->openError);
    EXPECT_EQ(*out->openError, QStringLiteral("connecting timed out after 10 s"));
  }
}

TEST_F(WireSocketTest, RefusedTcpIsAPlainOpenError) {
  // Listening without a port lets the system choose a free one. Closing the probe leaves a port
  // with no listener, so the connection is refused.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  auto out = open(pinnedWebSocketOpener(QStringLiteral("wss://127.0.0.1:%1/").arg(port), devPolicy()));
  EXPECT_FALSE(out->notVerified);
  EXPECT_TRUE(out->openError);
}

TEST_F(WireSocketTest, RefusedUpgradeIsAPlainOpenError) {
  auto gateway = startGateway(ServedCertificate::pinned);
  // TLS and the pin still pass; only the HTTP upgrade is turned down, which must not be reported
  // as a failed verification.
  gateway->setAccepting(false);
  auto out = open(pinnedWebSocketOpener(gateway->url(), devPolicy()));
  EXPECT_FALSE(out->socket);
  EXPECT_FALSE(out->notVerified);
  EXPECT_TRUE(out->openError);
  // One refusal for one call: the opener does not retry by itself.
  EXPECT_EQ(gateway->refusedCount(), 1);
}

TEST_F(WireSocketTest, NoValidPinsRefusesWithoutTouchingTheNetwork) {
  test::SilentListener listener;
  ASSERT_TRUE(listener.listen());
  // The reason held by the policy becomes the message word for word, and the listener must see no
  // connection at all.
  auto out = open(pinnedWebSocketOpener(listener.url(), NoValidPins{"release build made without pins"}));
  ASSERT_TRUE(out->notVerified);
  EXPECT_EQ(*out->notVerified, QStringLiteral("release build made without pins"));
  test::pump(100);
  EXPECT_EQ(listener.accepted(), 0);
  EXPECT_EQ(ServerNotVerified("x").toString(), QStringLiteral("ServerNotVerified(x)"));
}

TEST_F(WireSocketTest, PlainWsUrlRefusesEveryOpen) {
  // Has to be in place before the opener is made, because the line is logged at that point and not
  // on an open.
  LogCapture log;
  const SocketOpener opener = pinnedWebSocketOpener(QStringLiteral("ws://127.0.0.1:1/"), devPolicy());
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(
      QStringLiteral("pinning: every server is refused: the trust for this server could not be set up (")));
  // Opens twice to show that the stored failure is raised again on each call.
  for (int i = 0; i < 2; ++i) {
    auto out = open(opener);
    ASSERT_TRUE(out->notVerified);
    EXPECT_TRUE(out->notVerified->startsWith(QStringLiteral("the trust for this server could not be set up (")));
    EXPECT_TRUE(out->notVerified->contains(QStringLiteral("the gateway URL must be wss://")));
  }
  try {
    // Without pinning the bad URL throws as soon as the opener is requested, while the pinned
    // variant above turns the same fault into a refusal on open.
    webSocketOpener(QStringLiteral("https://x/"), HttpClient{});
    ADD_FAILURE() << "no argument error";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.name(), QStringLiteral("url"));
    EXPECT_EQ(e.message(), QStringLiteral("the gateway URL must be wss://"));
    EXPECT_EQ(e.invalidValue(), QStringLiteral("https://x/"));
  }
}

TEST_F(WireSocketTest, EachCallOpensANewSocket) {
  auto gateway = startGateway(ServedCertificate::pinned);
  const SocketOpener opener = pinnedWebSocketOpener(gateway->url(), devPolicy());
  auto a = open(opener);
  auto b = open(opener);
  ASSERT_TRUE(a->socket && b->socket);
  // Both sockets are still held by a and b, so the gateway must count two separate connections.
  ASSERT_TRUE(waitFor([&] { return gateway->connectionCount() == 2; }));
}

TEST(VerifyFailure, RecognisesTheOpensslText) {
  // The marker is found in the middle of a longer message, so callers can pass the error text as
  // they got it.
  EXPECT_TRUE(isCertificateVerifyFailure(
      QStringLiteral("HandshakeException: CERTIFICATE_VERIFY_FAILED: unable to get local issuer")));
  EXPECT_FALSE(isCertificateVerifyFailure(QStringLiteral("Connection refused")));
}

TEST(ContextFor, TrustedRoots) {
  // Without valid pins the context trusts no root at all, so no chain could be validated with it.
  EXPECT_TRUE(_contextFor(NoValidPins{"x"}).caCertificates().isEmpty());
  const PinPolicy policy = pinPolicyFor();
  const auto cas = _contextFor(policy).caCertificates();
  // If the path yields no certificate, value(0) gives a null one instead of failing here, and the
  // contains() check catches that.
  const QSslCertificate dev = QSslCertificate::fromPath(QString::fromUtf8(devcerts::kCaPem)).value(0);
  EXPECT_TRUE(cas.contains(dev));
  EXPECT_GT(cas.size(), 1);  // the system roots stay
  QSslConfiguration bad;
  // Bytes that hold no certificate must throw, not leave the configuration silently without the
  // extra root.
  EXPECT_THROW(_withExtraCa(bad, QByteArray("not a certificate")), std::runtime_error);
}

}  // namespace
}  // namespace qk
