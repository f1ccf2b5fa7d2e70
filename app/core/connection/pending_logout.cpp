#include "core/connection/pending_logout.h"

#include <QObject>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <utility>
#include <vector>

#include "core/app_config.h"
#include "core/clock.h"
#include "core/connection/pending_logout_records.h"
#include "core/log.h"
#include "core/storage/secure_storage_helpers.h"
#include "core/uuid.h"
#include "core/wire/wire_frame.h"
#include "qk/build_config.h"

namespace qk {

namespace {

constexpr qint64 kLoadLimitUs = 5'000'000;
constexpr qint64 kRelistLimitUs = 2'000'000;
// How long a closed socket may take to finish its close handshake.
constexpr std::chrono::milliseconds kRetireLimit{2000};

// A one-shot event that coroutines and callbacks wait for. Waiters run
// inside complete(), in the order they came.
class Completion {
 public:
  bool isDone() const { return _done; }

  void complete() {
    if (_done) return;
    _done = true;
    // A waiter may end the owner of this completion.
    auto waiters = std::move(_waiters);
    _waiters.clear();
    for (auto& w : waiters) w();
  }

  void then(std::function<void()> waiter) {
    if (_done) {
      waiter();
    } else {
      _waiters.push_back(std::move(waiter));
    }
  }

  struct Awaiter {
    Completion& completion;
    bool await_ready() const noexcept { return completion._done; }
    void await_suspend(std::coroutine_handle<> handle) {
      completion._waiters.push_back([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{*this}; }

 private:
  bool _done = false;
  std::vector<std::function<void()>> _waiters;
};

// Waits for `work` at most `limitUs` on the clock; true when it completed.
QCoro::Task<bool> waitWithin(Clock& clock, std::shared_ptr<Completion> work, qint64 limitUs) {
  if (work->isDone()) co_return true;
  auto wake = std::make_shared<Completion>();
  work->then([wake] { wake->complete(); });
  std::unique_ptr<Timer> timer = clock.createTimer();
  QObject::connect(timer.get(), &Timer::timeout, [wake] { wake->complete(); });
  timer->start(std::chrono::milliseconds((std::max<qint64>(0, limitUs) + 999) / 1000));
  co_await wake->wait();
  // This may run inside the timer's own timeout.
  timer->stop();
  timer.release()->deleteLater();
  co_return work->isDone();
}

struct Delivery {
  std::shared_ptr<Completion> done = std::make_shared<Completion>();
  bool delivered = false;
};

QCoro::Task<void> settleInto(QCoro::Task<bool> task, std::shared_ptr<Delivery> out) {
  try {
    out->delivered = co_await task;
  } catch (...) {
    out->delivered = false;
  }
  out->done->complete();
}

QCoro::Task<void> settleInto(QCoro::Task<void> task, std::shared_ptr<Completion> done) {
  try {
    co_await task;
  } catch (...) {
  }
  done->complete();
}

// Closes a socket with code 1000 and frees it once the close is done, or
// after a short while: never inside one of its own signals.
void retire(std::unique_ptr<WireSocket> socket, Clock& clock) {
  if (!socket) return;
  WireSocket* s = socket.release();
  s->disconnect();
  s->close();
  if (s->closeCode()) {
    s->deleteLater();
    return;
  }
  QObject::connect(s, &WireSocket::ended, s, &QObject::deleteLater);
  QObject::connect(s, &WireSocket::failed, s, &QObject::deleteLater);
  Timer* limit = clock.createTimer(s).release();  // owned by the socket
  QObject::connect(limit, &Timer::timeout, s, &QObject::deleteLater);
  limit->start(kRetireLimit);
  s->startReading();
}

struct Pending {
  qint64 notedAt = 0;
  bool persisted = false;
  bool legacy = false;
};

// One token's delivery over its own socket.
struct Attempt {
  explicit Attempt(QString t) : token(std::move(t)) {}
  QString token;  // follows a rotation by the gateway
  bool cancelled = false;
  std::unique_ptr<WireSocket> socket;
  std::optional<bool> result;
  bool loginAcked = false;
  // Completes once the result is known or the attempt was cancelled.
  Completion settled;
  // Receiver of the socket's signals; they end with the attempt.
  QObject context;
};

struct Run {
  bool cancelled = false;
  std::shared_ptr<Attempt> attempt;
};

struct Listing {
  bool timedOut = false;
  std::shared_ptr<Completion> done = std::make_shared<Completion>();
};

}  // namespace

PendingLogoutConfig PendingLogoutConfig::from(const AppConfig& config) {
  return PendingLogoutConfig{config.developerToken, config.appVersion, config.platformName,
                             config.brandId};
}

PendingLogoutConfig PendingLogoutConfig::fromBuild() {
  return PendingLogoutConfig{QString::fromUtf8(build::kDevToken),
                             QString::fromUtf8(build::kAppVersion),
                             QString::fromUtf8(build::kPlatformName),
                             QString::fromUtf8(build::kBrandId)};
}

// Everything lives here so that coroutines still running when the queue
// goes keep what they touch alive.
class PendingLogout::Core : public std::enable_shared_from_this<Core> {
 public:
  Core(PendingLogoutConfig configuration, QString deviceId, List list, SocketOpener opener,
       Write write, Clear clear, ClearLegacy clearLegacy, Clock& clock)
      : _config(std::move(configuration)),
        _deviceId(std::move(deviceId)),
        _opener(std::move(opener)),
        _clock(clock),
        _list(std::move(list)),
        _write(std::move(write)),
        _clear(std::move(clear)),
        _clearLegacy(std::move(clearLegacy)) {}

