/*
 * Keeps a gateway's last quote list in a database and writes changes with a delay. changed marks
 * the list dirty and starts the timer; flush takes a snapshot and queues a save. Saves and clears
 * form a chain in which a step waits for the one before it, so they reach the database in call
 * order, while load reads outside the chain under a time limit. Both paths go through database(),
 * which opens the file on first use. dispose lets the chain run out and then refuses further use.
 */
#include "core/quote_cache.h"

#include "core/log.h"
#include "core/platform/app_lifecycle.h"

#include <QPointer>
#include <exception>
#include <stdexcept>
#include <utility>

namespace qk {

void detail::QuoteCacheLink::complete() {
  // Marked done before the waiters run, so one that awaits this link again goes straight on. The
  // list is moved out first, so a resumed coroutine cannot change it during the loop.
  done = true;
  auto resume = std::exchange(waiters, {});
  for (auto h : resume) h.resume();
}

namespace {

using detail::QuoteCacheLink;

// Awaiters are co_awaited as named locals only (see SqliteFile::run).
struct LinkAwaiter {
  std::shared_ptr<QuoteCacheLink> link;
  bool await_ready() const noexcept { return !link || link->done; }
  void await_suspend(std::coroutine_handle<> h) { link->waiters.push_back(h); }
  void await_resume() const noexcept {}
};

QCoro::Task<void> nothing() { co_return; }

// complete() must be reached even when a step throws, or later steps and the callers waiting in
// flush, clear or dispose would hang. The parameters live in this coroutine's frame, which keeps
// the step's captures alive while its task runs.
QCoro::Task<void> runLink(std::shared_ptr<QuoteCacheLink> previous, std::shared_ptr<QuoteCacheLink> mine,
                          std::function<QCoro::Task<void>()> step) {
  LinkAwaiter after{std::move(previous)};
  co_await after;
  try {
    auto task = step();
    co_await std::move(task);
  } catch (...) {
    // Steps log their own failures.
  }
  mine->complete();
}

// A task raced against a timer of the injected clock.
template <typename T>
struct Race {
  std::optional<T> value;
  std::exception_ptr error;
  bool timedOut = false;
  bool done = false;
  std::coroutine_handle<> waiter;

