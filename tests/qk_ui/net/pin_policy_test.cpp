#include "qk_ui/net/pin_policy.h"

#include <QFile>
#include <QSslCertificate>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "core/log.h"
#include "qk/build_config.h"
#include "qk/dev_certs.h"
#include "qk_ui/net/pin_trust.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

QByteArray fileBytes(const char* path) {
  QFile f(QString::fromUtf8(path));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

QString caPem() { return QString::fromLatin1(fileBytes(devcerts::kCaPem)); }
QByteArray caDer() { return QSslCertificate(fileBytes(devcerts::kCaPem), QSsl::Pem).toDer(); }
QString leafPem() { return QString::fromLatin1(fileBytes(devcerts::kLeafPem)); }

const QString kLeaf = QString::fromLatin1(devcerts::kLeafPin);
const QString kBackup = QString::fromLatin1(devcerts::kBackupPin);
const QString kTwoPins = kLeaf + u',' + kBackup;

QString reasonOf(const PinPolicy& p) {
  if (const auto* n = std::get_if<NoValidPins>(&p)) return n->reason;
  return QStringLiteral("<LeafPins>");
}

TEST(PinPolicy, RefusalReasons) {
  const QString b64of31 = QString::fromLatin1(QByteArray(31, 'a').toBase64());
  const QString b64of33 = QString::fromLatin1(QByteArray(33, 'a').toBase64());
  const QString bare = QString::fromLatin1(caDer().toBase64());
  struct Case {
    const char* name;
    PinConstants constants;
    QString reason;
  };
  const std::vector<Case> cases = {
      {"unknown mode", {"strict", kTwoPins, ""}, "unknown QK_PIN_MODE \"strict\""},
      {"unknown mode trimmed", {"  pinned \n", kTwoPins, ""}, "unknown QK_PIN_MODE \"pinned\""},
      {"dev-ca with CA", {"dev-ca", "", caPem()},
       "extra CA needs QK_PIN_MODE=leaf with pins, not \"dev-ca\""},
      {"empty mode with CA", {"", kTwoPins, caPem()},
       "extra CA needs QK_PIN_MODE=leaf with pins, not \"\""},
      {"dev-ca", {"dev-ca", kTwoPins, ""}, "dev-ca pins are refused in a release build"},
      {"empty mode", {"", kTwoPins, ""}, "release build made without pins"},
      {"blank mode", {" \t", kTwoPins, " \n"}, "release build made without pins"},
      {"two equal pins", {"leaf", kLeaf + u',' + kLeaf, ""},
       "1 distinct pin(s); at least 2 (leaf and backup) are required"},
      {"equal once trimmed", {"leaf", kLeaf + QStringLiteral(" , ") + kLeaf, ""},
       "1 distinct pin(s); at least 2 (leaf and backup) are required"},
      {"no pins", {"leaf", "", ""}, "0 distinct pin(s); at least 2 (leaf and backup) are required"},
      {"only commas", {"leaf", " , ,", ""},
       "0 distinct pin(s); at least 2 (leaf and backup) are required"},
      {"CA without pins", {"leaf", ",", caPem()}, "extra CA needs leaf pins, and none are set"},
      {"CA with one pin", {"leaf", kLeaf, caPem()},
       "1 distinct pin(s); at least 2 (leaf and backup) are required"},
      {"31-byte pin", {"leaf", kLeaf + u',' + b64of31, ""},
       "pin \"" + b64of31 + "\" is not a base64 SHA-256"},
      {"33-byte pin", {"leaf", b64of33 + u',' + kLeaf, ""},
       "pin \"" + b64of33 + "\" is not a base64 SHA-256"},
      {"not base64", {"leaf", kLeaf + QStringLiteral(",sha256/abc"), ""},
       "pin \"sha256/abc\" is not a base64 SHA-256"},
      {"unpadded pin", {"leaf", kLeaf + u',' + kBackup.left(43), ""},
       "pin \"" + kBackup.left(43) + "\" is not a base64 SHA-256"},
      {"two PEM blocks", {"leaf", kTwoPins, caPem() + u'\n' + caPem()},
       "extra CA: more than one certificate (or bytes after the one)"},
      {"text after END", {"leaf", kTwoPins, caPem() + QStringLiteral("\ntrailing")},
       "extra CA is not a certificate (PEM)"},
      {"text before BEGIN", {"leaf", kTwoPins, QStringLiteral("x") + caPem()},
       "extra CA is not a certificate (PEM)"},
      {"no PEM block", {"leaf", kTwoPins, "-----BEGIN CERTIFICATE-----\nAAAA\n"},
       "extra CA is not a certificate (PEM)"},
      {"mismatched labels", {"leaf", kTwoPins, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END X-----"},
       "extra CA is not a certificate (PEM)"},
      {"other label", {"leaf", kTwoPins, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"},
       "extra CA is not a certificate (PEM label)"},
      {"PEM body not base64",
       {"leaf", kTwoPins, "-----BEGIN CERTIFICATE-----\nAA!A\n-----END CERTIFICATE-----"},
       "extra CA is not a certificate (PEM body is not base64)"},
      {"PEM of a leaf", {"leaf", kTwoPins, leafPem()},
       "extra CA is not a CA certificate (no basicConstraints CA:TRUE)"},
      {"bare with comma", {"leaf", kTwoPins, bare + u',' + bare},
       "extra CA: more than one certificate (or bytes after the one)"},
      {"bare not base64", {"leaf", kTwoPins, "%%%%"}, "extra CA is not a certificate (not base64)"},
      {"DER with bytes after", {"leaf", kTwoPins, QString::fromLatin1((caDer() + "\x05\x00").toBase64())},
       "extra CA: more than one certificate (or bytes after the one)"},
      {"DER not a sequence", {"leaf", kTwoPins, QString::fromLatin1(QByteArray("\x02\x01\x00").toBase64())},
       "extra CA is not a certificate (DER tag 0x2 at 0)"},
      {"DER truncated", {"leaf", kTwoPins, QString::fromLatin1(caDer().left(40).toBase64())},
       "extra CA is not a certificate (DER length past end)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reasonOf(parsePinPolicy(c.constants)), c.reason);
  }
}

TEST(PinPolicy, AcceptedForms) {
  const QString bare = QString::fromLatin1(caDer().toBase64());
  // Bare base64 cut into lines, as a CI secret often is.
  QString wrapped;
  for (qsizetype i = 0; i < bare.size(); i += 64) wrapped += bare.mid(i, 64) + u'\n';
  struct Case {
    const char* name;
    PinConstants constants;
    bool extraCa;
  };
  const std::vector<Case> cases = {
      {"pins only", {"leaf", kTwoPins, ""}, false},
      {"mode with blanks", {" leaf\t", kTwoPins, ""}, false},
      {"blank pieces skipped", {"leaf", QStringLiteral(" ,") + kLeaf + QStringLiteral(" ,, ") + kBackup + u',', ""},
       false},
      {"PEM CA", {"leaf", kTwoPins, caPem()}, true},
      {"PEM CA with blanks around", {"leaf", kTwoPins, QStringLiteral(" \n") + caPem() + QStringLiteral("\n\t ")}, true},
      {"bare base64 CA", {"leaf", kTwoPins, bare}, true},
      {"wrapped bare base64 CA", {"leaf", kTwoPins, wrapped}, true},
      {"CA only blanks", {"leaf", kTwoPins, " \r\n"}, false},
  };
  const QByteArray expectedPem = QSslCertificate(caDer(), QSsl::Der).toPem();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PinPolicy p = parsePinPolicy(c.constants);
    ASSERT_TRUE(std::holds_alternative<LeafPins>(p)) << reasonOf(p).toStdString();
    const auto& leaf = std::get<LeafPins>(p);
    EXPECT_EQ(leaf.pins, (QSet<QString>{kLeaf, kBackup}));
    EXPECT_EQ(leaf.orderedPins, (QStringList{kLeaf, kBackup}));
    EXPECT_EQ(leaf.extraCa.has_value(), c.extraCa);
    if (c.extraCa) EXPECT_EQ(*leaf.extraCa, expectedPem);
  }
}

TEST(PinPolicy, ExtraCaIsReencodedAsPemLines) {
  const auto r = _readExtraCa(QString::fromLatin1(caDer().toBase64()));
  ASSERT_TRUE(std::holds_alternative<QByteArray>(r));
  const QList<QByteArray> lines = std::get<QByteArray>(r).split('\n');
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
  EXPECT_EQ(lines.at(lines.size() - 2), "-----END CERTIFICATE-----");
  EXPECT_TRUE(lines.back().isEmpty());  // every line ends with a line feed
  for (int i = 1; i < lines.size() - 3; ++i) EXPECT_EQ(lines.at(i).size(), 64);
  EXPECT_LE(lines.at(lines.size() - 3).size(), 64);
}

TEST(PinPolicy, StripBlanksAndSpkiHash) {
  EXPECT_EQ(stripBlanks(QStringLiteral(" a b \t\r\n")), QStringLiteral(" a b"));
  EXPECT_EQ(stripBlanks(QStringLiteral("\n\n")), QString());
  EXPECT_TRUE(isSpkiHash(kLeaf));
  EXPECT_FALSE(isSpkiHash(QStringLiteral("not base64 at all")));
  EXPECT_FALSE(isSpkiHash(QString()));
  EXPECT_FALSE(isSpkiHash(QStringLiteral("ÄÖ") + kLeaf.mid(2)));
}

TEST(PinPolicy, BuildConstantsGiveTheDevelopmentPins) {
  const PinPolicy p = pinPolicyFor();
  ASSERT_TRUE(std::holds_alternative<LeafPins>(p)) << reasonOf(p).toStdString();
  EXPECT_EQ(std::get<LeafPins>(p).pins, (QSet<QString>{kLeaf, kBackup}));
  EXPECT_TRUE(std::get<LeafPins>(p).extraCa.has_value());
}

TEST(PinPolicy, LoadLogsWhenEveryServerIsRefused) {
  LogCapture log;
  std::optional<PinPolicy> result;
  loadPinPolicy(PinConstants{"dev-ca", "", ""}).then([&](PinPolicy p) { result = std::move(p); });
  ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(reasonOf(*result), QStringLiteral("dev-ca pins are refused in a release build"));
  EXPECT_EQ(log.lines(), QStringList{
      QStringLiteral("pinning: every server is refused: dev-ca pins are refused in a release build")});

  log.clear();
  result.reset();
  loadPinPolicy(PinConstants{"leaf", kTwoPins, caPem()}).then([&](PinPolicy p) { result = std::move(p); });
  ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<LeafPins>(*result));
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST(PinPolicy, RejectionForLeafCertificates) {
  const PinPolicy pins = parsePinPolicy(PinConstants{"leaf", kTwoPins, ""});
  const QByteArray leaf = QSslCertificate(fileBytes(devcerts::kLeafPem), QSsl::Pem).toDer();
  const QByteArray unpinned = QSslCertificate(fileBytes(devcerts::kUnpinnedPem), QSsl::Pem).toDer();
  EXPECT_EQ(rejectionFor(pins, leaf), std::nullopt);
  EXPECT_EQ(rejectionFor(pins, unpinned),
            QStringLiteral("pin mismatch: sha256/") + QString::fromLatin1(devcerts::kUnpinnedPin));
  EXPECT_EQ(rejectionFor(pins, QByteArray()), QStringLiteral("the server sent no certificate"));
  EXPECT_EQ(rejectionFor(pins, QByteArray("\x30\x05", 2)),
            QStringLiteral("certificate unreadable: DER length past end"));
  EXPECT_EQ(rejectionFor(NoValidPins{"no pins here"}, leaf), QStringLiteral("no pins here"));
  EXPECT_EQ(rejectionFor(NoValidPins{"no pins here"}, QByteArray()),
            QStringLiteral("the server sent no certificate"));
}

}  // namespace
}  // namespace qk
