#include "core/connection/wire_socket.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslCertificate>
#include <QSslSocket>
#include <QWebSocket>
#include <qcoro/qcorosignal.h>
#include <deque>
#include <variant>

#include "core/clock.h"
#include "core/log.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/net/pin_trust.h"

namespace qk {

ServerNotVerified::ServerNotVerified(QString message)
    : _message(std::move(message)), _what(toString().toStdString()) {}

SocketOpenError::SocketOpenError(QString message)
    : _message(std::move(message)), _what(_message.toStdString()) {}

ArgumentError::ArgumentError(QString name, QString message, QString invalidValue)
    : _name(std::move(name)),
      _message(std::move(message)),
      _invalidValue(std::move(invalidValue)),
      _what(toString().toStdString()) {}

QString ArgumentError::toString() const {
  return QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(_name, _message, _invalidValue);
}

bool isCertificateVerifyFailure(const QString& error) {
  return error.contains(QStringLiteral("CERTIFICATE_VERIFY_FAILED"));
}

namespace {

constexpr auto kNormalClose = QWebSocketProtocol::CloseCodeNormal;

// The socket over one QWebSocket; owns it.
class ChannelSocket final : public WireSocket {
  Q_OBJECT
 public:
  explicit ChannelSocket(std::unique_ptr<QWebSocket> ws) : _ws(std::move(ws)) {
    _ws->setParent(nullptr);
    connect(_ws.get(), &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& frame) {
              if (_reading && !_finished) deliverFrame(frame);  // the busy path
              else deliver(Event{Event::Frame, frame, {}});
            });
    // Binary frames only: a text frame ends the incoming side with an error.
    connect(_ws.get(), &QWebSocket::textMessageReceived, this, [this](const QString&) {
      deliver(Event{Event::Error, {}, QStringLiteral("text frame from the gateway")});
    });
    connect(_ws.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
              if (_ws->state() == QAbstractSocket::ConnectedState) {
                deliver(Event{Event::Error, {}, _ws->errorString()});
              }
            });
    connect(_ws.get(), &QWebSocket::disconnected, this, [this] {
      _closeCode = int(_ws->closeCode());
      deliver(Event{Event::End, {}, {}});
      emit closeDone();
    });
  }

  ~ChannelSocket() override {
    // Wake a pending closeAfterFlush before the socket goes.
    emit closeDone();
    if (_ws) {
      _ws->disconnect(this);
      _ws->abort();
    }
  }

  void send(const QByteArray& bytes) override {
    if (_ws->state() == QAbstractSocket::ConnectedState) _ws->sendBinaryMessage(bytes);
  }

  void close() override {
    if (_ws->state() != QAbstractSocket::UnconnectedState) _ws->close(kNormalClose);
  }

  QCoro::Task<> closeAfterFlush() override {
    if (_ws->state() == QAbstractSocket::UnconnectedState) co_return;
    // Frames handed to send() are already in the socket's write buffer,
    // ahead of the close frame.
    _ws->close(kNormalClose);
    // The close may complete inside close() itself.
    if (_closeCode || _ws->state() == QAbstractSocket::UnconnectedState) co_return;
    co_await qCoro(this, &ChannelSocket::closeDone);
  }

  std::optional<int> closeCode() const override { return _closeCode; }

  void startReading() override {
    if (_reading) return;
    _reading = true;
    const QkLifeToken life = _life.token();
    while (life && !_pending.empty()) {
      Event e = std::move(_pending.front());
      _pending.pop_front();
      emitEvent(e);
    }
  }

 signals:
  void closeDone();

 private:
  struct Event {
    enum Kind { Frame, Error, End } kind;
    QByteArray frame;
    QString error;
  };

  void deliver(Event e) {
    if (_finished) return;
    if (e.kind != Event::Frame) _finished = true;
    if (!_reading) {
      _pending.push_back(std::move(e));
      return;
    }
    emitEvent(e);
  }

