#pragma once

// The accounts that signed in on this device, each with its own refresh
// token, so the account switcher can move between them without a password.
// Kept as one JSON text in secure storage; every change runs through one
// serial queue, and the stored text is written back only when it was read.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/session_store.h"
#include "qk_ui/components/qk_lifetime.h"

class QWidget;

namespace qk {

class Clock;
class Connection;
namespace v0 {
class AccountProfile;
}

enum class AccountKind { demo, live, unknown };

enum class SwitchResult { started, needsLogin };

// What is handed out of one saved account; never its token.
struct SavedAccount {
  int64_t id = 0;
  std::optional<QString> login;
  std::optional<QString> name;
  AccountKind kind = AccountKind::unknown;
  std::optional<QString> currency;
  std::optional<int64_t> leverage;
  bool operator==(const SavedAccount&) const = default;
};

// Where the stored text lives.
class SavedAccountsStorage {
 public:
  virtual ~SavedAccountsStorage() = default;
  virtual QCoro::Task<StoredRead> read() = 0;
  virtual QCoro::Task<void> write(QString text) = 0;
};

// Over the session store: reads only while its persistence holds.
class SessionSavedAccountsStorage final : public SavedAccountsStorage {
 public:
  explicit SessionSavedAccountsStorage(SessionStore store) : _store(std::move(store)) {}
  QCoro::Task<StoredRead> read() override;
  QCoro::Task<void> write(QString text) override;

 private:
  SessionStore _store;
};

class SavedAccounts : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kStorageLimit{5000};
  // A saved token older than this needs a login (exactly 30 days still
  // switches).
  static constexpr int64_t kTokenLimitUs = 2'592'000'000'000LL;

  // `storage` must outlive this object; without a predicate persistence
  // is always on.
  SavedAccounts(std::function<bool()> persistSignIn, SavedAccountsStorage& storage, Clock* clock = nullptr,
                QObject* parent = nullptr);
  ~SavedAccounts() override;

  bool persistSignIn() const { return !_persistSignIn || _persistSignIn(); }

  // Queues a step that changes nothing, so the first read happens.
  QCoro::Task<void> load();
  void attach(Connection& connection);

  QList<SavedAccount> accounts() const;
  std::optional<SavedAccount> byId(int64_t id) const;
  std::optional<int64_t> accountIdForToken(const QString& refreshToken) const;
  QCoro::Task<std::optional<QString>> refreshTokenFor(int64_t id);
  QCoro::Task<SwitchResult> switchTo(Connection& connection, int64_t id);
  // Completes once the removal has run.
  QCoro::Task<void> forget(int64_t id);
  void forgetToken(int64_t id);
  void rememberDemo(int64_t id, std::optional<QString> currency, std::optional<int64_t> leverage, const QString& login,
                    const QString& name);

  std::optional<int64_t> currentId() const { return _currentId; }
  std::optional<int64_t> switchingTo() const { return _switchingTo; }

  // The newest refresh token the connection handed over. A token that
  // arrives while a session is connected is a renewal of that session's
  // account and is recorded only at a later Connected of that account;
  // one that arrives before Connected belongs to the session about to be
  // published (or to the account being switched to).
  void setLatestRefreshToken(const QString& refreshToken);
  bool hasLatestRefreshToken() const { return _latest.has_value(); }

  // Stops listening; steps already queued still run and still write.
  void dispose();
  bool isDisposed() const { return _disposed; }
  // True once the stored text was read (or nothing was stored).
  bool readSucceeded() const { return _readSucceeded; }

 signals:
  void changed();

 private:
  struct Entry {
    int64_t id = 0;
    std::optional<QString> login;
    std::optional<QString> name;
    AccountKind kind = AccountKind::unknown;
    std::optional<QString> currency;
    std::optional<int64_t> leverage;
    std::optional<QString> token;
    std::optional<int64_t> tokenAtUs;
  };
  struct PendingToken {
    QString token;
    // The account whose session was connected when it arrived; none when
    // it came with the login answer of the session being opened.
    std::optional<int64_t> owner;
  };
  struct Completion;
  using Change = std::function<bool()>;

  std::shared_ptr<Completion> _enqueue(Change change);
  static QCoro::Task<void> _runQueue(SavedAccounts* self, QkLifeToken life);
  static QCoro::Task<void> _read(SavedAccounts* self, QkLifeToken life);
  static QCoro::Task<void> _write(SavedAccounts* self);
  static QCoro::Task<void> _waitFor(std::shared_ptr<Completion> completion);
  Entry& _entry(int64_t id);
  void _onState();
  void _onCurrency();
  void _applyProfile(Entry& entry, const v0::AccountProfile& profile);
  void _notify();
  QString _encode() const;
  static SavedAccount _view(const Entry& entry);

  std::function<bool()> _persistSignIn;
  SavedAccountsStorage& _storage;
  Clock* _clock;
  QList<Entry> _entries;
  std::deque<std::pair<Change, std::shared_ptr<Completion>>> _queue;
  std::shared_ptr<Completion> _tail;
  bool _running = false;
  bool _readStarted = false;
  bool _readSucceeded = false;
  bool _disposed = false;
  QPointer<Connection> _connection;
  QMetaObject::Connection _stateListener;
  QMetaObject::Connection _currencyListener;
  std::optional<int64_t> _currentId;
  std::optional<PendingToken> _latest;
  std::optional<int64_t> _switchingTo;
  QkLifetime _life;  // last: ends before the other members go
};

// Hands the one SavedAccounts down the screen tree; attached to a widget.
class SavedAccountsScope : public QObject {
  Q_OBJECT
 public:
  SavedAccountsScope(QWidget* host, SavedAccounts* accounts);
  void update(SavedAccounts* accounts);
  SavedAccounts* accounts() const { return _accounts; }
  // The nearest scope's SavedAccounts, or none. A dependant connects to
  // the returned object's changed() to rebuild.
  static SavedAccounts* maybeOf(const QWidget* context);

 signals:
  // Another SavedAccounts object was set.
  void changed();

 private:
  QPointer<SavedAccounts> _accounts;
};

}  // namespace qk
