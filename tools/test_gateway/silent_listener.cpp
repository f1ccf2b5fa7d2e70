#include "test_gateway/silent_listener.h"

namespace qk::test {

SilentListener::SilentListener(QObject* parent) : QObject(parent) {
  connect(&_server, &QTcpServer::newConnection, this, [this] {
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

}  // namespace qk::test
