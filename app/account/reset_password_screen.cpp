/*
 * Leads the user through a password reset in steps: email and sent, or new password and done, with
 * a step for an invalid link. setStep() picks the step and buildStep() replaces its widgets.
 * sync() then works out messages, button actions, read-only fields and hints from _failure,
 * _sending and the typed texts, so handlers change that state first and call sync() last. _send()
 * and _confirm() check the input and start sendNow() and confirmNow(), which call the api and
 * store its outcome.
 */
#include "account/reset_password_screen.h"
#include "l10n/texts_at.h"

#include <QPointer>
#include <QVBoxLayout>

#include "account/password_checklist.h"
#include "account/password_rules.h"
#include "core/log.h"
#include "core/uuid.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk {

namespace {

// Serves as the field's hint and as the example in the message about a wrong address, so the two
// agree.
const QString kExampleEmail = QStringLiteral("name@example.com");

// Margins and spacing are zero so that the gaps given by the callers are the only ones.
QVBoxLayout* column(QWidget* w, int top = 0) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, top, 0, 0);
  l->setSpacing(0);
  return l;
}

// `w` with `gap` of space above it.
QWidget* gapped(QWidget* parent, QWidget* w, int gap) {
  // The gap belongs to the returned block, so hiding the block removes the space as well. Hiding
  // just `w` would leave an empty strip.
  auto* block = new QWidget(parent);
  column(block, gap)->addWidget(w);
  w->setParent(block);
  return block;
}

}  // namespace

// Whether a token is present picks the first step, not what it holds: an empty token still opens
// the new-password step. `api` may be null; sending then ends in the unavailable failure.
ResetPasswordScreen::ResetPasswordScreen(ResetPasswordApi* api, std::optional<QString> token, const BrandPack* brand,
                                         bool publicDemo, QWidget* parent)
    : MfaFrame(420, true, brand, parent), _api(api), _token(std::move(token)), _publicDemo(publicDemo),
      _step(_token ? Step::newPassword : Step::email) {
  setObjectName(QStringLiteral("reset-password"));
}

ResetPasswordScreen::~ResetPasswordScreen() = default;

QWidget* ResetPasswordScreen::topAction(bool isPhone) {
  // On wider screens buildStep() puts the way back below the step instead.
  if (!isPhone) return nullptr;
  auto* exit = new QkButton(textsAt(this).gateBackToLogin(), QkButtonVariant::ghost, this);
  exit->setObjectName(QStringLiteral("reset-password-back"));
  exit->setIcon(gate_glyph::backArrow);
  const MfaButtonSize size = mfaExitButtonSize(true);
  exit->setSizes(size.height, size.text, 8);
  exit->setOnPressed([this] { _leave(); });
  // This button lives outside the step, so _retextStep does not reach it and it needs its own
  // binding.
  qkBindTexts(exit, [exit](const AppLocalizations& t) { exit->setLabel(t.gateBackToLogin()); });
  return exit;
}

void ResetPasswordScreen::buildContent(QVBoxLayout* column, bool isPhone) {
  // Must be set before buildStep(), which takes its sizes and gaps from it.
  _phone = isPhone;
  // Holds one step widget at a time, so a step can be replaced without touching the rest of the
  // frame.
  _stepSlot = new QVBoxLayout();
  _stepSlot->setContentsMargins(0, 0, 0, 0);
  column->addLayout(_stepSlot);
  buildStep();
  // A language or numbers-font change: the shown step takes the new texts
  // in place; what was typed and the focus stay.
  qkBindTexts(this, [this](const AppLocalizations& l) {
    if (_retextStep) _retextStep(l);
    // _sendingLine is the block with the gap, not the line itself, so the line is looked up by its
    // object name.
    if (_sendingLine)
      if (auto* line = _sendingLine->findChild<MfaStatusLine*>(QStringLiteral("reset-password-sending")))
        line->setText(l.resetSending());
    // Field messages, the failure line and the primary label depend on state, so _retextStep
    // leaves them to sync().
    sync();
  });
}

MfaHeading* ResetPasswordScreen::header(QVBoxLayout* l, char32_t glyph, const QString& title, const QString& body,
                                        const QString& key) {
  l->addWidget(new MfaMark(glyph, _phone, _stepWidget));
  l->addSpacing(20);
  auto* heading = new MfaHeading(title, body, _phone, std::nullopt, _stepWidget);
  heading->setObjectName(key);
  heading->setProperty("qkLiveRegion", true);
  qkMarkHeading(heading);
  l->addWidget(heading);
  l->addSpacing(24);
  return heading;
}

