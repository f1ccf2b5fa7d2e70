/*
 * Two loopback listeners that take connections and bytes but write no application data: one stays
 * at plain TCP, the other completes TLS first. Both keep totals across all their sockets.
 */
#include "test_gateway/silent_listener.h"

#include <QSslSocket>

namespace qk::test {

SilentListener::SilentListener(QObject* parent) : QObject(parent) {
  connect(&_server, &QTcpServer::newConnection, this, [this] {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* s = _server.nextPendingConnection()) {
      ++_accepted;
      s->setParent(this);
      connect(s, &QTcpSocket::readyRead, this, [this, s] { _bytes += s->readAll().size(); });
      _sockets << s;
    }
  });
}

bool SilentListener::listen(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }

QString SilentListener::url() const {
  return QStringLiteral("wss://127.0.0.1:%1/").arg(port());
}

SilentTlsListener::SilentTlsListener(QSslConfiguration tls, QObject* parent)
    : QTcpServer(parent), _tls(std::move(tls)) {}

bool SilentTlsListener::listen() { return QTcpServer::listen(QHostAddress::LocalHost, 0); }

QString SilentTlsListener::url() const {
  return QStringLiteral("wss://127.0.0.1:%1/").arg(serverPort());
}

// Works on the raw descriptor so that the configuration and signal handlers are in place before
// encryption starts. A descriptor that cannot be adopted is dropped and not counted.
void SilentTlsListener::incomingConnection(qintptr descriptor) {
  auto* s = new QSslSocket(this);
  if (!s->setSocketDescriptor(descriptor)) {
    delete s;
    return;
  }
  ++_accepted;
  s->setSslConfiguration(_tls);
  connect(s, &QSslSocket::encrypted, this, [this] { ++_handshakes; });
  connect(s, &QSslSocket::readyRead, this, [this, s] { _received += s->readAll(); });
  connect(s, &QSslSocket::disconnected, this, [this] { ++_ended; });
  s->startServerEncryption();
}

}  // namespace qk::test
