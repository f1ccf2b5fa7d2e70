// Fuzz target: the connection's inbound path. The input is a script of
// records: a frame for the socket, the socket's end or error, a step of
// virtual time, an event-loop turn (a batch boundary) or a public call.
// Frames go through the inbox, the decode (inline or on the worker), the
// sequence check and the dispatch. Nothing may crash or throw.
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/wire/wire_frame.h"

namespace {

class FuzzSocket final : public qk::WireSocket {
 public:
  void send(const QByteArray&) override { ++sent; }
  void close() override { closed = true; }
  QCoro::Task<> closeAfterFlush() override {
    closed = true;
    co_return;
  }
  std::optional<int> closeCode() const override { return code; }
  void startReading() override {}
  void feed(const QByteArray& f) { emit frameReceived(f); }
  void fail(const QString& e) { emit failed(e); }
  void end() {
    code = 1000;
    emit ended();
  }
  int sent = 0;
  bool closed = false;
  std::optional<int> code;
};

QPointer<FuzzSocket> g_socket;

void turn() {
  for (int i = 0; i < 4; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

QCoro::Task<std::unique_ptr<qk::WireSocket>> openFuzzSocket() {
  auto s = std::make_unique<FuzzSocket>();
  g_socket = s.get();
  co_return s;
}

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "connection_inbound_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app();
  qk::LogCapture quiet(true);
  qk::VirtualClock clock;
  {
    qk::ConnectionInputs in;
    in.config.appVersion = QStringLiteral("1.1.3");
    in.deviceId = QStringLiteral("fuzz");
    in.clock = &clock;
    in.openSocket = openFuzzSocket;
    in.onRefreshToken = [](const QString&) {};
    in.onSessionToken = [](const QString&) {};
    in.notePendingLogout = [](const QString&) {};
    in.onLogoutAcknowledged = [](const std::optional<QString>&) {};
    auto conn = std::make_unique<qk::Connection>(std::move(in));
    int forwarded = 0;
    QObject::connect(&conn->messages(), &qk::MessageChannel::received, &conn->messages(),
                     [&forwarded](const qk::ServerMessagePtr& m) {
                       if (!m) std::abort();
                       ++forwarded;
                     });
    conn->start();
    turn();

    size_t i = 0;
    while (i < size) {
      const uint8_t op = data[i++] % 8;
      switch (op) {
        case 0:
        case 1: {  // a frame: two length bytes, then the bytes
          size_t len = 0;
          if (i < size) len = data[i++];
          if (i < size) len |= size_t(data[i++]) << 8;
          len = std::min(len, size - i);
          if (g_socket) g_socket->feed(QByteArray(reinterpret_cast<const char*>(data + i), qsizetype(len)));
          i += len;
          break;
        }
        case 2:
          if (g_socket) g_socket->end();
          break;
        case 3:
          if (g_socket) g_socket->fail(QString::fromLatin1(qk::kTextFrameError));
          break;
        case 4: {  // virtual time: n × 250 ms
          const int n = i < size ? data[i++] : 1;
          clock.advance(std::chrono::milliseconds(250) * n);
          break;
        }
        case 5: turn(); break;
        case 6: {
          const int call = i < size ? data[i++] % 8 : 0;
          switch (call) {
            case 0: conn->subscribe({QStringLiteral("EURUSD"), QStringLiteral("XAUUSD")}); break;
            case 1: conn->unsubscribe({QStringLiteral("EURUSD")}); break;
            case 2: (void)conn->sendLogout(); break;
            case 3: conn->leaveSession(); break;
            case 4: conn->retry(); break;
            case 5: conn->submitLogin(QStringLiteral("u"), QStringLiteral("p")); break;
            case 6: conn->submitMfaCode(QStringLiteral("123456")); break;
            case 7: conn->retryNow(); break;
          }
          break;
        }
        default: {  // a valid-looking frame: next seq with a short body
          qk::v0::ServerMessage m;
          m.set_seq(i < size ? data[i++] : 1);
          m.mutable_server_time()->set_ts_us(1);
          if (g_socket) g_socket->feed(qk::encodeFrame(m));
          break;
        }
      }
    }
    turn();
    if (conn->currentState().is(qk::SessionState::Kind::connected) && !conn->hasSocket()) std::abort();
    conn->dispose();
    conn.reset();
    // Let the pending timers (sign-out close, limits) run out.
    clock.advance(std::chrono::seconds(30));
    turn();
  }
  return 0;
}