  void finish() {
    if (done) return;
    done = true;
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

template <typename T>
struct RaceAwaiter {
  std::shared_ptr<Race<T>> race;
  bool await_ready() const noexcept { return race->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
  void await_resume() const noexcept {}
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
  try {
    T value = co_await std::move(task);
    if (!race->done) {
      race->value.emplace(std::move(value));
      race->finish();
    }
  } catch (...) {
    if (!race->done) {
      race->error = std::current_exception();
      race->finish();
    }
  }
}

template <typename T>
std::unique_ptr<Timer> armRaceTimer(Clock& clock, std::chrono::milliseconds limit,
                                    std::shared_ptr<Race<T>> race) {
  std::unique_ptr<Timer> timer = clock.createTimer();
  QObject::connect(timer.get(), &Timer::timeout, [race] {
    race->timedOut = true;
    race->finish();
  });
  timer->start(limit);
  return timer;
}

// The task's result, or a failure once `limit` has passed; the task itself
// goes on and its late result is dropped.
template <typename T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, Clock& clock, std::chrono::milliseconds limit) {
  auto race = std::make_shared<Race<T>>();
  // The task starts at once and may end right here, in which case no timer is made. Otherwise
  // settle runs on detached, and its shared pointer keeps the race alive for a result that comes
  // after the limit.
  settle(std::move(task), race);
  if (!race->done) {
    std::unique_ptr<Timer> timer = armRaceTimer(clock, limit, race);
    RaceAwaiter<T> finished{race};
    co_await finished;
    // The timer may be the sender that resumed us: let it go later.
    timer->stop();
    timer.release()->deleteLater();
  }
  if (race->timedOut) {
    throw std::runtime_error(
        QStringLiteral("timed out after %1 s").arg(limit.count() / 1000.0).toStdString());
  }
  if (race->error) std::rethrow_exception(race->error);
  co_return std::move(*race->value);
}

}  // namespace

QuoteCache::QuoteCache(std::function<QString()> server, Clock& clock, Opener opener, QObject* parent)
    : QObject(parent), _server(std::move(server)), _clock(clock), _opener(std::move(opener)) {
  _timer = _clock.createTimer(this);
  connect(_timer.get(), &Timer::timeout, this, [this] { flush(); });
}

QuoteCache::~QuoteCache() = default;

QCoro::Task<std::shared_ptr<QuoteCacheDb>> QuoteCache::database() {
  const QkLifeToken life = _life.token();
  // One open at a time; a failed open is tried again by the next step.
  while (_opening) {
    // This is a loop because a failed open wakes all waiters: the first starts a new open, and the
    // next finds _opening set again and waits for that one.
    LinkAwaiter opened{_opening};
    co_await opened;
    if (!life) throw std::runtime_error("the quote cache has ended");
  }
  if (_closed) throw std::runtime_error("the quote cache is closed");
  if (_db && _db->isOpen()) co_return std::shared_ptr<QuoteCacheDb>(_db);  // a copy: QCoro moves from an lvalue it is given

  auto opening = std::make_shared<QuoteCacheLink>();
  _opening = opening;
  std::shared_ptr<QuoteCacheDb> db;
  std::exception_ptr error;
  try {
    auto task = _opener();
    db = co_await std::move(task);
    if (!db) throw std::runtime_error("no database was opened");
  } catch (...) {
    error = std::current_exception();
  }
  if (life) {
    // Cleared before complete() wakes the waiters: a finished link left here would make their loop
    // spin, since awaiting it no longer suspends.
    _opening.reset();
    // _closed can turn true during the open, because dispose waits for the write chain and not for
    // a load in progress.
    if (!error && _closed) {
      // Disposed while opening: nothing may use the file any more.
      db->close();
      error = std::make_exception_ptr(std::runtime_error("the quote cache is closed"));
    } else if (!error) {
      _db = db;
    }
  } else if (!error) {
    error = std::make_exception_ptr(std::runtime_error("the quote cache has ended"));
  }
  opening->complete();
  if (error) std::rethrow_exception(error);
  co_return db;
}

std::shared_ptr<QuoteCacheLink> QuoteCache::enqueue(std::function<QCoro::Task<void>()> step) {
  auto previous = _chain;
  auto mine = std::make_shared<QuoteCacheLink>();
  // The chain's end is moved before the step runs, because the step may start inside runLink and
  // anything queued from there must line up behind it.
  _chain = mine;
  runLink(std::move(previous), mine, std::move(step));
  return mine;
}

// Time and server are fixed when the save is queued, so a long wait or a change of gateway does
// not alter what is stored. If the cache is gone when the turn comes, an empty task stands in and
// the chain still moves on.
void QuoteCache::queueSave(QuoteSnapshot snapshot, int64_t savedUs, QString server) {
  enqueue([this, life = _life.token(), snapshot = std::move(snapshot), savedUs, server]() mutable {
    if (!life) return nothing();
    return saveStep(std::move(snapshot), savedUs, server);
  });
}

std::shared_ptr<QuoteCacheLink> QuoteCache::queueClear(QString server, std::shared_ptr<bool> cleared) {
  return enqueue([this, life = _life.token(), server, cleared] {
    if (!life) return nothing();
    return clearStep(server, cleared);
  });
}

QCoro::Task<std::optional<CachedList>> QuoteCache::readLast(QuoteCache* cache, QkLifeToken life, QString server) {
  if (!life) throw std::runtime_error("the quote cache has ended");
  auto opening = cache->database();
  // A read that passes the limit goes on after load has returned; this local pointer keeps the
  // database object alive until the read ends.
  auto db = co_await std::move(opening);
  auto reading = db->loadLast(server);
  co_return co_await std::move(reading);
}

QCoro::Task<void> QuoteCache::load() {
  const QkLifeToken life = _life.token();
  try {
    const QString server = _server();
    auto limited = withTimeLimit(readLast(this, life, server), _clock, kLoadLimit);
    std::optional<CachedList> list = co_await std::move(limited);
    if (!life) co_return;
    // An age of exactly 604,800,000,000 microseconds is still accepted; one more drops the list.
    if (list && _clock.nowUs() - list->savedUs > kMaxAgeUs) {
      logLine(QStringLiteral("quote cache: the last list is older than 7 days; starting without it."));
      _last.reset();
      co_return;
    }
    _last = std::move(list);
  } catch (...) {
    logLine(QStringLiteral("quote cache: WARNING: the last list could not be read (") +
            describeError(std::current_exception()) + QStringLiteral("); starting without it."));
  }
}

void QuoteCache::keepOnlyFor(std::optional<int64_t> accountId) {
  if (!_last) return;
  if (accountId && *accountId == _last->accountId) return;
  _last.reset();
  logLine(QStringLiteral("quote cache: the last list is not the stored session's account's (") +
          (accountId ? QStringLiteral("another account") : QStringLiteral("account not known")) +
          QStringLiteral("); not shown."));
}

void QuoteCache::changed(QuoteSnapshotSource source) {
  if (_disposed) return;
  _source = std::move(source);
  _dirty = true;
  // A running timer is left alone: the save comes 5 s after the first change.
  if (!_timer->isActive()) _timer->start(kWriteDelay);
}

QCoro::Task<void> QuoteCache::flush() {
  _timer->stop();
  if (!_disposed && _dirty && _source) {
    // Cleared before the source is asked, and set again if asking or queueing throws. When the
    // source gives nothing, the flag stays off and this change is not written.
    _dirty = false;
    try {
      std::optional<QuoteSnapshot> snapshot = _source();
      if (snapshot) {
        queueSave(std::move(*snapshot), _clock.nowUs(), _server());
      }
    } catch (...) {
      logLine(QStringLiteral("quote cache: saving the list failed: ") + describeError(std::current_exception()));
      _dirty = true;
    }
  }
  // Waits for the chain's end as it stands now, earlier saves included; steps added later are not
  // waited for. No member is used after the await, so no life check is needed.
  LinkAwaiter written{_chain};
  co_await written;
}

QCoro::Task<void> QuoteCache::saveStep(QuoteSnapshot snapshot, int64_t savedUs, QString server) {
  const QkLifeToken life = _life.token();
  try {
    auto opening = database();
    auto db = co_await std::move(opening);
    auto saving = db->save(snapshot.accountId, std::move(snapshot.rows), savedUs, server);
    co_await std::move(saving);
    if (life) ++_saves;
  } catch (...) {
    logLine(QStringLiteral("quote cache: saving the list failed: ") + describeError(std::current_exception()));
    // The next change or flush writes again.
    if (life) _dirty = true;
  }
}

QCoro::Task<bool> QuoteCache::clear() {
  _timer->stop();
  // Dropping the unsaved change keeps a later flush from writing it back behind the delete. Saves
  // already queued run earlier in the chain, so the delete comes after them.
  _dirty = false;
  _last.reset();
  auto cleared = std::make_shared<bool>(false);
  QString server;
  try {
    server = _server();
  } catch (...) {
    logLine(QStringLiteral("quote cache: ERROR: clearing the list failed: ") +
            describeError(std::current_exception()) + QStringLiteral("; it stays on this device."));
    co_return false;
  }
  LinkAwaiter done{queueClear(server, cleared)};
  co_await done;
  co_return *cleared;
}

// The flag is shared with clear(), which reads it once the link is done. A throw, or a cache that
// ended before the step's turn, leaves it false.
QCoro::Task<void> QuoteCache::clearStep(QString server, std::shared_ptr<bool> cleared) {
  try {
    auto opening = database();
    auto db = co_await std::move(opening);
    auto clearing = db->clear(server);
    co_await std::move(clearing);
    *cleared = true;
  } catch (...) {
    logLine(QStringLiteral("quote cache: ERROR: clearing the list of ") + server +
            QStringLiteral(" failed: ") + describeError(std::current_exception()) +
            QStringLiteral("; it stays on this device."));
  }
}

QCoro::Task<void> QuoteCache::dispose() {
  const QkLifeToken life = _life.token();
  _disposed = true;
  _timer->stop();
  disconnect(_lifecycle);
  // This is a loop because a clear() may be queued behind the link being awaited. _closed is set
  // after it, since database() throws once that flag is on and the queued saves would be lost.
  while (life && _chain && !_chain->done) {
    LinkAwaiter written{_chain};
    co_await written;
  }
  if (!life || _closed) co_return;
  _closed = true;
  auto db = std::exchange(_db, nullptr);
  if (!db) co_return;
  try {
    auto closing = db->close();
    co_await std::move(closing);
  } catch (...) {
    logLine(QStringLiteral("quote cache: closing failed: ") + describeError(std::current_exception()));
  }
}

void QuoteCache::flushWhenLeavingForeground(AppLifecycle& lifecycle) {
  // Drops the former connection, so a second call does not make one state change flush twice.
  disconnect(_lifecycle);
  _lifecycle = connect(&lifecycle, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State state) {
    if (state != AppLifecycle::State::resumed) flush();
  });
}

}  // namespace qk
