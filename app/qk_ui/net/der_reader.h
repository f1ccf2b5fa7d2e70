#pragma once

// Just enough DER reading to find a certificate's public key and its
// basicConstraints. Every bound is computed in 64-bit arithmetic, so no
// length read from the input can wrap around.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace qk {

// A malformed DER, PEM or base64 input. Callers catch exactly this type.
class FormatError : public std::exception {
 public:
  explicit FormatError(QString message)
      : _message(std::move(message)), _utf8(_message.toStdString()) {}
  const QString& message() const { return _message; }
  const char* what() const noexcept override { return _utf8.c_str(); }

 private:
  QString _message;
  std::string _utf8;
};

struct DerElement {
  int64_t end = 0;           // first byte after the content
  int64_t contentStart = 0;  // first content byte
  int tag = 0;
};

struct SpkiBounds {
  int64_t start = 0;   // the SubjectPublicKeyInfo's tag byte
  int64_t end = 0;     // end of its content
  int64_t tbsEnd = 0;  // end of the TBSCertificate
};

// Reads the element at `position` within `limit`; `expectedTag` < 0 takes any tag.
DerElement _readTlv(const QByteArray& bytes, int64_t position, int64_t limit,
                    int expectedTag = -1);
SpkiBounds _spkiBounds(const QByteArray& der);
QByteArray subjectPublicKeyInfo(const QByteArray& der);
// Standard base64 (padded) of SHA-256 over the DER SubjectPublicKeyInfo.
QString spkiSha256(const QByteArray& der);
bool isCaCertificate(const QByteArray& der);

// Strict standard base64: length a multiple of 4, padding only at the end.
// Throws FormatError.
QByteArray decodeStandardBase64(const QByteArray& text);

}  // namespace qk
