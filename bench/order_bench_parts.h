#pragma once

// What the order benchmarks share: the test gateway on a thread of its own
// and the market order they place.

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <optional>

#include "qk/v0/envelope.pb.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/test_gateway.h"

namespace qk::bench {

using Steady = std::chrono::steady_clock;

// The gateway on a thread of its own; it notes when each key arrived.
struct GatewayThread {
  QThread thread;
  QObject* home = nullptr;
  qk::test::TestGateway* gateway = nullptr;
  qk::test::GatewayOrders* orders = nullptr;
  QString url;
  QMutex mutex;
  QHash<QString, Steady::time_point> arrived;

  GatewayThread() {
    thread.start();
    home = new QObject;
    home->moveToThread(&thread);
    QMetaObject::invokeMethod(home, [this] {
      gateway = new qk::test::TestGateway;
      gateway->installBasicSession();
      orders = new qk::test::GatewayOrders(*gateway);
      QObject::connect(orders, &qk::test::GatewayOrders::commandArrived, home, [this](const QString& key) {
        const auto now = Steady::now();
        QMutexLocker lock(&mutex);
        arrived.insert(key, now);
      });
      gateway->listen();
      url = gateway->url();
    }, Qt::BlockingQueuedConnection);
  }
  ~GatewayThread() {
    QMetaObject::invokeMethod(home, [this] {
      delete orders;
      delete gateway;
      delete home;
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
  std::optional<Steady::time_point> arrivalOf(const QString& key) {
    QMutexLocker lock(&mutex);
    const auto it = arrived.constFind(key);
    if (it == arrived.constEnd()) return std::nullopt;
    return *it;
  }
};

inline qk::v0::NewOrder marketOrder() {
  qk::v0::NewOrder o;
  o.set_symbol("EURUSD");
  o.set_side(qk::v0::SIDE_BUY);
  o.set_type(qk::v0::ORDER_TYPE_MARKET);
  o.set_volume(1000);
  o.set_price(108'000);
  return o;
}

}  // namespace qk::bench
