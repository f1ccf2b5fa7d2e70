/*
 * Collects login and password, sends them through the Connection and turns the outcome into one
 * note under the fields. _phase drives the screen: the constructor picks the first one from the
 * notice, submit() moves to submitting, and onConnectionState() sets the phase a failure calls
 * for. setPhase() then has syncNote() and syncEnabled() bring the widgets in line. _connection and
 * _listener belong to the attempt in flight, and stopListening() resets both. On success the
 * session token is stored and the phase stays submitting, so the form remains locked until the
 * screen is replaced.
 */
#include "account/screens/login_screen.h"
#include "l10n/texts_at.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "account/screens/biometric_gate_scope.h"
#include "brand/brand_pack.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "core/update/app_version_api.h"
#include "core/update/update_banner.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

namespace {

QkTextStyle noteStyle() {
  QkUiOptions o;
  o.weight = 500;
  o.height = 1.35;
  return QkText::ui(13, o);
}

}  // namespace

LoginScreen::LoginScreen(LoginNotice notice, const BrandPack* brand, QWidget* parent)
    : GateScreen(parent), _notice(std::move(notice)), _brand(brand) {
  setObjectName(QStringLiteral("login-screen"));
  setColumn(420, 24);
  // The first reason that applies wins: a notice with both expired and deletedLogin opens as
  // expired. An empty deletedLogin counts as none and leaves the phase idle. _phase is written
  // directly because there are no widgets yet; build() shows it.
  if (_notice.expired) _phase = Phase::expired;
  else if (_notice.storeUnreadable) _phase = Phase::storeUnreadable;
  else if (_notice.temporaryId) _phase = Phase::temporaryId;
  else if (_notice.deletedLogin && !_notice.deletedLogin->isEmpty()) _phase = Phase::deleted;
}

LoginScreen::~LoginScreen() {
  _life.end();
  stopListening();
}