// Both lines are made once with the step and start out visible; the sync() at the end of
// buildStep() hides those that don't apply.
QWidget* ResetPasswordScreen::statusBlock() {
  auto* block = new QWidget(_stepWidget);
  auto* l = column(block);
  auto* failure = new MfaStatusLine(QString(), _phone, GateStatusLine::Leading::icon, gate_glyph::alert, block);
  failure->setObjectName(QStringLiteral("reset-password-status"));
  _failureLine = gapped(block, failure, 12);
  l->addWidget(_failureLine);
  auto* sendingLine =
      new MfaStatusLine(textsAt(this).resetSending(), _phone, GateStatusLine::Leading::spinner, 0, block);
  sendingLine->setObjectName(QStringLiteral("reset-password-sending"));
  if (sendingLine->spinner()) sendingLine->spinner()->setSize(16);
  _sendingLine = gapped(block, sendingLine, 12);
  l->addWidget(_sendingLine);
  return block;
}

void ResetPasswordScreen::buildStep() {
  if (!_stepSlot) return;
  // Keeps the typed address before its field goes, so that returning from the sent step shows it
  // again. Passwords and codes are not carried over.
  if (_email) _emailText = _email->text();
  if (_stepWidget) {
    _stepSlot->removeWidget(_stepWidget);
    _stepWidget->hide();
    // The call often comes from a button inside this very widget, so deleting it at once would
    // destroy the button during its own handler. Until the event loop deletes it, it is only
    // hidden.
    _stepWidget->deleteLater();
  }
  // The old fields are about to go. sync(), filled() and edited() tell by null which fields the
  // current step has, so no stale pointer may stay.
  _email = _new = _repeat = _code = nullptr;
  _codeBlock = _failureLine = _sendingLine = _hint = nullptr;
  _checklist = nullptr;
  _primary = nullptr;
  // Holds raw pointers to the old step's widgets and has to go with them.
  _retextStep = nullptr;

  const AppLocalizations& l = textsAt(this);
  _stepWidget = new QWidget(this);
  QVBoxLayout* v = column(_stepWidget);
  const MfaButtonSize button = mfaButtonSize(_phone);
  const int fieldGap = _phone ? 16 : 12;
  const int buttonGap = _phone ? 24 : 20;
  // The label starts empty: sync() fills it for the email and new-password steps, the other steps
  // set their own.
  auto primary = [&](const QString& key, QkButtonVariant variant = QkButtonVariant::primary) {
    auto* b = new QkButton(QString(), variant, _stepWidget);
    b->setObjectName(key);
    b->setExpand(true);
    b->setSizes(button.height, button.text, 8);
    return b;
  };
  auto hint = [&](const QString& text, const QString& key) {
    auto* h = new MfaHint(text, _phone, _stepWidget);
    h->setObjectName(key);
    return h;
  };

  switch (_step) {
    case Step::email: {
      MfaHeading* heading =
          header(v, QkGlyph::mail, l.resetEmailTitle(), l.resetEmailBody(), QStringLiteral("reset-password-email-step"));
      QkTextInputSpec spec;
      spec.label = l.resetEmailLabel();
      spec.hint = kExampleEmail;
      spec.keyboardType = Qt::ImhEmailCharactersOnly;
      spec.autofillHints = {QStringLiteral("email")};
      spec.textInputAction = QkInputAction::done;
      spec.fieldKey = QStringLiteral("reset-password-email");
      spec.onChanged = [this](const QString&) { edited(Field::email); };
      spec.onSubmitted = [this](const QString&) { _send(); };
      _email = new QkTextInput(spec, _stepWidget);
      _email->setText(_emailText);
      v->addWidget(_email);
      v->addWidget(statusBlock());
      _primary = primary(QStringLiteral("reset-password-send"));
      _primary->setOnPressed([this] { _send(); });
      v->addWidget(gapped(_stepWidget, _primary, buttonGap));
      _hint = hint(l.resetEmailHint(), QStringLiteral("reset-password-hint"));
      v->addWidget(_hint);
      _retextStep = [this, heading](const AppLocalizations& t) {
        heading->setTexts(t.resetEmailTitle(), t.resetEmailBody());
        _email->setTexts({.label = t.resetEmailLabel(), .hint = kExampleEmail});
        static_cast<MfaHint*>(_hint)->setText(t.resetEmailHint());
      };
      break;
    }
    case Step::sent: {
      MfaHeading* heading =
          header(v, QkGlyph::mail, l.resetSentTitle(), l.resetSentBody(), QStringLiteral("reset-password-sent"));
      MfaHint* sentHint = hint(l.resetSentHint(), QStringLiteral("reset-password-sent-hint"));
      v->addWidget(sentHint);
      auto* again = primary(QStringLiteral("reset-password-send-again"), QkButtonVariant::secondary);
      again->setLabel(l.resetSendAgain());
      // Goes back to the email step rather than sending at once, so the address can still be
      // corrected.
      again->setOnPressed([this] { _toEmail(); });
      v->addWidget(gapped(_stepWidget, again, 20));
      _retextStep = [heading, sentHint, again](const AppLocalizations& t) {
        heading->setTexts(t.resetSentTitle(), t.resetSentBody());
        sentHint->setText(t.resetSentHint());
        again->setLabel(t.resetSendAgain());
      };
      break;
    }
    case Step::newPassword: {
      MfaHeading* heading =
          header(v, QkGlyph::lock, l.resetNewTitle(), l.resetNewBody(), QStringLiteral("reset-password-new-step"));
      auto secret = [&](const QString& label, const QString& key, Field field) {
        QkTextInputSpec s;
        s.label = label;
        s.obscurable = true;
        s.showLabel = l.resetShowPassword();
        s.hideLabel = l.resetHidePassword();
        s.autofillHints = {QStringLiteral("newPassword")};
        s.textInputAction = QkInputAction::next;
        s.fieldKey = key;
        // `field` is captured by value because this handler outlives the call that made it.
        s.onChanged = [this, field](const QString&) { edited(field); };
        return s;
      };
      QkTextInputSpec fresh = secret(l.resetNewLabel(), QStringLiteral("reset-password-new"), Field::fresh);
      fresh.tip = AppTipSpec{l.resetNewLabel(), l.resetNewTip()};
      // Enter moves on through the fields: new password, repeat, then the code if it is asked for.
      // _repeat is made further down but is read only when the handler runs.
      fresh.onSubmitted = [this](const QString&) { _repeat->lineEdit()->setFocus(Qt::TabFocusReason); };
      _new = new QkTextInput(fresh, _stepWidget);
      v->addWidget(_new);
      _checklist = new PasswordChecklist(checkPasswordRule(QString()), 1, _stepWidget);
      v->addWidget(_checklist);
      QkTextInputSpec repeat = secret(l.resetRepeatLabel(), QStringLiteral("reset-password-repeat"), Field::repeat);
      repeat.onSubmitted = [this](const QString&) {
        // Read at the moment of the key press, since the code can become required after the step
        // was built.
        if (_askCode) _code->lineEdit()->setFocus(Qt::TabFocusReason);
        else _confirm();
      };
      _repeat = new QkTextInput(repeat, _stepWidget);
      v->addWidget(gapped(_stepWidget, _repeat, fieldGap));
      QkTextInputSpec code =
          mfaCodeInputSpec(l.resetCodeLabel(), l.resetCodeTip(), QStringLiteral("reset-password-code"));
      code.onChanged = [this](const QString&) { edited(Field::code); };
      code.onSubmitted = [this](const QString&) { _confirm(); };
      _code = new QkTextInput(code, _stepWidget);
      _codeBlock = new QWidget(_stepWidget);  // the gap above the code field
      _codeBlock->setFixedHeight(fieldGap);
      v->addWidget(_codeBlock);
      v->addWidget(_code);
      v->addWidget(statusBlock());
      _primary = primary(QStringLiteral("reset-password-submit"));
      v->addWidget(gapped(_stepWidget, _primary, buttonGap));
      _hint = hint(l.resetFillHint(), QStringLiteral("reset-password-hint"));
      v->addWidget(_hint);
      _retextStep = [this, heading](const AppLocalizations& t) {
        heading->setTexts(t.resetNewTitle(), t.resetNewBody());
        auto secretTexts = [&t](const QString& label) {
          QkTextInputSpec s;
          s.label = label;
          s.showLabel = t.resetShowPassword();
          s.hideLabel = t.resetHidePassword();
          return s;
        };
        QkTextInputSpec fresh = secretTexts(t.resetNewLabel());
        fresh.tip = AppTipSpec{t.resetNewLabel(), t.resetNewTip()};
        _new->setTexts(fresh);
        _repeat->setTexts(secretTexts(t.resetRepeatLabel()));
        _code->setTexts(mfaCodeInputSpec(t.resetCodeLabel(), t.resetCodeTip(), QString()));
        static_cast<MfaHint*>(_hint)->setText(t.resetFillHint());
      };
      break;
    }
    case Step::done: {
      MfaHeading* heading = header(v, QkGlyph::checkCircle2, l.resetDoneTitle(), l.resetDoneBody(),
                                   QStringLiteral("reset-password-done"));
      auto* logIn = primary(QStringLiteral("reset-password-log-in"));
      logIn->setLabel(l.resetLogIn());
      logIn->setOnPressed([this] { _leave(); });
      v->addWidget(logIn);
      _retextStep = [heading, logIn](const AppLocalizations& t) {
        heading->setTexts(t.resetDoneTitle(), t.resetDoneBody());
        logIn->setLabel(t.resetLogIn());
      };
      break;
    }
    case Step::linkInvalid: {
      MfaHeading* heading = header(v, QkGlyph::link2Off, l.resetInvalidTitle(), l.resetInvalidBody(),
                                   QStringLiteral("reset-password-link-invalid"));
      auto* again = primary(QStringLiteral("reset-password-request-new"));
      again->setLabel(l.resetRequestNew());
      again->setOnPressed([this] { _toEmail(); });
      v->addWidget(again);
      _retextStep = [heading, again](const AppLocalizations& t) {
        heading->setTexts(t.resetInvalidTitle(), t.resetInvalidBody());
        again->setLabel(t.resetRequestNew());
      };
      break;
    }
  }
  // The done step already has a button that leads to the login, and phones have topAction().
  if (!_phone && _step != Step::done) {
    auto* exit = new QkButton(l.gateBackToLogin(), QkButtonVariant::ghost, _stepWidget);
    exit->setObjectName(QStringLiteral("reset-password-back"));
    exit->setExpand(true);
    const MfaButtonSize size = mfaExitButtonSize(false);
    exit->setSizes(size.height, size.text, 8);
    exit->setOnPressed([this] { _leave(); });
    v->addWidget(gapped(_stepWidget, exit, 12));
    // The step's own function is moved into the new one, so a language change updates the step
    // first and then this button.
    _retextStep = [exit, step = std::move(_retextStep)](const AppLocalizations& t) {
      if (step) step(t);
      exit->setLabel(t.gateBackToLogin());
    };
  }
  _stepSlot->addWidget(_stepWidget);
  _stepWidget->show();
  // Gives the primary button its action and label and hides the lines that don't apply; before
  // this the step is incomplete.
  sync();
}

