/*
 * Hands a secret to the host's native clipboard handler over a method channel and turns its reply,
 * or its refusal, into one yes-or-no answer for the caller.
 */
#include "core/sensitive_clipboard.h"

#include "core/log.h"
#include "core/platform/native_channels.h"
#include "core/platform/sensitive_clipboard_handler.h"

#include <QMetaType>
#include <QVariantMap>

namespace qk {

QCoro::Task<bool> copySensitive(QString text) {
  const NativeMethodChannel channel(QString::fromLatin1(kSensitiveClipboardChannel));
  QVariantMap arguments;
  arguments.insert(QStringLiteral("text"), std::move(text));
  arguments.insert(QStringLiteral("clearAfterMs"), kSensitiveClearAfterMs);
  try {
    const QVariant answer = co_await channel.invokeMethod(QStringLiteral("copy"), arguments);
    // Only a real boolean true counts: a null, the number 1 or the string "true" gives false,
    // although toBool() alone would accept the last two.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
  } catch (const NativeHandlerMissing&) {
    // A plain copy would leave the secret on the clipboard for good.
    logLine(QStringLiteral(
        "sensitive clipboard: no concealed copy can be made on this host; nothing was copied."));
    co_return false;
  } catch (const PlatformException& e) {
    logLine(QStringLiteral("sensitive clipboard: ") + e.code() + QStringLiteral(": ") +
            e.message().value_or(QString()));
    co_return false;
  }
}

}  // namespace qk
