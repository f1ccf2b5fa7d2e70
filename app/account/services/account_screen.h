#pragma once

// The account page: which account is signed in, Withdraw and Statements,
// the demo reset card, the accounts saved on this device (switch, remove),
// Add account and Log out. It closes by Back, or by itself once a switch it
// started has reached that account.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/services/demo_reset_api.h"
#include "core/uuid.h"
#include "qk_ui/components/qk_lifetime.h"

class QVBoxLayout;

namespace qk {

class AppLocalizations;
class Connection;
class SavedAccounts;
class QkSubScreen;
class QkFrameUpdate;

class AccountScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Note { none, done, failed };

  AccountScreen(Connection& connection, SavedAccounts* accounts, QWidget* parent = nullptr);
  ~AccountScreen() override;

  // Shows the page over the nearest navigator; finishes when it is closed.
  static QCoro::Task<void> open(QWidget* context, Connection& connection, SavedAccounts* accounts);

  std::optional<int64_t> currentId() const;
  std::optional<int64_t> switchingId() const { return _switchingId; }
  bool stillTrying() const { return _stillTrying; }
  bool resetting() const { return _resetting; }
  const std::optional<QString>& keptResetId() const { return _keptResetId; }
  Note note() const { return _note; }
  QString noteText() const;
  // Replaces the reset client (tests).
  void setResetApi(std::unique_ptr<DemoResetApi> api) { _resetApi = std::move(api); }
  // Applies a pending change now (it otherwise waits for the next frame).
  void rebuildNow();

 signals:
  void closed();

 private:
  SavedAccounts* _accounts() const;
  void _build();
  void _refresh();
  void _refreshIdentity();
  void _refreshReset();
  void _refreshServices();
  void _refreshSaved();
  void _onState();
  void _close();
  QCoro::Task<void> _switch(int64_t id);
  QCoro::Task<void> _reset();
  static QString _failureText(const AppLocalizations& l, DemoResetFailure failure, int code);

  QPointer<Connection> _connection;
  QPointer<SavedAccounts> _given;
  std::unique_ptr<DemoResetApi> _resetApi;
  std::unique_ptr<UuidV7Generator> _ids;
  std::optional<int64_t> _switchingId;
  bool _stillTrying = false;
  bool _resetting = false;
  std::optional<QString> _keptResetId;
  Note _note = Note::none;
  // The reset's outcome in the language in force.
  std::function<QString(const AppLocalizations&)> _noteWords;
  QkSubScreen* _frame = nullptr;
  QWidget* _body = nullptr;
  // Made by _build (again only for a new language), updated by _refresh.
  struct Parts;
  std::unique_ptr<Parts> _parts;
  std::unique_ptr<QkFrameUpdate> _update;
  QList<QMetaObject::Connection> _listeners;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
