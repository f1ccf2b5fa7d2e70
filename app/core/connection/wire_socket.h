#pragma once

// One binary WebSocket to the gateway, and the openers that make them.

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "qk_ui/net/pin_policy.h"

class QWebSocket;

namespace qk {

class Clock;

// The server cannot be trusted: its chain does not validate, its key is not
// pinned, or no pin policy is usable.
class ServerNotVerified : public std::exception {
 public:
  explicit ServerNotVerified(QString message);
  const QString& message() const { return _message; }
  QString toString() const { return QStringLiteral("ServerNotVerified(") + _message + u')'; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::string _what;
};

// Any other failure to open a socket (refused, timed out, name lookup...);
// the caller retries these.
class SocketOpenError : public std::exception {
 public:
  explicit SocketOpenError(QString message);
  const QString& message() const { return _message; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::string _what;
};

// An invalid argument given to an opener factory.
class ArgumentError : public std::exception {
 public:
  ArgumentError(QString name, QString message, QString invalidValue);
  const QString& name() const { return _name; }
  const QString& message() const { return _message; }
  const QString& invalidValue() const { return _invalidValue; }
  QString toString() const;
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _name, _message, _invalidValue;
  std::string _what;
};

// An open binary socket. Frames, the error and the end are delivered as
// signals once startReading() was called; until then they wait, so nothing
// is lost between the open and the owner's first listen.
class WireSocket : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~WireSocket() override = default;

  // Writes one binary frame.
  virtual void send(const QByteArray& bytes) = 0;
  // Closes at once with close code 1000; does not wait.
  virtual void close() = 0;
  // Closes with code 1000 after the frames already sent; completes when closed.
  virtual QCoro::Task<> closeAfterFlush() = 0;
  // The close code once the socket closed, else none.
  virtual std::optional<int> closeCode() const = 0;
  // Starts delivering incoming frames (buffered ones first).
  virtual void startReading() = 0;

  using FrameSink = std::function<void(const QByteArray& frame)>;
  // Frames go straight to `sink` instead of frameReceived while one is set
  // (the connection's busy path); an empty sink restores the signal.
  void setFrameSink(FrameSink sink) { _frameSink = std::move(sink); }

 signals:
  void frameReceived(const QByteArray& frame);
  // The incoming side failed; no frame follows.
  void failed(const QString& error);
  // The incoming side ended (socket closed); no frame follows.
  void ended();

 protected:
  void deliverFrame(const QByteArray& frame) {
    if (_frameSink) _frameSink(frame);
    else emit frameReceived(frame);
  }

 private:
  FrameSink _frameSink;
};

// Opens a new socket on each call; throws ServerNotVerified or
// SocketOpenError. An opener keeps no socket.
using SocketOpener = std::function<QCoro::Task<std::unique_ptr<WireSocket>>()>;

// The TLS and TCP side of opening sockets.
struct HttpClient {
  QSslConfiguration tls;
  std::chrono::milliseconds connectTimeout{10'000};
  bool noProxy = true;
  // Checks the leaf once the TLS session exists; a reason refuses it.
  std::function<std::optional<QString>(const QByteArray& leafDer)> leafCheck;
  Clock* clock = nullptr;  // null: the system clock
};

SocketOpener webSocketOpener(const QString& url, HttpClient httpClient);
HttpClient pinnedHttpClient(const LeafPins& pins, Clock* clock = nullptr);
SocketOpener pinnedWebSocketOpener(const QString& url, const PinPolicy& policy,
                                   Clock* clock = nullptr);
bool isCertificateVerifyFailure(const QString& error);

}  // namespace qk