  QCoro::Task<void> load() {
    auto self = shared_from_this();
    co_await listWithin(kLoadLimitUs);
  }

  void note(const QString& token) {
    if (token.isEmpty() || _shutDown) return;
    _forgotten.remove(token);
    std::shared_ptr<Pending> entry = find(token);
    if (!entry) {
      entry = std::make_shared<Pending>();
      entry->notedAt = _clock.nowUs();
      _pending.emplace_back(token, entry);
    }
    queuePersist(token, entry);
  }

  void acknowledged(const std::optional<QString>& token) {
    if (!token || token->isEmpty() || _shutDown) return;
    forget(*token);
  }

  QCoro::Task<void> drain() {
    auto self = shared_from_this();
    if (_shutDown || (_pending.empty() && _complete)) co_return;
    std::shared_ptr<Completion> done = _running;
    if (!done) {
      done = std::make_shared<Completion>();
      _running = done;
      run(done);
    }
    co_await done->wait();
  }

  QStringList pendingTokens() const {
    QStringList tokens;
    for (const auto& [token, entry] : _pending) tokens << token;
    return tokens;
  }

  bool isComplete() const { return _complete; }

  void shutDown() {
    _shutDown = true;
    _steps.clear();
    if (_currentRun && _currentRun->attempt) endAttempt(_currentRun->attempt);
  }

 private:
  using Step = std::function<QCoro::Task<void>()>;
  using Entries = std::vector<std::pair<QString, std::shared_ptr<Pending>>>;

  std::shared_ptr<Pending> find(const QString& token) const {
    for (const auto& [t, entry] : _pending) {
      if (t == token) return entry;
    }
    return nullptr;
  }

  std::shared_ptr<Pending> take(const QString& token) {
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
      if (it->first == token) {
        auto entry = it->second;
        _pending.erase(it);
        return entry;
      }
    }
    return nullptr;
  }

  void put(const QString& token, std::shared_ptr<Pending> entry) {
    for (auto& [t, e] : _pending) {
      if (t == token) {
        e = std::move(entry);
        return;
      }
    }
    _pending.emplace_back(token, std::move(entry));
  }

  // ---- storage chain: one step at a time, in the order queued ----

  void queue(Step step) {
    if (_shutDown) return;
    _steps.push_back(std::move(step));
    if (!_chainBusy) runChain();
  }

  QCoro::Task<void> runChain() {
    auto self = shared_from_this();
    _chainBusy = true;
    while (!_steps.empty() && !_shutDown) {
      Step step = std::move(_steps.front());
      _steps.pop_front();
      try {
        co_await step();
      } catch (...) {
        // A failed step ends silently; the record store reports its own
        // failures.
      }
    }
    _chainBusy = false;
  }

