// Fuzz target: DER certificate reading and the extra-CA reader. Every
// failure must be a FormatError (or a reason text); anything else, a crash
// or a hang is a fault.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "qk_ui/net/der_reader.h"
#include "qk_ui/net/pin_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    (void)qk::spkiSha256(bytes);
  } catch (const qk::FormatError&) {
  }
  try {
    (void)qk::isCaCertificate(bytes);
  } catch (const qk::FormatError&) {
  }
  try {
    (void)qk::decodeStandardBase64(bytes);
  } catch (const qk::FormatError&) {
  }
  // Walk the top-level elements the way the readers do.
  try {
    int64_t pos = 0;
    while (pos < bytes.size()) pos = qk::_readTlv(bytes, pos, bytes.size()).end;
  } catch (const qk::FormatError&) {
  }
  for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes.toBase64())}) {
    const qk::ExtraCaResult r = qk::_readExtraCa(text);
    if (const auto* pem = std::get_if<QByteArray>(&r)) {
      // An accepted CA reads back to itself.
      const qk::ExtraCaResult again = qk::_readExtraCa(QString::fromLatin1(*pem));
      if (!std::holds_alternative<QByteArray>(again) || std::get<QByteArray>(again) != *pem) {
        std::abort();
      }
    }
  }
  return 0;
}
