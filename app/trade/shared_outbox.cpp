#include "trade/shared_outbox.h"

#include <stdexcept>

#include "core/log.h"

namespace qk {

SharedOutbox::SharedOutbox(Opener opener, QObject* parent) : QObject(parent), _opener(std::move(opener)) {
  openInBackground();
}

SharedOutbox::~SharedOutbox() {
  dispose();
  _life.end();
}

void SharedOutbox::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_outbox) _outbox->dispose();
}

QCoro::Task<OrderOutbox*> SharedOutbox::open() {
  if (_error) {
    _error = nullptr;
    _opening.reset();
    if (!_disposed) emit changed();
  }
  if (!_opening) {
    _opening = std::make_shared<Opening>();
    _openOnce(_opening);
  }
  struct Awaiter {
    std::shared_ptr<Opening> o;
    bool await_ready() const noexcept { return o->done; }
    void await_suspend(std::coroutine_handle<> h) { o->waiters.push_back(h); }
    OrderOutbox* await_resume() const {
      if (o->error) std::rethrow_exception(o->error);
      return o->outbox;
    }
  };
  Awaiter opened{_opening};  // named: g++ 12 and aggregate temporaries in co_await
  co_return co_await opened;
}

void SharedOutbox::openInBackground() {
  [](SharedOutbox* self) -> QCoro::Task<void> {
    try {
      auto opening = self->open();
      co_await std::move(opening);
    } catch (...) {
      // Reported and kept by the opening itself.
    }
  }(this);
}

QCoro::Task<void> SharedOutbox::_openOnce(std::shared_ptr<Opening> opening) {
  const QkLifeToken life = _life.token();
  std::unique_ptr<OrderOutbox> opened;
  std::exception_ptr failure;
  try {
    // A copy in this frame: the opener's own captures must outlive the
    // opening even when the holder (and its member) goes meanwhile.
    Opener opener = _opener;
    auto running = opener();
    opened = co_await std::move(running);
    if (!opened) throw std::runtime_error("outbox: the opener gave no outbox");
  } catch (...) {
    failure = std::current_exception();
  }
  if (!life) {
    // The holder is gone: nothing may stay open behind it.
    if (opened) opened->dispose();
    opening->error = failure ? failure : std::make_exception_ptr(std::runtime_error("outbox: closed"));
    opening->finish();
    co_return;
  }
  if (failure) {
    logLine(QStringLiteral("outbox: ") + describeError(failure) + QStringLiteral(" (while opening the order outbox)"));
    opening->error = failure;
    if (!_disposed && _opening == opening) {
      _error = failure;
      emit changed();
    }
    opening->finish();
    co_return;
  }
  if (_disposed) {
    opened->dispose();
  }
  opening->outbox = opened.get();
  _outbox = std::move(opened);
  if (!_disposed) emit changed();
  opening->finish();
}

}  // namespace qk
