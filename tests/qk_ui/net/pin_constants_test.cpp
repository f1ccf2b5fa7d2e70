// The pins a build trusts, from the build's own rule (cmake/pin_constants.cmake
// run as a script) through the pin policy to the pinned socket, against the
// local test gateway that shows the development certificate.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/connection/wire_socket.h"
#include "qk/dev_certs.h"
#include "qk_ui/net/pin_policy.h"
#include "support/qt_wait.h"
#include "test_gateway/test_gateway.h"

namespace qk {
namespace {

const QString kDevPins = QString::fromLatin1(devcerts::kLeafPin) + u',' + QString::fromLatin1(devcerts::kBackupPin);

QString devCa() {
  QFile f(QString::fromUtf8(devcerts::kCaPem));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QString::fromLatin1(f.readAll()).trimmed();
}

// The constants a build for `url` given `pins` gets, as configure makes them.
PinConstants buildConstants(const QString& url, const QString& pins = {}) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("pins.json"));
  QProcess cmake;
  cmake.start(QStringLiteral(QK_CMAKE_COMMAND),
              {QStringLiteral("-DQK_GATEWAY_URL=") + url, QStringLiteral("-DQK_PIN_MODE=leaf"),
               QStringLiteral("-DQK_PINS=") + pins, QStringLiteral("-DQK_EXTRA_CA="),
               QStringLiteral("-DQK_DEV_PINS=") + kDevPins, QStringLiteral("-DQK_DEV_EXTRA_CA=") + devCa(),
               QStringLiteral("-DQK_PIN_CONSTANTS_OUT=") + out, QStringLiteral("-P"),
               QStringLiteral(QK_PIN_CONSTANTS_SCRIPT)});
  EXPECT_TRUE(cmake.waitForFinished(30000));
  EXPECT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
  QFile f(out);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  return {o.value(QStringLiteral("mode")).toString(), o.value(QStringLiteral("pins")).toString(),
          o.value(QStringLiteral("extraCa")).toString()};
}

struct Opened {
  bool done = false;
  bool socket = false;
  std::optional<QString> notVerified;
};

QCoro::Task<> openInto(SocketOpener opener, std::shared_ptr<Opened> out) {
  try {
    out->socket = co_await opener() != nullptr;
  } catch (const ServerNotVerified& e) {
    out->notVerified = e.message();
  } catch (const SocketOpenError&) {
  }
  out->done = true;
}

std::shared_ptr<Opened> openUnder(const PinPolicy& policy, const QString& url) {
  auto out = std::make_shared<Opened>();
  openInto(pinnedWebSocketOpener(url, policy), out);
  EXPECT_TRUE(test::waitFor([&] { return out->done; }));
  return out;
}

TEST(PinConstants, DevelopmentTrustServesOnlyTheLocalTestGateway) {
  test::TestGateway gateway;
  ASSERT_TRUE(gateway.listen());

  // A build for the local test gateway takes the development pins and CA.
  for (const QString url : {QStringLiteral("wss://127.0.0.1:7443/"), QStringLiteral("wss://localhost")}) {
    SCOPED_TRACE(url.toStdString());
    const PinConstants c = buildConstants(url);
    EXPECT_EQ(c.pins, kDevPins);
    const PinPolicy policy = parsePinPolicy(c);
    ASSERT_TRUE(std::holds_alternative<LeafPins>(policy));
    EXPECT_TRUE(std::get<LeafPins>(policy).extraCa.has_value());
    EXPECT_TRUE(openUnder(policy, gateway.url())->socket);
  }
  const int served = gateway.connectionCount();

  // Any other gateway without pins trusts nothing, not even the server the
  // development pins match; nothing is dialled.
  const PinConstants bare = buildConstants(QStringLiteral("wss://gateway.example.com/"));
  EXPECT_EQ(bare.pins, QString());
  EXPECT_EQ(bare.extraCa, QString());
  const PinPolicy refused = parsePinPolicy(bare);
  ASSERT_TRUE(std::holds_alternative<NoValidPins>(refused));
  EXPECT_EQ(std::get<NoValidPins>(refused).reason, QStringLiteral("release build made without pins"));
  const auto out = openUnder(refused, gateway.url());
  EXPECT_FALSE(out->socket);
  EXPECT_EQ(out->notVerified, QStringLiteral("release build made without pins"));
  test::pump(50);
  EXPECT_EQ(gateway.connectionCount(), served);

  // Its own pins never bring the development CA with them.
  const PinConstants pinned = buildConstants(QStringLiteral("wss://gateway.example.com/"), kDevPins);
  EXPECT_EQ(pinned.extraCa, QString());
  const auto untrusted = openUnder(parsePinPolicy(pinned), gateway.url());
  EXPECT_FALSE(untrusted->socket);
  ASSERT_TRUE(untrusted->notVerified);
  EXPECT_TRUE(untrusted->notVerified->startsWith(QStringLiteral("certificate not trusted (")));
}

}  // namespace
}  // namespace qk