  void emitEvent(const Event& e) {
    switch (e.kind) {
      case Event::Frame: deliverFrame(e.frame); break;
      case Event::Error: emit failed(e.error); break;
      case Event::End: emit ended(); break;
    }
  }

  std::unique_ptr<QWebSocket> _ws;
  std::deque<Event> _pending;
  bool _reading = false;
  bool _finished = false;
  std::optional<int> _closeCode;
  // Last: ends before the other members go.
  QkLifetime _life;
};

// One connection attempt: settles once, with a socket or a failure.
class OpenAttempt final : public QObject {
  Q_OBJECT
 public:
  struct Failure {
    bool notVerified = false;
    QString message;
  };

  OpenAttempt(const QUrl& url, const HttpClient& client)
      : _ws(std::make_unique<QWebSocket>()), _client(client) {
    Clock& clock = client.clock ? *client.clock : Clock::system();
    if (client.noProxy) _ws->setProxy(QNetworkProxy::NoProxy);
    _ws->setSslConfiguration(client.tls);
    connect(_ws.get(), &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      // Not ignored: Qt aborts the handshake and reports an error next.
      _certificateRefused = true;
      QStringList texts;
      for (const QSslError& e : errors) texts << e.errorString();
      _sslErrorText = texts.join(QStringLiteral("; "));
    });
    connect(_ws.get(), &QWebSocket::connected, this, &OpenAttempt::onConnected);
    connect(_ws.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { onError(_ws->errorString()); });
    connect(_ws.get(), &QWebSocket::disconnected, this, [this] {
      onError(QStringLiteral("the connection closed before the WebSocket was ready"));
    });
    _timer = clock.createTimer(this);
    connect(_timer.get(), &Timer::timeout, this, [this] {
      const auto secs = _client.connectTimeout.count() / 1000.0;
      fail({false, QStringLiteral("connecting timed out after %1 s").arg(secs)});
    });
    _timer->start(client.connectTimeout);
    _ws->open(url);
    // The pin is checked as soon as TLS is ready, before the upgrade request
    // leaves: the request QWebSocket queued on connect is written only after
    // the TLS socket's encrypted() has returned, so aborting there sends
    // nothing. QWebSocket's own TLS signals fire only on a chain error, so
    // its TLS socket (its child) is the one place a valid but unpinned chain
    // can be caught in time.
    _tls = _ws->findChild<QSslSocket*>();
    if (_tls) connect(_tls, &QSslSocket::encrypted, this, &OpenAttempt::checkLeaf);
  }

  ~OpenAttempt() override {
    if (_ws) {
      _ws->disconnect(this);
      _ws->abort();
      // Not deleted here: this may run inside one of the socket's signals.
      _ws.release()->deleteLater();
    }
  }

  bool settled() const { return _settled; }
  const std::optional<Failure>& failure() const { return _failure; }
  std::unique_ptr<QWebSocket> takeSocket() {
    _ws->disconnect(this);
    if (_tls) _tls->disconnect(this);
    return std::move(_ws);
  }

 signals:
  void done();

 private:
  // The leaf of the TLS session, once there is one.
  QSslCertificate peerLeaf() const {
    if (_tls && _tls->isEncrypted()) return _tls->peerCertificate();
    return _ws->sslConfiguration().peerCertificate();
  }

  std::optional<QString> leafRejection() const {
    if (!_client.leafCheck) return std::nullopt;
    const QSslCertificate peer = peerLeaf();
    return _client.leafCheck(peer.isNull() ? QByteArray() : peer.toDer());
  }

  void checkLeaf() {
    if (_settled || _leafChecked) return;
    _leafChecked = true;
    if (auto reason = leafRejection()) fail({true, *reason});
  }

  void onConnected() {
    if (_settled) return;
    checkLeaf();
    if (!_settled) settle();
  }

  void onError(const QString& error) {
    if (_settled) return;
    if (_certificateRefused || isCertificateVerifyFailure(error)) {
      const QString text = _sslErrorText.isEmpty() ? error : _sslErrorText;
      fail({true, QStringLiteral("certificate not trusted (") + text + u')'});
    } else {
      fail({false, error});
    }
  }

  void fail(Failure f) {
    if (_settled) return;
    // A failure after a TLS session with an unpinned leaf is that leaf's
    // refusal, never a plain error to retry.
    if (!f.notVerified && !_leafChecked && !peerLeaf().isNull()) {
      _leafChecked = true;
      if (auto reason = leafRejection()) f = {true, *reason};
    }
    _failure = std::move(f);
    // Refused or timed out: drop the TCP connection without a close frame,
    // so nothing at all is sent on it.
    _ws->disconnect(this);
    _ws->abort();
    settle();
  }

  void settle() {
    _settled = true;
    _timer->stop();
    emit done();
  }

  std::unique_ptr<QWebSocket> _ws;
  QPointer<QSslSocket> _tls;
  HttpClient _client;
  std::unique_ptr<Timer> _timer;
  bool _settled = false;
  bool _leafChecked = false;
  bool _certificateRefused = false;
  QString _sslErrorText;
  std::optional<OpenAttempt::Failure> _failure;
};

