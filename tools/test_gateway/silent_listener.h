#pragma once

#include <QList>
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

}  // namespace qk::test
