/*
 * Keeps a session with the gateway over a socket that may be replaced many times. _connect opens a
 * socket and sends the login; after a loss the retry timer, the app's return to the foreground or
 * the network signal starts it again. Incoming frames queue in _inbox, _drain has them decoded in
 * batches, and _handle updates the observables here, forwards the message to listeners, or both.
 * _generation, raised by each _dropSocket, ties attempts and batches to the socket they began
 * with, so code resuming after a co_await checks the life token first and then the generation.
 */
#include "core/connection/connection.h"

#include <QSet>
#include "core/outside_text.h"

#include <QMetaObject>
#include <QThreadPool>
#include <google/protobuf/arena.h>
#include <algorithm>
#include <cstddef>
#include <limits>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/pending_logout.h"
#include "core/connection/request_answer.h"
#include "core/log.h"
#include "core/platform/reachability.h"
#include "core/uuid.h"
#include "core/wire/server_message_body.h"
#include "core/wire/wire_enum.h"
#include "core/wire/wire_frame.h"

namespace qk {

namespace {

void log(const QString& text) { logLine(QStringLiteral("connection: ") + text); }

// Rethrows to find the type. The two connection errors are tried before std::exception so that
// their own message() is used. `error` must not be null: rethrowing a null pointer is undefined.
QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ServerNotVerified& e) {
    return e.message();
  } catch (const SocketOpenError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Rounds up, so a timer does not fire before the moment it stands for: 1 us and 1000 us both give
// 1 ms, 1001 us gives 2 ms. Truncating would turn the last 300 us of a wait into a 0 ms timer.
std::chrono::milliseconds ceilMs(std::chrono::microseconds us) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(us + std::chrono::microseconds(999));
}

struct WorkerResult {
  AsyncSignal signal;
  bool done = false;
};

}  // namespace

// The lambdas take the clock pointer as it is now, so `clock` has to be set before this call;
// without one the system clock stamps the refresh token. The store is held by raw pointer and must
// outlive the callbacks.
void ConnectionInputs::useSessionStore(SessionTokenStore& store) {
  SessionTokenStore* s = &store;
  Clock* c = clock;
  readRefreshToken = [s] { return s->readRefreshToken(); };
  onSessionToken = [s](const QString& token) { s->write(token); };
  onRefreshToken = [s, c](const QString& token) {
    s->writeRefreshToken(token, (c ? *c : Clock::system()).nowUs());
  };
}

// Holds the queue by raw pointer, like the store above. The acknowledgement passes on the token
// noted when the logout was sent, or nullopt when none was in memory then.
void ConnectionInputs::usePendingLogout(PendingLogout& queue) {
  PendingLogout* q = &queue;
  notePendingLogout = [q](const QString& token) { q->note(token); };
  onLogoutAcknowledged = [q](const std::optional<QString>& token) { q->acknowledged(token); };
  drainPendingLogouts = [q] { return q->drain(); };
}

// These timers come from the injected clock, so virtual time drives retries, heartbeats, silence
// and the MFA hold. _drainTimer is a plain QTimer and needs a turning event loop even under a
// virtual clock. The constructor opens no connection.
Connection::Connection(ConnectionInputs inputs, QObject* parent)
    : QObject(parent),
      _in(std::move(inputs)),
      _clock(_in.clock ? _in.clock : &Clock::system()),
      _lifecycle(_in.lifecycle ? _in.lifecycle : AppLifecycle::current()) {
  qRegisterMetaType<ServerMessagePtr>();
  _serverClock = std::make_unique<ServerClock>(*_clock);
  _delayGuard = std::make_unique<PriceDelayGuard>(*_clock);
  _pingMeter = std::make_unique<PingMeter>(*_clock);
  _delayedLimit = std::make_unique<PricesDelayedLimit>(*_delayGuard, *_clock, [this](const QString& reason) {
    if (!_disposed) _lose(reason);
  });
  _retryTimer = _clock->createTimer(this);
  _retryTimer->setSingleShot(true);
  connect(_retryTimer.get(), &Timer::timeout, this, [this] { _connect(); });
  _heartbeatTimer = _clock->createTimer(this);
  _heartbeatTimer->setSingleShot(false);
  connect(_heartbeatTimer.get(), &Timer::timeout, this, [this] { _sendHeartbeat(); });
  _inlineParser = std::make_unique<FrameParser>();
  _drainTimer.setSingleShot(true);
  connect(&_drainTimer, &QTimer::timeout, this, [this] { _drain(); });
  _silenceTimer = _clock->createTimer(this);
  _silenceTimer->setSingleShot(true);
  connect(_silenceTimer.get(), &Timer::timeout, this, [this] { _onSilenceTimer(); });
  _mfaHoldTimer = _clock->createTimer(this);
  _mfaHoldTimer->setSingleShot(true);
  connect(_mfaHoldTimer.get(), &Timer::timeout, this, [this] { _onMfaHoldOver(); });
}

// dispose() stops the timers and lets go of the socket. Ending _life then turns the tokens held by
// suspended coroutines false, so they return on resuming without reading freed members.
Connection::~Connection() {
  dispose();
  _life.end();
}

// ---------------------------------------------------------------- session life

void Connection::start(bool connectNow) {
  if (_disposed) return;
  // The listeners are connected once. A second start(true) goes straight to _connect, which does
  // nothing while an attempt runs or a socket exists.
  if (!_started) {
    _started = true;
    if (_lifecycle) {
      _lifecycleListener = connect(_lifecycle, &AppLifecycle::stateChanged, this,
                                   [this](AppLifecycle::State s) { _onLifecycle(s); });
    }
    if (_in.networkAvailable) {
      _networkSubscription = connect(_in.networkAvailable, &Reachability::networkAvailable, this, [this] {
        if (_foreground) _retryNow();
      });
    }
  }
  if (connectNow) _connect();
}

// Refused while an attempt runs or while a socket is open but not signed in yet. From a connected
// session it changes accounts: the socket goes, and _forgetAccountFigures zeroes the sequence
// numbers, so the new login carries last_server_seq 0 instead of the old session's position.
void Connection::submitLogin(const QString& login, const QString& password) {
  if (_disposed || currentState().is(SessionState::Kind::updateRequired) || _connecting) return;
  if (_socket) {
    if (!_isConnected()) return;
    _dropSocket();
    _forgetAccountFigures();
  }
  _cancelRetry();
  _clearMfa();
  _login = login;
  _password = password;
  _sessionToken.reset();
  _refreshToken.reset();
  _resetBackoff();
  _firstFailure.reset();
  _setState(SessionState::connecting());
  _connect();
}

