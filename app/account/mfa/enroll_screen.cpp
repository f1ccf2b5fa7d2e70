/*
 * Leads the user through setting up a second sign-in step: password, then key and QR code, then a
 * six-digit code, then recovery codes. The widgets for all steps but the last are made once in
 * build(), and sync() decides from _phase, _failure, _challenge and the field contents what shows
 * and which buttons work. Handlers therefore change that state first and call sync() after. The
 * requests run as coroutines that check a life token after waiting, because the screen may be gone
 * by then. The screen reports its end through left: true after the recovery codes, false on an
 * early exit.
 */
#include "account/mfa/enroll_screen.h"
#include "l10n/texts_at.h"

#include <QApplication>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "account/screens/mfa_parts.h"
#include "brand/brand_scope.h"
#include "account/mfa/qr_view.h"
#include "account/mfa/recovery_codes_file.h"
#include "core/clock.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "core/sensitive_clipboard.h"
#include "core/widgets/sensitive_label.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {


namespace {

constexpr double kQrSide = 184;


}  // namespace

EnrollScreen::EnrollScreen(QWidget* parent, SaveCodesFile saveFile, Clock* clock)
    : QWidget(parent),
      _saveFile(saveFile ? std::move(saveFile) : SaveCodesFile(&saveCodesFile)),
      _clock(clock),
      _phone(mfaIsPhone(parent)) {
  setObjectName(QStringLiteral("mfa-enroll"));
  // ClickFocus keeps the screen out of the Tab order, while sync() can still hand it the focus by
  // code.
  setFocusPolicy(Qt::ClickFocus);
  build();
}

