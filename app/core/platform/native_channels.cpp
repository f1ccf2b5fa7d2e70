/*
 * Routes named method calls to handlers held in one process-wide table, keyed by channel name.
 * setHandler fills the table and returns an id, removeHandler empties it by that id, and
 * invokeMethod looks the handler up, awaits its NativeReply and turns that into a returned value
 * or an exception. The table and the id counter have no lock, so all of this belongs on one
 * thread.
 */
#include "core/platform/native_channels.h"

#include <QHash>
#include <exception>

namespace qk {

namespace {

struct Registration {
  uint64_t id = 0;
  NativeMethodHandler handler;
};

// Built on first use, so a handler can be registered even while other statics are still being set
// up.
QHash<QString, Registration>& registry() {
  static QHash<QString, Registration> handlers;
  return handlers;
}

// Starts at 1 because removeHandler takes 0 to mean whichever registration is current.
uint64_t g_nextId = 1;

}  // namespace

NativeReply NativeReply::value(QVariant value) {
  NativeReply r;
  r._kind = Kind::value;
  r._value = std::move(value);
  return r;
}

NativeReply NativeReply::error(QString code, QString message, QString details) {
  NativeReply r;
  r._kind = Kind::error;
  r._code = std::move(code);
  r._message = std::move(message);
  r._details = std::move(details);
  return r;
}

NativeReply NativeReply::notImplemented() {
  NativeReply r;
  r._kind = Kind::notImplemented;
  return r;
}

NativeHandlerMissing::NativeHandlerMissing(const QString& channel)
    : std::runtime_error(("no native handler for the channel " + channel).toStdString()),
      _channel(channel) {}

NativeMethodNotImplemented::NativeMethodNotImplemented(const QString& channel, const QString& method)
    : std::runtime_error(
          ("the method " + method + " is not implemented on the channel " + channel).toStdString()) {}

// The channel name and the handler are copied into locals before the await, so nothing after it
// reads this object or the table. A registered but empty function counts as no handler.
QCoro::Task<QVariant> NativeMethodChannel::invokeMethod(QString method, QVariantMap arguments) const {
  const QString channel = _name;
  const auto it = registry().constFind(channel);
  if (it == registry().constEnd() || !it->handler) throw NativeHandlerMissing(channel);
  // A copy: the handler may be replaced or removed while this call runs.
  const NativeMethodHandler handler = it->handler;
  NativeReply reply;
  try {
    reply = co_await handler(method, std::move(arguments));
  } catch (const PlatformException&) {
    // Must come before the std::exception clause: PlatformException derives from it and would
    // otherwise lose its own code, message and details to the generic "error".
    throw;
  } catch (const std::exception& e) {
    // A handler that throws answers with a platform error, as a native
    // host would.
    throw PlatformException(QStringLiteral("error"), QString::fromUtf8(e.what()));
  }
  switch (reply.kind()) {
    case NativeReply::Kind::value:
      co_return reply.result();
    case NativeReply::Kind::error:
      throw PlatformException(reply.code(), reply.message(),
                              reply.details().isEmpty() ? std::nullopt
                                                        : std::optional<QString>(reply.details()));
    // Leaves the switch for the throw below, which names both method and channel.
    case NativeReply::Kind::notImplemented:
      break;
  }
  throw NativeMethodNotImplemented(channel, method);
}

uint64_t NativeMethodChannel::setHandler(const QString& channel, NativeMethodHandler handler) {
  const uint64_t id = g_nextId++;
  registry().insert(channel, Registration{id, std::move(handler)});
  return id;
}

// Ids 1 then 2 set on one channel: removing with 1 leaves the second handler in place, so a late
// owner cannot unregister its successor.
void NativeMethodChannel::removeHandler(const QString& channel, uint64_t id) {
  auto it = registry().find(channel);
  if (it == registry().end()) return;
  if (id != 0 && it->id != id) return;
  registry().erase(it);
}

bool NativeMethodChannel::hasHandler(const QString& channel) {
  const auto it = registry().constFind(channel);
  return it != registry().constEnd() && bool(it->handler);
}

}  // namespace qk