void Connection::submitMfaCode(const QString& code) {
  if (_disposed) return;
  const auto& s = currentState();
  // A code is also taken while reconnecting with an earlier one, so a new code can replace the one
  // waiting for its retry. The password that goes with it was put aside by _handle; once the hold
  // timer has wiped it, the sign-in counts as expired.
  const bool accepted = s.is(SessionState::Kind::mfaRequired) ||
                        (s.is(SessionState::Kind::reconnecting) && _mfaCode.has_value());
  if (!accepted || _connecting || _socket) return;
  if (!_mfaPassword || !_login) {
    _stop(SessionState::authFailed(std::nullopt, false, true));
    return;
  }
  _cancelRetry();
  _password.reset();
  _sessionToken.reset();
  _refreshToken.reset();
  _mfaCode = code;
  _resetBackoff();
  _firstFailure.reset();
  _setState(SessionState::connecting());
  _connect();
}

// Signs in by token alone, so login, password and session token are cleared. Unlike
// switchWithRefresh it gives way to whatever is under way: with an attempt running or a socket
// open it does nothing.
void Connection::submitRefresh(const QString& refreshToken) {
  if (_disposed || _isConnected() || currentState().is(SessionState::Kind::updateRequired) ||
      _connecting || _socket) {
    return;
  }
  _cancelRetry();
  _login.reset();
  _password.reset();
  _sessionToken.reset();
  _refreshToken = refreshToken;
  _resetBackoff();
  _firstFailure.reset();
  _setState(SessionState::connecting());
  _connect();
}

void Connection::switchWithRefresh(const QString& refreshToken) {
  if (_disposed) return;
  // This also works in the middle of an attempt. _connect below then returns at once because
  // _connecting is set, but the raised generation makes the running attempt throw its result away,
  // and _connectIfRestarted begins anew with the token set here.
  _dropSocket();
  _cancelRetry();
  forgetSession();
  _forgetAccountFigures();
  _refreshToken = refreshToken;
  _resetBackoff();
  _firstFailure.reset();
  _setState(SessionState::connecting());
  _connect();
}

void Connection::retry() {
  const auto& s = currentState();
  if (s.isAuthFailed() || s.is(SessionState::Kind::cannotVerify)) restart();
}

// Starts over with the credentials still in memory and a fresh backoff. Like switchWithRefresh it
// may interrupt a running attempt, which then restarts itself through _connectIfRestarted.
void Connection::restart() {
  if (_disposed) return;
  _dropSocket();
  _cancelRetry();
  _firstFailure.reset();
  _resetBackoff();
  _setState(SessionState::connecting());
  _connect();
}

void Connection::retryNow() {
  if (!_disposed) _retryNow();
}

void Connection::forgetSession() {
  _login.reset();
  _password.reset();
  _sessionToken.reset();
  _refreshToken.reset();
  _renewedRefreshToken.reset();
  _clearMfa();
}

void Connection::leaveSession(std::optional<QString> deletedLogin, bool expired, bool temporaryId) {
  if (_disposed) return;
  _dropSocket();
  _cancelRetry();
  forgetSession();
  _forgetAccountFigures();
  _serverClock->forget();
  _firstFailure.reset();
  _resetBackoff();
  // The two flags swap places here: this method takes expired before temporaryId, authFailed takes
  // them the other way round. Both are bool, so the compiler would not notice a mix-up.
  _setState(SessionState::authFailed(std::move(deletedLogin), temporaryId, expired));
}

std::optional<QString> Connection::sendLogout() {
  if (_disposed) return std::nullopt;
  // The token from the last LoginAck or SessionRenewed wins over the one the sign-in was started
  // with. It is noted before anything is sent, so the logout is on record even when there is no
  // connection and the method returns nullopt.
  const std::optional<QString> token = _renewedRefreshToken ? _renewedRefreshToken : _refreshToken;
  if (token) {
    if (_in.notePendingLogout) _in.notePendingLogout(*token);
  } else if (_in.readRefreshToken) {
    // Not awaited: the record is made when the read comes back in time.
    [](Clock& clock, std::function<QCoro::Task<std::optional<QString>>()> read,
       std::function<void(const QString&)> note) -> QCoro::Task<> {
      // What the coroutine needs comes in as parameters, not captures: the lambda object is gone
      // after this statement, while parameters live on in the coroutine's frame.
      try {
        auto r = co_await awaitWithin<std::optional<QString>>(clock, kRefreshReadLimit, read());
        // Two optionals are nested here: the outer one says that the read finished in time, the
        // inner one that a token was stored. An empty token is not noted.
        if (r.ok() && *r.value && !(*r.value)->isEmpty() && note) note(**r.value);
      } catch (...) {
      }
    }(*_clock, _in.readRefreshToken, _in.notePendingLogout);
  }
  if (!_isConnected() || !_socket) return std::nullopt;
  const QString id = newUuidV4();
  // Remembers which socket carries the logout, so that _dropSocket hands this one to
  // _closeLogoutSocket to wait for the ack instead of closing it at once.
  _logoutSocket = _socket.get();
  _logoutToken = token;
  v0::ClientMessage m;
  m.mutable_logout_request()->set_client_request_id(id.toStdString());
  _send(m);
  return id;
}

void Connection::dispose() {
  if (_disposed) return;
  // Set first: from here on _setState, _send and _connect do nothing, and a resuming attempt gives
  // up. A second call returns above, which lets the destructor call dispose() again.
  _disposed = true;
  _dropSocket();
  _cancelRetry();
  _mfaHoldTimer->stop();
  disconnect(_lifecycleListener);
  disconnect(_networkSubscription);
  _messages.close();
  _delayedLimit.reset();
  // Nothing will answer the requests still waiting: they end now (each
  // resumes on a later turn, not inside this call).
  endRequestWaits(_messages);
}

// ---------------------------------------------------------------- connect

