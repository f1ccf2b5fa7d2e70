/*
 * Builds a password form and a done content once, in build(), and from then on only changes their
 * visibility, texts and messages. Edits, a refused submit and the answer to a request write a few
 * flags and the optional _failure, then call sync(), which sets the widgets from that state. Enter
 * in the last field and the button both go through _submit(), which checks locally; submitNow()
 * then sends as a coroutine and resumes with the answer. sync() uses the widgets without null
 * checks, so build() has to come first.
 */
#include "account/security/change_password_screen.h"
#include "l10n/texts_at.h"

#include <QPointer>
#include <QVBoxLayout>

#include "account/screens/mfa_parts.h"
#include "account/password_checklist.h"
#include "account/password_rules.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk {


namespace {

// The texts of a secret field.
QkTextInputSpec secretTexts(const AppLocalizations& l, const QString& label) {
  QkTextInputSpec spec;
  spec.label = label;
  spec.obscurable = true;
  spec.showLabel = l.changePasswordShow();
  spec.hideLabel = l.changePasswordHide();
  return spec;
}

QkTextInputSpec newTexts(const AppLocalizations& l) {
  QkTextInputSpec spec = secretTexts(l, l.changePasswordNewLabel());
  spec.tip = AppTipSpec{l.changePasswordNewLabel(), l.changePasswordNewTip()};
  return spec;
}

// Serves the language change only. build() makes its own spec, with the field key and the
// callbacks that this one leaves out.
QkTextInputSpec codeTexts(const AppLocalizations& l) {
  return mfaCodeInputSpec(l.changePasswordCodeLabel(), l.changePasswordCodeTip(), QString());
}

QVBoxLayout* column(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

}  // namespace

// _phone is read from the parent once, before build(), so the sizes and the place of the back
// button stay as chosen for the life of the screen.
ChangePasswordScreen::ChangePasswordScreen(bool askCode, QWidget* parent)
    : QWidget(parent), _askCode(askCode), _phone(mfaIsPhone(parent)) {
  setObjectName(QStringLiteral("change-password"));
  build();
}

void ChangePasswordScreen::build() {
  const AppLocalizations& l = textsAt(this);
  auto* outer = column(this);
  const int fieldGap = _phone ? 16 : 12;
  const int buttonGap = _phone ? 24 : 20;
  const double buttonHeight = _phone ? 50 : 40;
  const double buttonText = _phone ? 16 : 14;

  _exit = new QkButton(l.changePasswordBack(), QkButtonVariant::ghost);
  _exit->setObjectName(QStringLiteral("change-password-back"));
  _exit->setOnPressed([this] { _leave(); });
  if (_phone) {
    _exit->setIcon(gate_glyph::backArrow);
    _exit->setSizes(44, 16, 8);
  }
  // The body is built here, at once, so the screen's parts exist before it shows.
  QVBoxLayout* body = nullptr;
  auto* frame = new MfaFrame(
      420, false, nullptr, [&body](QVBoxLayout* column, bool) { body = column; }, _phone ? _exit : nullptr, this);
  outer->addWidget(frame);
  // The lambda writes the local body through a reference, so it has to run before build() goes on:
  // body is null until then and receives both contents below.
  frame->ensureBuilt();

  // The form.
  _form = new QWidget(frame);
  QVBoxLayout* f = column(_form);
  f->addWidget(new MfaMark(QkGlyph::lock, _phone, _form), 0, Qt::AlignHCenter);
  f->addSpacing(20);
  auto* heading = new MfaHeading(l.changePasswordTitle(), l.changePasswordBody(), _phone, l.changePasswordTip(), _form);
  qkMarkHeading(heading);
  f->addWidget(heading);
  f->addSpacing(24);

  // Makes the spec the three password fields share. It may capture locals by reference because it
  // is only called inside build(); the onChanged handler outlives build() and so captures just
  // this and field, by value.
  auto secret = [&](const QString& label, const QString& key, const QString& hint, Field field) {
    QkTextInputSpec spec = secretTexts(l, label);
    spec.autofillHints = {hint};
    spec.textInputAction = QkInputAction::next;
    spec.fieldKey = key;
    spec.onChanged = [this, field](const QString&) { _edited(field); };
    return spec;
  };
  QkTextInputSpec currentSpec =
      secret(l.changePasswordCurrentLabel(), QStringLiteral("change-password-current"), QStringLiteral("password"),
             Field::current);
  // _new is still null here. The handler reads it through this when Enter is pressed, by which
  // time build() has set it.
  currentSpec.onSubmitted = [this](const QString&) { _new->lineEdit()->setFocus(Qt::TabFocusReason); };
  _current = new QkTextInput(currentSpec, _form);
  f->addWidget(_current);

  QkTextInputSpec newSpec = secret(l.changePasswordNewLabel(), QStringLiteral("change-password-new"),
                                   QStringLiteral("newPassword"), Field::fresh);
  // Only the tip is copied over: assigning the whole of newTexts() would drop the key, the
  // autofill hint and the handlers set by secret().
  newSpec.tip = newTexts(l).tip;
  newSpec.onSubmitted = [this](const QString&) { _repeat->lineEdit()->setFocus(Qt::TabFocusReason); };
  _new = new QkTextInput(newSpec, _form);
  f->addWidget(mfaGapped(_form, _new, fieldGap));
  _checklist = new PasswordChecklist(checkPasswordRule(QString()), 1, _form);
  f->addWidget(_checklist);

  QkTextInputSpec repeatSpec = secret(l.changePasswordRepeatLabel(), QStringLiteral("change-password-repeat"),
                                      QStringLiteral("newPassword"), Field::repeat);
  repeatSpec.onSubmitted = [this](const QString&) {
    // Read when Enter is pressed, not at build time, because a codeRequired answer can turn
    // _askCode on later.
    if (_askCode) {
      _code->lineEdit()->setFocus(Qt::TabFocusReason);
    } else {
      _submit();
    }
  };
  _repeat = new QkTextInput(repeatSpec, _form);
  f->addWidget(mfaGapped(_form, _repeat, fieldGap));

  QkTextInputSpec codeSpec = mfaCodeInputSpec(l.changePasswordCodeLabel(), l.changePasswordCodeTip(),
                                              QStringLiteral("change-password-code"));
  codeSpec.onChanged = [this](const QString&) { _edited(Field::code); };
  codeSpec.onSubmitted = [this](const QString&) { _submit(); };
  _code = new QkTextInput(codeSpec, _form);
  // The code field is made even when no code is asked for, and sync() hides its block. A later
  // codeRequired then needs only the flag, and _code can be used without a null check.
  _codeBlock = mfaGapped(_form, _code, fieldGap);
  f->addWidget(_codeBlock);

  _status = new MfaStatusLine(QString(), _phone, MfaStatusLine::Leading::icon, gate_glyph::alert);
  _status->setObjectName(QStringLiteral("change-password-status"));
  _statusBlock = mfaGapped(_form, _status, 12);
  f->addWidget(_statusBlock);
  auto* sendingLine = new MfaStatusLine(l.changePasswordSending(), _phone, MfaStatusLine::Leading::spinner);
  sendingLine->setObjectName(QStringLiteral("change-password-sending"));
  _sendingBlock = mfaGapped(_form, sendingLine, 12);
  f->addWidget(_sendingBlock);

  _submitButton = new QkButton(l.changePasswordSubmit(), QkButtonVariant::primary);
  _submitButton->setObjectName(QStringLiteral("change-password-submit"));
  _submitButton->setExpand(true);
  _submitButton->setSizes(buttonHeight, buttonText, 8);
  f->addWidget(mfaGapped(_form, _submitButton, buttonGap));
  _fillHint = new MfaHint(l.changePasswordFillHint(), _phone, _form);
  _fillHint->setObjectName(QStringLiteral("change-password-fill-hint"));
  f->addWidget(_fillHint);
  body->addWidget(_form);

  // The done content.
  _doneContent = new QWidget(frame);
  QVBoxLayout* d = column(_doneContent);
  d->addWidget(new MfaMark(QkGlyph::checkCircle2, _phone, _doneContent), 0, Qt::AlignHCenter);
  d->addSpacing(20);
  auto* doneHeading = new MfaHeading(l.changePasswordDoneTitle(), l.changePasswordDoneBody(), _phone, std::nullopt,
                                      _doneContent);
  doneHeading->setObjectName(QStringLiteral("change-password-done"));
  doneHeading->setProperty("qkLiveRegion", true);
  qkMarkHeading(doneHeading);
  d->addWidget(doneHeading);
  d->addSpacing(24);
  auto* finish = new QkButton(l.changePasswordFinish(), QkButtonVariant::primary, _doneContent);
  finish->setObjectName(QStringLiteral("change-password-finish"));
  finish->setExpand(true);
  finish->setSizes(buttonHeight, buttonText, 8);
  finish->setOnPressed([this] { _leave(); });
  d->addWidget(finish);
  body->addWidget(_doneContent);

  if (!_phone) {
    _exit->setExpand(true);
    _exit->setSizes(40, 14, 8);
    body->addWidget(mfaGapped(frame, _exit, 12));
  }
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(this, [this, heading, sendingLine, doneHeading, finish](const AppLocalizations& l) {
    _exit->setLabel(l.changePasswordBack());
    heading->setTexts(l.changePasswordTitle(), l.changePasswordBody(), l.changePasswordTip());
    _current->setTexts(secretTexts(l, l.changePasswordCurrentLabel()));
    _new->setTexts(newTexts(l));
    _repeat->setTexts(secretTexts(l, l.changePasswordRepeatLabel()));
    _code->setTexts(codeTexts(l));
    sendingLine->setText(l.changePasswordSending());
    _submitButton->setLabel(l.changePasswordSubmit());
    _fillHint->setText(l.changePasswordFillHint());
    doneHeading->setTexts(l.changePasswordDoneTitle(), l.changePasswordDoneBody());
    finish->setLabel(l.changePasswordFinish());
    // The messages at the fields and in the status line are worded in sync() from state, so it has
    // to run for them to follow the language.
    sync();
  });
}

ChangePasswordScreen::~ChangePasswordScreen() = default;


void ChangePasswordScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!_api) api();
}

