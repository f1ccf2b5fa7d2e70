#pragma once

// Changing the password of the signed-in account.
//
// Inputs: askCode (show the two-step code field from the start, as when
// two-step is known to be on) and the connection of the nearest
// ConnectionScope, looked up when the screen is first shown or first sends.
// Exit: left(changed). changed is true when the user leaves after a
// successful change ("Done" or "Back" on the done content), false when the
// user leaves before one.
//
// The new password is checked against the password rules and the repeat
// before anything is sent; a refusal is shown at the field it concerns or in
// the status line. This device stays signed in; the gateway signs every
// other device out.

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/security/change_password_api.h"
#include "qk_ui/components/qk_lifetime.h"

class QVBoxLayout;

namespace qk {

class AppLocalizations;
class PasswordChecklist;
class QkButton;
class QkTextInput;

class MfaHint;
class MfaStatusLine;

class ChangePasswordScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ChangePasswordScreen(bool askCode, QWidget* parent = nullptr);
  ~ChangePasswordScreen() override;

  bool askCode() const { return _askCode; }
  bool sending() const { return _sending; }
  bool isDone() const { return _done; }
  bool mismatchShown() const { return _mismatchShown; }
  bool ruleErrorShown() const { return _ruleErrorShown; }
  const std::optional<ChangePasswordFailure>& failure() const { return _failure; }

 signals:
  void left(bool changed);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  enum class Field { current, fresh, repeat, code };
  void build();
  ChangePasswordApi& api();
  void _submit();
  QCoro::Task<void> submitNow();
  void _edited(Field field);
  bool _filled() const;
  std::optional<QString> _statusText() const;
  void _leave();
  void sync();

  bool _askCode;
  bool _phone;
  std::unique_ptr<ChangePasswordApi> _api;
  bool _sending = false;
  bool _done = false;
  bool _mismatchShown = false;
  bool _ruleErrorShown = false;
  std::optional<ChangePasswordFailure> _failure;

  QWidget* _form = nullptr;
  QWidget* _doneContent = nullptr;
  QkTextInput* _current = nullptr;
  QkTextInput* _new = nullptr;
  PasswordChecklist* _checklist = nullptr;
  QkTextInput* _repeat = nullptr;
  QWidget* _codeBlock = nullptr;
  QkTextInput* _code = nullptr;
  QWidget* _statusBlock = nullptr;
  MfaStatusLine* _status = nullptr;
  QWidget* _sendingBlock = nullptr;
  QkButton* _submitButton = nullptr;
  MfaHint* _fillHint = nullptr;
  QkButton* _exit = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
