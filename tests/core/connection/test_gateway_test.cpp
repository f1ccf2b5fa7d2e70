// The local test gateway's scripting, seen through a real pinned socket.
#include "test_gateway/test_gateway.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "core/connection/wire_socket.h"
#include "qk_ui/net/pin_trust.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

using test::GatewayPeer;
using test::TestGateway;
using test::waitFor;

// A client socket that decodes what it receives.
struct Client {
  // Stays null if opening fails; the reason is then in errors.
  std::unique_ptr<WireSocket> socket;
  QList<v0::ServerMessage> messages;
  QStringList errors;
  bool ended = false;

  void send(const v0::ClientMessage& m) {
    socket->send(QByteArray::fromStdString(m.SerializeAsString()));
  }
};

// The parameters are taken by value, so the coroutine keeps its own copies across co_await. With
// client and done shared, it can finish even after connectTo has given up waiting.
QCoro::Task<> connectClient(QString url, std::shared_ptr<Client> client, std::shared_ptr<bool> done) {
  try {
    client->socket = co_await pinnedWebSocketOpener(url, pinPolicyFor())();
    // The handlers capture a plain pointer: the client owns the socket and the socket's
    // connections own the handlers, so a shared_ptr in them would form a cycle that is never
    // freed.
    auto* c = client.get();
    QObject::connect(c->socket.get(), &WireSocket::frameReceived, [c](const QByteArray& f) {
      v0::ServerMessage m;
      // A frame that does not parse is left out, so a test sees it as a message count that is not
      // reached.
      if (m.ParseFromArray(f.constData(), int(f.size()))) c->messages << m;
    });
    QObject::connect(c->socket.get(), &WireSocket::failed, [c](const QString& e) { c->errors << e; });
    QObject::connect(c->socket.get(), &WireSocket::ended, [c] { c->ended = true; });
    // Called after the handlers are connected, so that they are in place for the first frame.
    c->socket->startReading();
  } catch (const std::exception& e) {
    // A failed opening is recorded and not rethrown, so done is set either way and connectTo stops
    // waiting.
    client->errors << QString::fromUtf8(e.what());
  }
  *done = true;
}

std::shared_ptr<Client> connectTo(const QString& url) {
  auto client = std::make_shared<Client>();
  auto done = std::make_shared<bool>(false);
  // The returned task is dropped on purpose: QCoro starts the coroutine at once and lets it run
  // on, and done tells when it has ended.
  connectClient(url, client, done);
  EXPECT_TRUE(waitFor([&] { return *done; }));
  // EXPECT and not ASSERT, which needs a function returning void. The caller therefore gets a
  // client even when its socket is null.
  EXPECT_TRUE(client->socket) << client->errors.join(u';').toStdString();
  return client;
}

v0::ClientMessage login() {
  v0::ClientMessage m;
  m.set_client_seq(1);
  m.mutable_login()->set_login("demo");
  return m;
}

// With seq left at 0 the gateway puts in its own next number; another value is sent as given.
v0::ServerMessage tick(const char* symbol, uint64_t seq = 0) {
  v0::ServerMessage m;
  m.set_seq(seq);
  m.mutable_tick()->set_symbol(symbol);
  return m;
}

TEST(TestGateway, ScriptedAnswersWithSequenceNumbers) {
  TestGateway gateway;
  ASSERT_TRUE(gateway.listen());
  gateway.answer(v0::ClientMessage::kLogin, {tick("A"), tick("B")});
  gateway.on(v0::ClientMessage::kHeartbeat, [](GatewayPeer& peer, const v0::ClientMessage&) {
    // A and B took 1 and 2 at login. The skip uses up 3, so C gets 4, D keeps its 10 and E follows
    // with 11.
    peer.skipSeq();
    peer.send(tick("C"));
    peer.send(tick("D", 10));  // explicit number; the numbering goes on after it
    peer.send(tick("E"));
  });
  auto client = connectTo(gateway.url());
  client->send(login());
  ASSERT_TRUE(waitFor([&] { return client->messages.size() == 2; }));
  v0::ClientMessage hb;
  hb.set_client_seq(2);
  hb.mutable_heartbeat()->set_ts_us(5);
  client->send(hb);
  ASSERT_TRUE(waitFor([&] { return client->messages.size() == 5; }));
  std::vector<uint64_t> seqs;
  for (const auto& m : client->messages) seqs.push_back(m.seq());
  EXPECT_EQ(seqs, (std::vector<uint64_t>{1, 2, 4, 10, 11}));
  ASSERT_EQ(gateway.received().size(), 2);
  EXPECT_TRUE(gateway.received()[0].has_login());
  EXPECT_EQ(gateway.received()[0].login().login(), "demo");
  EXPECT_EQ(gateway.received()[1].heartbeat().ts_us(), 5);
}