ChangePasswordApi& ChangePasswordScreen::api() {
  if (!_api) _api = std::make_unique<ConnectionChangePasswordApi>(ConnectionScope::of(this).connection());
  return *_api;
}

// Passwords count as typed, spaces included, while the code is trimmed, so a code of blanks is not
// filled in. An empty code matters only when one is asked for.
bool ChangePasswordScreen::_filled() const {
  return !_current->text().isEmpty() && !_new->text().isEmpty() && !_repeat->text().isEmpty() &&
         (!_askCode || !_code->text().trimmed().isEmpty());
}

// Takes back only what the edit may have put right. After wrongCurrent, typing a new password
// leaves the message at the current one, and failures shown in the status line stay until the next
// submit. The mismatch goes on an edit of whichever field, since it depends on two of them.
void ChangePasswordScreen::_edited(Field field) {
  _mismatchShown = false;
  auto clear = [this](std::initializer_list<ChangePasswordFailure> kinds) {
    for (ChangePasswordFailure k : kinds)
      if (_failure == k) _failure.reset();
  };
  switch (field) {
    case Field::current: clear({ChangePasswordFailure::wrongCurrent}); break;
    case Field::fresh:
      clear({ChangePasswordFailure::tooShort, ChangePasswordFailure::missingKinds, ChangePasswordFailure::common});
      _ruleErrorShown = false;
      break;
    case Field::repeat: break;
    case Field::code: clear({ChangePasswordFailure::codeRequired, ChangePasswordFailure::wrongCode}); break;
  }
  sync();
}

