#pragma once

#include "core/platform/secure_storage.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

namespace qk {

// What a native method handler answers: a value, a platform error (code,
// message, details) or "this method is not implemented".
class NativeReply {
 public:
  enum class Kind { value, error, notImplemented };

  static NativeReply value(QVariant value = {});
  static NativeReply error(QString code, QString message = {}, QString details = {});
  static NativeReply notImplemented();

  Kind kind() const { return _kind; }
  const QVariant& result() const { return _value; }
  const QString& code() const { return _code; }
  const QString& message() const { return _message; }
  const QString& details() const { return _details; }

 private:
  Kind _kind = Kind::value;
  QVariant _value;
  QString _code;
  QString _message;
  QString _details;
};

// A native side answering one channel: gets the method name and its map of
// arguments, answers asynchronously on the UI thread.
using NativeMethodHandler =
    std::function<QCoro::Task<NativeReply>(QString method, QVariantMap arguments)>;

// No handler answers the channel on this host.
class NativeHandlerMissing : public std::runtime_error {
 public:
  explicit NativeHandlerMissing(const QString& channel);
  const QString& channel() const { return _channel; }

 private:
  QString _channel;
};

// The handler does not know the method.
class NativeMethodNotImplemented : public std::runtime_error {
 public:
  NativeMethodNotImplemented(const QString& channel, const QString& method);
};

// A named method channel to the native host. Handlers are registered per
// channel name by whoever hosts the native side (the runner, or an
// in-process stand-in); UI thread only.
class NativeMethodChannel {
 public:
  explicit NativeMethodChannel(QString name) : _name(std::move(name)) {}
  const QString& name() const { return _name; }

  // Calls `method` with `arguments` and gives the handler's value. Throws
  // PlatformException for a platform error, NativeMethodNotImplemented and
  // NativeHandlerMissing.
  QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) const;

  // Makes `handler` the one answering `channel` (replacing an earlier one)
  // and gives a registration id for removeHandler.
  static uint64_t setHandler(const QString& channel, NativeMethodHandler handler);
  // Removes the registration `id` of `channel` when it is still the current
  // one; an id of 0 removes whatever answers the channel.
  static void removeHandler(const QString& channel, uint64_t id = 0);
  static bool hasHandler(const QString& channel);

 private:
  QString _name;
};

}  // namespace qk