void ResetPasswordScreen::setStep(Step step) {
  _step = step;
  buildStep();
}

// The id is made at first use and then reused until something resets it. A retry after a network
// failure thus repeats the same id, while a request after any other outcome gets a new one.
QString ResetPasswordScreen::_newId() {
  if (!_requestId) _requestId = newUuidV4();
  return *_requestId;
}

bool ResetPasswordScreen::filled() const {
  if (!_new) return false;
  // Passwords count as typed, so one of spaces alone is filled in. The code is trimmed and counts
  // only while it is asked for.
  return !_new->text().isEmpty() && !_repeat->text().isEmpty() && (!_askCode || !_code->text().trimmed().isEmpty());
}

void ResetPasswordScreen::edited(Field field) {
  // Clears a failure only if the edited field caused it. Typing an address removes notAnEmail but
  // leaves a network or lockout message until the next attempt.
  auto clear = [this](std::initializer_list<ResetFailure> kinds) {
    for (ResetFailure k : kinds)
      if (_failure == k) _failure.reset();
  };
  switch (field) {
    case Field::email:
      clear({ResetFailure::notAnEmail});
      // Another address makes another request, which must not go out under the id of the earlier
      // one.
      _requestId.reset();
      break;
    case Field::fresh:
      clear({ResetFailure::tooShort, ResetFailure::missingKinds, ResetFailure::common});
      _ruleErrorShown = false;
      // A mismatch concerns both password fields, so an edit in either one removes the message.
      _mismatchShown = false;
      break;
    case Field::repeat: _mismatchShown = false; break;
    case Field::code:
      clear({ResetFailure::codeRequired, ResetFailure::wrongCode});
      _mismatchShown = false;
      break;
  }
  sync();
}

