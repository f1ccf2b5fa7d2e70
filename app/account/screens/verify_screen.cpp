/*
 * Shows one screen with two ways to enter a second-step code, and follows the connection after a
 * code is sent. Input reaches send from the digits field, the recovery field or its button, or the
 * retry button; send subscribes to the session state, and onConnectionState turns each state into
 * a phase. The phase, the recovery flag and the typed recovery text are the shared state, and sync
 * redraws the widgets from them, so code that changes one of these has to end in sync. The widgets
 * exist only after buildContent has run.
 */
#include "account/screens/verify_screen.h"
#include "l10n/texts_at.h"

#include <QVBoxLayout>

#include "account/screens/biometric_gate_scope.h"
#include "brand/brand_pack.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

// Counts what is left after dropping whitespace and hyphens: "ABCDE-12345" has 11 characters, the
// hyphen is skipped, and 10 makes it complete. Which characters they are is not checked, only how
// many.
bool recoveryCodeComplete(const QString& text) {
  int n = 0;
  for (const QChar c : text) {
    if (!c.isSpace() && c != u'-') ++n;
  }
  return n == 10;
}

VerifyScreen::VerifyScreen(std::optional<SessionStore> sessionStore, const BrandPack* brand, QWidget* parent)
    : MfaFrame(360, true, brand, parent), _sessionStore(std::move(sessionStore)) {
  setObjectName(QStringLiteral("verify-screen"));
}

// Cuts the state listener while the members it uses still exist; the QObject base would drop it
// only after they are gone.
VerifyScreen::~VerifyScreen() { stopFollowing(); }

// Only phones get the exit up here. On desktop this returns null and buildContent puts the exit
// button near the bottom instead, so _exit is set by one of the two.
QWidget* VerifyScreen::topAction(bool isPhone) {
  if (!isPhone) return nullptr;
  auto* exit = new QkButton(textsAt(this).gateBackToLogin(), QkButtonVariant::ghost, this);
  exit->setObjectName(QStringLiteral("mfa-exit"));
  exit->setIcon(gate_glyph::backArrow);
  exit->setSizes(mfaExitButtonSize(true).height, mfaExitButtonSize(true).text, 8);
  exit->setOnPressed([this] { emit exitRequested(); });
  _exit = exit;
  return exit;
}

