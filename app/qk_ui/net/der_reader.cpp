/*
 * Reads just enough DER to find a certificate's public key block and its CA flag, and decodes
 * strict base64. All parsing goes through _readTlv, which returns offsets into the same buffer; a
 * caller descends by reading from contentStart and steps to a sibling by reading from end. Passing
 * the parent's end as the limit keeps a child inside its parent. Malformed input throws
 * FormatError. No signature, date or name is checked.
 */
#include "qk_ui/net/der_reader.h"

#include <QCryptographicHash>
#include <algorithm>

namespace qk {

namespace {

// The cast matters where char is signed: 0xA0 would otherwise be negative and match no tag. The
// index is not checked, so callers test it first.
uint8_t byteAt(const QByteArray& bytes, int64_t i) {
  return static_cast<uint8_t>(bytes.constData()[i]);
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Reads one element's header and returns its bounds. A negative expectedTag accepts any tag.
DerElement _readTlv(const QByteArray& bytes, int64_t position, int64_t limit,
                    int expectedTag) {
  // Never look past the buffer, whatever limit a caller passes.
  limit = std::min<int64_t>(limit, bytes.size());
  if (position < 0 || position + 2 > limit) throw FormatError("DER element truncated");
  const int tag = byteAt(bytes, position);
  if (expectedTag >= 0 && tag != expectedTag) {
    throw FormatError(QStringLiteral("DER tag 0x%1 at %2")
                          .arg(QString::number(tag, 16), QString::number(position)));
  }
  const int first = byteAt(bytes, position + 1);
  int64_t contentStart = position + 2;
  int64_t length = 0;
  // With the high bit set, the low seven bits count the length bytes that follow: 82 01 0A means
  // two bytes and a length of 266.
  if (first & 0x80) {
    const int n = first & 0x7F;
    // Zero would be the indefinite form, which DER forbids. At most four bytes keep the length
    // below 2^32, so the 64-bit sums below cannot overflow.
    if (n == 0 || n > 4) throw FormatError("DER length malformed");
    if (contentStart + n > limit) throw FormatError("DER length malformed");
    for (int i = 0; i < n; ++i) length = (length << 8) | byteAt(bytes, contentStart + i);
    contentStart += n;
  } else {
    length = first;
  }
  if (contentStart + length > limit) throw FormatError("DER length past end");
  return {contentStart + length, contentStart, tag};
}

SpkiBounds _spkiBounds(const QByteArray& der) {
  const DerElement cert = _readTlv(der, 0, der.size(), 0x30);
  const DerElement tbs = _readTlv(der, cert.contentStart, cert.end, 0x30);
  int64_t pos = tbs.contentStart;
  // The version field is optional and absent in version 1 certificates. The range test comes first
  // because byteAt does not check.
  if (pos < tbs.end && byteAt(der, pos) == 0xA0) pos = _readTlv(der, pos, tbs.end).end;
  // serial number, signature algorithm, issuer, validity, subject
  for (int i = 0; i < 5; ++i) pos = _readTlv(der, pos, tbs.end).end;
  const DerElement spki = _readTlv(der, pos, tbs.end, 0x30);
  // Starts at the element's tag, not its content, so the slice holds the complete structure that
  // the hash is taken over.
  return {pos, spki.end, tbs.end};
}

QByteArray subjectPublicKeyInfo(const QByteArray& der) {
  const SpkiBounds b = _spkiBounds(der);
  return der.mid(b.start, b.end - b.start);
}

QString spkiSha256(const QByteArray& der) {
  return QString::fromLatin1(
      QCryptographicHash::hash(subjectPublicKeyInfo(der), QCryptographicHash::Sha256)
          .toBase64());
}

// Looks for the basicConstraints extension after the key. False means that it is absent or does
// not say CA; a broken structure throws instead.
bool isCaCertificate(const QByteArray& der) {
  static const QByteArray kBasicConstraints("\x55\x1D\x13", 3);
  const SpkiBounds b = _spkiBounds(der);
  int64_t pos = b.end;
  while (pos < b.tbsEnd) {
    const DerElement e = _readTlv(der, pos, b.tbsEnd);
    // Other optional fields may stand before the extensions, so anything else is stepped over.
    if (e.tag == 0xA3) {
      const DerElement seq = _readTlv(der, e.contentStart, e.end, 0x30);
      int64_t p = seq.contentStart;
      while (p < seq.end) {
        const DerElement ext = _readTlv(der, p, seq.end, 0x30);
        // Advanced before the comparison, as the continue below would otherwise read the same
        // extension for ever.
        p = ext.end;
        const DerElement oid = _readTlv(der, ext.contentStart, ext.end, 0x06);
        if (der.mid(oid.contentStart, oid.end - oid.contentStart) != kBasicConstraints) {
          continue;
        }
        DerElement value = _readTlv(der, oid.end, ext.end);
        // The critical flag is optional; when present it stands between the identifier and the
        // value.
        if (value.tag == 0x01) value = _readTlv(der, value.end, ext.end);
        if (value.tag != 0x04) throw FormatError("basicConstraints value is not an OCTET STRING");
        const DerElement inner = _readTlv(der, value.contentStart, value.end, 0x30);
        // DER leaves out default values, and the CA flag defaults to false, so an empty sequence
        // means not a CA.
        if (inner.contentStart == inner.end) return false;
        const DerElement flag = _readTlv(der, inner.contentStart, inner.end);
        // The first element may be the path length when the flag itself was left out.
        if (flag.tag != 0x01) return false;
        return flag.end - flag.contentStart == 1 && byteAt(der, flag.contentStart) != 0;
      }
    }
    pos = e.end;
  }
  return false;
}

QByteArray decodeStandardBase64(const QByteArray& text) {
  const int64_t n = text.size();
  // Empty text passes and gives empty bytes. Line breaks and spaces are not skipped: they fail as
  // invalid characters.
  if (n % 4 != 0) throw FormatError("Invalid length, must be multiple of four");
  QByteArray out;
  out.reserve(int(n / 4 * 3));
  for (int64_t i = 0; i < n; i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text.at(i + k);
      if (c == '=') {
        // Padding only in the last quantum, only in its last two places,
        // and nothing but padding after it.
        if (i + 4 != n || k < 2) throw FormatError("Invalid padding character");
        // Padding adds zero bits, which keeps the shifts below the same for all groups.
        v[k] = 0;
        ++pad;
      } else {
        if (pad > 0) throw FormatError("Invalid padding character");
        v[k] = base64Value(c);
        if (v[k] < 0) throw FormatError("Invalid character");
      }
    }
    // Four 6-bit values make 24 bits. "TWE=" has the values 19, 22, 4 and 0, which give 0x4D6100;
    // with one pad only 4D and 61 are written, the text "Ma".
    const uint32_t bits = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) |
                          (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.append(char((bits >> 16) & 0xFF));
    if (pad < 2) out.append(char((bits >> 8) & 0xFF));
    if (pad < 1) out.append(char(bits & 0xFF));
  }
  return out;
}

}  // namespace qk
