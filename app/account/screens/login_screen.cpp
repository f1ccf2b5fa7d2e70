#include "account/screens/login_screen.h"
#include "l10n/texts_at.h"

#include <QApplication>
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
  if (_notice.expired) _phase = Phase::expired;
  else if (_notice.storeUnreadable) _phase = Phase::storeUnreadable;
  else if (_notice.temporaryId) _phase = Phase::temporaryId;
  else if (_notice.deletedLogin && !_notice.deletedLogin->isEmpty()) _phase = Phase::deleted;
}

LoginScreen::~LoginScreen() {
  *_alive = false;
  stopListening();
}

void LoginScreen::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  if (_notice.expired && !_cleared) {
    _cleared = true;
    auto clear = BiometricGateScope::storeFor(this).clear();
    Q_UNUSED(clear);
  }
  PreLoginUpdates* preLogin = ConnectionScope::preLoginOf(this);
  if (preLogin && !_asked) {
    _asked = true;
    auto alive = _alive;
    auto ask = preLogin->ask([alive] { return *alive; });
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
  passwordSpec.onSubmitted = [this](const QString&) {
    if (_phase != Phase::submitting) submit();
  };
  _password = new QkTextInput(passwordSpec, this);
  _password->setObjectName(QStringLiteral("login-password-field"));
  column->addWidget(_password);
  if (auto* toggle = _password->toggle()) {
    auto syncTip = [this, toggle] {
      toggle->setToolTip(_password->obscured() ? textsAt(this).loginShowPassword()
                                               : textsAt(this).loginHidePassword());
    };
    syncTip();
    connect(toggle, &QkPressable::tapped, this, syncTip);
  }
  QWidget::setTabOrder(_login->lineEdit(), _password->lineEdit());

  _noteSlot = new QVBoxLayout();
  _noteSlot->setContentsMargins(0, 0, 0, 0);
  column->addLayout(_noteSlot);
  column->addSpacing(18);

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

  rebuildNote();
  syncEnabled();
  // A language or numbers-font change: the same widgets take the new texts;
  // what was typed and the focus stay.
  qkBindTexts(this, [this, title, forgot, demo, close](const AppLocalizations& t) {
    title->setText(t.gateLogIn());
    _login->setTexts({.label = t.loginLoginLabel()});
    _password->setTexts(
        {.label = t.loginPasswordLabel(), .showLabel = t.loginShowPassword(), .hideLabel = t.loginHidePassword()});
    if (auto* toggle = _password->toggle())
      toggle->setToolTip(_password->obscured() ? t.loginShowPassword() : t.loginHidePassword());
    _logIn->setLabel(t.gateLogIn());
    forgot->setLabel(t.loginForgotPassword());
    demo->setLabel(t.loginOpenDemo());
    close->setLabel(t.gateCloseApp());
    rebuildNote();
  });
}

void LoginScreen::showEvent(QShowEvent* e) {
  GateScreen::showEvent(e);
  // Typing goes to the login field as soon as the screen opens.
  if (_focusedOnce || !_login) return;
  _focusedOnce = true;
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !isAncestorOf(focus)) _login->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::submit() {
  if (!_login) ensureBuilt();
  Connection& connection = ConnectionScope::of(this).connection();
  const QString login = _login->text().trimmed();
  const QString password = _password->text();
  stopListening();
  setPhase(Phase::submitting);
  connection.submitLogin(login, password);
  _connection = &connection;
  _listener = connect(&connection.state(), &ObservableBase::changed, this, [this] { onConnectionState(); });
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
  if (state->is(K::connecting)) return;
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
  if (!_logIn) return;
  rebuildNote();
  syncEnabled();
}

void LoginScreen::syncEnabled() {
  const bool on = fieldsEnabled();
  _login->lineEdit()->setReadOnly(!on);
  _password->lineEdit()->setReadOnly(!on);
  _logIn->setBusy(!on);
  if (on) _logIn->setOnPressed([this] { submit(); });
  else _logIn->setOnPressed({});
}

QString LoginScreen::noteText() const {
  if (!_note) return {};
  auto* text = _note->findChild<QkTextView*>(QStringLiteral("login-note-text"));
  return text ? text->plainText() : QString();
}

void LoginScreen::rebuildNote() {
  if (_note) {
    _noteSlot->removeWidget(_note);
    _note->hide();
    _note->deleteLater();
    _note = nullptr;
  }
  const AppLocalizations& l = textsAt(this);
  QString text;
  QkColorRole role = QkColorRole::sell;
  QString buttonLabel;
  std::function<void()> buttonAction;
  switch (_phase) {
    case Phase::idle:
    case Phase::submitting: return;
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
    case Phase::updateRequired:
      text = l.loginUpdateRequired();
      buttonLabel = l.loginGetUpdate();
      buttonAction = [this] { emit navigateTo(QStringLiteral("/update-required")); };
      break;
    case Phase::networkDown:
      text = l.loginNetworkDown();
      buttonLabel = l.gateRetry();
      buttonAction = [this] { submit(); };
      break;
  }
  auto* note = new QWidget(this);
  note->setObjectName(QStringLiteral("login-note"));
  auto* nl = new QVBoxLayout(note);
  nl->setContentsMargins(0, 14, 0, 0);
  nl->setSpacing(8);
  QkTextStyle style = noteStyle();
  if (_phase == Phase::wrongCredentials) {
    auto* withTip = new TextWithTip(text, l.gateLogIn(), l.loginWrongCredentialsTip(), note);
    withTip->setObjectName(QStringLiteral("login-note-with-tip"));
    withTip->setStyle(style);
    withTip->setTextAlign(Qt::AlignHCenter);
    withTip->textView()->setObjectName(QStringLiteral("login-note-text"));
    withTip->textView()->setColorRole(role);
    nl->addWidget(withTip, 0, Qt::AlignHCenter);
    if (auto contact = gateSupportContact(_brand, l)) {
      auto* support = new GateSelectableText(l.gateNeedHelpContact(*contact), 12, QkColorRole::textSecondary, note);
      support->setObjectName(QStringLiteral("login-support"));
      nl->addWidget(support);
    }
  } else {
    auto* view = new QkTextView(text, style, role, note);
    view->setObjectName(QStringLiteral("login-note-text"));
    view->setAlignment(Qt::AlignHCenter);
    if (_phase == Phase::deleted) {
      view->setObjectName(QStringLiteral("login-note-text"));
      note->setObjectName(QStringLiteral("login-account-deleted"));
      gateAnnounce(view, text);
    }
    nl->addWidget(view);
    if (buttonAction) {
      auto* b = new QkButton(buttonLabel, QkButtonVariant::outlined, note);
      b->setObjectName(_phase == Phase::networkDown ? QStringLiteral("login-retry")
                                                    : QStringLiteral("login-get-update"));
      b->setSizes(32, 13, 8);
      b->setOnPressed(std::move(buttonAction));
      nl->addWidget(b, 0, Qt::AlignHCenter);
    }
  }
  _note = note;
  _noteSlot->addWidget(note);
  note->show();
}

}  // namespace qk
