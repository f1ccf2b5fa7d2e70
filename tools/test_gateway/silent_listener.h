#pragma once

#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

namespace qk::test {

// A TCP listener on 127.0.0.1 that accepts and never says a word: a TLS
// handshake against it never finishes.
class SilentListener : public QObject {
  Q_OBJECT
 public:
  explicit SilentListener(QObject* parent = nullptr);
  bool listen(quint16 port = 0);
  quint16 port() const { return _server.serverPort(); }
  QString url() const;
  int accepted() const { return _accepted; }
  // Bytes the clients sent (a TLS ClientHello, nothing more).
  qint64 bytesReceived() const { return _bytes; }

 private:
  QTcpServer _server;
  QList<QTcpSocket*> _sockets;
  int _accepted = 0;
  qint64 _bytes = 0;
};

// A TLS listener on 127.0.0.1 that finishes the handshake with the given
// certificate and then never says a word; it records what the client sends
// inside the session (an HTTP upgrade request, for one).
class SilentTlsListener : public QTcpServer {
  Q_OBJECT
 public:
  explicit SilentTlsListener(QSslConfiguration tls, QObject* parent = nullptr);
  bool listen();
  QString url() const;
  int accepted() const { return _accepted; }
  // TLS sessions the handshake completed.
  int handshakes() const { return _handshakes; }
  // Plain bytes received inside the sessions.
  const QByteArray& received() const { return _received; }
  // Sessions the client ended.
  int ended() const { return _ended; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  QSslConfiguration _tls;
  int _accepted = 0;
  int _handshakes = 0;
  int _ended = 0;
  QByteArray _received;
};

}  // namespace qk::test
