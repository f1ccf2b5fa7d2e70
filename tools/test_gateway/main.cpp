// qk-test-gateway [--basic] [--demo-login L] [--demo-password P] [port]:
// serves the local test gateway on 127.0.0.1 with the development
// certificate (port 7443 unless given). By default it plays the simulated
// demo broker; --basic answers every Login and echoes heartbeats only.
// Both serve sign-up, the password change and two-step enrolment.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "test_gateway/demo_broker.h"
#include "test_gateway/gateway_security.h"
#include "test_gateway/gateway_signup.h"
#include "test_gateway/gateway_update.h"
#include "test_gateway/test_gateway.h"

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
                                    QStringLiteral("The demo password."), QStringLiteral("password"),
                                    defaults.password);
  parser.addOptions({basic, login, password});
  parser.addPositionalArgument(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (7443)."));
  parser.process(app);

  quint16 port = 7443;
  if (const QStringList args = parser.positionalArguments(); !args.isEmpty()) {
    bool ok = false;
    const uint value = args.first().toUInt(&ok);
    if (!ok || value > 65535 || args.size() > 1) {
      std::fprintf(stderr, "usage: qk-test-gateway [--basic] [--demo-login L] [--demo-password P] [port]\n");
      return 2;
    }
    port = quint16(value);
  }

  qk::test::TestGateway gateway;
  std::unique_ptr<qk::test::DemoBroker> broker;
  if (parser.isSet(basic)) {
    gateway.installBasicSession();
    gateway.answerLogout();
    qk::test::installVersionCheck(gateway);
  } else {
    qk::test::DemoBrokerSettings settings;
    settings.login = parser.value(login);
    settings.password = parser.value(password);
    broker = std::make_unique<qk::test::DemoBroker>(gateway, settings);
  }
  qk::test::installSignup(gateway);
  // The password change checks the demo password and the demo login then
  // takes the new one.
  qk::test::GatewaySecurity security(gateway);
  if (broker) {
    security.password = broker->settings().password;
    security.onPasswordChanged = [&broker](const QString& fresh) { broker->setPassword(fresh); };
  }
  if (!gateway.listen(port)) {
    std::fprintf(stderr, "qk-test-gateway: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  std::printf("qk-test-gateway: listening on %s\n", qPrintable(gateway.url()));
  std::fflush(stdout);
  return app.exec();
}
