// qk-test-gateway [port]: serves the local test gateway on 127.0.0.1 with
// the development certificate (port 7443 unless given).
#include <QCoreApplication>
#include <cstdio>

#include "test_gateway/gateway_signup.h"
#include "test_gateway/gateway_update.h"
#include "test_gateway/test_gateway.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quint16 port = 7443;
  if (argc > 1) {
    bool ok = false;
    const uint value = QString::fromLocal8Bit(argv[1]).toUInt(&ok);
    if (!ok || value > 65535) {
      std::fprintf(stderr, "usage: qk-test-gateway [port]\n");
      return 2;
    }
    port = quint16(value);
  }
  qk::test::TestGateway gateway;
  gateway.installBasicSession();
  gateway.answerLogout();
  qk::test::installSignup(gateway);
  qk::test::installVersionCheck(gateway);
  if (!gateway.listen(port)) {
    std::fprintf(stderr, "qk-test-gateway: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  std::printf("qk-test-gateway: listening on %s\n", qPrintable(gateway.url()));
  std::fflush(stdout);
  return app.exec();
}