void ChangePasswordScreen::_submit() {
  // Enter in a field gets here without the button, so the conditions under which sync() arms the
  // button are tested again.
  if (_sending || !_filled()) return;
  const PasswordRule rule = checkPasswordRule(_new->text());
  const bool same = _repeat->text() == _new->text();
  if (!rule.allMet() || !same) {
    _ruleErrorShown = !rule.allMet();
    _mismatchShown = !same;
    _failure.reset();
    sync();
    return;
  }
  // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
  submitNow();
}

QCoro::Task<void> ChangePasswordScreen::submitNow() {
  const QkLifeToken life = _life.token();
  _sending = true;
  _failure.reset();
  sync();
  std::optional<ChangePasswordFailure> failure;
  try {
    auto change = api().change(_current->text(), _new->text(), _askCode ? _code->text().trimmed() : QString());
    co_await std::move(change);
  } catch (const ChangePasswordException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("change password: ") + QString::fromUtf8(e.what()));
    failure = ChangePasswordFailure::unavailable;
  }
  // The screen may have been destroyed during the wait. Until this test only locals are written,
  // the catch blocks included.
  if (!life) co_return;
  _sending = false;
  if (failure) {
    _failure = failure;
    // From here on the code field stays, since nothing sets _askCode back to false. The user fills
    // it in and submits again with the other fields still typed.
    if (*failure == ChangePasswordFailure::codeRequired) _askCode = true;
  } else {
    // Only an accepted change empties the fields; after a failure the typed values stay for
    // correction.
    for (QkTextInput* field : {_current, _new, _repeat, _code}) field->setText(QString());
    _done = true;
  }
  sync();
}