void ResetPasswordScreen::_send() {
  // Enter in the field comes here even when the button has no action, so the same conditions are
  // checked again.
  if (_sending || !_email || _email->text().trimmed().isEmpty()) return;
  if (!_api) {
    _failure = ResetFailure::unavailable;
    sync();
    return;
  }
  // A QCoro coroutine runs on after its task object is gone, so the task can be dropped here. The
  // outcome reaches the screen through sendNow() itself.
  auto task = sendNow(_email->text().trimmed());
  Q_UNUSED(task);
}

QCoro::Task<void> ResetPasswordScreen::sendNow(QString email) {
  // Taken before the wait, to tell afterwards whether the screen still exists.
  const QkLifeToken life = _life.token();
  const QString id = _newId();
  _sending = true;
  _failure.reset();
  // Shows the sending line and locks the field before the wait begins.
  sync();
  // The outcome is held in a local because no member may be touched until the life check below has
  // passed.
  std::optional<ResetFailure> failure;
  try {
    auto asking = _api->request(id, email);
    co_await std::move(asking);
  } catch (const ResetPasswordException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("reset password: ") + QString::fromUtf8(e.what()));
    failure = ResetFailure::unavailable;
  }
  // The screen was destroyed during the wait; any use of a member from here on would reach freed
  // memory.
  if (!life) co_return;
  _sending = false;
  // After a network failure nobody knows whether the request arrived, so its id stays for the
  // retry. Success or any other refusal settles the request; an empty optional also compares
  // unequal here.
  if (failure != ResetFailure::network) _requestId.reset();
  if (failure) {
    _failure = failure;
    sync();
  } else {
    setStep(Step::sent);
  }
}