// Builds the widgets of both modes at once, and sync later shows one set and hides the other.
// Switching modes or language therefore never rebuilds the column.
void VerifyScreen::buildContent(QVBoxLayout* column, bool isPhone) {
  const AppLocalizations& l = textsAt(this);
  const MfaButtonSize button = mfaButtonSize(isPhone);
  column->addWidget(new MfaMark(gate_glyph::shield, isPhone, this));
  column->addSpacing(20);
  _digitsHeading = new MfaHeading(l.mfaTitle(), l.mfaBodyDigits(), isPhone, l.mfaTipDigits(), this);
  _digitsHeading->setObjectName(QStringLiteral("mfa-heading-digits"));
  _recoveryHeading = new MfaHeading(l.mfaTitle(), l.mfaBodyRecovery(), isPhone, l.mfaTipRecovery(), this);
  _recoveryHeading->setObjectName(QStringLiteral("mfa-heading-recovery"));
  column->addWidget(_digitsHeading);
  column->addWidget(_recoveryHeading);
  column->addSpacing(24);

  MfaCodeFieldSpec digits;
  digits.label = l.mfaLabelDigits();
  digits.isPhone = isPhone;
  digits.kind = MfaCodeKind::digits;
  digits.placeholder = QStringLiteral("000000");
  digits.autofocus = true;
  digits.onChanged = [this](const QString&) { clearWrong(); };
  // The sixth digit sends the code by itself, so this mode has no submit button.
  digits.onComplete = [this](const QString& code) { send(code); };
  digits.fieldKey = QStringLiteral("mfa-code");
  _codeField = new MfaCodeField(digits, this);
  _codeField->setObjectName(QStringLiteral("mfa-code-field"));
  column->addWidget(_codeField);

  MfaCodeFieldSpec recovery;
  recovery.label = l.mfaLabelRecovery();
  recovery.isPhone = isPhone;
  recovery.kind = MfaCodeKind::recovery;
  recovery.placeholder = QStringLiteral("XXXXX-XXXXX");
  recovery.autofocus = true;
  // Unlike the digits field, each edit here also runs sync, because the submit button's handler
  // and the hint depend on whether the text is complete.
  recovery.onChanged = [this](const QString&) {
    clearWrong();
    sync();
  };
  // The submit key does nothing for an incomplete code. Trimming removes only the outer
  // whitespace, so a hyphen inside the code is sent as typed.
  recovery.onSubmitted = [this](const QString& text) {
    if (recoveryCodeComplete(text)) send(text.trimmed());
  };
  recovery.fieldKey = QStringLiteral("mfa-recovery");
  _recoveryField = new MfaCodeField(recovery, this);
  _recoveryField->setObjectName(QStringLiteral("mfa-recovery-field"));
  column->addWidget(_recoveryField);

  auto* checking = new MfaStatusLine(l.mfaChecking(), isPhone, GateStatusLine::Leading::spinner, 0, this);
  checking->spinner()->setSize(16);
  checking->setObjectName(QStringLiteral("mfa-checking"));
  auto* checkingBox = new QWidget(this);
  auto* cl = new QVBoxLayout(checkingBox);
  // The gap is a margin inside the box rather than column spacing, so it disappears together with
  // the line when sync hides the box.
  cl->setContentsMargins(0, 12, 0, 0);
  cl->addWidget(checking);
  _checking = checkingBox;
  column->addWidget(checkingBox);

  auto* networkBox = new QWidget(this);
  networkBox->setObjectName(QStringLiteral("mfa-network-down"));
  auto* nl = new QVBoxLayout(networkBox);
  nl->setContentsMargins(0, 12, 0, 0);
  nl->setSpacing(12);
  auto* networkLine =
      new MfaStatusLine(l.mfaNetworkDown(), isPhone, GateStatusLine::Leading::icon, gate_glyph::wifiOff, networkBox);
  nl->addWidget(networkLine);
  _retry = new QkButton(l.mfaTryAgain(), QkButtonVariant::secondary, networkBox);
  _retry->setObjectName(QStringLiteral("mfa-retry"));
  _retry->setIcon(gate_glyph::retry);
  _retry->setSizes(button.height, button.text, 8);
  _retry->setExpand(true);
  nl->addWidget(_retry);
  _network = networkBox;
  column->addWidget(networkBox);

  auto* submitBox = new QWidget(this);
  auto* sl = new QVBoxLayout(submitBox);
  sl->setContentsMargins(0, 16, 0, 0);
  sl->setSpacing(0);
  _recoverySubmit = new QkButton(l.mfaRecoverySubmit(), QkButtonVariant::primary, submitBox);
  _recoverySubmit->setObjectName(QStringLiteral("mfa-recovery-submit"));
  _recoverySubmit->setSizes(button.height, button.text, 8);
  _recoverySubmit->setExpand(true);
  sl->addWidget(_recoverySubmit);
  _hint = new MfaHint(l.mfaRecoveryHint(), isPhone, submitBox);
  _hint->setObjectName(QStringLiteral("mfa-recovery-hint"));
  sl->addWidget(_hint);
  column->addWidget(submitBox);
  // Lets sync find the enclosing box from the button and hide the button, the hint and their top
  // margin in one step. It is stored as QObject*, and sync must read it back as the same type.
  _recoverySubmit->setProperty("qkBox", QVariant::fromValue<QObject*>(submitBox));

  column->addSpacing(12);
  // Starts without a label, since the text depends on the mode; sync fills it in.
  _toggle = new QkButton(QString(), QkButtonVariant::ghost, this);
  _toggle->setObjectName(QStringLiteral("mfa-toggle"));
  _toggle->setSizes(button.height, button.text, 8);
  _toggle->setExpand(true);
  column->addWidget(_toggle);

  if (!isPhone) {
    column->addSpacing(24);
    const MfaButtonSize exitSize = mfaExitButtonSize(false);
    _exit = new QkButton(l.gateBackToLogin(), QkButtonVariant::secondary, this);
    _exit->setObjectName(QStringLiteral("mfa-exit"));
    _exit->setSizes(exitSize.height, exitSize.text, 8);
    _exit->setExpand(true);
    _exit->setOnPressed([this] { emit exitRequested(); });
    column->addWidget(_exit);
  }

  column->addSpacing(20);
  auto* lost = new QkTextView(lostLine(), QkText::ui(isPhone ? 13 : 11.5), QkColorRole::textSecondary, this);
  lost->setObjectName(QStringLiteral("mfa-lost"));
  lost->setAlignment(Qt::AlignHCenter);
  _lost = lost;
  column->addWidget(lost);
  // A language or numbers-font change: the same widgets take the new texts;
  // what was typed and the focus stay.
  qkBindTexts(this, [this, checking, networkLine, lost](const AppLocalizations& t) {
    if (_exit) _exit->setLabel(t.gateBackToLogin());
    _digitsHeading->setTexts(t.mfaTitle(), t.mfaBodyDigits(), t.mfaTipDigits());
    _recoveryHeading->setTexts(t.mfaTitle(), t.mfaBodyRecovery(), t.mfaTipRecovery());
    _codeField->setLabel(t.mfaLabelDigits());
    _recoveryField->setLabel(t.mfaLabelRecovery());
    checking->setText(t.mfaChecking());
    networkLine->setText(t.mfaNetworkDown());
    _retry->setLabel(t.mfaTryAgain());
    _recoverySubmit->setLabel(t.mfaRecoverySubmit());
    // The cast holds because buildContent assigns nothing but an MfaHint to _hint.
    static_cast<MfaHint*>(_hint)->setText(t.mfaRecoveryHint());
    lost->setText(lostLine());
    // The toggle label and the wrong-code error depend on mode and phase, so sync sets them in the
    // new language.
    sync();
  });
}