QCoro::Task<std::unique_ptr<WireSocket>> openChannel(QUrl url, HttpClient client) {
  auto attempt = std::make_unique<OpenAttempt>(url, client);
  if (!attempt->settled()) co_await qCoro(attempt.get(), &OpenAttempt::done);
  if (const auto& f = attempt->failure()) {
    if (f->notVerified) throw ServerNotVerified(f->message);
    throw SocketOpenError(f->message);
  }
  co_return std::unique_ptr<WireSocket>(new ChannelSocket(attempt->takeSocket()));
}

SocketOpener refusingOpener(const QString& reason) {
  return [reason]() -> QCoro::Task<std::unique_ptr<WireSocket>> {
    throw ServerNotVerified(reason);
    co_return std::unique_ptr<WireSocket>();
  };
}

}  // namespace

SocketOpener webSocketOpener(const QString& url, HttpClient httpClient) {
  const QUrl parsed(url);
  if (parsed.scheme() != QStringLiteral("wss")) {
    throw ArgumentError(QStringLiteral("url"), QStringLiteral("the gateway URL must be wss://"), url);
  }
  return [parsed, httpClient]() { return openChannel(parsed, httpClient); };
}

HttpClient pinnedHttpClient(const LeafPins& pins, Clock* clock) {
  HttpClient client;
  client.tls = _contextFor(pins);
  client.connectTimeout = std::chrono::seconds(10);
  client.noProxy = true;
  client.clock = clock;
  client.leafCheck = [policy = PinPolicy(pins)](const QByteArray& der) {
    return rejectionFor(policy, der);
  };
  return client;
}

SocketOpener pinnedWebSocketOpener(const QString& url, const PinPolicy& policy, Clock* clock) {
  if (const auto* none = std::get_if<NoValidPins>(&policy)) return refusingOpener(none->reason);
  SocketOpener plain;
  try {
    plain = webSocketOpener(url, pinnedHttpClient(std::get<LeafPins>(policy), clock));
  } catch (const ArgumentError& e) {
    const QString reason =
        QStringLiteral("the trust for this server could not be set up (") + e.toString() + u')';
    logLine(QStringLiteral("pinning: every server is refused: ") + reason);
    return refusingOpener(reason);
  } catch (const std::exception& e) {
    const QString reason = QStringLiteral("the trust for this server could not be set up (") +
                           QString::fromUtf8(e.what()) + u')';
    logLine(QStringLiteral("pinning: every server is refused: ") + reason);
    return refusingOpener(reason);
  }
  // The open raises ServerNotVerified itself (never wrapped in another
  // error), so every failure passes through unchanged.
  return plain;
}

}  // namespace qk

#include "wire_socket.moc"
