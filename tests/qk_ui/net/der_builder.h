/*
 * Assembles small certificates byte by byte, so that tests can vary a single field. Everything
 * rests on tlv(), which puts a tag and a length before its content; the other helpers nest its
 * results from the inside out. The certificates have the right structure for a reader but carry no
 * real key or signature.
 */
#pragma once

// Hand-built DER for certificate-reading tests.

#include <QByteArray>
#include <initializer_list>

namespace qk::test::der {

// Lengths below 128 take one byte. Longer ones take a count byte with the top bit set, then the
// length with its high byte first: 300 is 0x012C and becomes 82 01 2C.
inline QByteArray lengthBytes(qsizetype n) {
  if (n < 0x80) return QByteArray(1, char(n));
  QByteArray body;
  while (n > 0) {
    body.prepend(char(n & 0xFF));
    n >>= 8;
  }
  return QByteArray(1, char(0x80 | body.size())) + body;
}

inline QByteArray tlv(int tag, const QByteArray& content) {
  return QByteArray(1, char(tag)) + lengthBytes(content.size()) + content;
}

inline QByteArray cat(std::initializer_list<QByteArray> parts) {
  QByteArray out;
  for (const auto& p : parts) out += p;
  return out;
}

inline QByteArray seq(std::initializer_list<QByteArray> parts) { return tlv(0x30, cat(parts)); }

// The marker fills the key bits, so certificates can be told apart by key; the zero byte before it
// says that no bits of the BIT STRING are unused.
inline QByteArray spki(char marker = 'k') {
  return seq({seq({tlv(0x06, QByteArray("\x2A\x86\x48\xCE\x3D\x02\x01", 7))}),
              tlv(0x03, QByteArray(1, '\0') + QByteArray(65, marker))});
}

inline QByteArray basicConstraints(bool critical, const QByteArray& inner) {
  QByteArray ext = tlv(0x06, QByteArray("\x55\x1D\x13", 3));
  // DER leaves out a value that equals its default, so a non-critical extension has no BOOLEAN at
  // all.
  if (critical) ext += tlv(0x01, QByteArray(1, char(0xFF)));
  ext += tlv(0x04, inner);
  return tlv(0x30, ext);
}

inline QByteArray caTrue() { return seq({tlv(0x01, QByteArray(1, char(0xFF)))}); }

inline QByteArray otherExtension() {
  return seq({tlv(0x06, QByteArray("\x55\x1D\x0F", 3)), tlv(0x04, tlv(0x03, QByteArray("\x01\x06", 2)))});
}

// A certificate with the given SubjectPublicKeyInfo and extensions (none
// when empty); `withVersion` adds the explicit [0] version.
inline QByteArray certificate(const QByteArray& key, const QByteArray& extensions,
                              bool withVersion = true) {
  QByteArray tbs;
  if (withVersion) tbs += tlv(0xA0, tlv(0x02, QByteArray(1, '\x02')));
  tbs += tlv(0x02, QByteArray("\x01\x02", 2));                      // serial
  tbs += seq({tlv(0x06, QByteArray("\x2A\x86\x48\xCE\x3D\x04\x03\x02", 8))});  // algorithm
  tbs += seq({});                                                    // issuer
  tbs += seq({tlv(0x17, "260101000000Z"), tlv(0x17, "360101000000Z")});  // validity
  tbs += seq({});                                                    // subject
  tbs += key;
  // The extensions arrive as plain concatenated elements; the SEQUENCE and the explicit [3] tag
  // are added here.
  if (!extensions.isEmpty()) tbs += tlv(0xA3, tlv(0x30, extensions));
  return seq({tlv(0x30, tbs), seq({tlv(0x06, QByteArray("\x2A\x86\x48\xCE\x3D\x04\x03\x02", 8))}),
              tlv(0x03, QByteArray(9, '\0'))});
}

}  // namespace qk::test::der