void EnrollScreen::build() {
  const AppLocalizations& l = textsAt(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  const double buttonHeight = _phone ? 50 : 40;
  const double buttonText = _phone ? 16 : 14;
  // Only one exit button is made: this one on a phone, _bottomExit otherwise. The other pointer
  // stays null, so code that loops over the two tests each. Both carry the same object name.
  if (_phone) {
    _topExit = new QkButton(l.mfaEnrollExit(), QkButtonVariant::ghost);
    _topExit->setObjectName(QStringLiteral("mfa-enroll-exit"));
    _topExit->setIcon(gate_glyph::backArrow);
    _topExit->setSizes(44, 16, 8);
  }
  // The body is built here, at once, so the screen's parts exist before it shows.
  QVBoxLayout* body = nullptr;
  _frame = new MfaFrame(
      420, true, BrandScope::maybeOf(this), [&body](QVBoxLayout* column, bool) { body = column; }, _topExit, this);
  outer->addWidget(_frame);
  // The frame's callback writes to the local variable body by reference, so it has to run before
  // build() returns. This call sees to that, and all the code below adds its widgets to body.
  _frame->ensureBuilt();

  if (!_phone) {
    _mark = mfaGapped(_frame, new MfaMark(gate_glyph::shield, _phone), 0, Qt::AlignHCenter);
    body->addWidget(_mark);
    body->addSpacing(20);
  }

  // Both headings exist from the start and sync() shows one of them: the first during the password
  // step, the second in the other phases.
  _headingPassword = new MfaHeading(l.mfaEnrollTitle(), l.mfaEnrollBodyPassword(), _phone, std::nullopt, _frame);
  _headingKey = new MfaHeading(l.mfaEnrollTitle(), l.mfaEnrollBodyKey(), _phone, l.mfaEnrollTipKey(), _frame);
  qkMarkHeading(_headingPassword);
  qkMarkHeading(_headingKey);
  body->addWidget(_headingPassword);
  body->addWidget(_headingKey);

  // Needed after build() only to change their texts, so they are handed to the text binding below
  // by capture and are not members.
  TextWithTip* keyLine = nullptr;
  MfaStatusLine* copyFailed = nullptr;
  MfaStatusLine* checking = nullptr;

  // Password step.
  {
    auto* block = new QWidget(_frame);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 24, 0, 0);
    col->setSpacing(0);
    QkTextInputSpec spec;
    spec.label = l.mfaEnrollPasswordLabel();
    spec.obscurable = true;
    spec.showLabel = l.mfaEnrollShowPassword();
    spec.hideLabel = l.mfaEnrollHidePassword();
    spec.autofillHints = {QStringLiteral("password")};
    spec.textInputAction = QkInputAction::done;
    spec.fieldKey = QStringLiteral("mfa-enroll-password");
    spec.onChanged = [this](const QString&) {
      // Typing takes back only the message about the wrong password. The comparison is also false
      // when there is no failure at all, as an empty optional equals no value.
      if (_failure == MfaFailure::wrongPassword) _failure.reset();
      sync();
    };
    // Return in the field arrives here whatever state the button is in, so _submitPassword()
    // checks the text and the phase itself.
    spec.onSubmitted = [this](const QString&) { _submitPassword(); };
    _password = new QkTextInput(spec, block);
    col->addWidget(_password);
    col->addSpacing(16);
    _continue = new QkButton(l.mfaEnrollContinue(), QkButtonVariant::primary, block);
    _continue->setObjectName(QStringLiteral("mfa-enroll-password-continue"));
    _continue->setExpand(true);
    _continue->setSizes(buttonHeight, buttonText, 8);
    col->addWidget(_continue);
    _passwordBlock = block;
    body->addWidget(block);
  }

  // Waiting for the key, and its failure.
  _loading = new MfaStatusLine(l.mfaEnrollLoading(), _phone, MfaStatusLine::Leading::spinner, gate_glyph::alert, _frame);
  _loading->setObjectName(QStringLiteral("mfa-enroll-loading"));
  body->addWidget(mfaGapped(_frame, _loading, 24));
  {
    auto* block = new QWidget(_frame);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 24, 0, 0);
    col->setSpacing(0);
    _loadFailedLine = new MfaStatusLine(QString(), _phone, MfaStatusLine::Leading::icon, gate_glyph::alert, block);
    _loadFailedLine->setObjectName(QStringLiteral("mfa-enroll-load-failed"));
    col->addWidget(_loadFailedLine);
    _retry = new QkButton(l.mfaEnrollRetry(), QkButtonVariant::secondary);
    _retry->setObjectName(QStringLiteral("mfa-enroll-retry"));
    _retry->setIcon(gate_glyph::retry);
    _retry->setExpand(true);
    _retry->setSizes(buttonHeight, buttonText, 8);
    // Calls _start() directly, since _submitPassword() accepts only the password phase. The
    // password field is hidden but still holds its text after such a failure, so the request can
    // be repeated without asking again.
    _retry->setOnPressed([this] { _start(); });
    // Kept as a block so that sync() can hide the button together with the gap above it.
    _retryBlock = mfaGapped(block, _retry, 12);
    col->addWidget(_retryBlock);
    _loadFailedBlock = block;
    body->addWidget(block);
  }

  // The key and the code.
  {
    auto* block = new QWidget(_frame);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 20, 0, 0);
    col->setSpacing(0);
    _qr = new QrView(QString(), kQrSide, l.mfaEnrollQrLabel(), block);
    _qr->setObjectName(QStringLiteral("mfa-qr"));
    col->addWidget(_qr, 0, Qt::AlignHCenter);
    col->addSpacing(20);
    keyLine = new TextWithTip(l.mfaEnrollKeyLine(), l.mfaEnrollTitle(), l.mfaEnrollKeyTip(), block);
    keyLine->setStyle(kit::ui(_phone ? 15 : 13));
    col->addWidget(keyLine, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    auto* box = new MfaBox(block);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(8);
    auto* key = new SensitiveLabel(QString(), box);
    // Copying from the label itself ends in the same _copyDone() as the copy button, so both give
    // the same feedback.
    key->onCopied = [this](bool ok) { _copyDone(ok); };
    _key = key;
    _key->setObjectName(QStringLiteral("mfa-key"));
    _key->setWordWrap(true);
    _key->setAccessibleName(l.mfaEnrollKeyReadOut());
    row->addWidget(_key, 1);
    _copyKeyButton = new QkButton(l.mfaEnrollCopyKey(), QkButtonVariant::quiet, box);
    _copyKeyButton->setObjectName(QStringLiteral("mfa-copy-key"));
    _copyKeyButton->setSizes(40, 13, 8);
    _copyKeyButton->setOnPressed([this] { _copyKey(); });
    row->addWidget(_copyKeyButton, 0, Qt::AlignVCenter);
    col->addWidget(box);
    copyFailed = new MfaStatusLine(l.mfaCopyFailed(), _phone, MfaStatusLine::Leading::icon, gate_glyph::alert);
    copyFailed->setObjectName(QStringLiteral("mfa-copy-failed"));
    _copyFailedBlock = mfaGapped(block, copyFailed, 12);
    col->addWidget(_copyFailedBlock);
    MfaCodeFieldSpec codeSpec;
    codeSpec.label = l.mfaEnrollCodeLabel();
    codeSpec.placeholder = QStringLiteral("000000");
    codeSpec.isPhone = _phone;
    codeSpec.fieldKey = QStringLiteral("mfa-enroll-code");
    codeSpec.onChanged = [this](const QString&) {
      // The next edit removes the message about a wrong code; other failures stay until the next
      // attempt.
      if (_failure == MfaFailure::wrongCode) _failure.reset();
      sync();
    };
    codeSpec.onSubmitted = [this](const QString&) { _confirm(); };
    _code = new MfaCodeField(codeSpec);
    _code->setObjectName(QStringLiteral("mfa-enroll-code-field"));
    col->addWidget(mfaGapped(block, _code, 20));
    _confirmFailedLine = new MfaStatusLine(QString(), _phone, MfaStatusLine::Leading::icon, gate_glyph::alert);
    _confirmFailedLine->setObjectName(QStringLiteral("mfa-enroll-failure"));
    _confirmFailedBlock = mfaGapped(block, _confirmFailedLine, 12);
    col->addWidget(_confirmFailedBlock);
    checking = new MfaStatusLine(l.mfaEnrollChecking(), _phone, MfaStatusLine::Leading::spinner);
    checking->setObjectName(QStringLiteral("mfa-enroll-checking"));
    _checkingBlock = mfaGapped(block, checking, 12);
    col->addWidget(_checkingBlock);
    _confirmButton = new QkButton(l.mfaEnrollTitle(), QkButtonVariant::primary);
    _confirmButton->setObjectName(QStringLiteral("mfa-enroll-confirm"));
    _confirmButton->setExpand(true);
    _confirmButton->setSizes(buttonHeight, buttonText, 8);
    col->addWidget(mfaGapped(block, _confirmButton, 16));
    _codeHint = new MfaHint(l.mfaEnrollCodeHint(), _phone, block);
    _codeHint->setObjectName(QStringLiteral("mfa-enroll-code-hint"));
    col->addWidget(_codeHint);
    _keyBlock = block;
    body->addWidget(block);
  }

  if (!_phone) {
    _bottomExit = new QkButton(l.mfaEnrollExit(), QkButtonVariant::ghost);
    _bottomExit->setObjectName(QStringLiteral("mfa-enroll-exit"));
    _bottomExit->setExpand(true);
    _bottomExit->setSizes(40, 14, 8);
    _bottomExitBlock = mfaGapped(_frame, _bottomExit, 12);
    body->addWidget(_bottomExitBlock);
  }
  // The key is a label coloured through its palette, so the theme's text colour is written there
  // again when the theme changes. Only WindowText is replaced; the other roles keep their colours.
  qkOnThemeChange(this, [this] {
    QPalette pal = _key->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(QkStyleContext::qk(this).textPrimary));
    _key->setPalette(pal);
  });
  // A language or numbers-font change: the same widgets take the new texts
  // and the key the new numbers font. Once the recovery codes show, they
  // follow the texts themselves.
  qkBindTexts(this, [this, keyLine, copyFailed, checking](const AppLocalizations& l) {
    for (QkButton* exit : {_topExit, _bottomExit})
      if (exit) exit->setLabel(l.mfaEnrollExit());
    _headingPassword->setTexts(l.mfaEnrollTitle(), l.mfaEnrollBodyPassword());
    _headingKey->setTexts(l.mfaEnrollTitle(), l.mfaEnrollBodyKey(), l.mfaEnrollTipKey());
    QkTextInputSpec password;
    password.label = l.mfaEnrollPasswordLabel();
    password.showLabel = l.mfaEnrollShowPassword();
    password.hideLabel = l.mfaEnrollHidePassword();
    _password->setTexts(password);
    _continue->setLabel(l.mfaEnrollContinue());
    _loading->setText(l.mfaEnrollLoading());
    _retry->setLabel(l.mfaEnrollRetry());
    _qr->setAccessibleName(l.mfaEnrollQrLabel());
    keyLine->textView()->setText(l.mfaEnrollKeyLine());
    keyLine->tip()->setTexts(l.mfaEnrollTitle(), l.mfaEnrollKeyTip());
    _key->setAccessibleName(l.mfaEnrollKeyReadOut());
    // Nothing else in build() gives the key its font, so the size, 17 on a phone and 15 otherwise,
    // is decided here.
    _key->setFont(kit::num(_phone ? 17 : 15, 500).font);
    copyFailed->setText(l.mfaCopyFailed());
    _code->setLabel(l.mfaEnrollCodeLabel());
    checking->setText(l.mfaEnrollChecking());
    _confirmButton->setLabel(l.mfaEnrollTitle());
    _codeHint->setText(l.mfaEnrollCodeHint());
    // Renews the texts that depend on state and are not set above: the failure messages and the
    // copy button's label.
    sync();
  });
}

