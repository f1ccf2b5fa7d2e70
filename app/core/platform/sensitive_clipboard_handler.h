#pragma once

#include "core/clock.h"
#include "core/platform/native_channels.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>

namespace qk {

inline constexpr const char* kSensitiveClipboardChannel = "qk/sensitive_clipboard";
// The MIME entry clipboard managers honour as "do not keep this".
inline constexpr const char* kConcealedMimeType = "x-kde-passwordManagerHint";
inline constexpr const char* kConcealedMimeValue = "secret";
inline constexpr int64_t kDefaultClipboardClearMs = 60000;

// Answers "copy" on the sensitive-clipboard channel with the Qt clipboard:
// the text goes on the clipboard together with the concealed marker, and
// after "clearAfterMs" (60 s when missing or not a number) the clipboard is
// cleared unless something else was copied meanwhile. The runner registers
// it with install(); it unregisters when destroyed. Pending clears end with
// the handler, so it should live as long as the program.
class SensitiveClipboardHandler : public QObject {
  Q_OBJECT
 public:
  explicit SensitiveClipboardHandler(Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~SensitiveClipboardHandler() override;

  // Registers this handler for "qk/sensitive_clipboard".
  void install();

  // One call of the channel, answered at once.
  NativeReply handle(const QString& method, const QVariantMap& arguments);

 private:
  NativeReply copy(const QVariantMap& arguments);

  Clock& _clock;
  uint64_t _registration = 0;
};

}  // namespace qk