TEST(TestGateway, SilentRecordsButNeverAnswers) {
  TestGateway gateway;
  ASSERT_TRUE(gateway.listen());
  gateway.installBasicSession();
  gateway.setSilent(true);
  auto client = connectTo(gateway.url());
  client->send(login());
  ASSERT_TRUE(waitFor([&] { return gateway.received().size() == 1; }));
  // Silence cannot be waited for, so an answer gets 150 ms in which it would show up.
  test::pump(150);
  EXPECT_TRUE(client->messages.isEmpty());
}

TEST(TestGateway, DelayedAnswers) {
  TestGateway gateway;
  ASSERT_TRUE(gateway.listen());
  gateway.installBasicSession();
  gateway.setAnswerDelay(std::chrono::milliseconds(300));
  auto client = connectTo(gateway.url());
  client->send(login());
  ASSERT_TRUE(waitFor([&] { return gateway.received().size() == 1; }));
  // Receipt is recorded without the delay, so 100 ms from there is still well inside the 300 ms.
  // The wait below shows that the answer was held back and not lost.
  test::pump(100);
  EXPECT_TRUE(client->messages.isEmpty());
  ASSERT_TRUE(waitFor([&] { return client->messages.size() == 1; }));
  EXPECT_TRUE(client->messages[0].has_login_ack());
}

TEST(TestGateway, BasicSessionAnswersLoginAndEchoesHeartbeats) {
  TestGateway gateway;
  ASSERT_TRUE(gateway.listen());
  gateway.installBasicSession();
  auto client = connectTo(gateway.url());
  client->send(login());
  v0::ClientMessage hb;
  hb.set_client_seq(2);
  hb.mutable_heartbeat()->set_ts_us(777);
  // Sent without waiting for the login's answer: the checks below rely on the replies keeping the
  // order of the requests.
  client->send(hb);
  ASSERT_TRUE(waitFor([&] { return client->messages.size() == 2; }));
  EXPECT_TRUE(client->messages[0].has_login_ack());
  EXPECT_GT(client->messages[0].login_ack().server_time_us(), 0);
  EXPECT_EQ(client->messages[1].heartbeat().echo_ts_us(), 777);
}

TEST(TestGateway, CloseWithCodeAndAbort) {
  TestGateway gateway;
  ASSERT_TRUE(gateway.listen());
  auto client = connectTo(gateway.url());
  // The client's side can be open before the gateway has its peer, and lastPeer() is dereferenced
  // next.
  ASSERT_TRUE(waitFor([&] { return gateway.lastPeer() != nullptr; }));
  gateway.lastPeer()->closeWith(4000);
  ASSERT_TRUE(waitFor([&] { return client->ended; }));
  EXPECT_EQ(client->socket->closeCode(), 4000);

  auto second = connectTo(gateway.url());
  // Until the second connection is counted, lastPeer() could still be the first one.
  ASSERT_TRUE(waitFor([&] { return gateway.connectionCount() == 2; }));
  gateway.lastPeer()->abort();
  // An abort skips the closing handshake, so the client may see it as an end or as an error; both
  // will do.
  ASSERT_TRUE(waitFor([&] { return second->ended || !second->errors.isEmpty(); }));
}

#ifdef QK_TEST_GATEWAY_PROGRAM
TEST(TestGatewayProgram, RunsOnItsOwn) {
  QProcess program;
  program.start(QStringLiteral(QK_TEST_GATEWAY_PROGRAM), {QStringLiteral("--basic"), QStringLiteral("0")});
  ASSERT_TRUE(program.waitForStarted(5000));
  QString url;
  ASSERT_TRUE(waitFor([&] {
    // The address is known only from the program's output. peek leaves that output in the buffer,
    // so text arriving in pieces is matched again from its start on the next pass.
    const auto m = QRegularExpression(QStringLiteral("listening on (wss://\\S+)"))
                       .match(QString::fromUtf8(program.peek(4096)));
    if (m.hasMatch()) url = m.captured(1);
    return !url.isEmpty();
  }));
  auto client = connectTo(url);
  ASSERT_TRUE(client->socket);
  client->send(login());
  ASSERT_TRUE(waitFor([&] { return client->messages.size() == 1; }));
  EXPECT_TRUE(client->messages[0].has_login_ack());
  EXPECT_EQ(client->messages[0].seq(), 1u);
  client->socket->close();
  program.kill();
  // Waits for the killed process to end before its QProcess is destroyed.
  program.waitForFinished(5000);
}
#endif

}  // namespace
}  // namespace qk