  QCoro::Task<void> persist(QString token, std::shared_ptr<Pending> entry) {
    auto self = shared_from_this();
    co_await _write(token, entry->notedAt);
    entry->persisted = true;
  }

  void queuePersist(const QString& token, std::shared_ptr<Pending> entry) {
    queue([this, token, entry] { return persist(token, entry); });
  }

  // Moves a record read from the legacy key to its own key and marker.
  QCoro::Task<void> move(QString token) {
    auto self = shared_from_this();
    std::shared_ptr<Pending> entry = find(token);
    if (!entry) co_return;
    co_await persist(token, entry);
    co_await _clearLegacy();
    entry->legacy = false;
  }

  void queueMove(const QString& token) {
    queue([this, token] { return move(token); });
  }

  QCoro::Task<void> storeRotation(QString oldToken, QString newToken,
                                  std::shared_ptr<Pending> entry) {
    auto self = shared_from_this();
    co_await persist(newToken, entry);
    co_await _clear(oldToken);
    if (entry->legacy) co_await _clearLegacy();
    entry->legacy = false;
  }

  void forget(const QString& token) {
    std::shared_ptr<Pending> removed = take(token);
    _forgotten.insert(token);
    queue([this, token] { return _clear(token); });
    if (removed && removed->legacy) queue([this] { return _clearLegacy(); });
  }

  void merge(const PendingLogoutRecord& record) {
    if (_forgotten.contains(record.token)) return;
    if (std::shared_ptr<Pending> entry = find(record.token)) {
      entry->notedAt = std::min(entry->notedAt, record.notedAt);
      entry->legacy = entry->legacy || record.legacy;
    } else {
      auto added = std::make_shared<Pending>();
      added->notedAt = record.notedAt;
      added->persisted = !record.legacy;
      added->legacy = record.legacy;
      _pending.emplace_back(record.token, added);
    }
    if (record.legacy) queueMove(record.token);
  }

  // The gateway handed out a new refresh token in place of the old one.
  void rotate(const QString& oldToken, const QString& newToken) {
    if (oldToken == newToken) return;
    std::shared_ptr<Pending> old = take(oldToken);
    auto entry = std::make_shared<Pending>();
    entry->notedAt = old ? old->notedAt : _clock.nowUs();
    entry->legacy = old && old->legacy;
    _forgotten.insert(oldToken);
    _forgotten.remove(newToken);
    put(newToken, entry);
    queue([this, oldToken, newToken, entry] { return storeRotation(oldToken, newToken, entry); });
  }

  // ---- listing ----

  std::shared_ptr<Listing> read() {
    if (_listing) return _listing;
    auto listing = std::make_shared<Listing>();
    _listing = listing;
    list(listing);
    return listing;
  }

  QCoro::Task<void> list(std::shared_ptr<Listing> listing) {
    auto self = shared_from_this();
    const PendingLogoutListing result = co_await listSafely();
    if (!_shutDown && !listing->timedOut) {
      if (const auto* found = std::get_if<PendingLogoutsFound>(&result)) {
        if (found->complete) _complete = true;
        for (const PendingLogoutRecord& record : found->records) merge(record);
      }
    }
    if (_listing == listing) _listing.reset();
    listing->done->complete();
  }

  QCoro::Task<PendingLogoutListing> listSafely() {
    auto self = shared_from_this();
    try {
      co_return co_await _list();
    } catch (...) {
      logLine(QStringLiteral("pending logout: the stored sign-outs could not be listed (") +
              describeStorageError(std::current_exception()) + u')');
    }
    co_return PendingLogoutsUnreadable{};
  }

  QCoro::Task<void> listWithin(qint64 limitUs) {
    auto self = shared_from_this();
    // A listing that already ran out of time is not waited for again.
    if (_listing && _listing->timedOut) co_return;
    std::shared_ptr<Listing> listing = read();
    const bool finished = co_await waitWithin(_clock, listing->done, limitUs);
    if (!finished) listing->timedOut = true;
  }

  // ---- delivery ----