// Joins the brand's contacts that are not blank: email and phone give "email · phone", one alone
// stands without a separator. With no brand, or only blank contacts, the text without contacts is
// used.
QString VerifyScreen::lostLine() const {
  const AppLocalizations& l = textsAt(this);
  QStringList contacts;
  if (const BrandPack* b = brand()) {
    if (!b->supportEmail.trimmed().isEmpty()) contacts << b->supportEmail.trimmed();
    if (!b->supportPhone.trimmed().isEmpty()) contacts << b->supportPhone.trimmed();
  }
  const QString joined = contacts.join(QStringLiteral(" · "));
  return joined.isEmpty() ? l.mfaLostNoContacts() : l.mfaLostWithContacts(joined);
}

// The order matters: the old subscription ends before a new one starts, and the listener is
// attached before submitting so that a change made during the submit is not missed. The direct
// call at the end reads a state that is already there; if following has stopped by then, it
// returns at once.
void VerifyScreen::send(const QString& code) {
  // One code at a time: a second submit is dropped while the first is being checked. Retry passes
  // because its phase is networkDown.
  if (_phase == VerifyPhase::checking) return;
  Connection& connection = ConnectionScope::of(this).connection();
  _lastCode = code;
  stopFollowing();
  _connection = &connection;
  setPhase(VerifyPhase::checking);
  _listener = connect(&connection.state(), &ObservableBase::changed, this, [this] { onConnectionState(); });
  connection.submitMfaCode(code);
  onConnectionState();
}

void VerifyScreen::stopFollowing() {
  QObject::disconnect(_listener);
  _listener = {};
  _connection = nullptr;
}