QCoro::Task<> Connection::_connect() {
  // One attempt or one socket at a time. Callers need not check this themselves; a call that comes
  // too early is simply dropped.
  if (_connecting || _socket || _disposed) co_return;
  _connecting = true;
  // Compared again after the waits. If this is 4 and restart() runs while the socket opens,
  // _generation becomes 5: the opened socket is closed unused and, as the state is connecting, a
  // new attempt follows.
  const uint64_t generation = _generation;
  const QkLifeToken life = _life.token();
  try {
    if (_in.drainPendingLogouts) {
      QCoro::Task<void> drain = [](auto& f) -> QCoro::Task<void> { co_await f(); }(_in.drainPendingLogouts);
      auto r = co_await awaitWithin<void>(*_clock, kPendingLogoutLimit, std::move(drain));
      // Comes before any use of a member: the connection may have been destroyed during the wait,
      // and then even resetting _connecting would write to freed memory.
      if (!life) co_return;
      // A logout that could not be delivered delays the sign-in up to the limit but does not stop
      // it.
      if (r.timedOut) {
        log(QStringLiteral("pending logout: not delivered within 6 s"));
      } else if (r.error) {
        log(QStringLiteral("pending logout: ") + describe(r.error));
      }
    }
    if (generation != _generation || _disposed) {
      _connecting = false;
      _connectIfRestarted();
      co_return;
    }

    std::unique_ptr<WireSocket> socket;
    std::exception_ptr openError;
    try {
      socket = co_await _in.openSocket();
    } catch (...) {
      openError = std::current_exception();
    }
    if (!life) co_return;
    // A null socket without an exception is treated as a failed open, so it takes the retry path
    // below and is not dereferenced later.
    if (!socket && !openError) openError = std::make_exception_ptr(SocketOpenError(QStringLiteral("no socket")));
    if (openError) {
      _connecting = false;
      // A failure of an attempt that has been replaced must neither change the state nor schedule
      // a retry, since both now belong to its successor.
      if (generation != _generation || _disposed) {
        _connectIfRestarted();
        co_return;
      }
      bool notVerified = false;
      try {
        std::rethrow_exception(openError);
      } catch (const ServerNotVerified&) {
        notVerified = true;
      } catch (...) {
      }
      // An unverified server stops the connection without a retry, before the login message is
      // built, so no credentials leave the device. Other open failures are retried with backoff.
      if (notVerified) {
        log(QStringLiteral("server not verified, nothing sent: ") + describe(openError));
        _stop(SessionState::cannotVerify());
      } else {
        log(QStringLiteral("connect failed: ") + describe(openError));
        _scheduleRetry();
      }
      co_return;
    }

    std::optional<QByteArray> deviceKey;
    if (_login && _in.loadDeviceKey) {
      std::exception_ptr keyError;
      try {
        deviceKey = co_await _in.loadDeviceKey(*_login);
      } catch (...) {
        keyError = std::current_exception();
      }
      if (!life) co_return;
      // A device key that can't be read does not fail the attempt; the login goes out without the
      // field.
      if (keyError) {
        log(QStringLiteral("device key not read: ") + describe(keyError));
        deviceKey.reset();
      }
    }

    // Cleared before the check, because _connectIfRestarted calls _connect, which returns at once
    // while _connecting is set.
    _connecting = false;
    if (generation != _generation || _disposed || currentState().isTerminal()) {
      socket->close();
      socket.release()->deleteLater();
      _connectIfRestarted();
      co_return;
    }
    // Has to come before _send, which needs _socket. It also sets _clientSeq to 0, so the login is
    // sent as client_seq 1.
    _attach(std::move(socket));

    std::optional<QString> password;
    if (!_mfaCode) {
      // A retry after a lost attempt finds _password already cleared and falls back on
      // _keptPassword, but only with a login to go with it; a sign-in by refresh token sends none.
      // _passwordSent lets _handleError tell a rate limit on this login from other rate limits.
      password = _password ? _password : (_login ? _keptPassword : std::nullopt);
      _passwordSent = password.has_value();
    } else {
      password = _mfaPassword;
      _passwordSent = false;
    }
    v0::ClientMessage m;
    auto* login = m.mutable_login();
    const auto text = [](const std::optional<QString>& s) { return s ? s->toStdString() : std::string(); };
    login->set_token(_in.config.developerToken.toStdString());
    login->set_device_id(_in.deviceId.toStdString());
    login->set_app_version(_in.config.appVersion.toStdString());
    login->set_platform(_in.config.platformName.toStdString());
    login->set_last_server_seq(_resumeSeq);
    login->set_login(text(_login));
    login->set_password(text(password));
    login->set_session_token(text(_sessionToken));
    login->set_mfa_code(text(_mfaCode));
    login->set_refresh_token(text(_refreshToken));
    if (deviceKey) login->set_device_key(deviceKey->toStdString());
    login->set_app_brand_id(_in.config.brandId.toStdString());
    _send(m);
    // Kept so that a connection lost before the answer can be retried without asking the user
    // again. _onLoginAck wipes it through _clearMfa.
    if (_password) _keptPassword = _password;
    _password.reset();
  } catch (...) {
    // Any other failure of the attempt is retried like a failed open; the
    // socket it may have attached goes first.
    if (!life) co_return;
    const QString reason = describe(std::current_exception());
    _connecting = false;
    if (_disposed) co_return;
    if (generation != _generation) {
      _connectIfRestarted();
      co_return;
    }
    log(QStringLiteral("connect failed: ") + reason);
    if (_socket) _dropSocket();
    _scheduleRetry();
  }
}

// The state tells whether a new attempt is wanted: the methods that restart set connecting before
// they call _connect. After dispose() or in another state, such as one set by leaveSession,
// nothing is started.
void Connection::_connectIfRestarted() {
  if (currentState().is(SessionState::Kind::connecting) && !_disposed) _connect();
}

void Connection::_scheduleRetry() {
  if (_disposed || currentState().isTerminal()) return;
  const int64_t now = _clock->nowUs();
  if (!_firstFailure) _firstFailure = now;
  // In the background no timer is started and the state carries no retry time; _onLifecycle calls
  // _retryNow when the app comes back.
  if (!_foreground) {
    _setState(SessionState::reconnecting(_backoff.attempts() + 1, std::nullopt, *_firstFailure));
    return;
  }
  // The delay is rounded first and then used for both the timer and the announced time, so the two
  // agree: 1500.2 ms becomes 1501 ms, and the state names now + 1,501,000 us.
  const auto delay = ceilMs(_backoff.next(std::chrono::microseconds(now - *_firstFailure)));
  _setState(SessionState::reconnecting(_backoff.attempts(), now + delay.count() * 1000, *_firstFailure));
  _retryTimer->stop();
  _retryTimer->start(delay);
}

void Connection::_lose(const QString& reason) {
  log(QStringLiteral("connection lost: ") + reason);
  _dropSocket();
  _scheduleRetry();
}

void Connection::_dropSocket() {
  // Raised even when there is no socket, since an attempt still opening one has to be made stale
  // as well.
  ++_generation;
  std::unique_ptr<WireSocket> socket = std::move(_socket);
  if (socket) {
    // Disconnected before the close, so that the socket's own end is not queued as a fresh loss.
    // It is deleted later because this call may come from inside one of its signals.
    disconnect(socket.get(), nullptr, this, nullptr);
    socket->setFrameSink({});
    if (_logoutSocket && _logoutSocket == socket.get()) {
      _closeLogoutSocket(std::move(socket), _logoutToken);
    } else {
      socket->close();
      socket.release()->deleteLater();
    }
  }
  _logoutSocket = nullptr;
  _logoutToken.reset();
  _heartbeatTimer->stop();
  _silenceTimer->stop();
  _pingMeter->_forgetPing();
  _inbox.clear();
  _inboxEnded = false;
  _clearHeld();
  // _attach zeroes _serverSeq, so a socket that fell before its first message must not overwrite
  // the resume point. After 120 messages the value is 120, and it stays 120 if the next socket
  // ends without a message.
  if (_serverSeq > 0) _resumeSeq = _serverSeq;
}

