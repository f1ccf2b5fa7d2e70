#pragma once

// The runner's answer to "qk/sensitive_clipboard".

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>

#include "core/clock.h"
#include "core/platform/native_channels.h"

namespace qk {

// Answers "copy" with the system clipboard: the text goes on it together
// with the concealed marker, and after "clearAfterMs" (60 s when missing or
// not a number; cut to 0…24 h) the clipboard is cleared unless something
// else was copied meanwhile. Where no concealed copy can be made the answer
// is false. Pending clears end with the channel, which lives as long as the
// program; destroying it removes its registration.
class SensitiveClipboardChannel : public QObject {
  Q_OBJECT
 public:
  explicit SensitiveClipboardChannel(Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~SensitiveClipboardChannel() override;

  // Makes this the handler of "qk/sensitive_clipboard" (registerSensitiveClipboard).
  void install();

  // One call of the channel, answered at once.
  NativeReply handle(const QString& method, const QVariantMap& arguments);

  // The clear delay a "clearAfterMs" value asks for.
  static int64_t clearDelayMs(const QVariant& value);

 private:
  NativeReply copy(const QVariantMap& arguments);

  Clock& _clock;
  uint64_t _registration = 0;
};

}  // namespace qk