void ResetPasswordScreen::_confirm() {
  if (_sending || !filled()) return;
  const PasswordRule rule = checkPasswordRule(_new->text());
  const bool same = _repeat->text() == _new->text();
  // Both problems can show at once: "abc" repeated as "abd" breaks the rules and doesn't match.
  // Nothing is sent, and an earlier server failure gives way to these messages.
  if (!rule.allMet() || !same) {
    _ruleErrorShown = !rule.allMet();
    _mismatchShown = !same;
    _failure.reset();
    sync();
    return;
  }
  if (!_api) {
    _failure = ResetFailure::unavailable;
    sync();
    return;
  }
  // The password goes out exactly as typed, the code without outer spaces. While no code is asked
  // for, an empty one is sent.
  auto task = confirmNow(_new->text(), _askCode ? _code->text().trimmed() : QString());
  Q_UNUSED(task);
}

QCoro::Task<void> ResetPasswordScreen::confirmNow(QString password, QString code) {
  const QkLifeToken life = _life.token();
  const QString id = _newId();
  _sending = true;
  _failure.reset();
  sync();
  std::optional<ResetFailure> failure;
  try {
    auto confirming = _api->confirm(id, _token.value_or(QString()), password, code);
    co_await std::move(confirming);
  } catch (const ResetPasswordException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("reset password: ") + QString::fromUtf8(e.what()));
    failure = ResetFailure::unavailable;
  }
  // As in sendNow(), members may be used only after this check.
  if (!life) co_return;
  _sending = false;
  // The id is kept on a network failure alone, so that a retry repeats this same request.
  if (failure != ResetFailure::network) _requestId.reset();
  if (!failure) {
    // The old fields live on until the event loop deletes them, so the secrets are emptied now.
    for (QkTextInput* f : {_new, _repeat, _code}) f->setText(QString());
    setStep(Step::done);
    co_return;
  }
  // A dead link can't be mended by typing, so it gets a step of its own. _failure is cleared
  // because that step's texts already say what happened.
  if (*failure == ResetFailure::linkInvalid) {
    _failure.reset();
    setStep(Step::linkInvalid);
    co_return;
  }
  _failure = failure;
  // Nothing sets this back, so the code field stays for later attempts, also after a wrong code or
  // another failure.
  if (*failure == ResetFailure::codeRequired) _askCode = true;
  sync();
}

// Used from the sent and invalid-link steps. The id is dropped so that asking again is a new
// request, even for the same address.
void ResetPasswordScreen::_toEmail() {
  _failure.reset();
  _requestId.reset();
  setStep(Step::email);
}

void ResetPasswordScreen::_leave() { emit navigateTo(QStringLiteral("/login")); }