EnrollScreen::~EnrollScreen() = default;


void EnrollScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Creates the API at the first show. ConnectionScope is looked up from this widget, so the
  // screen must already be placed where its connection can be found.
  if (!_api) api();
}

MfaApi& EnrollScreen::api() {
  // Made once and then used for both the key request and the code check.
  if (!_api) _api = std::make_unique<ConnectionMfaApi>(ConnectionScope::of(this).connection());
  return *_api;
}

// Splits the key into fours for reading: "ABCDEFGHIJ" becomes "ABCD EFGH IJ", with a shorter last
// group when the length is no multiple of four. This is for display only; copying uses the key
// without the spaces.
QString EnrollScreen::grouped(const QString& secret) {
  QStringList groups;
  for (qsizetype i = 0; i < secret.size(); i += 4) groups << secret.mid(i, 4);
  return groups.join(QLatin1Char(' '));
}

// The answer depends on the phase as well as on the failure: while loading the key has failed,
// offline and noAnswer share one text, and during the code check each has its own. _phase must
// therefore be up to date before this is called.
QString EnrollScreen::_failureText(MfaFailure failure) const {
  const AppLocalizations& l = textsAt(this);
  switch (failure) {
    case MfaFailure::offline:
      return _phase == EnrollPhase::loadFailed ? l.mfaEnrollFailKeyOffline() : l.mfaEnrollFailOffline();
    case MfaFailure::noAnswer:
      return _phase == EnrollPhase::loadFailed ? l.mfaEnrollFailKeyOffline() : l.mfaEnrollFailNoAnswer();
    case MfaFailure::wrongCode: return l.mfaEnrollFailWrongCode();
    case MfaFailure::rateLimited: return l.mfaEnrollFailRateLimited();
    case MfaFailure::wrongPassword: return l.mfaEnrollFailWrongPassword();
    case MfaFailure::refused: return l.mfaEnrollFailRefused();
    case MfaFailure::unavailable: return l.mfaEnrollFailUnavailable();
  }
  // Reached only for a value outside the listed ones. The switch has no default, so a compiler can
  // warn when a new failure is added without a text.
  return l.mfaEnrollFailUnavailable();
}

