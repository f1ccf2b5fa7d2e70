/*
 * Hands a link from a newly started process to the instance already running, over a local socket.
 * The running side calls listen() and emits handedOver() for a line it receives. The starting side
 * calls forward(), which sends one line, waits for the reply and reports an outcome. Call
 * forward() first and listen() only after noInstance, because listen() removes whatever socket
 * holds the name. Both directions work through signals and timers, so they need a running event
 * loop.
 */
#include "core/deep_link/instance_channel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

#include "core/deep_link/deep_link.h"
#include "core/deep_link/reset_link.h"
#include "core/log.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace qk {

namespace {

constexpr auto kReply = "ok\n";

// True when the peer of a connected local socket runs as this user. Where
// the platform cannot tell, the socket's file permissions are the guard.
bool peerIsThisUser(QLocalSocket* socket) {
#if defined(Q_OS_LINUX)
  ucred cred{};
  socklen_t len = sizeof(cred);
  const auto fd = int(socket->socketDescriptor());
  // The kernel supplies these credentials, not the peer. If they cannot be read, the peer counts
  // as another user.
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
#else
  Q_UNUSED(socket);
  return true;
#endif
}

QString userTag() {
#ifdef Q_OS_UNIX
  return QString::number(qulonglong(getuid()));
#else
  return qEnvironmentVariable("USERNAME", QStringLiteral("user"));
#endif
}

}  // namespace

std::optional<QString> linkFromArguments(const QStringList& arguments) {
  // Index 0 is the program's own name.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (parseResetLink(a)) return a;
    const QUrl url(a.trimmed(), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("qk")) return a;
  }
  return std::nullopt;
}

InstanceChannel::InstanceChannel(QString serverName, QObject* parent)
    : QObject(parent), _name(std::move(serverName)) {}

InstanceChannel::~InstanceChannel() {
  if (_server) _server->close();
}

QString InstanceChannel::defaultServerName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QFileInfo dir(runtime);
  if (!runtime.isEmpty() && dir.isDir() && dir.isWritable()) {
    return QDir(runtime).filePath(QStringLiteral("qk-links"));
  }
  // The temp folder can be shared, so the user tag keeps the names of different users apart.
  return QDir(QDir::tempPath()).filePath(QStringLiteral("qk-links-") + userTag());
}

bool InstanceChannel::listen() {
  if (_server && _server->isListening()) return true;
  if (!_server) {
    _server = new QLocalServer(this);
    // Owner-only socket file, made in a private folder and moved in place.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
  }
  // A socket file left behind by a crash would make listen() fail with the address in use.
  QLocalServer::removeServer(_name);
  if (!_server->listen(_name)) {
    logLine(QStringLiteral("links: WARNING: cannot take links of later starts: ") + _server->errorString());
    return false;
  }
  return true;
}

bool InstanceChannel::isListening() const { return _server && _server->isListening(); }

void InstanceChannel::accept() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    // Connected before the user check, so that a refused socket is freed as well.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket)) {
      logLine(QStringLiteral("links: WARNING: refused a connection of another user"));
      socket->abort();
      continue;
    }
    // A peer that never finishes its line is dropped.
    QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Bytes that arrived before the connect above may not raise readyRead again.
    if (socket->bytesAvailable() > 0) readFrom(socket);
  }
}

void InstanceChannel::readFrom(QLocalSocket* socket) {
  // An incomplete line waits for more data, up to the size limit.
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxLinkBytes) socket->abort();
    return;
  }
  // The limit leaves room for the longest link and its newline. A line cut off by it lacks the
  // newline and is dropped below.
  const QByteArray line = socket->readLine(kMaxLinkBytes + 2);
  if (!line.endsWith('\n')) {
    socket->abort();
    return;
  }
  const QString link = QString::fromUtf8(line.chopped(1)).trimmed();
  // The reply confirms receipt, not that the link could be opened. It is sent before the signal,
  // so a slow handler does not hold up the sender.
  socket->write(kReply);
  socket->flush();
  socket->disconnectFromServer();
  emit handedOver(link);
}

void InstanceChannel::forward(const QString& link, std::function<void(Forward)> done, int timeoutMs) {
  QByteArray bytes = link.toUtf8();
  auto* socket = new QLocalSocket(this);
  // Shared, because each handler below holds its own copy of finish. The first outcome wins, and
  // signals raised by abort() find the flag already set.
  auto finished = std::make_shared<bool>(false);
  auto finish = [socket, finished, done = std::move(done)](Forward outcome) {
    if (*finished) return;
    *finished = true;
    socket->abort();
    socket->deleteLater();
    // Queued, so done never runs inside forward().
    QTimer::singleShot(0, [done, outcome] { done(outcome); });
  };
  // A newline ends the message, so a link containing one would arrive cut in two.
  if (bytes.contains('\n') || bytes.contains('\r') || bytes.size() > kMaxLinkBytes) {
    // Not a link: hand over without it.
    logLine(QStringLiteral("links: WARNING: a link on the command line was not passed on"));
    // The empty line is still sent, so the running instance answers and emits handedOver() with an
    // empty text.
    bytes.clear();
  }
  auto connected = std::make_shared<bool>(false);
  connect(socket, &QLocalSocket::connected, socket, [socket, bytes, connected, finish] {
    *connected = true;
    // A socket another user put in our place gets nothing: links carry
    // one-time reset tokens.
    if (!peerIsThisUser(socket)) {
      logLine(QStringLiteral("links: WARNING: the running instance belongs to another user"));
      finish(Forward::foreign);
      return;
    }
    socket->write(bytes + '\n');
  });
  connect(socket, &QLocalSocket::readyRead, socket, [socket, finish] {
    // The reply may come in pieces; wait for its newline.
    if (!socket->canReadLine()) return;
    const QByteArray reply = socket->readLine(16);
    finish(reply == kReply ? Forward::forwarded : Forward::failed);
  });
  connect(socket, &QLocalSocket::errorOccurred, socket,
          [connected, finish](QLocalSocket::LocalSocketError error) {
            // Only a missing or refusing socket means nobody runs; anything
            // else must not let this start replace a live instance's socket.
            const bool nobody = !*connected && (error == QLocalSocket::ServerNotFoundError ||
                                                error == QLocalSocket::ConnectionRefusedError);
            finish(nobody ? Forward::noInstance : Forward::failed);
          });
  // The socket is the timer's context, so the timeout lapses once the socket is deleted.
  QTimer::singleShot(timeoutMs, socket, [finish] { finish(Forward::failed); });
  // Last, because connecting to a local socket can succeed or fail within this call, and the
  // handlers must be in place by then.
  socket->connectToServer(_name);
}

}  // namespace qk