void LoginScreen::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  // A session reported as expired is removed from the store, once, however often build() runs. The
  // clear is not waited for.
  if (_notice.expired && !_cleared) {
    _cleared = true;
    auto clear = BiometricGateScope::storeFor(this).clear();
    Q_UNUSED(clear);
  }
  PreLoginUpdates* preLogin = ConnectionScope::preLoginOf(this);
  if (preLogin && !_asked) {
    _asked = true;
    // The callback captures a life token and not this, so it can still be called after the screen
    // is gone.
    auto ask = preLogin->ask([life = _life.token()] { return life.alive(); });
    Q_UNUSED(ask);
  }

  if (_brand && !_brand->logo.isEmpty()) {
    column->addWidget(new GateBrandHeader(*_brand, this));
    column->addSpacing(24);
  }
  if (preLogin) {
    auto* banner = new UpdateBanner(preLogin->controller(), QMargins(0, 0, 0, 16), false, {}, this);
    column->addWidget(banner);
  }
  auto* title = gateText(l.gateLogIn(), 22, 700, QkColorRole::textPrimary, Qt::AlignLeft, this);
  title->setObjectName(QStringLiteral("login-title"));
  column->addWidget(title);
  column->addSpacing(20);

  QkTextInputSpec loginSpec;
  loginSpec.label = l.loginLoginLabel();
  loginSpec.autofillHints = {QStringLiteral("username")};
  loginSpec.textInputAction = QkInputAction::next;
  loginSpec.fieldKey = QStringLiteral("login-login");
  _login = new QkTextInput(loginSpec, this);
  _login->setObjectName(QStringLiteral("login-login-field"));
  column->addWidget(_login);
  column->addSpacing(14);

  QkTextInputSpec passwordSpec;
  passwordSpec.label = l.loginPasswordLabel();
  passwordSpec.obscurable = true;
  passwordSpec.showLabel = l.loginShowPassword();
  passwordSpec.hideLabel = l.loginHidePassword();
  passwordSpec.autofillHints = {QStringLiteral("password")};
  passwordSpec.textInputAction = QkInputAction::go;
  passwordSpec.fieldKey = QStringLiteral("login-password");
  // Enter in the field does not go through the button, so it needs its own check against a second
  // submit while one is in flight.
  passwordSpec.onSubmitted = [this](const QString&) {
    if (_phase != Phase::submitting) submit();
  };
  _password = new QkTextInput(passwordSpec, this);
  _password->setObjectName(QStringLiteral("login-password-field"));
  column->addWidget(_password);
  if (auto* toggle = _password->toggle()) {
    // The tooltip names what a tap would do: show while the text is obscured, hide otherwise. It
    // is also set once here, because tapped reports only later changes.
    auto syncTip = [this, toggle] {
      toggle->setToolTip(_password->obscured() ? textsAt(this).loginShowPassword()
                                               : textsAt(this).loginHidePassword());
    };
    syncTip();
    connect(toggle, &QkPressable::tapped, this, syncTip);
  }
  QWidget::setTabOrder(_login->lineEdit(), _password->lineEdit());

  // Places the note between the password and the button. It also creates the widgets syncNote()
  // works on, so it comes before that call.
  buildNote(column);
  column->addSpacing(18);

  // Gets no press handler here; syncEnabled() below installs it.
  _logIn = new QkButton(l.gateLogIn(), QkButtonVariant::primary, this);
  _logIn->setObjectName(QStringLiteral("login-submit"));
  _logIn->setSizes(40, 14, 8);
  _logIn->setExpand(true);
  column->addWidget(_logIn);
  column->addSpacing(14);

  auto textButton = [&](const QString& label, const QString& key, std::function<void()> action) {
    auto* b = new QkButton(label, QkButtonVariant::ghost, this);
    b->setObjectName(key);
    b->setSizes(32, 13, 8);
    b->setExpand(true);
    b->setOnPressed(std::move(action));
    column->addWidget(b);
    return b;
  };
  QkButton* forgot = textButton(l.loginForgotPassword(), QStringLiteral("login-forgot-password"),
                                [this] { emit navigateTo(QStringLiteral("/reset-password")); });
  QkButton* demo = textButton(l.loginOpenDemo(), QStringLiteral("login-open-demo"),
                              [this] { emit navigateTo(QStringLiteral("/open-demo")); });
  // The route's exit closes the application, so it never leads back here.
  QkButton* close = textButton(l.gateCloseApp(), QStringLiteral("login-close-app"), [this] { emit exitRequested(); });

  // First rendering of the phase the constructor chose; setPhase() would return early for an
  // unchanged phase.
  syncNote();
  syncEnabled();
  // A language or numbers-font change: the same widgets take the new texts;
  // what was typed and the focus stay.
  qkBindTexts(this, [this, title, forgot, demo, close](const AppLocalizations& t) {
    title->setText(t.gateLogIn());
    QkTextInputSpec loginTexts;
    loginTexts.label = t.loginLoginLabel();
    _login->setTexts(loginTexts);
    QkTextInputSpec passwordTexts;
    passwordTexts.label = t.loginPasswordLabel();
    passwordTexts.showLabel = t.loginShowPassword();
    passwordTexts.hideLabel = t.loginHidePassword();
    _password->setTexts(passwordTexts);
    if (auto* toggle = _password->toggle())
      toggle->setToolTip(_password->obscured() ? t.loginShowPassword() : t.loginHidePassword());
    _logIn->setLabel(t.gateLogIn());
    forgot->setLabel(t.loginForgotPassword());
    demo->setLabel(t.loginOpenDemo());
    close->setLabel(t.gateCloseApp());
    syncNote();
  });
}

