#pragma once

// The app-wide holder of the one order outbox: it starts opening at once in
// the background; every user waits for the same opening or follows the
// holder's change notifications. A failed opening is kept for the screens
// and the next request opens again.

#include <QObject>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>
#include <qcoro/qcorotask.h>

#include "qk_ui/components/qk_lifetime.h"
#include "trade/order_outbox.h"

namespace qk {

class SharedOutbox : public QObject {
  Q_OBJECT
 public:
  using Opener = std::function<QCoro::Task<std::unique_ptr<OrderOutbox>>()>;

  explicit SharedOutbox(Opener opener, QObject* parent = nullptr);
  ~SharedOutbox() override;

  // The opened outbox; callers between two failures share one opening.
  QCoro::Task<OrderOutbox*> open();
  void openInBackground();

  OrderOutbox* outbox() const { return _outbox.get(); }
  // The failure of the last opening, or null.
  std::exception_ptr error() const { return _error; }
  bool isDisposed() const { return _disposed; }
  void dispose();

 signals:
  void changed();

 private:
  struct Opening {
    bool done = false;
    OrderOutbox* outbox = nullptr;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    void finish() {
      done = true;
      auto waiting = std::move(waiters);
      waiters.clear();
      for (auto h : waiting) h.resume();
    }
  };
  QCoro::Task<void> _openOnce(std::shared_ptr<Opening> opening);

  Opener _opener;
  std::shared_ptr<Opening> _opening;
  std::unique_ptr<OrderOutbox> _outbox;
  std::exception_ptr _error;
  bool _disposed = false;
  QkLifetime _life;
};

}  // namespace qk
