// outbox_crash_probe URL FOLDER STEP: a terminal reduced to its order
// outbox, for the durability test to kill at one step of a submit. It opens
// FOLDER/outbox.sqlite, connects to the test gateway at URL over the pinned
// socket and prints "ready". On the line "submit" from its input it places
// one market order and stops at STEP:
//   insert-wait  prints "submitting" and lets the insert wait on the lock
//                the test holds;
//   stored       prints "stored" when the row is stored and stops before
//                the send;
//   sent         sends and waits (the test holds the answer);
//   answered     prints "answered" once the answer settled the order in
//                memory (the test holds the lock, so it is not stored).
// STEP recover waits until every entry is settled (at most 20 s), prints
// "entry KEY STATE" per entry and "settled", and exits 0 (1 when something
// stayed open).
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "test_gateway/gateway_client.h"
#include "trade/order_outbox.h"
#include "trade/outbox_db.h"
#include "trade/server_messages.h"

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

bool allSettled(const qk::OrderOutbox& outbox) {
  for (const auto& e : *const_cast<qk::OrderOutbox&>(outbox).entries().value()) {
    if (qk::isOpen(e.state)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fputs("usage: outbox_crash_probe URL FOLDER STEP\n", stderr);
    return 2;
  }
  const QString url = QString::fromLocal8Bit(argv[1]);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  const QString step = QString::fromLocal8Bit(argv[3]);

  qk::Connection connection(qk::test::gatewayClientInputs(url, QStringLiteral("crash-probe")));

  qk::OutboxLink link = qk::outboxLinkOf(connection, url);
  qk::SendCommand send = link.sendCommand;
  link.sendCommand = [send, step](qk::v0::ClientMessage& m) -> std::optional<uint64_t> {
    if (step == QLatin1String("stored") && m.has_new_order()) {
      say("stored");
      for (;;) pause();  // killed here, the row stored and nothing sent
    }
    return send(m);
  };
  std::unique_ptr<qk::OrderOutbox> outbox;
  auto db = qk::OutboxDb::file(folder + QStringLiteral("/outbox.sqlite"));
  int exitCode = -1;

  auto whenReady = [&] {
    if (!outbox || !connection.currentState().is(qk::SessionState::Kind::connected)) return;
    if (step == QLatin1String("recover")) {
      auto check = [&] {
        if (!allSettled(*outbox)) return;
        for (const auto& e : *outbox->entries().value()) {
          std::printf("entry %s %s\n", qPrintable(e.key), qPrintable(qk::outboxStateName(e.state)));
        }
        say("settled");
        exitCode = 0;
        QTimer::singleShot(300, &app, [] { QCoreApplication::exit(0); });  // lets the stores finish
      };
      QObject::connect(&outbox->entries(), &qk::ObservableBase::changed, &app, check);
      QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
      check();
      return;
    }
    static bool once = false;
    if (once) return;
    once = true;
    say("ready");
  };

  [](std::shared_ptr<qk::OutboxDb> db, qk::OutboxLink link, std::unique_ptr<qk::OrderOutbox>& out,
     std::function<void()> ready) -> QCoro::Task<void> {
    try {
      auto opening = qk::OrderOutbox::open(db, link);
      out = co_await std::move(opening);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "could not open the outbox: %s\n", e.what());
      QCoreApplication::exit(3);
      co_return;
    }
    ready();
  }(db, link, outbox, whenReady);
  QObject::connect(&connection.state(), &qk::ObservableBase::changed, &app, whenReady);
  connection.start();

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[64];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 || !outbox || QByteArray(buffer, int(n)).trimmed() != "submit") return;
    if (step == QLatin1String("answered")) {
      QObject::connect(&outbox->entries(), &qk::ObservableBase::changed, &app, [&] {
        for (const auto& e : *outbox->entries().value()) {
          if (e.state == qk::OutboxState::confirmed) {
            say("answered");
            for (;;) pause();  // killed here, the new state not yet stored
          }
        }
      });
    }
    if (step == QLatin1String("insert-wait")) say("submitting");
    qk::v0::NewOrder order;
    order.set_symbol("EURUSD");
    order.set_side(qk::v0::SIDE_BUY);
    order.set_type(qk::v0::ORDER_TYPE_MARKET);
    order.set_volume(1000);
    [](qk::OrderOutbox& o, qk::v0::NewOrder order) -> QCoro::Task<void> {
      try {
        auto submitting = o.submitOrder(order);
        co_await std::move(submitting);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "could not submit: %s\n", e.what());
      }
    }(*outbox, order);
  });
  const int code = app.exec();
  return exitCode == 0 ? 0 : (code == 0 ? 1 : code);
}
