/*
 * Runs one unlock attempt at a time: it looks for a stored token, raises the local authentication
 * prompt, reads the token, hands it to the Connection and follows the session state. unlock() is a
 * coroutine that does the first part; release() starts the second, and onConnectionState() ends it
 * by emitting leave() on a terminal state. _unlocking, _promptShowing and _connection mark a busy
 * attempt, and sync() turns _phase into status text and buttons. The screen can be destroyed while
 * the coroutine is suspended, so the life token is checked after each co_await before a member is
 * touched.
 */
#include "account/screens/biometric_gate.h"
#include "l10n/texts_at.h"

#include <QTimer>
#include <QVBoxLayout>

#include "account/screens/biometric_gate_scope.h"
#include "brand/brand_pack.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "core/platform/local_auth.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

BiometricGate::BiometricGate(const BrandPack* brand, QWidget* parent) : GateScreen(parent), _brand(brand) {
  setObjectName(QStringLiteral("unlock-screen"));
}

BiometricGate::~BiometricGate() {
  // Ended first, so a coroutine resumed later finds its token dead and returns without touching
  // this object.
  _life.end();
  QObject::disconnect(_listener);
}

void BiometricGate::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  if (_brand) {
    column->addWidget(new GateBrandHeader(*_brand, this));
    column->addSpacing(32);
  }
  column->addWidget(new GateMark(gate_glyph::unlock, QkColorRole::accentText, 64, 30, this));
  column->addSpacing(20);
  auto* title = gateText(l.unlockWelcome(), 17, 700, QkColorRole::textPrimary, Qt::AlignHCenter, this);
  title->setObjectName(QStringLiteral("unlock-title"));
  column->addWidget(title);
  column->addSpacing(10);
  _status = new GateStatusLine(13, this);
  _status->setObjectName(QStringLiteral("unlock-status"));
  column->addWidget(_status);
  column->addSpacing(24);
  _unlock = new QkButton(l.unlockButton(), QkButtonVariant::primary, this);
  _unlock->setObjectName(QStringLiteral("unlock-unlock"));
  _unlock->setIcon(gate_glyph::unlock);
  _unlock->setSizes(40, 14, 8);
  _unlock->setExpand(true);
  _unlock->setOnPressed([this] { unlock(); });
  column->addWidget(_unlock);
  column->addSpacing(10);
  _password = new QkButton(l.gateLogInWithPassword(), QkButtonVariant::ghost, this);
  _password->setObjectName(QStringLiteral("unlock-password"));
  _password->setSizes(40, 14, 8);
  _password->setExpand(true);
  _password->setOnPressed([this] { emit exitRequested(); });
  column->addWidget(_password);
  // Calls sync() rather than setPhase(): the phase is unchanged here, and setPhase() would return
  // early and leave the old language in the status line.
  qkBindTexts(this, [this, title](const AppLocalizations& t) {
    title->setText(t.unlockWelcome());
    _unlock->setLabel(t.unlockButton());
    _password->setLabel(t.gateLogInWithPassword());
    sync();
  });
}

void BiometricGate::showEvent(QShowEvent* e) {
  GateScreen::showEvent(e);
  // Showing the screen again does not raise another prompt by itself; after the first show the
  // unlock button starts one.
  if (_started) return;
  _started = true;
  // After the first frame, while still shown.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) unlock();
  });
}

QCoro::Task<> BiometricGate::unlock() {
  // _unlocking covers the stretch up to release(), and _connection the wait after it, so a second
  // press does nothing during either.
  if (_promptShowing || _unlocking || _connection) co_return;
  _unlocking = true;
  const QkLifeToken life = _life.token();
  setPhase(UnlockPhase::prompting);
  SessionStore store = BiometricGateScope::storeFor(this);
  auto hasToken = store.hasRefreshToken();
  const bool has = co_await std::move(hasToken);
  if (!life) co_return;
  if (!has) {
    _unlocking = false;
    setPhase(UnlockPhase::noSession);
    co_return;
  }
  auto* scope = BiometricGateScope::maybeOf(this);
  // The fallback is a function static, so the reference stays valid while the coroutine is
  // suspended in the prompt.
  static LocalBiometricAuth local;
  BiometricAuth& auth = scope ? scope->auth() : static_cast<BiometricAuth&>(local);
  _promptShowing = true;
  BiometricResult result = BiometricResult::failed;
  try {
    auto prompt = auth.authenticate(textsAt(this).unlockReason());
    result = co_await std::move(prompt);
  } catch (const std::exception& e) {
    if (!life) co_return;
    logLine(QStringLiteral("unlock: ERROR: the prompt failed: ") + QString::fromUtf8(e.what()));
    result = BiometricResult::unavailable;
  }
  if (!life) co_return;
  _promptShowing = false;
  switch (result) {
    case BiometricResult::unavailable:
      _unlocking = false;
      setPhase(UnlockPhase::unavailable);
      co_return;
    case BiometricResult::failed:
      _unlocking = false;
      setPhase(UnlockPhase::failed);
      co_return;
    case BiometricResult::success: break;
  }
  auto read = store.readRefreshToken();
  const std::optional<QString> token = co_await std::move(read);
  if (!life) co_return;
  // No suspension lies between this and release() setting _connection, so the guard at the top of
  // unlock() has no gap. The token can be missing here although hasRefreshToken() said yes; that
  // ends in noSession.
  _unlocking = false;
  if (token) release(*token);
  else setPhase(UnlockPhase::noSession);
}