void Connection::_closeLogoutSocket(std::unique_ptr<WireSocket> socket, std::optional<QString> token) {
  struct Watch {
    AsyncSignal acked;
    bool seen = false;
  };
  auto watch = std::make_shared<Watch>();
  WireSocket* s = socket.get();
  auto acknowledged = _in.onLogoutAcknowledged;
  // Only a LogoutAck matters on this socket now.
  connect(s, &WireSocket::frameReceived, s, [acknowledged, token, watch](const QByteArray& frame) {
    auto decoded = decodeServerFrame(frame);
    if (!decoded || !decoded.envelope().has_logout_ack()) return;
    if (acknowledged) acknowledged(token);
    watch->seen = true;
    watch->acked.fire();
  });
  // The socket drops incoming frames once our close frame is out, so the
  // ack is awaited first; the whole close still takes at most 500 ms.
  [](std::unique_ptr<WireSocket> socket, Clock& clock, std::shared_ptr<Watch> watch) -> QCoro::Task<> {
    try {
      const int64_t deadline = clock.monotonicUs() + kLogoutCloseLimit.count() * 1000;
      if (!watch->seen) {
        auto ack = [](std::shared_ptr<Watch> w) -> QCoro::Task<void> {
          if (!w->seen) co_await qCoro(&w->acked, &AsyncSignal::fired);
        }(watch);
        co_await awaitWithin<void>(clock, kLogoutCloseLimit, std::move(ack));
      }
      // What the ack wait left of the limit. An ack after 180 of the 500 ms leaves 320 ms for a
      // flushed close; without an ack the socket is closed at once.
      const auto left = std::chrono::milliseconds((deadline - clock.monotonicUs()) / 1000);
      bool closed = false;
      if (watch->seen && left.count() > 0) {
        auto r = co_await awaitWithin<void>(clock, left, socket->closeAfterFlush());
        closed = r.ok();
      }
      if (!closed) socket->close();
    } catch (...) {
      socket->close();
    }
    socket->disconnect();
    socket.release()->deleteLater();
    // Ends the ack wait that the time limit left behind.
    watch->acked.fire();
  }(std::move(socket), *_clock, watch);
}

// Run when the account may change. Zeroing both sequence numbers matters as much as the figures:
// _resumeSeq goes out with the next login and would name a position in another account's session.
void Connection::_forgetAccountFigures() {
  _account.set(nullptr);
  _accountCurrency.set(std::nullopt);
  _accountSettings.set(nullptr);
  _profile.set(nullptr);
  _serverLoginName.reset();
  _protocolVersion.set(std::nullopt);
  _serverSeq = 0;
  _resumeSeq = 0;
}

// Ends the session in a state that is not retried by itself. For mfaRequired the put-aside
// password survives and the hold timer starts over, also after a wrong code, so another code can
// be tried; other states wipe it. The state is published last, so a listener that submits a new
// login at once finds no socket in its way.
void Connection::_stop(SessionStatePtr state) {
  _dropSocket();
  _cancelRetry();
  _firstFailure.reset();
  _resetBackoff();
  if (state->is(SessionState::Kind::mfaRequired)) {
    _mfaCode.reset();
    _keptPassword.reset();
    _startMfaHold();
  } else {
    _clearMfa();
  }
  _setState(std::move(state));
}

void Connection::_setState(SessionStatePtr state) {
  if (_disposed) return;
  // A new state starts the price delay measurement afresh. Outside connected the server clock and
  // the open ping go too, as they belong to the socket that is gone.
  _delayGuard->reset();
  if (!state->is(SessionState::Kind::connected)) {
    _serverClock->clear();
    _pingMeter->_forgetPing();
  }
  _state.set(std::move(state));
}

void Connection::_clearMfa() {
  _mfaPassword.reset();
  _keptPassword.reset();
  _mfaCode.reset();
  _mfaHoldTimer->stop();
}

void Connection::_startMfaHold() {
  _mfaHoldTimer->stop();
  _mfaHoldTimer->start(kMfaHold);
}

void Connection::_onMfaHoldOver() {
  // Read before _clearMfa wipes the code. With a code still unanswered the sign-in ends as
  // expired; without one the state stays as it is, and the next submitMfaCode finds no password
  // and reports the expiry.
  const bool pending = _mfaCode.has_value();
  _clearMfa();
  if (pending && !_isConnected() && !_disposed) _stop(SessionState::authFailed(std::nullopt, false, true));
}

// Skips the rest of the backoff delay but not its history: the attempt number and the time of the
// first failure are carried over, and _backoff is not reset. In states other than reconnecting it
// does nothing, so a network signal can't revive a stopped session.
void Connection::_retryNow() {
  const auto state = _state.value();
  if (!state->is(SessionState::Kind::reconnecting) || _connecting || _socket) return;
  _cancelRetry();
  _setState(SessionState::reconnecting(state->attempt(), _clock->nowUs(), state->firstFailureUs()));
  _connect();
}

void Connection::_onLifecycle(AppLifecycle::State s) {
  if (_disposed) return;
  if (s == AppLifecycle::State::paused) {
    _foreground = false;
    const auto state = _state.value();
    // An active timer means that the app is waiting between attempts. An attempt already running
    // and an open socket are left alone when the app is paused.
    if (state->is(SessionState::Kind::reconnecting) && _retryTimer->isActive()) {
      _cancelRetry();
      _setState(SessionState::reconnecting(state->attempt(), std::nullopt, state->firstFailureUs()));
    }
  } else if (s == AppLifecycle::State::resumed) {
    _foreground = true;
    _retryNow();
  }
}

void Connection::_resetBackoff() { _backoff.reset(); }

void Connection::_cancelRetry() { _retryTimer->stop(); }

// ---------------------------------------------------------------- inbound

