#pragma once

// The local test gateway on a thread of its own, so that the benchmark's
// thread does only the client's work (or blocks on a process).

#include <QObject>
#include <QThread>
#include <functional>

#include "test_gateway/test_gateway.h"

namespace qk::bench {

class GatewayThread {
 public:
  using Work = std::function<void(test::TestGateway& gateway)>;

  // The gateway is made on its thread by the first run().
  GatewayThread() {
    _thread.start();
    _home = new QObject;
    _home->moveToThread(&_thread);
  }
  ~GatewayThread() {
    QMetaObject::invokeMethod(_home, [this] {
      delete _gateway;
      delete _home;
    }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
  }
  GatewayThread(const GatewayThread&) = delete;
  GatewayThread& operator=(const GatewayThread&) = delete;

  // Runs `work` on the gateway's thread and waits for it.
  void run(const Work& work) {
    QMetaObject::invokeMethod(_home, [&] {
      if (!_gateway) _gateway = new test::TestGateway;
      work(*_gateway);
    }, Qt::BlockingQueuedConnection);
  }
  // An object living on the gateway's thread, for its timers.
  QObject* home() const { return _home; }
  // Only on the gateway's thread.
  test::TestGateway& gateway() const { return *_gateway; }

 private:
  QThread _thread;
  QObject* _home = nullptr;
  test::TestGateway* _gateway = nullptr;
};

}  // namespace qk::bench