void VerifyScreen::onConnectionState() {
  if (!_connection) return;
  using K = SessionState::Kind;
  const SessionStatePtr state = _connection->state().value();
  switch (state->kind()) {
    case K::mfaRequired:
      // Still waiting for a verdict, so the listener stays attached.
      if (!state->rejected()) return;
      stopFollowing();
      // Cleared while the phase is still checking, so a change reported by clearing cannot make
      // clearWrong remove the error that is about to be shown.
      _codeField->clear();
      _recoveryField->clear();
      // Runs sync, which enables the fields again, before the focus goes to the one in use.
      setPhase(VerifyPhase::wrong);
      (_recovery ? _recoveryField : _codeField)->lineEdit()->setFocus(Qt::OtherFocusReason);
      return;
    // Keeps following, so a later connecting state brings back the checking line without a press
    // on retry.
    case K::reconnecting: setPhase(VerifyPhase::networkDown); return;
    case K::connecting: setPhase(VerifyPhase::checking); return;
    case K::connected: {
      // Read before stopFollowing, which sets _connection to null.
      const std::optional<QString> token = _connection->sessionToken();
      stopFollowing();
      if (token) BiometricGateScope::storeFor(this, _sessionStore).write(*token);
      return;
    }
    default: stopFollowing(); return;
  }
}

// Leaves the other phases alone, so an edit cannot hide the checking or network line.
void VerifyScreen::clearWrong() {
  if (_phase == VerifyPhase::wrong) setPhase(VerifyPhase::entering);
}

void VerifyScreen::toggleRecovery() {
  _recovery = !_recovery;
  _codeField->clear();
  _recoveryField->clear();
  // Set directly, because setPhase returns early when the phase is already entering, and the
  // changed mode would then not be drawn.
  _phase = VerifyPhase::entering;
  sync();
  (_recovery ? _recoveryField : _codeField)->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void VerifyScreen::setPhase(VerifyPhase phase) {
  if (phase == _phase) return;
  _phase = phase;
  sync();
}

void VerifyScreen::sync() {
  // Nothing to update before buildContent has made the fields.
  if (!_codeField) return;
  const AppLocalizations& l = textsAt(this);
  const bool checking = _phase == VerifyPhase::checking;
  const std::optional<QString> error =
      _phase == VerifyPhase::wrong ? std::optional<QString>(l.mfaWrongCode()) : std::nullopt;
  _digitsHeading->setVisible(!_recovery);
  _recoveryHeading->setVisible(_recovery);
  _codeField->setVisible(!_recovery);
  _recoveryField->setVisible(_recovery);
  // The hidden field gets the same state, so it is right when the mode is switched.
  for (MfaCodeField* f : {_codeField, _recoveryField}) {
    f->setEnabledState(!checking);
    f->setError(error);
  }
  _checking->setVisible(checking);
  _network->setVisible(_phase == VerifyPhase::networkDown);
  // The handler reads _lastCode when pressed, so it resends the latest code.
  if (_lastCode) _retry->setOnPressed([this] { send(*_lastCode); });
  else _retry->setOnPressed({});
  const bool complete = recoveryCodeComplete(_recoveryField->text());
  auto* submitBox = qobject_cast<QWidget*>(_recoverySubmit->property("qkBox").value<QObject*>());
  submitBox->setVisible(_recovery);
  if (!checking && complete) _recoverySubmit->setOnPressed([this] { send(_recoveryField->text().trimmed()); });
  else _recoverySubmit->setOnPressed({});
  // The hint sits inside the submit box, so in digits mode it stays hidden whatever is set here.
  _hint->setVisible(!checking && !complete);
  _toggle->setLabel(_recovery ? l.mfaUseAuthenticator() : l.mfaUseRecovery());
  // No switching during a check, since toggleRecovery would clear the fields and reset the phase.
  if (checking) _toggle->setOnPressed({});
  else _toggle->setOnPressed([this] { toggleRecovery(); });
}

}  // namespace qk
