#pragma once

// "/reset-password": asks for a reset link by e-mail, or, opened with a
// link's token, chooses the new password (with a two-step code when the
// gateway asks for one). Steps: email, sent, newPassword, done, linkInvalid.
//
// Created by the route table as
//   new ResetPasswordScreen(sharedResetPasswordApiOrNull, pendingResetToken /* taken once */, brandPackOrNull)
// navigateTo("/login") is the exit ("Back to login") and "Log in" after the
// change.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/reset_password_api.h"
#include "account/screens/mfa_parts.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class PasswordChecklist;
class QkButton;
class QkTextInput;

class ResetPasswordScreen : public MfaFrame {
  Q_OBJECT
 public:
  enum class Step { email, sent, newPassword, done, linkInvalid };

  // `api` null: no reset client in this process. `brand` may be null. Both
  // must outlive the screen. `publicDemo` picks the demo wording.
  ResetPasswordScreen(ResetPasswordApi* api, std::optional<QString> token, const BrandPack* brand = nullptr,
                      bool publicDemo = false, QWidget* parent = nullptr);
  ~ResetPasswordScreen() override;

  Step step() const { return _step; }
  bool sending() const { return _sending; }
  bool askCode() const { return _askCode; }
  const std::optional<ResetFailure>& failure() const { return _failure; }
  const std::optional<QString>& requestId() const { return _requestId; }
  // The status line's text, when one shows.
  std::optional<QString> statusText() const;

 signals:
  void navigateTo(const QString& path);

 protected:
  void buildContent(QVBoxLayout* column, bool isPhone) override;
  QWidget* topAction(bool isPhone) override;

 private:
  enum class Field { email, fresh, repeat, code };
  void _send();
  QCoro::Task<void> sendNow(QString email);
  void _confirm();
  QCoro::Task<void> confirmNow(QString password, QString code);
  void _toEmail();
  void _leave();
  QString _newId();
  void edited(Field field);
  bool filled() const;
  void setStep(Step step);
  void buildStep();
  // The shown step's texts in the language now in force, in place.
  std::function<void(const AppLocalizations&)> _retextStep;
  MfaHeading* header(QVBoxLayout* l, char32_t glyph, const QString& title, const QString& body, const QString& key);
  QWidget* statusBlock();
  void sync();

  ResetPasswordApi* _api;
  std::optional<QString> _token;
  bool _publicDemo;
  bool _phone = false;
  Step _step;
  bool _sending = false;
  bool _askCode = false;
  bool _mismatchShown = false;
  bool _ruleErrorShown = false;
  std::optional<ResetFailure> _failure;
  std::optional<QString> _requestId;
  QString _emailText;

  QVBoxLayout* _stepSlot = nullptr;
  QPointer<QWidget> _stepWidget;
  QkTextInput* _email = nullptr;
  QkTextInput* _new = nullptr;
  QkTextInput* _repeat = nullptr;
  QkTextInput* _code = nullptr;
  QWidget* _codeBlock = nullptr;
  PasswordChecklist* _checklist = nullptr;
  QWidget* _failureLine = nullptr;
  QWidget* _sendingLine = nullptr;
  QkButton* _primary = nullptr;
  QWidget* _hint = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
