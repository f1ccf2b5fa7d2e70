/*
 * Keeps values in memory and can make each kind of operation fail or hang on demand. read(),
 * write() and remove() first await enter(), which counts the call, yields to the event loop and
 * applies the behaviour set for that operation; the values are touched only after that.
 */
#include "core/platform/memory_secure_storage.h"

#include <chrono>
#include <qcoro/qcorotimer.h>

namespace qk {

MemorySecureStorage::MemorySecureStorage(QObject* parent) : QObject(parent) {}

void MemorySecureStorage::setBehaviour(Behaviour behaviour) {
  for (auto& b : _behaviour) b = behaviour;
}

void MemorySecureStorage::setBehaviour(Operation operation, Behaviour behaviour) {
  _behaviour[int(operation)] = behaviour;
}

void MemorySecureStorage::releaseHung() {
  // The waiters leave the list now, so a second release before the loop
  // turns cannot resume any of them again.
  std::vector<std::coroutine_handle<>> waiters;
  waiters.swap(_waiters);
  for (std::coroutine_handle<> h : waiters) {
    // Queued on this object, so waiters resume from the event loop after releaseHung() has
    // returned.
    QMetaObject::invokeMethod(this, [h] { h.resume(); }, Qt::QueuedConnection);
  }
}

std::optional<QString> MemorySecureStorage::stored(const QString& key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return *it;
}

int MemorySecureStorage::calls(Operation operation) const { return _calls[int(operation)]; }

QCoro::Task<void> MemorySecureStorage::enter(Operation operation) {
  // Counted before the first wait, so calls() includes an operation that is still hanging.
  ++_calls[int(operation)];
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  // A released call looks at the behaviour again: if it is still `hang` when the call resumes, the
  // call goes back to waiting.
  while (_behaviour[int(operation)] == Behaviour::hang) {
    ++_hanging;
    co_await Hang{this};
    --_hanging;
  }
  if (_behaviour[int(operation)] == Behaviour::fail) throw _failure;
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key) {
  co_await enter(Operation::read);
  co_return stored(key);
}

QCoro::Task<void> MemorySecureStorage::write(QString key, QString value) {
  co_await enter(Operation::write);
  _values.insert(key, value);
}

QCoro::Task<void> MemorySecureStorage::remove(QString key) {
  co_await enter(Operation::remove);
  _values.remove(key);
}

}  // namespace qk