  QCoro::Task<void> run(std::shared_ptr<Completion> done) {
    auto self = shared_from_this();
    auto current = std::make_shared<Run>();
    _currentRun = current;
    auto finished = std::make_shared<Completion>();
    settleInto(drainAll(current), finished);
    co_await waitWithin(_clock, finished, kRunBudgetUs);
    current->cancelled = true;
    if (current->attempt) endAttempt(current->attempt);
    if (_currentRun == current) _currentRun.reset();
    if (_running == done) _running.reset();
    done->complete();
  }

  QCoro::Task<void> drainAll(std::shared_ptr<Run> current) {
    auto self = shared_from_this();
    const Entries snapshot = _pending;
    for (const auto& [token, entry] : snapshot) {
      if (entry->legacy) {
        queueMove(token);
      } else if (!entry->persisted) {
        queuePersist(token, entry);
      }
    }
    if (!_complete) co_await listWithin(kRelistLimitUs);
    if (_shutDown) co_return;

    std::vector<std::pair<qint64, QString>> order;
    for (const auto& [token, entry] : _pending) order.emplace_back(entry->notedAt, token);
    std::sort(order.begin(), order.end());
    const qint64 start = _clock.monotonicUs();
    const qint64 count = qint64(order.size());
    for (qint64 i = 0; i < count; ++i) {
      if (current->cancelled || _shutDown) break;
      const QString& token = order[size_t(i)].second;
      if (!find(token)) continue;
      const qint64 remaining = kRunBudgetUs - (_clock.monotonicUs() - start);
      if (remaining <= 0) break;
      const qint64 share = remaining / (count - i);

      auto attempt = std::make_shared<Attempt>(token);
      current->attempt = attempt;
      auto delivery = std::make_shared<Delivery>();
      settleInto(exchange(attempt), delivery);
      const bool finished = co_await waitWithin(_clock, delivery->done, share);
      if (_shutDown) co_return;
      if (finished && delivery->delivered) forget(attempt->token);
      endAttempt(attempt);
    }
  }

  QCoro::Task<bool> exchange(std::shared_ptr<Attempt> attempt) {
    auto self = shared_from_this();
    std::unique_ptr<WireSocket> socket;
    try {
      socket = co_await _opener();
    } catch (const ServerNotVerified& e) {
      logLine(QStringLiteral("pending logout: the server could not be verified (") + e.message() +
              u')');
    } catch (const SocketOpenError& e) {
      logLine(QStringLiteral("pending logout: could not connect (") + e.message() + u')');
    } catch (...) {
      logLine(QStringLiteral("pending logout: could not connect"));
    }
    if (!socket) co_return false;
    if (attempt->cancelled || _shutDown) {
      retire(std::move(socket), _clock);
      co_return false;
    }
    attempt->socket = std::move(socket);
    WireSocket* s = attempt->socket.get();
    const std::weak_ptr<Attempt> weak = attempt;
    QObject::connect(s, &WireSocket::frameReceived, &attempt->context,
                     [this, weak](const QByteArray& frame) {
                       if (auto a = weak.lock()) onFrame(a, frame);
                     });
    QObject::connect(s, &WireSocket::failed, &attempt->context, [this, weak](const QString&) {
      if (auto a = weak.lock()) settle(a, false);
    });
    QObject::connect(s, &WireSocket::ended, &attempt->context, [this, weak] {
      if (auto a = weak.lock()) settle(a, false);
    });
    s->send(encodeFrame(loginFor(attempt->token)));
    s->startReading();
    co_await attempt->settled.wait();
    co_return attempt->result.value_or(false);
  }

  v0::ClientMessage loginFor(const QString& token) const {
    v0::ClientMessage message;
    message.set_client_seq(1);
    v0::Login* login = message.mutable_login();
    login->set_token(_config.token.toStdString());
    login->set_device_id(_deviceId.toStdString());
    login->set_app_version(_config.appVersion.toStdString());
    login->set_platform(_config.platform.toStdString());
    login->set_refresh_token(token.toStdString());
    login->set_app_brand_id(_config.appBrandId.toStdString());
    return message;
  }