void EnrollScreen::_submitPassword() {
  if (_password->text().isEmpty() || _phase != EnrollPhase::password) return;
  _start();
}

QCoro::Task<void> EnrollScreen::_start() {
  // Taken before the first wait. If the screen is destroyed while the request runs, the token
  // turns false and the coroutine ends without touching a member.
  const QkLifeToken life = _life.token();
  _phase = EnrollPhase::loading;
  _failure.reset();
  sync();
  try {
    auto starting = api().start(_password->text());
    // The result goes into a local first, so no member is written until the token has been
    // checked.
    MfaChallenge challenge = co_await std::move(starting);
    if (!life) co_return;
    _challenge = std::move(challenge);
    _qr->setData(_challenge->uri);
    _key->setText(grouped(_challenge->secret));
    _phase = EnrollPhase::ready;
    // The password is needed only for this request, so the field is emptied once the key has
    // arrived.
    _password->setText(QString());
  } catch (const MfaException& e) {
    if (!life) co_return;
    _failure = e.failure();
    // A wrong password leads back to the password step with an empty field and a message under it.
    // After other failures the text is kept, because the retry button sends it again.
    if (e.failure() == MfaFailure::wrongPassword) {
      _password->setText(QString());
      _phase = EnrollPhase::password;
    } else {
      _phase = EnrollPhase::loadFailed;
    }
  } catch (const std::exception& e) {
    // Nothing may leave a coroutine into the event loop.
    logLine(QStringLiteral("mfa: key request failed: ") + QString::fromUtf8(e.what()));
    // The log line above uses nothing of the screen and is written even when the screen is gone;
    // the members below need the check.
    if (!life) co_return;
    _failure = MfaFailure::unavailable;
    _phase = EnrollPhase::loadFailed;
  }
  sync();
}

