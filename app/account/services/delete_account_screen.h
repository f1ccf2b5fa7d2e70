#pragma once

// Deleting a demo account: what goes and what stays, the current password
// (and a two-step code when the account uses one), a last confirmation,
// then the deletion. On success the forget step ends the session and the
// app shows the login screen; this page shows no success of its own.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/services/delete_account_api.h"
#include "qk_ui/components/qk_lifetime.h"

class QVBoxLayout;

namespace qk {

class Connection;
class QkButton;
class QkTextInput;
class QkTextView;

class DeleteAccountScreen : public QWidget {
  Q_OBJECT
 public:
  DeleteAccountScreen(QString login, std::shared_ptr<DeleteAccountApi> api, Connection& connection, bool askCode,
                      QWidget* parent = nullptr);
  ~DeleteAccountScreen() override;

  // Fixes the account id, makes the adapter with its forget step and shows the page.
  static QCoro::Task<void> open(QWidget* context, QString login, bool askCode);

  bool askCode() const { return _askCode; }
  bool busy() const { return _busy; }
  const std::optional<DeleteAccountFailure>& failure() const { return _failure; }
  bool canDelete() const;

 private:
  void _build();
  void _sync();
  bool _online() const;
  bool _filled() const;
  QCoro::Task<void> _delete();

  QString _login;
  std::shared_ptr<DeleteAccountApi> _api;
  QPointer<Connection> _connection;
  bool _askCode;
  bool _busy = false;
  std::optional<DeleteAccountFailure> _failure;
  QWidget* _body = nullptr;
  QkTextInput* _password = nullptr;
  QkTextInput* _code = nullptr;
  QWidget* _codeLine = nullptr;
  QkTextView* _status = nullptr;
  QWidget* _offline = nullptr;
  QkButton* _submit = nullptr;
  QMetaObject::Connection _listener;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