  void onFrame(const std::shared_ptr<Attempt>& attempt, const QByteArray& frame) {
    if (attempt->result || attempt->cancelled || _shutDown) return;
    const auto decoded = decodeServerFrame(frame);
    if (!decoded) return;
    const v0::ServerMessage& message = decoded.envelope();
    switch (message.body_case()) {
      case v0::ServerMessage::kError: {
        // An expired or revoked token is already dead: nothing left to revoke.
        const auto code = message.error().code();
        settle(attempt, code == v0::ERROR_CODE_AUTH_EXPIRED || code == v0::ERROR_CODE_DEVICE_REVOKED);
        break;
      }
      case v0::ServerMessage::kLoginAck: {
        if (attempt->loginAcked) break;
        attempt->loginAcked = true;
        const QString fresh = QString::fromStdString(message.login_ack().refresh_token());
        if (!fresh.isEmpty()) {
          rotate(attempt->token, fresh);
          attempt->token = fresh;
        }
        v0::ClientMessage logout;
        logout.set_client_seq(2);
        logout.mutable_logout_request()->set_client_request_id(newUuidV4().toStdString());
        if (attempt->socket) attempt->socket->send(encodeFrame(logout));
        break;
      }
      case v0::ServerMessage::kLogoutAck:
        settle(attempt, true);
        break;
      default:
        break;
    }
  }

  // Records the result now and wakes the exchange on a later turn, outside
  // the socket's own signal.
  void settle(const std::shared_ptr<Attempt>& attempt, bool delivered) {
    if (attempt->result || attempt->cancelled) return;
    attempt->result = delivered;
    const std::weak_ptr<Attempt> weak = attempt;
    QMetaObject::invokeMethod(
        &attempt->context,
        [weak] {
          if (auto a = weak.lock()) a->settled.complete();
        },
        Qt::QueuedConnection);
  }

  void endAttempt(const std::shared_ptr<Attempt>& attempt) {
    attempt->cancelled = true;
    retire(std::move(attempt->socket), _clock);
    attempt->settled.complete();
  }

  const PendingLogoutConfig _config;
  const QString _deviceId;
  const SocketOpener _opener;
  Clock& _clock;
  const List _list;
  const Write _write;
  const Clear _clear;
  const ClearLegacy _clearLegacy;

  Entries _pending;  // in insertion order
  // Acknowledged or replaced: a listing never brings these back.
  QSet<QString> _forgotten;
  bool _complete = false;
  std::shared_ptr<Listing> _listing;
  std::shared_ptr<Completion> _running;
  std::shared_ptr<Run> _currentRun;
  std::deque<Step> _steps;
  bool _chainBusy = false;
  bool _shutDown = false;
};

PendingLogout::PendingLogout(PendingLogoutConfig configuration, QString deviceId, List list,
                             SocketOpener opener, Write write, Clear clear,
                             ClearLegacy clearLegacy, Clock* clock)
    : _core(std::make_shared<Core>(std::move(configuration), std::move(deviceId), std::move(list),
                                   std::move(opener), std::move(write), std::move(clear),
                                   std::move(clearLegacy), clock ? *clock : Clock::system())) {}

PendingLogout::PendingLogout(PendingLogoutConfig configuration, QString deviceId,
                             PendingLogoutRecords& records, SocketOpener opener, Clock* clock)
    : PendingLogout(
          std::move(configuration), std::move(deviceId),
          [&records] { return pendingLogoutListing(records); }, std::move(opener),
          [&records](QString token, qint64 notedAt) {
            return records.writePendingLogout(std::move(token), notedAt);
          },
          [&records](QString token) { return records.clearPendingLogout(std::move(token)); },
          [&records] { return records.clearLegacyPendingLogout(); }, clock) {}

PendingLogout::~PendingLogout() { _core->shutDown(); }

QCoro::Task<void> PendingLogout::load() { return _core->load(); }

void PendingLogout::note(const QString& token) { _core->note(token); }

void PendingLogout::acknowledged(const std::optional<QString>& token) {
  _core->acknowledged(token);
}

QCoro::Task<void> PendingLogout::drain() { return _core->drain(); }

QStringList PendingLogout::pendingTokens() const { return _core->pendingTokens(); }

bool PendingLogout::isComplete() const { return _core->isComplete(); }

}  // namespace qk