void EnrollScreen::_confirm() {
  // Return in the code field gets here without the button, so the length and the phase are tested
  // again. Five digits do nothing, and neither does a second Return while a check is running.
  if (_code->text().size() != 6 || _phase == EnrollPhase::confirming || _phase != EnrollPhase::ready) return;
  confirmNow();
}

QCoro::Task<void> EnrollScreen::confirmNow() {
  const QkLifeToken life = _life.token();
  // With this phase set, sync() locks the code field, takes the handlers off the exit and confirm
  // buttons and shows the checking line.
  _phase = EnrollPhase::confirming;
  _failure.reset();
  sync();
  try {
    auto confirming = api().confirm(_code->text());
    QStringList codes = co_await std::move(confirming);
    if (!life) co_return;
    _codes = std::move(codes);
    _phase = EnrollPhase::codes;
    // This path ends without sync(): the frame that sync() updates is hidden by showCodes(), and
    // the recovery screen takes over.
    showCodes();
    co_return;
  } catch (const MfaException& e) {
    if (!life) co_return;
    _failure = e.failure();
    // Back to ready and not to loading, so the same key and QR code stay on screen and an
    // authenticator entry already made from them can still be used.
    _phase = EnrollPhase::ready;
    // Only a rejected code is erased. After a lost connection or a similar failure the digits
    // stay, and the button can send them again.
    if (e.failure() == MfaFailure::wrongCode) _code->setText(QString());
  } catch (const std::exception& e) {
    logLine(QStringLiteral("mfa: code check failed: ") + QString::fromUtf8(e.what()));
    if (!life) co_return;
    _failure = MfaFailure::unavailable;
    _phase = EnrollPhase::ready;
  }
  sync();
}

void EnrollScreen::showCodes() {
  // The recovery codes take the whole page; the frame goes.
  _frame->hide();
  // The frame is hidden and not deleted, because the text binding from build() and sync() still
  // write to its widgets when the language changes.
  _recovery = new RecoveryCodesScreen(_codes, _saveFile, this, _clock);
  // Finishing the recovery codes is the one place that reports success. _exit() does nothing in
  // this phase.
  connect(_recovery, &RecoveryCodesScreen::done, this, [this] { emit left(true); });
  layout()->addWidget(_recovery);
  _recovery->show();
  // Lay the page out now (the frame scrolls, its layout would wait for the
  // event loop): its parts are usable as soon as it shows.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // The field that had the focus was hidden with the frame, so the new page is given it
  // explicitly.
  _recovery->setFocus(Qt::OtherFocusReason);
}

// The returned task is dropped. The QCoro coroutine runs on by itself and reports through
// _copyDone(), so it has to catch its own exceptions, as copyNow() does.
void EnrollScreen::_copyKey() { copyNow(); }

QCoro::Task<void> EnrollScreen::copyNow() {
  if (!_challenge) co_return;
  const QkLifeToken life = _life.token();
  // Stays false when copying throws, so an exception and a plain refusal both show the same
  // failure line.
  bool ok = false;
  try {
    // Copies the key as received, without the spaces that grouped() adds for the label.
    auto copy = copySensitive(_challenge->secret);
    ok = co_await std::move(copy);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("mfa: key not copied: ") + QString::fromUtf8(e.what()));
  }
  if (life) _copyDone(ok);
}

// Sets both flags each time, so a later success removes the failure line and a later failure turns
// the button's label back from "copied".
void EnrollScreen::_copyDone(bool ok) {
  _copied = ok;
  _copyFailed = !ok;
  sync();
}

void EnrollScreen::_exit() {
  // No leaving while the code is being checked, as the answer decides whether recovery codes
  // follow. Once they show, the way out is the recovery screen's done signal.
  if (_phase == EnrollPhase::confirming || _phase == EnrollPhase::codes) return;
  emit left(false);
}

