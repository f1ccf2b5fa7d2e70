#pragma once

// The terminal's one session with the trading gateway: the socket, the
// login, the published session state and account values, reconnects, the
// inbound drain with its strict sequence check, and sending.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "core/app_config.h"
#include "core/connection/message_channel.h"
#include "core/connection/ping_meter.h"
#include "core/connection/price_delay.h"
#include "core/connection/server_clock.h"
#include "core/connection/session_state.h"
#include "core/connection/symbol_directory.h"
#include "core/connection/wire_socket.h"
#include "core/observable.h"
#include "core/platform/app_lifecycle.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/net/backoff.h"

namespace qk {

class Clock;
class PendingLogout;
class Reachability;
class Timer;

// The session store's token operations the connection uses.
class SessionTokenStore {
 public:
  virtual ~SessionTokenStore() = default;
  // The stored refresh token, or none; never fails.
  virtual QCoro::Task<std::optional<QString>> readRefreshToken() = 0;
  virtual void write(const QString& sessionToken) = 0;
  virtual void writeRefreshToken(const QString& refreshToken, int64_t storedAtUs) = 0;
};

// Everything the connection is built with, kept for its life.
struct ConnectionInputs {
  std::function<void(const QString& refreshToken)> onRefreshToken;
  std::function<void(const QString& sessionToken)> onSessionToken;
  std::function<QCoro::Task<std::optional<QByteArray>>(const QString& login)> loadDeviceKey;
  std::function<void(const QString& login, const QByteArray& key)> saveDeviceKey;
  std::function<void(const QString& refreshToken)> notePendingLogout;
  std::function<void(const std::optional<QString>& refreshToken)> onLogoutAcknowledged;
  std::function<QCoro::Task<std::optional<QString>>()> readRefreshToken;
  std::function<QCoro::Task<void>()> drainPendingLogouts;
  AppConfig config;
  QString deviceId;
  SocketOpener openSocket;
  Reachability* networkAvailable = nullptr;  // may be null
  // Not owned; null means the system clock and AppLifecycle::current().
  Clock* clock = nullptr;
  AppLifecycle* lifecycle = nullptr;

  // Fills the three token operations from a session store (not owned).
  void useSessionStore(SessionTokenStore& store);
  // Fills the three sign-out operations from the queue (not owned).
  void usePendingLogout(PendingLogout& queue);
};

class Connection : public QObject {
  Q_OBJECT
 public:
  // The drain waits this long for the sign-outs still to deliver.
  static constexpr std::chrono::milliseconds kPendingLogoutLimit{6000};
  static constexpr std::chrono::milliseconds kSilenceLimit{15000};
  static constexpr std::chrono::milliseconds kHeartbeatEvery{5000};
  static constexpr std::chrono::milliseconds kMfaHold{300000};
  static constexpr std::chrono::milliseconds kLogoutCloseLimit{500};
  static constexpr std::chrono::milliseconds kRefreshReadLimit{2000};
  // Batches above this many frames are decoded on a worker thread, and so
  // are batches holding more bytes than kInlineDecodeBytes (one large
  // Snapshot is enough).
  static constexpr int kInlineDecodeMax = 50;
  static constexpr qsizetype kInlineDecodeBytes = 64 * 1024;
  // A drain that has handled messages this long in one turn of the event
  // loop leaves the rest of its batch to the next turn, in order, so that a
  // heavy message (a sign-in, a Snapshot) never shares a turn with the next.
  static constexpr std::chrono::microseconds kDrainTurnLimit{4000};
  // The drain reads the monotonic time again after this many messages.
  static constexpr size_t kMessagesPerTimeReading = 32;

  explicit Connection(ConnectionInputs inputs, QObject* parent = nullptr);
  ~Connection() override;

