#pragma once

// Which gateway certificates the program trusts, read once from the build
// constants. An unusable configuration refuses every server for the run.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace qk {

struct LeafPins {
  // Base64 SHA-256 of each trusted SubjectPublicKeyInfo; two or more.
  QSet<QString> pins;
  // In configured order (diagnostics and tests).
  QStringList orderedPins;
  // One extra trusted CA as PEM (UTF-8), besides the system roots.
  std::optional<QByteArray> extraCa;
};

struct NoValidPins {
  QString reason;
};

using PinPolicy = std::variant<LeafPins, NoValidPins>;

// The three build constants the policy is made from.
struct PinConstants {
  QString pinMode;
  QString pins;
  QString extraCa;
  static PinConstants fromBuild();
};

PinPolicy parsePinPolicy(const PinConstants& constants);
PinPolicy parsePinPolicy();

// The extra-CA text with blanks at its end removed.
QString stripBlanks(const QString& text);
bool isSpkiHash(const QString& text);

// PEM bytes of the one extra CA, or why it is refused.
using ExtraCaResult = std::variant<QByteArray, QString>;
ExtraCaResult _readExtraCa(const QString& text);

// Why the server's leaf (DER, empty when none was sent) is refused, or
// nothing when it is accepted.
std::optional<QString> rejectionFor(const PinPolicy& policy, const QByteArray& leafDer);

}  // namespace qk