std::optional<QString> ResetPasswordScreen::statusText() const {
  if (!_failure) return std::nullopt;
  const AppLocalizations& l = textsAt(this);
  switch (*_failure) {
    case ResetFailure::network: return l.resetNetwork();
    case ResetFailure::rateLimited: return l.resetRateLimited();
    case ResetFailure::locked: return l.resetLocked();
    case ResetFailure::unavailable: return _publicDemo ? l.resetUnavailableDemo() : l.resetUnavailable();
    // The remaining failures belong to a field or to the invalid-link step, and sync() shows them
    // there instead.
    default: return std::nullopt;
  }
}

void ResetPasswordScreen::sync() {
  if (!_stepWidget) return;
  const AppLocalizations& l = textsAt(this);
  const std::optional<QString> status = statusText();
  if (_failureLine) {
    // The block is hidden, not just the line, so its gap goes too.
    _failureLine->setVisible(status.has_value());
    if (status) {
      auto* line = _failureLine->findChild<MfaStatusLine*>(QStringLiteral("reset-password-status"));
      line->set(*status, GateStatusLine::Leading::icon, gate_glyph::alert);
    }
  }
  if (_sendingLine) _sendingLine->setVisible(_sending);
  // False as well when there is no failure, because an empty optional equals no value.
  const bool network = _failure == ResetFailure::network;
  if (_step == Step::email && _email) {
    _email->lineEdit()->setReadOnly(_sending);
    _email->setMessage(_failure == ResetFailure::notAnEmail ? l.resetNotAnEmail(kExampleEmail) : QString(),
                       QkSeverity::neutral);
    const bool empty = _email->text().trimmed().isEmpty();
    _primary->setLabel(network ? l.resetRetry() : l.resetSendLink());
    // An empty function takes the action away while a request runs or nothing is typed. After a
    // network failure the action is the same and only the label says retry.
    _primary->setOnPressed(!_sending && !empty ? std::function<void()>([this] { _send(); }) : std::function<void()>());
    _hint->setVisible(!_sending && empty);
  }
  if (_step == Step::newPassword && _new) {
    const PasswordRule rule = checkPasswordRule(_new->text());
    QString message;
    if (_ruleErrorShown || _failure == ResetFailure::tooShort) {
      // The text follows the first unmet rule: "abcdefgh" is long enough, so the missing kinds are
      // named. If the server says too short while every rule here is met, there is no local error
      // and the too-short text is used.
      message = passwordRuleError(l, rule, l.passwordRuleTooShort()).value_or(l.passwordRuleTooShort());
    } else if (_failure == ResetFailure::missingKinds) {
      message = l.passwordRuleKindsMissing();
    } else if (_failure == ResetFailure::common) {
      message = l.resetPasswordCommon();
    }
    _new->setMessage(message, QkSeverity::neutral);
    _checklist->setRule(rule);
    _repeat->setMessage(_mismatchShown ? l.resetMismatch() : QString(), QkSeverity::neutral);
    // The gap is a widget of its own and has to be shown and hidden together with the field.
    _codeBlock->setVisible(_askCode);
    _code->setVisible(_askCode);
    QString codeMessage;
    // _failure holds one value at a time, so at most one of these texts is set; otherwise the
    // message is cleared.
    if (_failure == ResetFailure::codeRequired) codeMessage = l.resetCodeRequired();
    if (_failure == ResetFailure::wrongCode) codeMessage = l.resetWrongCode();
    _code->setMessage(codeMessage, QkSeverity::neutral);
    // Read-only fields keep the focus and the cursor during the wait, which disabled ones would
    // lose.
    for (QkTextInput* f : {_new, _repeat, _code}) f->lineEdit()->setReadOnly(_sending);
    const bool full = filled();
    _primary->setLabel(network ? l.resetRetry() : l.resetSubmit());
    _primary->setOnPressed(!_sending && full ? std::function<void()>([this] { _confirm(); }) : std::function<void()>());
    // The hint asks for missing input, so it goes once everything is filled in or a request is
    // under way.
    _hint->setVisible(!_sending && !full);
  }
  // Messages change the fields' heights: the layouts above measure again.
  for (QkTextInput* f : {_email, _new, _repeat, _code}) {
    // Fields the current step lacks are null, and a field may have no message view.
    if (f && f->messageView()) f->messageView()->updateGeometry();
  }
  // Each layout caches its own measurements, so the walk goes from the step up through every
  // parent. An ancestor left out could keep the old height and squeeze or cut the new message.
  for (QWidget* w = _stepWidget; w; w = w->parentWidget()) {
    if (w->layout()) w->layout()->invalidate();
  }
}

}  // namespace qk