void Connection::_attach(std::unique_ptr<WireSocket> socket) {
  _socket = std::move(socket);
  // Both counters begin again with each socket: the first server message must carry seq 1.
  _clientSeq = 0;
  _serverSeq = 0;
  WireSocket* s = _socket.get();
  // The socket hands each frame straight to the inbox; sockets that only
  // signal their frames are heard too.
  s->setFrameSink([this](const QByteArray& frame) { _enqueue(frame); });
  connect(s, &WireSocket::frameReceived, this, [this](const QByteArray& frame) { _enqueue(frame); });
  connect(s, &WireSocket::failed, this, [this, s](const QString& error) {
    log(QStringLiteral("socket error: ") + error);
    // Disconnecting at the first of failed and ended keeps the other from queueing a second end.
    // The end goes behind the frames already received, so those are still handled before the
    // connection counts as lost.
    disconnect(s, nullptr, this, nullptr);
    s->setFrameSink({});
    _enqueueEnd();
  });
  connect(s, &WireSocket::ended, this, [this, s] {
    disconnect(s, nullptr, this, nullptr);
    s->setFrameSink({});
    _enqueueEnd();
  });
  _armSilence();
  s->startReading();
}

// Frames after the end marker are never handled, so they are not kept.
void Connection::_enqueue(const QByteArray& frame) {
  if (_inboxEnded) return;
  _inbox.push_back(frame);
  _scheduleDrain();
}

void Connection::_enqueueEnd() {
  _inboxEnded = true;
  _scheduleDrain();
}

void Connection::_scheduleDrain() {
  // Many frames arriving in one turn share a single drain.
  if (_drainScheduled) return;
  _drainScheduled = true;
  // A zero-delay timer: the next turn of the event loop, without waking the
  // loop through a posted event for every batch.
  _drainTimer.start(0);
}

