// qk-test-gateway [--basic] [--demo-login L] [--demo-password P]
//                 [--certificate C] [port]:
// serves the local test gateway on 127.0.0.1 with the development
// certificate (port 7443 unless given). By default it plays the simulated
// demo broker with its accounts, sign-up, password change, two-step
// enrolment and password reset by link (each link is printed, standing in
// for the e-mail); --basic answers every Login and echoes heartbeats only.
// --certificate unpinned|untrusted|wrong-host shows another certificate
// than the pinned one, to see the terminal refuse the server.
// --commands FILE: the demo broker's dealer and account events follow the
// lines appended to FILE (see GatewayDealer::help).
// --ledger FILE: one line per trading command that arrives, appended to
// FILE: its key, how often it arrived and how often it was executed so far,
// tab-separated (the bad-network soak checks its orders against it).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <memory>

#include "test_gateway/demo_broker.h"
#include "test_gateway/demo_dealing.h"
#include "test_gateway/gateway_bars.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_alerts.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"
#include "test_gateway/gateway_security.h"
#include "test_gateway/gateway_signup.h"
#include "test_gateway/gateway_update.h"
#include "test_gateway/test_gateway.h"

namespace {

constexpr const char* kUsage =
    "usage: qk-test-gateway [--basic] [--demo-login L] [--demo-password P] "
    "[--certificate pinned|unpinned|untrusted|wrong-host] [--commands FILE] [--ledger FILE] [port]\n";

std::optional<qk::test::ServedCertificate> certificateNamed(const QString& name) {
  using qk::test::ServedCertificate;
  if (name == QLatin1String("pinned")) return ServedCertificate::pinned;
  if (name == QLatin1String("unpinned")) return ServedCertificate::unpinned;
  if (name == QLatin1String("untrusted")) return ServedCertificate::untrusted;
  if (name == QLatin1String("wrong-host")) return ServedCertificate::wrongHost;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qk::test::DemoBrokerSettings defaults;
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The local test gateway."));
  parser.addHelpOption();
  const QCommandLineOption basic(QStringLiteral("basic"),
                                 QStringLiteral("Answer every Login; no demo broker."));
  const QCommandLineOption login(QStringLiteral("demo-login"), QStringLiteral("The demo login."),
                                 QStringLiteral("login"), defaults.login);
  const QCommandLineOption password(QStringLiteral("demo-password"),
                                    QStringLiteral("The demo password (also the two-step account's)."),
                                    QStringLiteral("password"), defaults.password);
  const QCommandLineOption certificate(QStringLiteral("certificate"),
                                       QStringLiteral("The certificate shown: pinned, unpinned, untrusted or wrong-host."),
                                       QStringLiteral("which"), QStringLiteral("pinned"));
  const QCommandLineOption commands(QStringLiteral("commands"),
                                    QStringLiteral("Dealer and account-event commands appended to this file."),
                                    QStringLiteral("file"));
  const QCommandLineOption ledger(QStringLiteral("ledger"),
                                  QStringLiteral("Each trading command's arrivals and executions appended to this file."),
                                  QStringLiteral("file"));
  parser.addOptions({basic, login, password, certificate, commands, ledger});
  parser.addPositionalArgument(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (7443)."));
  parser.process(app);

  quint16 port = 7443;
  if (const QStringList args = parser.positionalArguments(); !args.isEmpty()) {
    bool ok = false;
    const uint value = args.first().toUInt(&ok);
    if (!ok || value > 65535 || args.size() > 1) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    port = quint16(value);
  }
  const auto served = certificateNamed(parser.value(certificate));
  if (!served) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  qk::test::TestGateway gateway(*served);
  std::unique_ptr<qk::test::DemoBroker> broker;
  std::unique_ptr<qk::test::GatewaySecurity> security;
  std::unique_ptr<qk::test::GatewayMarket> market;
  if (parser.isSet(basic)) {
    gateway.installBasicSession();
    gateway.answerLogout();
    qk::test::installVersionCheck(gateway);
    qk::test::installSignup(gateway);
    security = std::make_unique<qk::test::GatewaySecurity>(gateway);
  } else {
    qk::test::DemoBrokerSettings settings;
    settings.login = parser.value(login);
    settings.password = parser.value(password);
    settings.idsFromClock = true;  // a restart never hands out an id again
    broker = std::make_unique<qk::test::DemoBroker>(gateway, settings);
    market = std::make_unique<qk::test::GatewayMarket>(gateway);
    broker->serveBars([m = market.get()](const QString& symbol) { return m->demoBid(symbol); });
    market->onPrice = [b = broker.get()](const QString& symbol, int64_t bid, int64_t ask) {
      b->positions().onPrice(symbol, bid, ask);
      b->dealing().onPrice(symbol, bid, ask);
      b->bars()->onPrice(symbol, bid, 0);
      b->alerts().onPrice(symbol, bid, ask);
    };
    market->serveDemo(qk::test::DemoBroker::symbols(), std::chrono::milliseconds(500));
    broker->serveAccountRequests([](const QString& email, const QString& token) {
      std::printf("qk-test-gateway: reset link for %s: /reset?token=%s\n", qPrintable(email), qPrintable(token));
      std::fflush(stdout);
    });
  }
  if (!gateway.listen(port)) {
    std::fprintf(stderr, "qk-test-gateway: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  std::printf("qk-test-gateway: listening on %s\n", qPrintable(gateway.url()));
  if (broker) {
    const auto& s = broker->settings();
    std::printf("qk-test-gateway: demo logins \"%s\" and \"%s\" (two-step code %s); \"%s\" also holds pending "
                "orders placed elsewhere\n",
                qPrintable(s.login), qPrintable(s.twoStepLogin), qPrintable(s.twoStepCode), qPrintable(s.ordersLogin));
    if (parser.isSet(commands)) {
      if (broker->dealer().followFile(parser.value(commands))) {
        std::printf("qk-test-gateway: dealer commands: append lines to %s\n%s\n", qPrintable(parser.value(commands)),
                    qPrintable(qk::test::GatewayDealer::help()));
      } else {
        std::fprintf(stderr, "qk-test-gateway: cannot read commands from %s\n", qPrintable(parser.value(commands)));
      }
    }
  }
  std::unique_ptr<QFile> ledgerFile;
  if (broker && parser.isSet(ledger)) {
    ledgerFile = std::make_unique<QFile>(parser.value(ledger));
    if (!ledgerFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      std::fprintf(stderr, "qk-test-gateway: cannot write the ledger %s\n", qPrintable(parser.value(ledger)));
      return 1;
    }
    qk::test::GatewayOrders* orders = &broker->orders();
    // Queued: the counts are read once the command has been handled.
    QObject::connect(orders, &qk::test::GatewayOrders::commandArrived, &app, [orders, file = ledgerFile.get()](const QString& key) {
      file->write(QStringLiteral("%1\t%2\t%3\n").arg(key).arg(orders->arrivals(key)).arg(orders->executions(key)).toUtf8());
    }, Qt::QueuedConnection);
  }
  std::fflush(stdout);
  return app.exec();
}
