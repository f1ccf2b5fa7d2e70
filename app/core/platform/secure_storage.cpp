#include "core/platform/secure_storage.h"

namespace qk {

PlatformException::PlatformException(QString code, std::optional<QString> message,
                                      std::optional<QString> details)
    : _code(std::move(code)), _message(std::move(message)), _details(std::move(details)) {
  // what() carries the code alone: messages are the platform's own text.
  _what = QStringLiteral("PlatformException(%1)").arg(_code).toUtf8();
}

}  // namespace qk