QCoro::Task<> Connection::_drain() {
  _drainScheduled = false;
  // While the loop waits for the worker, the timer may call this again. Returning is enough: the
  // running loop looks at _inbox once more before it ends, and two loops would handle messages out
  // of order.
  if (_draining) co_return;
  const QkLifeToken life = _life.token();
  _draining = true;
  bool failed = false;
  try {
    co_await _drainLoop();
  } catch (const std::exception& e) {
    failed = true;
    if (life) log(QStringLiteral("drain failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    failed = true;
    if (life) log(QStringLiteral("drain failed: unknown error"));
  }
  if (!life) co_return;
  _draining = false;
  // Without this, what is left after an exception would wait for the next frame. The message that
  // threw has already been taken out of _held, so it is not handled twice.
  if (failed && (!_held.empty() || !_inbox.empty() || _inboxEnded) && !_disposed) _scheduleDrain();
}

QCoro::Task<> Connection::_drainLoop() {
  const QkLifeToken life = _life.token();
  int64_t turnStart = _clock->monotonicUs();
  while ((!_held.empty() || !_inbox.empty() || _inboxEnded) && !_disposed) {
    // Messages left over from an earlier turn come first; new frames are not decoded until they
    // are done, which keeps the server's order.
    if (_held.empty()) {
      if (_clock->monotonicUs() - turnStart >= kDrainTurnLimit.count()) {
        // Frames that arrived meanwhile wait for the next turn.
        _scheduleDrain();
        co_return;
      }
      const uint64_t generation = _generation;
      // The whole inbox is the batch; the spare keeps its capacity for the next.
      std::vector<QByteArray> frames = std::move(_spareInbox);
      frames.clear();
      // Swapping leaves _inbox empty but with the spare's capacity, so frames that arrive during a
      // worker decode collect there for the next batch. The end marker moves along with the frames
      // it follows.
      frames.swap(_inbox);
      const bool ended = _inboxEnded;
      _inboxEnded = false;
      qsizetype bytes = 0;
      if (int(frames.size()) <= kInlineDecodeMax) {
        for (const QByteArray& f : frames) bytes += f.size();
      }
      Decoded decoded;
      // Either many frames or many bytes send the batch to the worker. The bytes are added up
      // above only for small counts, since a large count has already decided it.
      if (int(frames.size()) > kInlineDecodeMax || bytes > kInlineDecodeBytes) {
        // The frames cross to the worker as they are, parsed where their bytes
        // lie; the worker lets go of them and hands the empty list back.
        decoded = co_await _decodeOnWorker(frames);
        if (!life) co_return;
        _spareInbox = std::move(frames);
        // The answer comes in a turn of its own.
        turnStart = _clock->monotonicUs();
      } else {
        decoded = _decodeInline(frames);
        _spareInbox = std::move(frames);
      }
      // One bad frame voids its whole batch: the good messages before it are not handled, and the
      // connection is replaced. If the socket changed during the decode, the error belongs to the
      // old one and is ignored.
      if (decoded.error) {
        if (generation == _generation) _lose(QStringLiteral("undecodable frame: ") + *decoded.error);
        continue;
      }
      if (generation != _generation) continue;
      _held = std::move(decoded.messages);
      _heldSymbolLists = std::move(decoded.symbolLists);
      _heldNext = 0;
      _heldGeneration = generation;
      _heldEnded = ended;
    }
    const uint64_t generation = _heldGeneration;
    bool all = generation == _generation;
    // One reading of the monotonic time serves a stretch of ticks; any other
    // message may be heavy, so the time is read after it.
    int64_t mono = _clock->monotonicUs();
    size_t sinceReading = 0;
    while (all && _heldNext < _held.size()) {
      // Handling may drop the socket, which lets go of the held messages.
      const ServerMessagePtr m = std::move(_held[_heldNext++]);
      // `m` keeps the message alive on its own, as handling may run _clearHeld through
      // _dropSocket.
      const bool handled = _handle(m, mono);
      if (!handled) {
        all = false;
        break;
      }
      // A listener may have dropped the socket: the rest belongs to it.
      if (generation != _generation) {
        all = false;
        break;
      }
      // Ticks share a time reading, so the turn limit is checked after kMessagesPerTimeReading of
      // them or after a message of another kind. _heldNext marks where the next turn goes on.
      if (++sinceReading == kMessagesPerTimeReading || m->body_case() != v0::ServerMessage::kTick) {
        sinceReading = 0;
        mono = _clock->monotonicUs();
        if (_heldNext < _held.size() && mono - turnStart >= kDrainTurnLimit.count()) {
          // The rest of the batch, and frames that arrive meanwhile, wait for
          // the next turn.
          _scheduleDrain();
          co_return;
        }
      }
    }
    const bool ended = _heldEnded;
    _clearHeld();
    // The end counts once the batch before it is fully handled. An end marker without frames gives
    // an empty batch, skips the loop above and arrives here as well. If a listener dropped the
    // socket meanwhile, the end is no longer news.
    if (all && ended && generation == _generation) {
      const auto code = _socket ? _socket->closeCode() : std::nullopt;
      _lose(QStringLiteral("closed by server (code %1)")
                .arg(code ? QString::number(*code) : QStringLiteral("none")));
    }
  }
}

void Connection::_clearHeld() {
  _held.clear();
  _heldSymbolLists.clear();
  _heldNext = 0;
  _heldEnded = false;
}

namespace {

// Up to this many consecutive messages of a batch share one arena, whose
// first block is part of the same allocation: small messages then cost no
// allocation of their own. A holder of one message keeps its group's
// memory (a few kilobytes), never a whole batch.
constexpr int kGroupSize = 16;

// `block` is declared before `arena` because the arena allocates from it; members are destroyed in
// reverse order, so the memory outlasts the arena.
struct MessageGroup {
  alignas(std::max_align_t) char block[4096];
  google::protobuf::Arena arena{block, sizeof block};
};

}  // namespace

// Parses each frame into the message that will be shared, so nothing is
// moved after.
class Connection::FrameParser {
 public:
  ServerMessagePtr parse(const QByteArray& frame, std::optional<QString>& error) {
    return parse(frame.constData(), frame.size(), error);
  }
  ServerMessagePtr parse(const char* data, qsizetype size, std::optional<QString>& error) {
    // Frames 1 to 16 go into one group and the 17th opens the next. The parser lets go of the old
    // group here, which then lives as long as its messages are held.
    if (!_group || _inGroup == kGroupSize) {
      _group = std::make_shared<MessageGroup>();
      _inGroup = 0;
    }
    ++_inGroup;
    auto* m = google::protobuf::Arena::CreateMessage<v0::ServerMessage>(&_group->arena);
    // ParseFromArray takes an int, so a frame whose size does not fit counts as undecodable
    // instead of being cut short by the conversion.
    if (size <= std::numeric_limits<int>::max() && m->ParseFromArray(data, int(size))) {
      // An aliasing pointer: it points at the message but shares ownership of the group, whose
      // arena holds the message.
      return ServerMessagePtr(_group, m);
    }
    // The one wording of decode failures.
    error = decodeServerFrame(QByteArray::fromRawData(data, size)).error();
    // `error` must be set whenever nullptr is returned, because _drainLoop recognises a failed
    // batch by it.
    if (error->isEmpty()) error = QStringLiteral("cannot decode frame");
    return nullptr;
  }

 private:
  std::shared_ptr<MessageGroup> _group;
  int _inGroup = 0;
};

Connection::Decoded Connection::_decodeAll(const std::vector<QByteArray>& frames) {
  Decoded out;
  out.messages.reserve(frames.size());
  // A parser of its own: _inlineParser is used on the UI thread and has no lock.
  FrameParser parser;
  for (const QByteArray& f : frames) {
    auto m = parser.parse(f, out.error);
    if (!m) {
      out.messages.clear();
      return out;
    }
    // A long symbol list is copied and neutralised here, off the UI thread.
    if (m->body_case() == v0::ServerMessage::kSymbolList)
      out.symbolLists.emplace_back(m.get(), _symbolListOf(m->symbol_list()));
    out.messages.push_back(std::move(m));
  }
  return out;
}

Connection::SymbolListPtr Connection::_symbolListOf(const v0::SymbolList& list) {
  const auto& briefs = list.symbols();
  auto kept = std::make_shared<std::vector<v0::SymbolBrief>>(briefs.begin(), briefs.end());
  // Descriptions are only ever shown: neutralised once here. Names stay
  // as sent (they are the wire's keys) and are neutralised where shown.
  for (v0::SymbolBrief& s : *kept) {
    if (!s.description().empty()) s.set_description(neutralisedBidiUtf8(s.description()));
  }
  return kept;
}

// Frames this large are timed one by one. Smaller ones decode in a few
// microseconds and are timed as a run, which saves a clock reading per
// frame; a run only shows up when something held the thread.
constexpr qsizetype kTimedFrameBytes = 1024;

Connection::Decoded Connection::_decodeInline(const std::vector<QByteArray>& frames) {
  Decoded out;
  out.messages.reserve(frames.size());
  // Kept across batches: a run of small batches fills one group.
  FrameParser& parser = *_inlineParser;
  int64_t mark = _clock->monotonicUs();
  qsizetype runBytes = 0;
  // For frames of 200, 300 and 4096 bytes, the first two are timed together as 500 bytes just
  // before the third is parsed, and the third is then timed alone. Moving `mark` each time keeps
  // one measurement out of the next.
  const auto timed = [&](qsizetype bytes) {
    const int64_t now = _clock->monotonicUs();
    const int64_t took = now - mark;
    mark = now;
    if (took > 1000) log(QStringLiteral("slow decode: %1 us for %2 bytes").arg(took).arg(bytes));
  };
  for (const auto& f : frames) {
    const bool alone = f.size() >= kTimedFrameBytes;
    if (alone && runBytes > 0) {
      timed(runBytes);
      runBytes = 0;
    }
    auto m = parser.parse(f, out.error);
    if (alone) {
      timed(f.size());
    } else {
      runBytes += f.size();
    }
    if (!m) {
      out.messages.clear();
      return out;
    }
    out.messages.push_back(std::move(m));
  }
  if (runBytes > 0) timed(runBytes);
  return out;
}

QCoro::Task<Connection::Decoded> Connection::_decodeOnWorker(std::vector<QByteArray>& frames) {
  struct State {
    AsyncSignal signal;
    std::vector<QByteArray> frames;
    Decoded result;
    bool done = false;
  };
  // Shared by the coroutine, the worker and the posted call, so it stays alive whichever of them
  // finishes last, even if the connection is destroyed first.
  auto state = std::make_shared<State>();
  state->frames = std::move(frames);
  // Only the worker touches the state until it posts the answer; the post
  // orders its writes before the UI thread's reads.
  QThreadPool::globalInstance()->start([state] {
    Decoded d;
    try {
      d = _decodeAll(state->frames);
    } catch (const std::exception& e) {
      d.messages.clear();
      d.error = QString::fromUtf8(e.what());
    }
    // The frames' bytes are let go here, off the UI thread; the list keeps
    // its capacity.
    state->frames.clear();
    state->result = std::move(d);
    QMetaObject::invokeMethod(
        &state->signal,
        [state] {
          state->done = true;
          state->signal.fire();
        },
        Qt::QueuedConnection);
  });
  // `done` is set by the queued call on this thread, not by the worker, so the answer can't slip
  // in between this check and the wait.
  if (!state->done) co_await qCoro(&state->signal, &AsyncSignal::fired);
  frames = std::move(state->frames);
  co_return std::move(state->result);
}

// Every accepted message moves the deadline; the timer itself is only
// restarted when it fires early, which keeps timer churn off the hot path.
void Connection::_armSilence() { _armSilenceAt(_clock->monotonicUs()); }

void Connection::_armSilenceAt(int64_t monotonicUs) {
  _silenceDeadlineUs = monotonicUs + kSilenceLimit.count() * 1000;
  if (!_silenceTimer->isActive()) _silenceTimer->start(kSilenceLimit);
}

void Connection::_onSilenceTimer() {
  // A message handled 6 s after the start moves the deadline to 21 s. The timer fires at 15 s,
  // finds 6 s left and starts again for those; with nothing left the connection counts as lost.
  const int64_t left = _silenceDeadlineUs - _clock->monotonicUs();
  if (left > 0) {
    _silenceTimer->start(ceilMs(std::chrono::microseconds(left)));
    return;
  }
  _lose(QStringLiteral("no server message for 15 s"));
}

// Returns false when the socket was dropped here, which makes the caller abandon the rest of the
// batch. State held in this class is updated before the message is forwarded, so listeners see the
// new values.
bool Connection::_handle(const ServerMessagePtr& message, int64_t mono) {
  const uint64_t expected = _serverSeq + 1;
  // Sequence numbers have to run without gaps: after 7, a 9 is reported as "expected 8, got 9" and
  // the connection is replaced. A repeated number fails the same check.
  if (message->seq() != expected) {
    _lose(QStringLiteral("sequence gap: expected %1, got %2").arg(expected).arg(message->seq()));
    return false;
  }
  _serverSeq = message->seq();
  // The silence timer runs while the socket is attached; only its deadline moves.
  _silenceDeadlineUs = mono + kSilenceLimit.count() * 1000;
  bool forward = true;
  bool answer = true;
  switch (whichBody(*message)) {
    case ServerMessage_Body::loginAck:
      forward = false;
      if (message->login_ack().mfa_required()) {
        // Must come before _stop, which clears _keptPassword; submitMfaCode needs the password
        // again to send it with the code.
        if (_keptPassword) _mfaPassword = _keptPassword;
        _stop(SessionState::mfaRequired(false));
        answer = false;
      } else {
        _onLoginAck(message->login_ack());
      }
      break;
    case ServerMessage_Body::heartbeat:
      forward = false;
      _caughtUp(*_serverClock, *_delayGuard, message->heartbeat().ts_us());
      _pingMeter->_measurePing(message->heartbeat().echo_ts_us());
      break;
    case ServerMessage_Body::serverTime:
      forward = false;
      _caughtUp(*_serverClock, *_delayGuard, message->server_time().ts_us());
      break;
    case ServerMessage_Body::tick: {
      const auto& tick = message->tick();
      _tickLagAt(*_serverClock, *_delayGuard, tick.gw_ts_us(), mono);
      // Keeps the largest tick time, so a tick that arrives out of order does not turn it back.
      if (!_lastTickUs || tick.ts_us() > *_lastTickUs) _lastTickUs = tick.ts_us();
      break;
    }
    case ServerMessage_Body::dayStats: {
      const QString symbol = QString::fromStdString(message->day_stats().symbol());
      // Statistics may still arrive after an unsubscribe; without the check they would bring back
      // the entry that unsubscribe() removed.
      if (std::find(_subscriptions.begin(), _subscriptions.end(), symbol) != _subscriptions.end()) {
        _dayStats[symbol] = message->day_stats();
      }
      break;
    }
    case ServerMessage_Body::error: {
      const bool handled = _handleError(message->error(), message);
      forward = !handled;
      answer = !handled;
      break;
    }
    case ServerMessage_Body::sessionRenewed:
      forward = false;
      _onSessionRenewed(message->session_renewed());
      break;
    case ServerMessage_Body::symbolList: {
      SymbolListPtr kept;
      // A batch decoded on the worker brings its lists ready-made, matched by message address.
      // Nothing is found for a batch decoded inline, and the list is then built below.
      for (auto& [of, list] : _heldSymbolLists) {
        if (of == message.get()) {
          kept = std::move(list);
          of = nullptr;
          break;
        }
      }
      _symbols.set(kept ? std::move(kept) : _symbolListOf(message->symbol_list()));
      break;
    }
    case ServerMessage_Body::accountUpdate:
      _accountCurrency.set(QString::fromStdString(message->account_update().currency()));
      // Points into the message without copying, so the message's group stays in memory while this
      // value is held. The currency is set first, so a listener to the account finds the matching
      // one.
      _account.set(std::shared_ptr<const v0::AccountUpdate>(message, &message->account_update()));
      break;
    case ServerMessage_Body::snapshot:
      _accountCurrency.set(QString::fromStdString(message->snapshot().account().currency()));
      _account.set(std::shared_ptr<const v0::AccountUpdate>(message, &message->snapshot().account()));
      break;
    case ServerMessage_Body::accountSettings: {
      switch (knownOrZero(message->account_settings().price_delay_policy())) {
        case v0::PRICE_DELAY_POLICY_PAUSE_NEW_ORDERS: _priceDelayPolicy.set(PriceDelayPolicy::pauseNewOrders); break;
        case v0::PRICE_DELAY_POLICY_PAUSE_ALL: _priceDelayPolicy.set(PriceDelayPolicy::pauseAll); break;
        // A policy this program does not know falls back to warnOnly, so it does not block orders.
        default: _priceDelayPolicy.set(PriceDelayPolicy::warnOnly); break;
      }
      _accountSettings.set(std::shared_ptr<const v0::AccountSettings>(message, &message->account_settings()));
      break;
    }
    case ServerMessage_Body::logoutAck:
      if (_in.onLogoutAcknowledged) _in.onLogoutAcknowledged(_logoutToken);
      break;
    default: break;
  }
  if (forward) _messages.forward(message);
  return answer;
}

// Answers true when the error ended the session (not forwarded, batch stops).
bool Connection::_handleError(const v0::Error& error, const ServerMessagePtr&) {
  switch (knownOrZero(error.code())) {
    case v0::ERROR_CODE_AUTH_FAILED:
      // While connected, this error does not end the session; it is forwarded to listeners like
      // any other message.
      if (_isConnected()) return false;
      _refreshToken.reset();
      _login.reset();
      _stop(SessionState::authFailed(std::nullopt, false, false));
      return true;
    case v0::ERROR_CODE_PROTOCOL_VERSION:
      _stop(SessionState::updateRequired());
      return true;
    case v0::ERROR_CODE_UNKNOWN_BRAND:
      _passwordSent = false;
      _login.reset();
      _stop(SessionState::unknownBrand());
      return true;
    case v0::ERROR_CODE_AUTH_EXPIRED:
      _sessionToken.reset();
      _refreshToken.reset();
      _stop(SessionState::authFailed(std::nullopt, false, true));
      return true;
    case v0::ERROR_CODE_DEVICE_REVOKED:
      _login.reset();
      _sessionToken.reset();
      _refreshToken.reset();
      _renewedRefreshToken.reset();
      _stop(SessionState::authFailed(std::nullopt, false, true));
      return true;
    case v0::ERROR_CODE_RATE_LIMITED:
      // The code alone is not enough, as it may concern other requests. The exact text, a password
      // sent on this socket and no sign-in yet must come together before the login attempt is
      // stopped.
      if (error.message() != "too many login attempts" || !_passwordSent || _isConnected()) return false;
      _passwordSent = false;
      _login.reset();
      _stop(SessionState::loginRateLimited());
      return true;
    case v0::ERROR_CODE_MFA_INVALID:
      // Without a code in use the error is forwarded. Otherwise _stop clears the wrong code but
      // keeps the password for the next one.
      if (!_mfaCode) return false;
      _stop(SessionState::mfaRequired(true));
      return true;
    default: return false;
  }
}

void Connection::_onLoginAck(const v0::LoginAck& ack) {
  // The key is stored under the login used for this sign-in, so this has to precede the reset of
  // _login below.
  if (!ack.device_key().empty() && _login && _in.saveDeviceKey) {
    _in.saveDeviceKey(*_login, QByteArray::fromStdString(ack.device_key()));
  }
  _loginName = _login;
  const QString serverLogin = QString::fromStdString(ack.login()).trimmed();
  _serverLoginName = serverLogin.isEmpty() ? std::nullopt : std::optional<QString>(serverLogin);
  _passwordSent = false;
  _clearMfa();
  _cancelRetry();
  _firstFailure.reset();
  _resetBackoff();
  if (!ack.session_token().empty()) {
    // From here a reconnect signs in with the session token, and the login is no longer sent.
    // Without a token in the ack, _login stays.
    _sessionToken = QString::fromStdString(ack.session_token());
    _login.reset();
  }
  // The token used for this sign-in is given up. Its successor goes to the store and to
  // _renewedRefreshToken, which sendLogout reads but _connect does not send.
  _refreshToken.reset();
  if (!ack.refresh_token().empty()) {
    _renewedRefreshToken = QString::fromStdString(ack.refresh_token());
    if (_in.onRefreshToken) _in.onRefreshToken(*_renewedRefreshToken);
  }
  // Synced before the state turns connected, so listeners to that change can already ask for
  // server time.
  _serverClock->sync(ack.server_time_us());
  _updateAnswer.set(UpdateAnswer{QString::fromStdString(ack.latest_app_version()), ack.update_required_from_us(),
                                 std::nullopt});
  _accountSettings.set(nullptr);
  _profile.set(ack.has_profile() ? std::make_shared<const v0::AccountProfile>(ack.profile()) : nullptr);
  _protocolVersion.set(ack.protocol_version().empty()
                           ? std::nullopt
                           : std::optional<QString>(QString::fromStdString(ack.protocol_version())));
  _dayStats.clear();
  _pingMeter->_forgetPing();
  _setState(SessionState::connected(QString::fromStdString(ack.session_id()), ack.account_id()));
  _heartbeatTimer->stop();
  _heartbeatTimer->start(kHeartbeatEvery);
  // subscribe() just records symbols while there is no session, and a new socket starts without
  // any, so the complete list is sent after each sign-in.
  if (!_subscriptions.empty()) _sendSubscribe(_subscriptions);
}

void Connection::_onSessionRenewed(const v0::SessionRenewed& renewed) {
  // An empty field means that this token was not renewed; the old one stays in use and the store
  // is not called.
  if (!renewed.session_token().empty()) {
    _sessionToken = QString::fromStdString(renewed.session_token());
    if (_in.onSessionToken) _in.onSessionToken(*_sessionToken);
  }
  if (!renewed.refresh_token().empty()) {
    _renewedRefreshToken = QString::fromStdString(renewed.refresh_token());
    if (_in.onRefreshToken) _in.onRefreshToken(*_renewedRefreshToken);
  }
}

// ---------------------------------------------------------------- sending

void Connection::_send(v0::ClientMessage& envelope) {
  if (!_socket || _disposed) return;
  // The number is given here and nowhere else, so it has no gaps. A message without a socket
  // returns above and uses none up. sendCommand reads _clientSeq right after this call to return
  // the number given.
  envelope.set_client_seq(++_clientSeq);
  _socket->send(encodeFrame(envelope));
}

std::optional<uint64_t> Connection::sendCommand(v0::ClientMessage& command) {
  if (_disposed || !_isConnected() || !_socket) return std::nullopt;
  _send(command);
  return _clientSeq;
}

void Connection::_sendHeartbeat() {
  if (!_socket) return;
  const int64_t now = _clock->nowUs();
  // Noted with the same timestamp that goes out, because the server's heartbeat returns one in
  // echo_ts_us and _handle measures the ping from it.
  _pingMeter->noteSent(now);
  v0::ClientMessage m;
  m.mutable_heartbeat()->set_ts_us(now);
  _send(m);
}

void Connection::_sendSubscribe(const std::vector<QString>& symbols) {
  v0::ClientMessage m;
  auto* sub = m.mutable_subscribe();
  for (const auto& s : symbols) sub->add_symbols(s.toStdString());
  sub->set_conflation_hz(0);
  _send(m);
}

void Connection::subscribe(const std::vector<QString>& symbols) {
  std::vector<QString> added;
  // Looked up in a set: a list of thousands subscribes in linear time.
  QSet<QString> subscribed(_subscriptions.begin(), _subscriptions.end());
  subscribed.reserve(qsizetype(_subscriptions.size() + symbols.size()));
  for (const auto& s : symbols) {
    // Adding to the set at once also catches repeats within the request: with EURUSD subscribed,
    // asking for EURUSD, GBPUSD, GBPUSD sends GBPUSD once.
    if (!subscribed.contains(s)) {
      subscribed.insert(s);
      _subscriptions.push_back(s);
      added.push_back(s);
    }
  }
  if (!added.empty() && _isConnected() && !_disposed) _sendSubscribe(added);
}

void Connection::unsubscribe(const std::vector<QString>& symbols) {
  std::vector<QString> removed;
  QSet<QString> subscribed(_subscriptions.begin(), _subscriptions.end());
  QSet<QString> gone;
  for (const auto& s : symbols) {
    // remove() is true once per subscribed symbol, so unknown and repeated names are left out of
    // the message.
    if (subscribed.remove(s)) {
      gone.insert(s);
      removed.push_back(s);
    }
  }
  // One pass, keeping the order of what stays.
  if (!gone.isEmpty()) std::erase_if(_subscriptions, [&](const QString& s) { return gone.contains(s); });
  for (const auto& s : removed) _dayStats.erase(s);
  if (!removed.empty() && _isConnected() && !_disposed) {
    v0::ClientMessage m;
    auto* un = m.mutable_unsubscribe();
    for (const auto& s : removed) un->add_symbols(s.toStdString());
    _send(m);
  }
}

}  // namespace qk
