/*
 * Turns the build's pin mode, pin list and extra CA text into either a set of leaf pins or a
 * reason for refusing every server, and judges a server's leaf certificate against that result.
 * parsePinPolicy checks the mode first, then the pins, then the extra CA, and the first failure
 * ends it with a NoValidPins reason. A FormatError from the DER reader is caught here and becomes
 * a reason text or a plain false. rejectionFor needs only the finished policy and the leaf's DER
 * bytes.
 */
#include "qk_ui/net/pin_policy.h"

#include <QRegularExpression>

#include "qk/build_config.h"
#include "qk_ui/net/der_reader.h"

namespace qk {

namespace {

bool isBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

QString quoted(const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

QByteArray withoutWhitespace(const QString& s) {
  QByteArray out;
  out.reserve(s.size());
  for (QChar c : s) {
    // A non-ASCII character becomes the byte 0x80, which is outside the base64 alphabet, so the
    // strict decoder refuses the text. Cutting it to eight bits instead would turn U+0141 into a
    // valid 'A'.
    if (!c.isSpace()) out.append(c.unicode() < 0x80 ? char(c.unicode()) : '\x80');
  }
  return out;
}

const QString kMoreThanOne = QStringLiteral("extra CA: more than one certificate (or bytes after the one)");

// The last line may be shorter: 100 base64 characters give lines of 64 and 36.
QByteArray toPem(const QByteArray& der) {
  const QByteArray b64 = der.toBase64();
  QByteArray pem = "-----BEGIN CERTIFICATE-----\n";
  for (qsizetype i = 0; i < b64.size(); i += 64) {
    pem += b64.mid(i, 64);
    pem += '\n';
  }
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

}  // namespace

PinConstants PinConstants::fromBuild() {
  return {QString::fromUtf8(build::kPinMode), QString::fromUtf8(build::kPins),
          QString::fromUtf8(build::kExtraCa)};
}

// Text made only of blanks becomes empty, which parsePinPolicy takes as no extra CA.
QString stripBlanks(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && isBlank(text.at(end - 1))) --end;
  return text.left(end);
}

bool isSpkiHash(const QString& text) {
  // Checked before toLatin1, which replaces characters it cannot represent.
  for (QChar c : text) {
    if (c.unicode() >= 0x80) return false;
  }
  try {
    // A SHA-256 digest is 32 bytes, so a valid pin is 44 characters long including one '='.
    return decodeStandardBase64(text.toLatin1()).size() == 32;
  } catch (const FormatError&) {
    return false;
  }
}

// Accepts a PEM block or bare base64, told apart by the five dashes. Both ways leave DER bytes in
// `der`, which then pass the same structure and CA checks.
ExtraCaResult _readExtraCa(const QString& text) {
  QByteArray der;
  if (text.contains(QStringLiteral("-----"))) {
    // The back-reference makes the END label repeat the BEGIN label, and a body cannot contain a
    // dash.
    static const QRegularExpression block(QStringLiteral(
        "-----BEGIN ([A-Z ]+)-----([^-]*)-----END \\1-----"));
    QStringList labels;
    QStringList bodies;
    QString outside;
    qsizetype last = 0;
    auto it = block.globalMatch(text);
    while (it.hasNext()) {
      const auto m = it.next();
      // Text between and after the blocks is collected, because anything but blanks there refuses
      // the input, a half-finished block included.
      outside += text.mid(last, m.capturedStart() - last);
      last = m.capturedEnd();
      labels << m.captured(1);
      bodies << m.captured(2);
    }
    outside += text.mid(last);
    const bool onlyBlanks = std::all_of(outside.begin(), outside.end(), isBlank);
    if (labels.isEmpty() || !onlyBlanks) return QStringLiteral("extra CA is not a certificate (PEM)");
    if (labels.size() > 1) return kMoreThanOne;
    if (labels.front() != QStringLiteral("CERTIFICATE")) {
      return QStringLiteral("extra CA is not a certificate (PEM label)");
    }
    try {
      der = decodeStandardBase64(withoutWhitespace(bodies.front()));
    } catch (const FormatError&) {
      return QStringLiteral("extra CA is not a certificate (PEM body is not base64)");
    }
  } else {
    // Base64 has no comma, so a comma is reported as a list rather than as bad base64.
    if (text.contains(u',')) return kMoreThanOne;
    try {
      der = decodeStandardBase64(withoutWhitespace(text));
    } catch (const FormatError&) {
      return QStringLiteral("extra CA is not a certificate (not base64)");
    }
  }
  try {
    const DerElement cert = _readTlv(der, 0, der.size(), 0x30);
    // The outer SEQUENCE must end on the last byte: a header of 2 bytes with 3 bytes of content
    // ends at 5, so an input of 7 bytes is refused.
    if (cert.end != der.size()) return kMoreThanOne;
    if (!isCaCertificate(der)) {
      return QStringLiteral("extra CA is not a CA certificate (no basicConstraints CA:TRUE)");
    }
  } catch (const FormatError& e) {
    return QStringLiteral("extra CA is not a certificate (") + e.message() + u')';
  }
  return toPem(der);
}

PinPolicy parsePinPolicy(const PinConstants& constants) {
  const QString ca = stripBlanks(constants.extraCa);
  QString mode = constants.pinMode;
  {
    qsizetype a = 0, b = mode.size();
    while (a < b && isBlank(mode.at(a))) ++a;
    while (b > a && isBlank(mode.at(b - 1))) --b;
    mode = mode.mid(a, b - a);
  }
  // No mode but "leaf" gets past this branch; the order of its tests decides which reason is
  // reported.
  if (mode != QStringLiteral("leaf")) {
    if (mode != QStringLiteral("dev-ca") && !mode.isEmpty()) {
      return NoValidPins{QStringLiteral("unknown QK_PIN_MODE ") + quoted(mode)};
    }
    if (!ca.isEmpty()) {
      return NoValidPins{QStringLiteral("extra CA needs ") + QStringLiteral("QK_PIN_MODE") +
                         QStringLiteral("=leaf with pins, not ") + quoted(mode)};
    }
    if (mode == QStringLiteral("dev-ca")) {
      return NoValidPins{QStringLiteral("dev-ca pins are refused in a release build")};
    }
    return NoValidPins{QStringLiteral("release build made without pins")};
  }
  LeafPins leaf;
  for (const QString& raw : constants.pins.split(u',')) {
    const QString piece = raw.trimmed();
    // Empty pieces are skipped, so a trailing comma or an empty pin list is no error by itself.
    if (piece.isEmpty()) continue;
    if (!isSpkiHash(piece)) {
      return NoValidPins{QStringLiteral("pin ") + quoted(piece) +
                         QStringLiteral(" is not a base64 SHA-256")};
    }
    // The set has no order, so the list is extended only on a first insertion and both hold the
    // same pins.
    if (!leaf.pins.contains(piece)) {
      leaf.pins.insert(piece);
      leaf.orderedPins << piece;
    }
  }
  // Tested before the count so that this case gets its own reason.
  if (!ca.isEmpty() && leaf.pins.isEmpty()) {
    return NoValidPins{QStringLiteral("extra CA needs leaf pins, and none are set")};
  }
  // Duplicates are already gone here: one pin given twice counts as 1 and is refused.
  if (leaf.pins.size() < 2) {
    return NoValidPins{QString::number(leaf.pins.size()) +
                       QStringLiteral(" distinct pin(s); at least ") + QString::number(2) +
                       QStringLiteral(" (leaf and backup) are required")};
  }
  if (!ca.isEmpty()) {
    ExtraCaResult r = _readExtraCa(ca);
    if (auto* reason = std::get_if<QString>(&r)) return NoValidPins{*reason};
    leaf.extraCa = std::get<QByteArray>(r);
  }
  return leaf;
}

PinPolicy parsePinPolicy() { return parsePinPolicy(PinConstants::fromBuild()); }

// An empty leaf is refused before the policy is looked at, and handling NoValidPins next is what
// lets std::get<LeafPins> succeed.
std::optional<QString> rejectionFor(const PinPolicy& policy, const QByteArray& leafDer) {
  if (leafDer.isEmpty()) return QStringLiteral("the server sent no certificate");
  if (const auto* none = std::get_if<NoValidPins>(&policy)) return none->reason;
  const auto& leaf = std::get<LeafPins>(policy);
  QString hash;
  try {
    hash = spkiSha256(leafDer);
  } catch (const FormatError& e) {
    return QStringLiteral("certificate unreadable: ") + e.message();
  }
  if (!leaf.pins.contains(hash)) return QStringLiteral("pin mismatch: sha256/") + hash;
  return std::nullopt;
}

}  // namespace qk
