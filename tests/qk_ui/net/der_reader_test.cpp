/*
 * Tests the DER reader from single elements up to whole certificates: tags and lengths, the public
 * key and its hash, the CA flag, and strict Base64. Development certificates are compared with
 * known pins and with Qt's own parser, while hand-built ones reach shapes that those lack.
 * Malformed structure is expected to end in a FormatError, whose message the tests compare through
 * formatErrorOf.
 */
#include "qk_ui/net/der_reader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <gtest/gtest.h>

#include "qk/dev_certs.h"
#include "qk_ui/net/der_builder.h"

namespace qk {
namespace {

using namespace qk::test::der;

QByteArray derOf(const char* pemPath) {
  QFile f(QString::fromUtf8(pemPath));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QSslCertificate(f.readAll(), QSsl::Pem).toDer();
}

// Only FormatError is caught. Any other exception leaves this helper and fails the test, so a
// wrong error type can't pass as a message.
QString formatErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.message();
  }
  return QStringLiteral("<no error>");
}

TEST(DerReader, ReadTlvShortAndLongLengths) {
  const QByteArray shortForm = tlv(0x04, QByteArray(5, 'x'));
  DerElement e = _readTlv(shortForm, 0, shortForm.size(), 0x04);
  // Content starts after one tag byte and one length byte, and 2 + 5 gives the end, which is one
  // past the last byte.
  EXPECT_EQ(e.contentStart, 2);
  EXPECT_EQ(e.end, 7);
  EXPECT_EQ(e.tag, 0x04);

  const QByteArray longForm = tlv(0x30, QByteArray(300, 'y'));
  e = _readTlv(longForm, 0, longForm.size());
  // A length of 300 needs a count byte and two more, so the header is 4 bytes long and the element
  // ends at 304.
  EXPECT_EQ(e.contentStart, 4);
  EXPECT_EQ(e.end, 304);
}

TEST(DerReader, ReadTlvFailures) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int64_t position;
    int64_t limit;  // -1: the whole buffer
    // -1 accepts any tag.
    int expectedTag;
    const char* message;
  };
  // Five bytes: tag, length 3 and "abc". Starting at 4 leaves one byte, too few for a tag and a
  // length; with a limit of 3 the content would end at 5, outside the limit though inside the
  // buffer.
  const QByteArray ok = tlv(0x30, "abc");
  const std::vector<Case> cases = {
      {"empty", QByteArray(), 0, -1, -1, "DER element truncated"},
      {"one byte", QByteArray("\x30", 1), 0, -1, -1, "DER element truncated"},
      {"position past limit", ok, 4, -1, -1, "DER element truncated"},
      {"wrong tag", ok, 0, -1, 0x02, "DER tag 0x30 at 0"},
      {"wrong tag later", QByteArray("\x00\x00\xa3\x00", 4), 2, -1, 0x30, "DER tag 0xa3 at 2"},
      {"tag zero", QByteArray("\x00\x00", 2), 0, -1, 0x30, "DER tag 0x0 at 0"},
      {"long length of 0 bytes", QByteArray("\x30\x80", 2), 0, -1, -1, "DER length malformed"},
      {"long length of 5 bytes", QByteArray("\x30\x85\x00\x00\x00\x00\x01", 7), 0, -1, -1,
       "DER length malformed"},
      {"length bytes past limit", QByteArray("\x30\x82\x01", 3), 0, -1, -1, "DER length malformed"},
      {"content past end", QByteArray("\x30\x05\x01", 3), 0, -1, -1, "DER length past end"},
      {"content past a tighter limit", ok, 0, 3, -1, "DER length past end"},
      // 0xFFFFFFFF would wrap a 32-bit position; 64-bit bounds refuse it.
      {"huge length", QByteArray("\x30\x84\xff\xff\xff\xff\x00", 7), 0, -1, -1, "DER length past end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t limit = c.limit < 0 ? c.bytes.size() : c.limit;
    EXPECT_EQ(formatErrorOf([&] { _readTlv(c.bytes, c.position, limit, c.expectedTag); }),
              QString::fromUtf8(c.message));
  }
}

// A pin is the Base64 form of the SHA-256 over the complete SubjectPublicKeyInfo, header included.
// It depends on the key alone, so two different certificates with the same key share a pin.
TEST(DerReader, SpkiOfRealCertificatesMatchesOpenssl) {
  const QByteArray leaf = derOf(devcerts::kLeafPem);
  EXPECT_EQ(spkiSha256(leaf), QString::fromLatin1(devcerts::kLeafPin));
  EXPECT_EQ(spkiSha256(derOf(devcerts::kUnpinnedPem)), QString::fromLatin1(devcerts::kUnpinnedPin));
  // The wrong-host certificate carries the pinned key.
  EXPECT_EQ(spkiSha256(derOf(devcerts::kWrongHostPem)), QString::fromLatin1(devcerts::kLeafPin));
  EXPECT_EQ(subjectPublicKeyInfo(leaf),
            QSslCertificate(leaf, QSsl::Der).publicKey().toDer());
}

