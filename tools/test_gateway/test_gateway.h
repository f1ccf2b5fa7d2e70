#pragma once

// The local test gateway: a real TLS WebSocket peer on 127.0.0.1 speaking
// the wire envelopes. Tests script it in-process; the program serves a
// small session for running the terminal by hand. Test infrastructure only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "qk/v0/envelope.pb.h"

class QWebSocket;

namespace qk::test {

// Which certificate the gateway shows.
enum class ServedCertificate {
  pinned,     // the development leaf: trusted and pinned
  unpinned,   // same CA, another key: trusted, not pinned
  untrusted,  // a chain under a CA nobody trusts
  wrongHost,  // the pinned key, for another host name
};

// TLS settings for a served certificate, from the build's development certificates.
QSslConfiguration gatewayTls(ServedCertificate which);

class TestGateway;

// One accepted client socket.
class GatewayPeer : public QObject {
  Q_OBJECT
 public:
  GatewayPeer(TestGateway* gateway, QWebSocket* socket);
  ~GatewayPeer() override;

  // Sends one envelope; a seq of 0 is stamped with the next server sequence
  // number, any other seq is sent as given and the numbering goes on after it.
  void send(v0::ServerMessage message);
  // Sends after a real-time delay.
  void sendLater(v0::ServerMessage message, std::chrono::milliseconds delay);
  // The next stamped message skips `count` sequence numbers.
  void skipSeq(uint64_t count = 1) { _nextSeq += count; }
  uint64_t nextSeq() const { return _nextSeq; }
  void sendText(const QString& text);
  void sendRawBinary(const QByteArray& bytes);
  void closeWith(int code, const QString& reason = {});
  // Drops TCP without a close frame.
  void abort();

  bool isOpen() const;
  // Every envelope this peer received, in order.
  const QList<v0::ClientMessage>& received() const { return _received; }
  int framesReceived() const { return _frames; }
  int textFramesReceived() const { return _textFrames; }
  std::optional<int> closeCodeFromClient() const { return _clientCloseCode; }

 signals:
  void messageReceived(const qk::v0::ClientMessage& message);
  void closed();

 private:
  TestGateway* _gateway;
  QPointer<QWebSocket> _socket;
  uint64_t _nextSeq = 1;
  QList<v0::ClientMessage> _received;
  int _frames = 0;
  int _textFrames = 0;
  std::optional<int> _clientCloseCode;
};

class TestGateway : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(GatewayPeer& peer, const v0::ClientMessage& message)>;

  explicit TestGateway(ServedCertificate certificate = ServedCertificate::pinned,
                       QObject* parent = nullptr);
  ~TestGateway() override;

  // Listens on 127.0.0.1; port 0 lets the system choose.
  bool listen(quint16 port = 0);
  quint16 port() const;
  QString url() const;  // wss://127.0.0.1:<port>/
  void setServedCertificate(ServedCertificate certificate);

  // Refused upgrades get an HTTP error instead of a WebSocket.
  void setAccepting(bool accept) { _accepting = accept; }
  // Silent: records everything, answers nothing.
  void setSilent(bool silent) { _silent = silent; }
  // Real-time delay before every scripted answer.
  void setAnswerDelay(std::chrono::milliseconds delay) { _answerDelay = delay; }

  // Answers every client message of `body` with `answers` (seq 0 stamped).
  void answer(v0::ClientMessage::BodyCase body, std::vector<v0::ServerMessage> answers);
  // Custom handling of a body kind, or of every message (kBodyNotSet... use onAny).
  void on(v0::ClientMessage::BodyCase body, Handler handler);
  void onAny(Handler handler) { _any = std::move(handler); }
  // LoginAck for Login, echo for Heartbeat: enough for a session by hand.
  void installBasicSession();
  // LogoutAck echoing the id of every LogoutRequest.
  void answerLogout();

  // Envelopes of one body kind received on any socket, in order.
  QList<v0::ClientMessage> receivedOf(v0::ClientMessage::BodyCase body) const;
  int countOf(v0::ClientMessage::BodyCase body) const { return int(receivedOf(body).size()); }

  int connectionCount() const { return _connections; }
  int refusedCount() const { return _refused; }
  // Live and closed peers in connection order.
  const std::vector<std::unique_ptr<GatewayPeer>>& peers() const { return _peers; }
  GatewayPeer* lastPeer() const { return _peers.empty() ? nullptr : _peers.back().get(); }
  // Every envelope received on any socket, in order.
  QList<v0::ClientMessage> received() const;
  int framesReceived() const;

 signals:
  void peerConnected(qk::test::GatewayPeer* peer);

 private:
  friend class GatewayPeer;
  void handle(GatewayPeer& peer, const v0::ClientMessage& message);

  QWebSocketServer _server;
  bool _accepting = true;
  bool _silent = false;
  std::chrono::milliseconds _answerDelay{0};
  std::map<int, Handler> _handlers;
  Handler _any;
  int _connections = 0;
  int _refused = 0;
  std::vector<std::unique_ptr<GatewayPeer>> _peers;
};

}  // namespace qk::test