  // ---- published values ----
  Observable<SessionStatePtr>& state() { return _state; }
  MessageChannel& messages() { return _messages; }
  Observable<std::shared_ptr<const std::vector<v0::SymbolBrief>>>& symbols() { return _symbols; }
  // The symbol list by name; every lookup of a brief goes through it.
  const SymbolDirectory& symbolDirectory() { return SymbolDirectory::of(_symbols); }
  Observable<std::optional<QString>>& accountCurrency() { return _accountCurrency; }
  Observable<std::shared_ptr<const v0::AccountUpdate>>& account() { return _account; }
  Observable<std::shared_ptr<const v0::AccountSettings>>& accountSettings() { return _accountSettings; }
  Observable<std::optional<UpdateAnswer>>& updateAnswer() { return _updateAnswer; }
  Observable<std::shared_ptr<const v0::AccountProfile>>& profile() { return _profile; }
  Observable<std::optional<QString>>& protocolVersion() { return _protocolVersion; }
  Observable<PriceDelayPolicy>& priceDelayPolicy() { return _priceDelayPolicy; }
  Observable<PingMeter::Ping>& ping() { return _pingMeter->ping(); }
  Observable<bool>& pricesDelayed() { return _delayGuard->delayed(); }
  ServerClock& serverClock() { return *_serverClock; }

  const SessionState& currentState() const { return *_state.value(); }
  const std::optional<QString>& sessionToken() const { return _sessionToken; }
  const std::optional<QString>& loginName() const { return _loginName; }
  const std::optional<QString>& serverLoginName() const { return _serverLoginName; }
  std::optional<int64_t> lastTickUs() const { return _lastTickUs; }
  // A copy of the day statistics of the subscribed symbols, taken now.
  std::map<QString, v0::DayStats> dayStats() const { return _dayStats; }
  const std::vector<QString>& subscriptions() const { return _subscriptions; }
  bool isDisposed() const { return _disposed; }
  bool hasSocket() const { return bool(_socket); }
  Clock& clock() const { return *_clock; }

  // ---- session life ----
  void start(bool connect = true);
  void submitLogin(const QString& login, const QString& password);
  void submitMfaCode(const QString& code);
  void submitRefresh(const QString& refreshToken);
  void switchWithRefresh(const QString& refreshToken);
  void retry();
  void restart();
  void retryNow();
  void forgetSession();
  void leaveSession(std::optional<QString> deletedLogin = std::nullopt, bool expired = false,
                    bool temporaryId = false);
  // The sign-out's request id, or none when nothing was sent.
  std::optional<QString> sendLogout();
  void dispose();

  // ---- sending ----
  // Stamps the next client sequence number into `command`, sends it and
  // returns the number; none (nothing sent, nothing queued) unless
  // connected with a socket attached.
  std::optional<uint64_t> sendCommand(v0::ClientMessage& command);
  std::optional<uint64_t> sendCommand(v0::ClientMessage&& command) { return sendCommand(command); }
  void subscribe(const std::vector<QString>& symbols);
  void unsubscribe(const std::vector<QString>& symbols);

 private:
  class FrameParser;
  using SymbolListPtr = std::shared_ptr<const std::vector<v0::SymbolBrief>>;
  struct Decoded {
    std::vector<ServerMessagePtr> messages;
    std::optional<QString> error;
    // Symbol lists made ready where the batch was decoded, by message.
    std::vector<std::pair<const v0::ServerMessage*, SymbolListPtr>> symbolLists;
  };

  QCoro::Task<> _connect();
  void _connectIfRestarted();
  void _scheduleRetry();
  void _lose(const QString& reason);
  void _dropSocket();
  void _closeLogoutSocket(std::unique_ptr<WireSocket> socket, std::optional<QString> token);
  void _forgetAccountFigures();
  void _stop(SessionStatePtr state);
  void _setState(SessionStatePtr state);
  void _clearMfa();
  void _startMfaHold();
  void _onMfaHoldOver();
  void _retryNow();
  void _onLifecycle(AppLifecycle::State state);
  void _resetBackoff();
  void _cancelRetry();
  bool _isConnected() const { return _state.value()->is(SessionState::Kind::connected); }

  void _attach(std::unique_ptr<WireSocket> socket);
  void _enqueue(const QByteArray& frame);
  void _enqueueEnd();
  void _scheduleDrain();
  QCoro::Task<> _drain();
  QCoro::Task<> _drainLoop();
  void _clearHeld();
  // The published form of a symbol list: its briefs, descriptions neutralised.
  static SymbolListPtr _symbolListOf(const v0::SymbolList& list);
  // Parses each frame where its bytes lie (no copy).
  static Decoded _decodeAll(const std::vector<QByteArray>& frames);
  Decoded _decodeInline(const std::vector<QByteArray>& frames);
  // The worker takes the batch itself and gives back its emptied list (its
  // capacity serves the next inbox) with the messages.
  QCoro::Task<Decoded> _decodeOnWorker(std::vector<QByteArray>& frames);
  // `mono`: the monotonic time of handling, read once per stretch of messages.
  bool _handle(const ServerMessagePtr& message, int64_t mono);
  bool _handleError(const v0::Error& error, const ServerMessagePtr& message);
  void _onLoginAck(const v0::LoginAck& ack);
  void _onSessionRenewed(const v0::SessionRenewed& renewed);
  void _armSilence();
  void _armSilenceAt(int64_t monotonicUs);
  void _onSilenceTimer();