// Returns text only for failures that belong to no single field. The default covers those that
// sync() shows at a field, so a new kind of failure must be placed in one or the other to be seen.
std::optional<QString> ChangePasswordScreen::_statusText() const {
  if (!_failure) return std::nullopt;
  const AppLocalizations& l = textsAt(this);
  switch (*_failure) {
    case ChangePasswordFailure::offline: return l.changePasswordOffline();
    case ChangePasswordFailure::noAnswer: return l.changePasswordNoAnswer();
    case ChangePasswordFailure::rateLimited: return l.changePasswordRateLimited();
    case ChangePasswordFailure::unavailable: return l.changePasswordUnavailable();
    default: return std::nullopt;
  }
}

void ChangePasswordScreen::_leave() { emit left(_done); }

// Has to follow a change of state, as nothing else updates the messages. It may be called at will,
// since it derives its result from the flags, _failure and the field texts.
void ChangePasswordScreen::sync() {
  const AppLocalizations& l = textsAt(this);
  _form->setVisible(!_done);
  _doneContent->setVisible(_done);
  if (_done) return;

  auto is = [this](ChangePasswordFailure k) { return _failure == k; };
  _current->setMessage(is(ChangePasswordFailure::wrongCurrent) ? l.changePasswordWrongCurrent() : QString(),
                       QkSeverity::neutral);
  QString newMessage;
  const PasswordRule rule = checkPasswordRule(_new->text());
  if (_ruleErrorShown || is(ChangePasswordFailure::tooShort)) {
    // The fallback matters when the gateway reports tooShort but the local rules find no error:
    // passwordRuleError() then has no text and the plain too-short one is used.
    newMessage = passwordRuleError(l, rule, l.passwordRuleTooShort()).value_or(l.passwordRuleTooShort());
  } else if (is(ChangePasswordFailure::missingKinds)) {
    newMessage = l.passwordRuleKindsMissing();
  } else if (is(ChangePasswordFailure::common)) {
    newMessage = l.changePasswordCommon();
  }
  _new->setMessage(newMessage, QkSeverity::neutral);
  _checklist->setRule(rule);
  _repeat->setMessage(_mismatchShown ? l.changePasswordMismatch() : QString(), QkSeverity::neutral);
  _codeBlock->setVisible(_askCode);
  QString codeMessage;
  if (is(ChangePasswordFailure::codeRequired)) codeMessage = l.changePasswordCodeRequired();
  if (is(ChangePasswordFailure::wrongCode)) codeMessage = l.changePasswordWrongCode();
  _code->setMessage(codeMessage, QkSeverity::neutral);

  const std::optional<QString> status = _statusText();
  _statusBlock->setVisible(status.has_value());
  if (status) _status->setText(*status);
  _sendingBlock->setVisible(_sending);
  // Read-only while sending keeps the fields equal to what was sent and the user's typing from
  // clearing state in mid-request.
  for (QkTextInput* field : {_current, _new, _repeat, _code}) field->lineEdit()->setReadOnly(_sending);
  const bool filled = _filled();
  if (!_sending && filled) {
    _submitButton->setOnPressed([this] { _submit(); });
  } else {
    _submitButton->setOnPressed({});
  }
  _fillHint->setVisible(!_sending && !filled);
}

}  // namespace qk