TEST(DerReader, CaCertificateOfRealCertificates) {
  EXPECT_TRUE(isCaCertificate(derOf(devcerts::kCaPem)));
  EXPECT_TRUE(isCaCertificate(derOf(devcerts::kUntrustedCaPem)));
  EXPECT_FALSE(isCaCertificate(derOf(devcerts::kLeafPem)));  // CA:FALSE
}

// The version field is optional. With it the key comes one element later, so a reader that counted
// fields without looking at the first tag would return the wrong one.
TEST(DerReader, SpkiWithAndWithoutExplicitVersion) {
  const QByteArray key = spki('q');
  const QByteArray expected =
      QCryptographicHash::hash(key, QCryptographicHash::Sha256).toBase64();
  for (bool withVersion : {true, false}) {
    SCOPED_TRACE(withVersion);
    const QByteArray der = certificate(key, {}, withVersion);
    EXPECT_EQ(subjectPublicKeyInfo(der), key);
    EXPECT_EQ(spkiSha256(der), QString::fromLatin1(expected));
  }
}

// A certificate counts as a CA only if basicConstraints holds a proper TRUE. A missing extension,
// an empty sequence, a path length in first place or a boolean of the wrong size all give false,
// not an error.
TEST(DerReader, BasicConstraintsCases) {
  struct Case {
    const char* name;
    QByteArray extensions;
    bool isCa;
  };
  const std::vector<Case> cases = {
      {"no extensions", {}, false},
      {"other extension only", otherExtension(), false},
      {"CA:TRUE", basicConstraints(false, caTrue()), true},
      {"critical CA:TRUE", basicConstraints(true, caTrue()), true},
      {"after another extension", otherExtension() + basicConstraints(true, caTrue()), true},
      {"empty sequence", basicConstraints(false, seq({})), false},
      {"cA false", basicConstraints(false, seq({tlv(0x01, QByteArray(1, '\0'))})), false},
      {"only a path length", basicConstraints(false, seq({tlv(0x02, "\x03")})), false},
      {"two-byte boolean", basicConstraints(false, seq({tlv(0x01, "\xff\xff")})), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isCaCertificate(certificate(spki(), c.extensions)), c.isCa);
  }
}

// Checked with and without the critical flag, since that optional BOOLEAN moves the value from
// second to third place in the extension.
TEST(DerReader, BasicConstraintsValueNotOctetString) {
  const QByteArray ext = seq({tlv(0x06, QByteArray("\x55\x1D\x13", 3)), tlv(0x02, "\x01")});
  EXPECT_EQ(formatErrorOf([&] { isCaCertificate(certificate(spki(), ext)); }),
            QStringLiteral("basicConstraints value is not an OCTET STRING"));
  const QByteArray critical = seq({tlv(0x06, QByteArray("\x55\x1D\x13", 3)),
                                   tlv(0x01, "\xff"), tlv(0x02, "\x01")});
  EXPECT_EQ(formatErrorOf([&] { isCaCertificate(certificate(spki(), critical)); }),
            QStringLiteral("basicConstraints value is not an OCTET STRING"));
}

TEST(DerReader, TruncatedCertificatesAreFormatErrors) {
  const QByteArray der = derOf(devcerts::kCaPem);
  // Every prefix of a real certificate fails as a format error, never a crash.
  for (qsizetype n = 0; n < der.size(); n += 7) {
    const QByteArray cut = der.left(n);
    // The outer SEQUENCE still declares the full length, so a shortened buffer can't satisfy it,
    // wherever the cut falls.
    EXPECT_NE(formatErrorOf([&] { spkiSha256(cut); }), QStringLiteral("<no error>")) << n;
  }
}

// Input must come in complete groups of four with padding only at the very end. Missing padding,
// the URL-safe characters "-" and "_", spaces and two encoded values joined together are refused,
// where a lenient decoder might skip them and return other bytes.
TEST(DerReader, StandardBase64IsStrict) {
  EXPECT_EQ(decodeStandardBase64("aGk="), QByteArray("hi"));
  EXPECT_EQ(decodeStandardBase64("aGVsbG8h"), QByteArray("hello!"));
  EXPECT_EQ(decodeStandardBase64(""), QByteArray());
  for (const char* bad : {"aGk", "aG=k", "a===", "aGk=aGk=", "aG-k", "aG_k", "aGk =", "=aGk"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(decodeStandardBase64(bad), FormatError);
  }
}

}  // namespace
}  // namespace qk
