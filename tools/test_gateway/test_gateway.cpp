/*
 * Runs a secure WebSocket server whose replies are scripted per message kind. Each accepted socket
 * is wrapped in a peer, which counts the frame, parses it, records it, emits it and then passes it
 * to the gateway's handle. That picks a handler, which answers through the same peer, now or after
 * the set delay. Peers stay in the list after they disconnect, so their records can be read until
 * the gateway is destroyed.
 */
#include "test_gateway/test_gateway.h"

#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

#include "qk/dev_certs.h"

namespace qk::test {

namespace {

QByteArray readAll(const char* path) {
  QFile f(QString::fromUtf8(path));
  // qFatal ends the program, so an unreadable certificate or key shows here and not later as a
  // failed handshake.
  if (!f.open(QIODevice::ReadOnly)) qFatal("test gateway: cannot read %s", path);
  return f.readAll();
}

}  // namespace

// Certificate and key are switched together because the handshake needs a matching pair. Only the
// untrusted case also sends its CA after the leaf. The key files must hold EC keys in PEM form, as
// QSslKey is told to expect.
QSslConfiguration gatewayTls(ServedCertificate which) {
  const char* cert = devcerts::kLeafPem;
  const char* key = devcerts::kLeafKey;
  QList<QSslCertificate> chain;
  switch (which) {
    case ServedCertificate::pinned: break;
    case ServedCertificate::unpinned:
      cert = devcerts::kUnpinnedPem;
      key = devcerts::kUnpinnedKey;
      break;
    case ServedCertificate::untrusted:
      cert = devcerts::kUntrustedPem;
      key = devcerts::kUntrustedKey;
      chain = QSslCertificate::fromData(readAll(devcerts::kUntrustedCaPem));
      break;
    case ServedCertificate::wrongHost:
      cert = devcerts::kWrongHostPem;
      key = devcerts::kWrongHostKey;
      break;
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  const QSslCertificate leaf(readAll(cert), QSsl::Pem);
  tls.setLocalCertificateChain(QList<QSslCertificate>{leaf} + chain);
  tls.setPrivateKey(QSslKey(readAll(key), QSsl::Ec, QSsl::Pem));
  // Clients are not asked for a certificate of their own.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  return tls;
}

// ---- GatewayPeer ----

GatewayPeer::GatewayPeer(TestGateway* gateway, QWebSocket* socket)
    : _gateway(gateway), _socket(socket) {
  // The server is the socket's first parent; taking it over ties its lifetime to this peer.
  socket->setParent(this);
  connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& frame) {
    ++_frames;
    v0::ClientMessage message;
    // A frame that does not parse still counts as a frame, but is neither recorded nor answered.
    if (!message.ParseFromArray(frame.constData(), int(frame.size()))) return;
    _received << message;
    emit messageReceived(message);
    _gateway->handle(*this, message);
  });
  connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString&) {
    ++_frames;
    ++_textFrames;
  });
  connect(socket, &QWebSocket::disconnected, this, [this] {
    if (_socket) _clientCloseCode = int(_socket->closeCode());
    emit closed();
  });
}

GatewayPeer::~GatewayPeer() {
  if (_socket) {
    // Disconnected first, because abort can raise the disconnected signal, and its handler would
    // then emit closed from a peer being destroyed.
    _socket->disconnect(this);
    _socket->abort();
  }
}

// Numbering starts at 1: two messages with seq 0 go out as 1 and 2, one given seq 10 keeps it, and
// the next unstamped one gets 11. A number is used up even if the socket is no longer open and the
// bytes are dropped.
void GatewayPeer::send(v0::ServerMessage message) {
  if (message.seq() == 0) {
    message.set_seq(_nextSeq++);
  } else {
    _nextSeq = message.seq() + 1;
  }
  sendRawBinary(QByteArray::fromStdString(message.SerializeAsString()));
}

void GatewayPeer::sendLater(v0::ServerMessage message, std::chrono::milliseconds delay) {
  // The seq is stamped when the timer fires, so messages sent in the meantime take the earlier
  // numbers. With the peer as context, its destruction cancels the send.
  QTimer::singleShot(delay, this, [this, message] { send(message); });
}

void GatewayPeer::sendText(const QString& text) {
  if (isOpen()) _socket->sendTextMessage(text);
}

void GatewayPeer::sendRawBinary(const QByteArray& bytes) {
  if (isOpen()) _socket->sendBinaryMessage(bytes);
}