void BiometricGate::release(const QString& refreshToken) {
  Connection& connection = ConnectionScope::of(this).connection();
  _connection = &connection;
  setPhase(UnlockPhase::connecting);
  // Connected before submitRefresh(), so a change signalled during that call is heard. The direct
  // call below reads the state once more; if a terminal state has already been handled,
  // _connection is null and it returns at once.
  _listener = connect(&connection.state(), &ObservableBase::changed, this, [this] { onConnectionState(); });
  connection.submitRefresh(refreshToken);
  onConnectionState();
}

void BiometricGate::onConnectionState() {
  if (!_connection) return;
  using K = SessionState::Kind;
  const SessionStatePtr state = _connection->state().value();
  switch (state->kind()) {
    case K::reconnecting: setPhase(UnlockPhase::networkDown); return;
    case K::connecting:
    case K::connected: setPhase(UnlockPhase::connecting); return;
    default: break;
  }
  // What is left is terminal. The attempt is taken down before leave() is emitted, so a further
  // change cannot route a second time.
  QObject::disconnect(_listener);
  _listener = {};
  _connection = nullptr;
  LoginNotice notice;
  // Only a failed authentication discards the stored session; updateRequired, for example, keeps
  // it and leaves for /update-required with an empty notice.
  if (state->isAuthFailed()) {
    auto clear = BiometricGateScope::storeFor(this).clear();
    Q_UNUSED(clear);
    notice.expired = state->expired();
    notice.temporaryId = state->temporaryId();
    notice.deletedLogin = state->deletedLogin();
  }
  QString path;
  switch (state->kind()) {
    case K::cannotVerify: path = QStringLiteral("/cannot-verify"); break;
    case K::unknownBrand: path = QStringLiteral("/unknown-brand"); break;
    case K::updateRequired: path = QStringLiteral("/update-required"); break;
    case K::mfaRequired: path = QStringLiteral("/two-factor"); break;
    default: path = QStringLiteral("/login"); break;
  }
  emit leave(path, notice);
}

void BiometricGate::setPhase(UnlockPhase phase) {
  // _phase starts as prompting, so the first setPhase(prompting) brings no new value; the empty
  // status text is what lets it through to sync().
  if (phase == _phase && _status && !_status->text().isEmpty()) return;
  _phase = phase;
  sync();
}

void BiometricGate::sync() {
  if (!_status) return;
  const AppLocalizations& l = textsAt(this);
  using L = GateStatusLine::Leading;
  switch (_phase) {
    case UnlockPhase::prompting:
#ifdef Q_OS_WIN
      _status->set(l.unlockPromptingWindows(), L::none);
#else
      _status->set(l.unlockPrompting(), L::none);
#endif
      break;
    case UnlockPhase::failed: _status->set(l.unlockFailed(), L::icon, gate_glyph::alert); break;
    case UnlockPhase::unavailable: _status->set(l.unlockUnavailable(), L::icon, gate_glyph::alert); break;
    case UnlockPhase::noSession: _status->set(l.unlockNoSession(), L::icon, gate_glyph::alert); break;
    case UnlockPhase::connecting: _status->set(l.unlockConnecting(), L::spinner); break;
    case UnlockPhase::networkDown: _status->set(l.unlockNetworkDown(), L::icon, gate_glyph::wifiOff); break;
  }
  const bool unlockShown = _phase == UnlockPhase::prompting || _phase == UnlockPhase::failed;
  _unlock->setVisible(unlockShown);
  _password->setVariant(unlockShown ? QkButtonVariant::ghost : QkButtonVariant::primary);
}

}  // namespace qk
