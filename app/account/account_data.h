#pragma once

// Dropping what this device kept for one account: when the user removes a
// saved account from the device, or when the account was deleted on the
// server. Every step is best effort: a failing step is logged and the next
// one still runs; nothing is thrown.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace qk {

class Connection;
class QuoteCache;
class SavedAccounts;

using AccountDataCallback = std::function<QCoro::Task<void>(int64_t accountId)>;
// The account's unconfirmed orders, or none when the outbox could not be
// asked in time.
using UnconfirmedOrdersCallback = std::function<QCoro::Task<std::optional<int>>(int64_t accountId)>;

// The forget step of each store that keeps per-account data; a store that
// is not given is skipped.
struct AccountDataStores {
  AccountDataCallback settingsCache;  // the settings controller's forgetAccount
  AccountDataCallback watchlist;
  AccountDataCallback notifications;
  // Waits for the shared outbox to open, then forgets the account's entries.
  AccountDataCallback orderOutbox;
  QuoteCache* quoteCache = nullptr;
};

// In this order: the settings cache, the watchlist, the notifications, the
// order outbox, and (when `clearQuoteCache`) the cached prices. Never fails.
QCoro::Task<void> forgetAccountData(int64_t accountId, AccountDataStores stores, bool clearQuoteCache = true);

// Removes the saved account (waiting for the queued removal), then runs
// `remove` when given. Never fails.
QCoro::Task<void> removeSavedAccount(int64_t accountId, AccountDataCallback remove, SavedAccounts& savedAccounts);

// Clears the stored session and starts removing the saved account without
// waiting, leaves the session with the deleted login at once, then waits
// for the removal and runs `forget` and `clearSharedStatements`. Every part
// but the connection may be missing. Never fails.
QCoro::Task<void> forgetDeletedAccount(int64_t accountId, Connection& connection, AccountDataCallback forget,
                                       std::function<QCoro::Task<void>()> clearSession, QString deletedLogin,
                                       SavedAccounts* savedAccounts,
                                       std::function<QCoro::Task<void>()> clearSharedStatements = {});

// The root state's account-data callbacks, handed down the screen tree.
class AccountDataScope : public QObject {
  Q_OBJECT
 public:
  struct Members {
    AccountDataCallback forget;  // cached prices included
    AccountDataCallback remove;  // cached prices kept
    UnconfirmedOrdersCallback unconfirmed;
  };

  // Attaches the scope to `host` (which owns it).
  AccountDataScope(QWidget* host, Members members);
  // Callbacks cannot be compared, so every new set counts as a change.
  void update(Members members);
  const Members& members() const { return _members; }

  // The nearest scope's callback, or an empty one without a scope. Looking
  // up does not make the screen a dependant.
  static AccountDataCallback maybeOf(const QWidget* context);
  static AccountDataCallback maybeRemoveOf(const QWidget* context);
  static UnconfirmedOrdersCallback maybeUnconfirmedOf(const QWidget* context);

 signals:
  void changed();

 private:
  static AccountDataScope* _nearest(const QWidget* context);
  Members _members;
};

}  // namespace qk