void GatewayPeer::closeWith(int code, const QString& reason) {
  if (isOpen()) _socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void GatewayPeer::abort() {
  if (_socket) _socket->abort();
}

bool GatewayPeer::isOpen() const {
  // False during the closing handshake too, so sends and a second close are then silently skipped.
  return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

// ---- TestGateway ----

TestGateway::TestGateway(ServedCertificate certificate, QObject* parent)
    : QObject(parent),
      _server(QStringLiteral("qk-test-gateway"), QWebSocketServer::SecureMode) {
  _server.setSslConfiguration(gatewayTls(certificate));
  // The verdict must be set before the signal returns, hence the direct connection.
  connect(&_server, &QWebSocketServer::originAuthenticationRequired, this,
          [this](QWebSocketCorsAuthenticator* auth) {
            auth->setAllowed(_accepting);
            if (!_accepting) ++_refused;
          }, Qt::DirectConnection);
  connect(&_server, &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* socket = _server.nextPendingConnection()) {
      ++_connections;
      _peers.push_back(std::make_unique<GatewayPeer>(this, socket));
      emit peerConnected(_peers.back().get());
    }
  });
}

TestGateway::~TestGateway() {
  // Peers hold a plain pointer to the gateway, so they go while its members are still intact.
  _peers.clear();
  _server.close();
}

bool TestGateway::listen(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }

quint16 TestGateway::port() const { return _server.serverPort(); }

QString TestGateway::url() const { return QStringLiteral("wss://127.0.0.1:%1/").arg(port()); }

void TestGateway::setServedCertificate(ServedCertificate certificate) {
  // Applies to later connections; sessions already set up keep the certificate they were shown.
  _server.setSslConfiguration(gatewayTls(certificate));
}

void TestGateway::answer(v0::ClientMessage::BodyCase body, std::vector<v0::ServerMessage> answers) {
  on(body, [answers = std::move(answers)](GatewayPeer& peer, const v0::ClientMessage&) {
    // send takes its message by value, so the stored answers keep seq 0 and are numbered afresh
    // for each request.
    for (const auto& m : answers) peer.send(m);
  });
}

void TestGateway::on(v0::ClientMessage::BodyCase body, Handler handler) {
  // One handler per body kind: a later call replaces the earlier one, including those from answer
  // or installBasicSession.
  _handlers[int(body)] = std::move(handler);
}

void TestGateway::installBasicSession() {
  on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
    v0::ServerMessage m;
    auto* ack = m.mutable_login_ack();
    ack->set_session_id("test-session");
    // Milliseconds to microseconds: 1700 ms becomes 1700000 us.
    ack->set_server_time_us(QDateTime::currentMSecsSinceEpoch() * 1000);
    ack->set_heartbeat_interval_ms(5000);
    ack->set_protocol_version("0.1.0");
    ack->set_account_id(1);
    peer.send(m);
  });
  on(v0::ClientMessage::kHeartbeat, [](GatewayPeer& peer, const v0::ClientMessage& in) {
    v0::ServerMessage m;
    m.mutable_heartbeat()->set_ts_us(QDateTime::currentMSecsSinceEpoch() * 1000);
    m.mutable_heartbeat()->set_echo_ts_us(in.heartbeat().ts_us());
    peer.send(m);
  });
}

void TestGateway::answerLogout() {
  on(v0::ClientMessage::kLogoutRequest, [](GatewayPeer& peer, const v0::ClientMessage& in) {
    v0::ServerMessage m;
    m.mutable_logout_ack()->set_client_request_id(in.logout_request().client_request_id());
    peer.send(m);
  });
}

// Peers are walked in connection order, so messages from two open sockets come out grouped by
// socket, not by arrival time.
QList<v0::ClientMessage> TestGateway::receivedOf(v0::ClientMessage::BodyCase body) const {
  QList<v0::ClientMessage> out;
  for (const auto& p : _peers) {
    for (const auto& m : p->received()) {
      if (m.body_case() == body) out << m;
    }
  }
  return out;
}

QList<v0::ClientMessage> TestGateway::received() const {
  QList<v0::ClientMessage> all;
  for (const auto& p : _peers) all += p->received();
  return all;
}

// Includes text and unparsable frames, so it can exceed the number of recorded envelopes.
int TestGateway::framesReceived() const {
  int n = 0;
  for (const auto& p : _peers) n += p->framesReceived();
  return n;
}

void TestGateway::handle(GatewayPeer& peer, const v0::ClientMessage& message) {
  // The peer has already recorded the message by now, so silence only suppresses answers. It is
  // checked on arrival; answers already waiting on a delay still go out.
  if (_silent) return;
  // A copy, so a handler may replace itself through on while it is running.
  Handler handler;
  if (auto it = _handlers.find(int(message.body_case())); it != _handlers.end()) {
    handler = it->second;
  } else if (_any) {
    // The catch-all runs only for kinds without a handler of their own.
    handler = _any;
  }
  if (!handler) return;
  if (_answerDelay.count() > 0) {
    // The peer may be gone when the timer fires; the guarded pointer is then null and the answer
    // is skipped.
    QPointer<GatewayPeer> p(&peer);
    QTimer::singleShot(_answerDelay, this, [p, handler, message] {
      if (p) handler(*p, message);
    });
  } else {
    handler(peer, message);
  }
}

}  // namespace qk::test
