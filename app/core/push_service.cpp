/*
 * Keeps the gateway's push registration in step with the session's account, the device token, the
 * language and the notification permission. Once the start signal has completed, _start subscribes
 * to session and platform events and reads the permission. Events then lead to _register, which
 * sends a command when the token, account or language differs from the last set sent. Coroutines
 * that use members after an await test a life token first.
 */
#include "core/push_service.h"

#include <exception>

#include "core/connection/connection.h"
#include "core/log.h"

namespace qk {

namespace {

void logProviderFailure(std::exception_ptr error) {
  logLine(QStringLiteral("push: the provider call failed: ") + describeError(error));
}

}  // namespace

PushService::PushService(Connection& connection, LanguageTag language, OpenedLink onOpenedLink,
                         QCoro::Task<void> start, bool unsupported,
                         std::unique_ptr<PushPlatform> platform)
    : Observable<PushState>(PushState{unsupported ? PushPermission::unsupported : PushPermission::notAsked,
                                      unsupported}),
      _platform(platform ? std::move(platform) : std::make_unique<NoPushPlatform>()),
      _connection(connection),
      _language(std::move(language)),
      _onOpenedLink(std::move(onOpenedLink)) {
  // QCoro tasks run eagerly, so when `start` has already completed, _start runs inside this
  // constructor, after the members are built. With `unsupported` the signal is not awaited, so
  // nothing is subscribed and isStarted() stays false.
  if (!unsupported) _awaitStart(std::move(start));
}

PushService::~PushService() {
  // Ended first, so that a coroutine still suspended on the platform finds its token dead when it
  // resumes and leaves the members alone.
  _life.end();
  dispose();
}

QCoro::Task<void> PushService::_awaitStart(QCoro::Task<void> start) {
  const QkLifeToken life = _life.token();
  try {
    co_await start;
  } catch (...) {
    // A start-up signal that failed still counts as fired.
  }
  if (!life) co_return;
  auto task = _start();
  co_await std::move(task);
}

// Turns a throwing provider call into an empty optional and a log line, so callers can tell a
// failure from an answer and their own coroutine goes on.
template <typename T>
QCoro::Task<std::optional<T>> PushService::_safe(QCoro::Task<T> call) {
  std::optional<T> result;
  try {
    result = co_await call;
  } catch (...) {
    logProviderFailure(std::current_exception());
  }
  co_return result;
}

QCoro::Task<bool> PushService::_safeVoid(QCoro::Task<void> call) {
  try {
    co_await call;
    co_return true;
  } catch (...) {
    logProviderFailure(std::current_exception());
  }
  co_return false;
}

QCoro::Task<void> PushService::_start() {
  if (_disposed) co_return;
  _sessionListener = QObject::connect(&_connection.state(), &ObservableBase::changed, this,
                                      [this] { _onSession(); });
  _started = true;
  _subscriptions.push_back(QObject::connect(_platform.get(), &PushPlatform::tokenRefreshed, this,
                                            [this](const QString& token) { _onToken(token); }));
  _subscriptions.push_back(QObject::connect(_platform.get(), &PushPlatform::notificationOpened, this,
                                            [this](const QString& link) {
                                              if (_onOpenedLink && !_disposed) _onOpenedLink(link);
                                            }));
  const QkLifeToken life = _life.token();
  auto refresh = _refreshPermission();
  co_await std::move(refresh);
  if (!life || _disposed) co_return;
  // Setting the permission does not register by itself, and a session that connected before the
  // subscription or during the permission read has registered nothing yet. This call catches up
  // with both.
  _onSession();
}

bool PushService::_connectedAccount() const {
  const SessionState& s = _connection.currentState();
  return s.is(SessionState::Kind::connected) && s.accountId() != 0;
}

void PushService::_forgetRegistration() {
  _token.reset();
  _accountId.reset();
  _languageTag.reset();
}

void PushService::_onSession() {
  if (_disposed) return;
  if (_connectedAccount()) {
    if (value().permission == PushPermission::granted) _register();
  } else {
    // With the record gone, a reconnect with the same token, account and language is sent again
    // instead of being taken for a repeat.
    _forgetRegistration();
  }
}

void PushService::_onToken(const QString& token) {
  // A token that comes before the permission is granted is not kept; a later _register without an
  // argument asks the platform for it.
  if (_disposed || token.isEmpty() || value().permission != PushPermission::granted) return;
  _register(token);
}

QCoro::Task<void> PushService::_register(std::optional<QString> token) {
  if (!_connectedAccount()) co_return;
  const QkLifeToken life = _life.token();
  if (!token) {
    auto ask = _safe(_platform->token());
    auto answer = co_await std::move(ask);
    if (!life) co_return;
    if (answer) token = *answer;
  }
  if (!token || token->isEmpty() || _disposed) co_return;
  // The platform may have answered after the session changed.
  if (!_connectedAccount()) co_return;
  const QString account = QString::number(_connection.currentState().accountId());
  const QString language = _language ? _language() : QString();
  // With token t1, account 7 and language en on record, a second call with the same values sends
  // nothing, while a switch to de sends t1 again with the new locale. An empty record equals no
  // value, so a first registration gets through.
  if (_token == token && _accountId == account && _languageTag == language) co_return;

  v0::ClientMessage command;
  auto* body = command.mutable_push_register();
  body->set_platform(std::string());
  body->set_token(token->toStdString());
  body->set_locale(language.toStdString());
  // Recorded after an accepted send; after a refusal the old record stays, so the next event tries
  // again.
  if (_connection.sendCommand(command)) {
    _token = token;
    _accountId = account;
    _languageTag = language;
  }
}

QCoro::Task<void> PushService::_refreshPermission() {
  const QkLifeToken life = _life.token();
  auto ask = _safe(_platform->permission());
  auto answer = co_await std::move(ask);
  if (!life) co_return;
  if (answer) _set(*answer);
}

void PushService::_set(PushPermission permission) {
  if (_disposed) return;
  set(PushState{permission, value().unsupported});
}

QCoro::Task<PushPermission> PushService::ensurePermission() {
  if (value().unsupported) co_return PushPermission::unsupported;
  const QkLifeToken life = _life.token();
  if (value().permission == PushPermission::notAsked) {
    auto ask = _safe(_platform->requestPermission());
    auto answer = co_await std::move(ask);
    if (!life) co_return answer.value_or(PushPermission::denied);
    // A failed request is stored as denied, so a later call no longer finds notAsked and does not
    // ask again. recheck can still replace it with the platform's answer.
    _set(answer.value_or(PushPermission::denied));
  }
  // Copied before the await below, because the service may be gone by the time _register returns.
  const PushPermission now = value().permission;
  if (now == PushPermission::granted) {
    auto reg = _register();
    co_await std::move(reg);
  }
  co_return now;
}

QCoro::Task<void> PushService::recheck() {
  if (value().unsupported) co_return;
  const QkLifeToken life = _life.token();
  auto refresh = _refreshPermission();
  co_await std::move(refresh);
  if (!life) co_return;
  if (value().permission == PushPermission::granted) {
    auto reg = _register();
    co_await std::move(reg);
  }
}

QCoro::Task<void> PushService::openSystemSettings() {
  auto open = _safeVoid(_platform->openSystemSettings());
  co_await std::move(open);
}

void PushService::languageChanged() {
  if (_disposed || value().unsupported) return;
  if (value().permission == PushPermission::granted) _register();
}

void PushService::unregister() {
  // Copied before the record is cleared, because the command needs it. Without a token on record
  // no command goes out.
  const std::optional<QString> token = _token;
  _forgetRegistration();
  if (!token) return;
  v0::ClientMessage command;
  auto* body = command.mutable_push_unregister();
  body->set_platform(std::string());
  body->set_token(token->toStdString());
  _connection.sendCommand(command);
}

void PushService::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_started) QObject::disconnect(_sessionListener);
  for (const auto& c : _subscriptions) QObject::disconnect(c);
  _subscriptions.clear();
  // Ending the value: listeners hear nothing more from it.
  blockSignals(true);
}

}  // namespace qk