// Works everything out afresh from the state, so it can be called at any time and any number of
// times. It has to follow each change of phase, failure, challenge, copy flags or field text, or
// the screen shows the old state.
void EnrollScreen::sync() {
  const AppLocalizations& l = textsAt(this);
  const bool confirming = _phase == EnrollPhase::confirming;
  // The key block needs a challenge as well as the right phase, and it stays up during the check
  // so the page does not jump.
  const bool keyShown = _challenge && (_phase == EnrollPhase::ready || confirming);
  const bool passwordPhase = _phase == EnrollPhase::password;

  for (QkButton* exit : {_topExit, _bottomExit}) {
    if (!exit) continue;
    if (confirming) {
      exit->setOnPressed({});
    } else {
      exit->setOnPressed([this] { _exit(); });
    }
  }
  _headingPassword->setVisible(passwordPhase);
  _headingKey->setVisible(!passwordPhase);

  // A focused control that hides would hand the focus to the next one, which
  // can be "Back": a Return typed then would leave the screen. The screen
  // itself takes the focus instead (the code field has no autofocus).
  const bool loadFailed = _phase == EnrollPhase::loadFailed;
  // Has to come before the blocks are hidden below, since hiding a focused widget makes Qt move
  // the focus on. With no focused widget, isAncestorOf() gets null and returns false.
  for (auto [block, stays] : {std::pair{_passwordBlock, passwordPhase}, std::pair{_loadFailedBlock, loadFailed}}) {
    if (!stays && block->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  }

  _passwordBlock->setVisible(passwordPhase);
  _password->setMessage(_failure == MfaFailure::wrongPassword ? _failureText(*_failure) : QString(),
                        QkSeverity::neutral);
  // Continue has a handler only while there is text in the password step; otherwise an empty one
  // replaces it.
  if (!_password->text().isEmpty() && passwordPhase) {
    _continue->setOnPressed([this] { _submitPassword(); });
  } else {
    _continue->setOnPressed({});
  }

  // Hides the wrapper that mfaGapped() put around the line, so the gap of 24 above it goes as
  // well.
  _loading->parentWidget()->setVisible(_phase == EnrollPhase::loading);
  _loadFailedBlock->setVisible(loadFailed);
  if (loadFailed && _failure) {
    const bool network = *_failure == MfaFailure::offline || *_failure == MfaFailure::noAnswer;
    _loadFailedLine->setGlyph(network ? gate_glyph::wifiOff : gate_glyph::alert);
    _loadFailedLine->setText(_failureText(*_failure));
    // The retry button is withheld after refused and rateLimited, and offered after the other
    // failures, such as offline or unavailable.
    _retryBlock->setVisible(*_failure != MfaFailure::refused && *_failure != MfaFailure::rateLimited);
  }

  _keyBlock->setVisible(keyShown);
  _copyKeyButton->setLabel(_copied ? l.mfaEnrollCopied() : l.mfaEnrollCopyKey());
  _copyKeyButton->setIcon(_copied ? QkGlyph::check : QkGlyph::copy);
  _copyFailedBlock->setVisible(_copyFailed);
  // A wrong code is reported at the field itself. Other failures use the separate line below it,
  // so the two never show the same failure twice.
  _code->setError(_failure == MfaFailure::wrongCode ? std::optional<QString>(_failureText(*_failure))
                                                    : std::nullopt);
  _code->setEnabledState(!confirming);
  const bool otherFailure = _failure && *_failure != MfaFailure::wrongCode;
  // A failure to load the key also counts as otherFailure, but keyShown is false in that phase, so
  // this line stays hidden and _loadFailedLine reports it.
  _confirmFailedBlock->setVisible(keyShown && otherFailure);
  if (otherFailure) _confirmFailedLine->setText(_failureText(*_failure));
  _checkingBlock->setVisible(confirming);
  const bool sixDigits = _code->text().size() == 6;
  if (!confirming && sixDigits) {
    _confirmButton->setOnPressed([this] { _confirm(); });
  } else {
    _confirmButton->setOnPressed({});
  }
  // The hint gives way as soon as six characters are entered, the same condition that enables the
  // confirm button, and returns when one is deleted.
  _codeHint->setVisible(!confirming && !sixDigits);
}

}  // namespace qk
