#pragma once

// The account operations the account screen and the shell offer alike:
// log out, switch to a saved account, add an account and remove a saved
// account from this device. They keep no state of their own.

#include <QString>
#include <cstdint>
#include <qcoro/qcorotask.h>

class QWidget;

namespace qk {

class AppLocalizations;
class Connection;
class SavedAccounts;
struct SavedAccount;

// The account's name when not empty, else "Account " + login, else "Account".
QString accountLabel(const AppLocalizations& l, const SavedAccount& account);

class AccountActions {
 public:
  // Records the sign-out, clears the shared statement copies, the stored
  // session and the current account's saved token, then leaves the session.
  static void logOut(QWidget* context, Connection& connection, SavedAccounts* accounts);
  // Completes once the switch has started or the session was left for a login.
  static QCoro::Task<void> switchTo(Connection& connection, SavedAccounts& accounts, int64_t id);
  // The add-account sheet: an existing account, or a new demo account.
  static QCoro::Task<void> addAccount(QWidget* context, Connection& connection);
  // Asks, counts the account's unconfirmed orders, confirms, then removes it
  // and its local data; never the current account or one being switched to.
  static QCoro::Task<void> offerRemove(QWidget* context, SavedAccounts& accounts, SavedAccount account);
};

}  // namespace qk