  void _send(v0::ClientMessage& envelope);
  void _sendHeartbeat();
  void _sendSubscribe(const std::vector<QString>& symbols);

  // Inputs, kept for the connection's life.
  ConnectionInputs _in;
  Clock* _clock;
  AppLifecycle* _lifecycle;
  Backoff _backoff;

  Observable<SessionStatePtr> _state{SessionState::connecting()};
  MessageChannel _messages;
  Observable<std::shared_ptr<const std::vector<v0::SymbolBrief>>> _symbols{
      std::make_shared<const std::vector<v0::SymbolBrief>>()};
  Observable<std::optional<QString>> _accountCurrency{std::nullopt};
  Observable<std::shared_ptr<const v0::AccountUpdate>> _account{nullptr};
  Observable<std::shared_ptr<const v0::AccountSettings>> _accountSettings{nullptr};
  Observable<std::optional<UpdateAnswer>> _updateAnswer{std::nullopt};
  Observable<std::shared_ptr<const v0::AccountProfile>> _profile{nullptr};
  Observable<std::optional<QString>> _protocolVersion{std::nullopt};
  Observable<PriceDelayPolicy> _priceDelayPolicy{PriceDelayPolicy::warnOnly};
  std::unique_ptr<ServerClock> _serverClock;
  std::unique_ptr<PriceDelayGuard> _delayGuard;
  std::unique_ptr<PricesDelayedLimit> _delayedLimit;
  std::unique_ptr<PingMeter> _pingMeter;

  std::unique_ptr<WireSocket> _socket;
  QPointer<WireSocket> _logoutSocket;
  std::optional<QString> _logoutToken;
  QMetaObject::Connection _networkSubscription;
  QMetaObject::Connection _lifecycleListener;
  std::unique_ptr<Timer> _retryTimer;
  std::unique_ptr<Timer> _heartbeatTimer;
  std::unique_ptr<Timer> _silenceTimer;
  int64_t _silenceDeadlineUs = 0;
  uint64_t _generation = 0;
  bool _connecting = false;
  bool _foreground = true;
  bool _disposed = false;
  bool _started = false;
  std::optional<int64_t> _firstFailure;
  uint64_t _clientSeq = 0;
  uint64_t _serverSeq = 0;
  uint64_t _resumeSeq = 0;
  // The frames received and not yet handled; _inboxEnded is the end marker
  // after them (the socket ended or failed).
  std::vector<QByteArray> _inbox;
  bool _inboxEnded = false;
  std::vector<QByteArray> _spareInbox;
  // Decoded messages of the current batch not handled yet (a drain that ran
  // out of its turn), from _heldNext on; they come before the inbox.
  std::vector<ServerMessagePtr> _held;
  size_t _heldNext = 0;
  uint64_t _heldGeneration = 0;
  bool _heldEnded = false;
  // Symbol lists of the held messages made ready on the worker.
  std::vector<std::pair<const v0::ServerMessage*, SymbolListPtr>> _heldSymbolLists;
  QTimer _drainTimer;
  std::unique_ptr<FrameParser> _inlineParser;
  bool _drainScheduled = false;
  bool _draining = false;
  std::vector<QString> _subscriptions;
  std::map<QString, v0::DayStats> _dayStats;
  std::optional<QString> _login;
  std::optional<QString> _password;
  std::optional<QString> _sessionToken;
  std::optional<QString> _refreshToken;
  std::optional<QString> _renewedRefreshToken;
  std::optional<QString> _loginName;
  std::optional<QString> _serverLoginName;
  std::optional<QString> _keptPassword;
  std::optional<QString> _mfaPassword;
  bool _passwordSent = false;
  std::optional<QString> _mfaCode;
  std::unique_ptr<Timer> _mfaHoldTimer;
  std::optional<int64_t> _lastTickUs;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