void LoginScreen::showEvent(QShowEvent* e) {
  GateScreen::showEvent(e);
  // Typing goes to the login field as soon as the screen opens.
  if (_focusedOnce || !_login) return;
  _focusedOnce = true;
  QWidget* focus = QApplication::focusWidget();
  // Focus is left alone if a widget inside this screen already has it; focus elsewhere in the
  // application is taken over.
  if (!focus || !isAncestorOf(focus)) _login->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::submit() {
  // submit() is public and can be called before the screen is built, when the fields do not exist.
  if (!_login) ensureBuilt();
  Connection& connection = ConnectionScope::of(this).connection();
  // Surrounding spaces are cut from the login, so " ann " is sent as "ann"; the password goes out
  // exactly as typed.
  const QString login = _login->text().trimmed();
  const QString password = _password->text();
  // A listener left from an earlier attempt is dropped here, so the two do not run side by side.
  stopListening();
  setPhase(Phase::submitting);
  connection.submitLogin(login, password);
  _connection = &connection;
  _listener = connect(&connection.state(), &ObservableBase::changed, this, [this] { onConnectionState(); });
  // Changes made inside submitLogin() came before the listener existed, so the current state is
  // read once by hand.
  onConnectionState();
}

void LoginScreen::stopListening() {
  QObject::disconnect(_listener);
  _listener = {};
  _connection = nullptr;
}

void LoginScreen::onConnectionState() {
  if (!_connection) return;
  using K = SessionState::Kind;
  const SessionStatePtr state = _connection->state().value();
  // connecting is the one state that keeps the attempt open. reconnecting ends it: the note shows
  // networkDown with a retry button, and a later recovery is not followed here.
  if (state->is(K::connecting)) return;
  // Copied first, because stopListening() sets _connection to null.
  Connection* connection = _connection;
  stopListening();
  switch (state->kind()) {
    case K::connected:
      if (const auto& token = connection->sessionToken()) BiometricGateScope::storeFor(this).write(*token);
      break;
    case K::loginRateLimited: setPhase(Phase::rateLimited); break;
    case K::authFailed:
      if (state->expired()) {
        auto clear = BiometricGateScope::storeFor(this).clear();
        Q_UNUSED(clear);
      }
      setPhase(state->expired() ? Phase::expired : Phase::wrongCredentials);
      break;
    case K::reconnecting: setPhase(Phase::networkDown); break;
    case K::updateRequired: setPhase(Phase::updateRequired); break;
    default: break;  // two-step, cannot verify, unknown brand: the root state routes
  }
}

void LoginScreen::setPhase(Phase phase) {
  if (phase == _phase) return;
  _phase = phase;
  // Before build() there is nothing to update; build() itself syncs the widgets with whatever
  // phase is set by then.
  if (!_logIn) return;
  syncNote();
  syncEnabled();
}

void LoginScreen::syncEnabled() {
  const bool on = fieldsEnabled();
  // Read-only rather than disabled, so the field keeps the focus while the attempt runs.
  _login->lineEdit()->setReadOnly(!on);
  _password->lineEdit()->setReadOnly(!on);
  _logIn->setBusy(!on);
  // The handler is taken away as well as the button being marked busy, so a press during an
  // attempt cannot call submit() again.
  if (on) _logIn->setOnPressed([this] { submit(); });
  else _logIn->setOnPressed({});
}

QWidget* LoginScreen::note() const {
  return _note && _phase != Phase::idle && _phase != Phase::submitting ? _note : nullptr;
}

QString LoginScreen::noteText() const {
  if (!note()) return {};
  return _phase == Phase::wrongCredentials ? _noteWithTip->textView()->plainText() : _noteText->plainText();
}

void LoginScreen::buildNote(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  _note = new QWidget(this);
  _note->setObjectName(QStringLiteral("login-note"));
  auto* nl = new QVBoxLayout(_note);
  nl->setContentsMargins(0, 14, 0, 0);
  nl->setSpacing(8);
  // Built with empty texts: syncNote() fills these, and the button labels, for the phase and
  // language in force.
  _noteWithTip = new TextWithTip(QString(), QString(), QString(), _note);
  _noteWithTip->setObjectName(QStringLiteral("login-note-with-tip"));
  _noteWithTip->setStyle(noteStyle());
  _noteWithTip->setTextAlign(Qt::AlignHCenter);
  _noteWithTip->textView()->setObjectName(QStringLiteral("login-note-text"));
  _noteWithTip->textView()->setColorRole(QkColorRole::sell);
  nl->addWidget(_noteWithTip, 0, Qt::AlignHCenter);
  // No contact for this brand leaves _support null, and syncNote() checks for that.
  if (auto contact = gateSupportContact(_brand, l)) {
    _support = new GateSelectableText(l.gateNeedHelpContact(*contact), 12, QkColorRole::textSecondary, _note);
    _support->setObjectName(QStringLiteral("login-support"));
    nl->addWidget(_support);
  }
  _noteText = new QkTextView(QString(), noteStyle(), QkColorRole::sell, _note);
  _noteText->setObjectName(QStringLiteral("login-note-text"));
  _noteText->setAlignment(Qt::AlignHCenter);
  nl->addWidget(_noteText);
  auto button = [&](const QString& key, std::function<void()> action) {
    auto* b = new QkButton(QString(), QkButtonVariant::outlined, _note);
    b->setObjectName(key);
    b->setSizes(32, 13, 8);
    b->setOnPressed(std::move(action));
    nl->addWidget(b, 0, Qt::AlignHCenter);
    return b;
  };
  _retry = button(QStringLiteral("login-retry"), [this] { submit(); });
  _getUpdate = button(QStringLiteral("login-get-update"), [this] { emit navigateTo(QStringLiteral("/update-required")); });
  column->addWidget(_note);
}

// Works from _phase alone, so it serves both a phase change and a language change. In the deleted
// phase a language change therefore repeats the announcement with the new text.
void LoginScreen::syncNote() {
  if (!_note) return;
  const AppLocalizations& l = textsAt(this);
  QString text;
  QkColorRole role = QkColorRole::sell;
  switch (_phase) {
    case Phase::idle:
    case Phase::submitting: break;
    case Phase::wrongCredentials: text = l.loginWrongCredentials(); break;
    case Phase::rateLimited:
      text = l.loginRateLimited();
      role = QkColorRole::warning;
      break;
    case Phase::expired: text = l.loginExpired(); break;
    case Phase::storeUnreadable:
      text = l.loginStoreUnreadable();
      role = QkColorRole::warning;
      break;
    case Phase::temporaryId:
      text = l.loginTemporaryId();
      role = QkColorRole::warning;
      break;
    case Phase::deleted:
      text = l.loginAccountDeleted(_notice.deletedLogin.value_or(QString()));
      role = QkColorRole::textPrimary;
      break;
    case Phase::updateRequired: text = l.loginUpdateRequired(); break;
    case Phase::networkDown: text = l.loginNetworkDown(); break;
  }
  // One of the two text views shows at a time: wrongCredentials uses the one with the tip,
  // together with the support line, and the other phases that have a note use _noteText. For
  // rateLimited, text is the rate limit message, role is warning, and _noteText takes both.
  const bool wrong = _phase == Phase::wrongCredentials;
  _note->setVisible(note() != nullptr);
  _note->setObjectName(_phase == Phase::deleted ? QStringLiteral("login-account-deleted") : QStringLiteral("login-note"));
  _noteWithTip->setVisible(wrong);
  _noteText->setVisible(note() && !wrong);
  if (_support) {
    if (auto contact = gateSupportContact(_brand, l)) _support->setText(l.gateNeedHelpContact(*contact));
    _support->setVisible(wrong);
  }
  if (wrong) {
    _noteWithTip->textView()->setText(text);
    _noteWithTip->tip()->setTexts(l.gateLogIn(), l.loginWrongCredentialsTip());
  } else {
    _noteText->setText(text);
    _noteText->setColorRole(role);
    // The deleted login is announced to assistive technology.
    if (_phase == Phase::deleted) gateAnnounce(_noteText, text);
  }
  _retry->setLabel(l.gateRetry());
  _retry->setVisible(_phase == Phase::networkDown);
  _getUpdate->setLabel(l.loginGetUpdate());
  _getUpdate->setVisible(_phase == Phase::updateRequired);
}

}  // namespace qk
