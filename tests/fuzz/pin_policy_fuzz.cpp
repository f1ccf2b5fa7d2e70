// Fuzz target: the pin-policy parser. The input is the three build
// constants separated by NUL bytes (mode, pins, extra CA), then a leaf
// certificate after a third NUL. Nothing may throw; a LeafPins result must
// hold two or more valid pins.
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "qk_ui/net/pin_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<QByteArray> parts = bytes.split('\0');
  qk::PinConstants constants;
  constants.pinMode = QString::fromUtf8(parts.value(0));
  constants.pins = QString::fromUtf8(parts.value(1));
  constants.extraCa = QString::fromUtf8(parts.value(2));
  const QByteArray leaf = parts.size() > 3 ? bytes.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3)
                                           : QByteArray();
  const qk::PinPolicy policy = qk::parsePinPolicy(constants);
  if (const auto* pins = std::get_if<qk::LeafPins>(&policy)) {
    if (pins->pins.size() < 2 || pins->orderedPins.size() != pins->pins.size()) std::abort();
    for (const QString& p : pins->pins) {
      if (!qk::isSpkiHash(p)) std::abort();
    }
  } else if (std::get<qk::NoValidPins>(policy).reason.isEmpty()) {
    std::abort();
  }
  (void)qk::rejectionFor(policy, leaf);
  return 0;
}
