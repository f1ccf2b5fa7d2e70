#pragma once

#include "core/platform/secure_storage.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <coroutine>
#include <vector>

namespace qk {

// Secure storage kept in memory, for tests that choose it explicitly. Every
// operation completes on a later turn of the event loop, as the platform's
// would; each kind of operation can be told to fail or to hang.
class MemorySecureStorage final : public QObject, public SecureStorage {
  Q_OBJECT
 public:
  enum class Operation { read, write, remove };
  enum class Behaviour { normal, fail, hang };

  explicit MemorySecureStorage(QObject* parent = nullptr);

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  // Sets the behaviour of every operation, or of one kind.
  void setBehaviour(Behaviour behaviour);
  void setBehaviour(Operation operation, Behaviour behaviour);
  // The error failing operations throw.
  void setFailure(PlatformException error) { _failure = std::move(error); }
  // Lets every hanging operation go on, on a later turn of the event loop,
  // with the behaviour set by then. Each one resumes once, however often
  // this is called before that turn.
  void releaseHung();

  // Direct access, bypassing behaviours.
  std::optional<QString> stored(const QString& key) const;
  void put(const QString& key, const QString& value) { _values.insert(key, value); }
  QStringList keys() const { return _values.keys(); }
  int calls(Operation operation) const;
  int hanging() const { return _hanging; }

 private:
  // Suspends a hanging operation until the next release.
  struct Hang {
    MemorySecureStorage* store;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { store->_waiters.push_back(h); }
    void await_resume() const noexcept {}
  };

  QCoro::Task<void> enter(Operation operation);

  std::vector<std::coroutine_handle<>> _waiters;

  QMap<QString, QString> _values;
  Behaviour _behaviour[3] = {Behaviour::normal, Behaviour::normal, Behaviour::normal};
  int _calls[3] = {0, 0, 0};
  int _hanging = 0;
  PlatformException _failure{QStringLiteral("MemoryStoreFailure"),
                             QStringLiteral("the in-memory store was told to fail")};
};

}  // namespace qk
