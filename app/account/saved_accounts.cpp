/*
 * Keeps the signed-in accounts in memory and mirrors them to storage as one JSON text. Every edit
 * of _entries is a step handed to _enqueue; _runQueue takes the steps one at a time, reads storage
 * ahead of the first, and writes the whole list after a step that reports a change. Session and
 * currency events of the attached Connection become such steps, with their values captured when
 * the event arrives. The plain getters answer from _entries at once, while refreshTokenFor first
 * waits for the queued steps. A coroutine checks a life token before it touches the object again
 * after a wait.
 */
#include "account/saved_accounts.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/storage/secure_storage_helpers.h"

namespace qk {

using Json = nlohmann::ordered_json;

namespace {

// _read matches "demo" and "live" exactly; "unknown" matches neither there, so it comes back as
// the default kind.
const char* kindText(AccountKind kind) {
  switch (kind) {
    case AccountKind::demo:
      return "demo";
    case AccountKind::live:
      return "live";
    case AccountKind::unknown:
      break;
  }
  return "unknown";
}

// A missing key, a value of another type and an empty string all give none, so one odd field costs
// only that field and not the entry.
std::optional<QString> nonEmptyString(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const std::string& s = it->get_ref<const std::string&>();
  if (s.empty()) return std::nullopt;
  return QString::fromStdString(s);
}

// A JSON integer that fits a signed 64-bit number.
std::optional<int64_t> integer(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // The unsigned case must come first: the parser stores non-negative numbers as unsigned, and
  // is_number_integer() is true for those too. 9223372036854775807 passes, one more gives none,
  // and so does 1.0, which is a float.
  if (it->is_number_unsigned()) {
    const auto u = it->get<uint64_t>();
    if (u > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(u);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

// Why the stored text could not be used, by kind and position only: the
// text holds refresh tokens, and the parser's own message quotes what it
// last read.
QString describeParseFailure(const Json::parse_error& e) {
  const bool ended = std::string_view(e.what()).find("unexpected end of input") != std::string_view::npos;
  return QStringLiteral("the stored text is not valid JSON (%1 at byte %2, parse error %3)")
      .arg(ended ? QStringLiteral("unexpected end") : QStringLiteral("syntax error"))
      .arg(qulonglong(e.byte))
      .arg(e.id);
}

}  // namespace

// ---------------------------------------------------------------- storage

QCoro::Task<StoredRead> SessionSavedAccountsStorage::read() {
  // With persistence off this counts as a successful read of an empty store, so _read sets
  // _readSucceeded instead of reporting a failure.
  if (!_store.persistSignIn()) co_return StoredRead(NothingStored{});
  auto step = _store.tryRead(session_keys::savedAccounts);
  co_return co_await std::move(step);
}

QCoro::Task<void> SessionSavedAccountsStorage::write(QString text) {
  auto step = _store.writeValue(session_keys::savedAccounts, std::move(text));
  co_await std::move(step);
}

// ---------------------------------------------------------------- queue

struct SavedAccounts::Completion {
  // Set before the signal fires and kept afterwards, so a waiter that comes late sees it; the
  // signal alone reaches only those already waiting.
  bool done = false;
  AsyncSignal signal;
  void complete() {
    done = true;
    signal.fire();
  }
};

// Nothing is read here; the first queued step, of whatever kind, brings the read with it.
SavedAccounts::SavedAccounts(std::function<bool()> persistSignIn, SavedAccountsStorage& storage, Clock* clock,
                             QObject* parent)
    : QObject(parent),
      _persistSignIn(std::move(persistSignIn)),
      _storage(storage),
      _clock(clock ? clock : &Clock::system()) {}

SavedAccounts::~SavedAccounts() {
  // Whoever waits on a step that will never run is let go once this object
  // is gone (they find it gone and stop).
  std::vector<std::shared_ptr<Completion>> waiting;
  // _queue holds just the steps not yet begun. A step in progress has been popped already, and
  // _runQueue completes that one itself.
  for (auto& step : _queue) waiting.push_back(step.second);
  if (!waiting.empty()) {
    QTimer::singleShot(0, qApp, [waiting] {
      for (const auto& c : waiting) c->complete();
    });
  }
}

std::shared_ptr<SavedAccounts::Completion> SavedAccounts::_enqueue(Change change) {
  auto completion = std::make_shared<Completion>();
  _queue.emplace_back(std::move(change), completion);
  _tail = completion;
  if (!_running) {
    // Set before the call because _runQueue runs straight away up to its first real wait. A step
    // queued meanwhile, say from a changed() slot, is then only appended, and the running loop
    // picks it up. A step that needs no wait may be complete before _enqueue returns.
    _running = true;
    _runQueue(this, _life.token());
  }
  return completion;
}

QCoro::Task<void> SavedAccounts::_waitFor(std::shared_ptr<Completion> completion) {
  // The done check is needed since a signal that has already fired would not resume this wait. A
  // null completion means nothing was ever queued. The shared pointer taken by value keeps the
  // signal alive during the wait.
  if (completion && !completion->done) co_await qCoro(&completion->signal, &AsyncSignal::fired);
}

// Static, with the object passed as a pointer, because the object may be destroyed during a wait;
// self may be used only while life holds.
QCoro::Task<void> SavedAccounts::_runQueue(SavedAccounts* self, QkLifeToken life) {
  while (life && !self->_queue.empty()) {
    // Moved into locals before the pop, so the step survives while other steps are appended to the
    // queue.
    auto [change, completion] = std::move(self->_queue.front());
    self->_queue.pop_front();
    try {
      if (!self->_readStarted) {
        // Set before the read and not cleared, so a failed read is not tried again. _readSucceeded
        // then stays false and later changes live in memory alone, which keeps a partial list from
        // replacing stored text that could not be read.
        self->_readStarted = true;
        auto read = _read(self, life);
        co_await std::move(read);
      }
      if (life) {
        bool changedSomething = false;
        try {
          changedSomething = change && change();
        } catch (...) {
          logLine(QStringLiteral("saved accounts: a change failed"));
        }
        if (changedSomething) {
          // Listeners hear of the change before the write, which may take up to the 5 s limit.
          self->_notify();
          if (self->_readSucceeded) {
            auto write = _write(self);
            co_await std::move(write);
          }
        }
        // Runs after a step without a change too; this is how the entries read for load() reach
        // the listeners. The write above may have outlasted the object, hence the new check.
        if (life) self->_notify();
      }
    } catch (...) {
      // One failing step never blocks the next.
    }
    // Reached also when the step failed or the object is gone, so the waiter is always released.
    // Waiters may resume inside this call, and the loop tests life again before it uses self.
    completion->complete();
  }
  if (life) self->_running = false;
}

QCoro::Task<void> SavedAccounts::_read(SavedAccounts* self, QkLifeToken life) {
  Clock& clock = *self->_clock;
  auto reading = awaitWithin<StoredRead>(clock, kStorageLimit, self->_storage.read());
  Limited<StoredRead> r = co_await std::move(reading);
  // The wait may end after the object is gone; nothing of self may be touched then.
  if (!life) co_return;
  QString failure;
  std::optional<Json> decoded;
  if (r.timedOut) {
    failure = QStringLiteral("no answer within 5 s");
  } else if (r.error) {
    failure = describeStorageError(r.error);
  } else if (const auto* u = std::get_if<StoreUnreadable>(&*r.value)) {
    // Nothing stored and an empty stored text match no branch here: failure stays empty and the
    // read counts as successful with no entries.
    failure = describeStorageError(u->error);
  } else if (const auto* v = std::get_if<StoredValue>(&*r.value); v && !v->text.isEmpty()) {
    try {
      decoded = Json::parse(v->text.toStdString());
    } catch (const Json::parse_error& e) {
      failure = describeParseFailure(e);
    } catch (...) {
      failure = QStringLiteral("the stored text could not be decoded");
    }
  }
  self->_entries.clear();
  if (!failure.isEmpty()) {
    logLine(QStringLiteral("saved accounts: could not be read: ") + failure);
    self->_readSucceeded = false;
    co_return;
  }
  if (decoded && decoded->is_object()) {
    const auto accounts = decoded->find("accounts");
    if (accounts != decoded->end() && accounts->is_array()) {
      for (const Json& item : *accounts) {
        if (!item.is_object()) continue;
        const std::optional<int64_t> id = integer(item, "id");
        // Zero stands for no account throughout this class, so such an item is dropped.
        if (!id || *id == 0) continue;
        bool known = false;
        // Of several items with the same id the first wins; the other methods look entries up by
        // id and rely on there being one.
        for (const Entry& e : self->_entries) known = known || e.id == *id;
        if (known) continue;
        Entry entry;
        entry.id = *id;
        entry.login = nonEmptyString(item, "login");
        entry.name = nonEmptyString(item, "name");
        const auto kind = item.find("kind");
        // Comparing with a string is simply false for a value of another type, so a number here
        // leaves the kind unknown.
        if (kind != item.end() && *kind == "demo") {
          entry.kind = AccountKind::demo;
        } else if (kind != item.end() && *kind == "live") {
          entry.kind = AccountKind::live;
        }
        entry.currency = nonEmptyString(item, "currency");
        if (const auto leverage = integer(item, "leverage"); leverage && *leverage > 0) entry.leverage = leverage;
        const auto token = nonEmptyString(item, "token");
        const auto at = integer(item, "tokenAtUs");
        // Token and time are taken as a pair or not at all: without the time refreshTokenFor could
        // not judge the age.
        if (token && at) {
          entry.token = token;
          entry.tokenAtUs = at;
        }
        self->_entries << entry;
      }
    }
  }
  self->_readSucceeded = true;
}

QString SavedAccounts::_encode() const {
  Json accounts = Json::array();
  for (const Entry& e : _entries) {
    Json o = Json::object();
    o["id"] = e.id;
    if (e.login) o["login"] = e.login->toStdString();
    if (e.name) o["name"] = e.name->toStdString();
    o["kind"] = kindText(e.kind);
    if (e.currency) o["currency"] = e.currency->toStdString();
    if (e.leverage) o["leverage"] = *e.leverage;
    if (e.token && e.tokenAtUs) {
      o["token"] = e.token->toStdString();
      o["tokenAtUs"] = *e.tokenAtUs;
    }
    accounts.push_back(std::move(o));
  }
  Json root = Json::object();
  root["v"] = 1;
  root["accounts"] = std::move(accounts);
  // By default dump() throws on text that is not valid UTF-8; with replace the bad bytes are
  // substituted and the rest of the list is still written.
  return QString::fromStdString(root.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The text is encoded before the wait and self is not used after it, so no life token is needed. A
// failed write is only logged; the entries stay in memory, and the next write carries the whole
// list again.
QCoro::Task<void> SavedAccounts::_write(SavedAccounts* self) {
  Clock& clock = *self->_clock;
  auto writing = awaitWithin<void>(clock, kStorageLimit, self->_storage.write(self->_encode()));
  const Limited<void> r = co_await std::move(writing);
  if (r.timedOut) {
    logLine(QStringLiteral("saved accounts: could not be written: no answer within 5 s"));
  } else if (r.error) {
    logLine(QStringLiteral("saved accounts: could not be written: ") + describeStorageError(r.error));
  }
}

// ---------------------------------------------------------------- operations

QCoro::Task<void> SavedAccounts::load() {
  auto done = _waitFor(_enqueue([] { return false; }));
  co_await std::move(done);
}

void SavedAccounts::attach(Connection& connection) {
  // Dropping the earlier listeners first means that attaching again does not handle each event
  // twice.
  QObject::disconnect(_stateListener);
  QObject::disconnect(_currencyListener);
  _connection = &connection;
  _stateListener = connect(&connection.state(), &ObservableBase::changed, this, [this] { _onState(); });
  _currencyListener = connect(&connection.accountCurrency(), &ObservableBase::changed, this, [this] { _onCurrency(); });
  // A session that is already connected would raise no further signal, so its state is taken in
  // now.
  _onState();
}

SavedAccount SavedAccounts::_view(const Entry& e) {
  // Filled by position, so the order must follow SavedAccount's fields; login and name share a
  // type, and swapping them would still compile.
  return SavedAccount{e.id, e.login, e.name, e.kind, e.currency, e.leverage};
}

QList<SavedAccount> SavedAccounts::accounts() const {
  QList<SavedAccount> out;
  out.reserve(_entries.size());
  for (const Entry& e : _entries) out << _view(e);
  return out;
}

std::optional<SavedAccount> SavedAccounts::byId(int64_t id) const {
  for (const Entry& e : _entries) {
    if (e.id == id) return _view(e);
  }
  return std::nullopt;
}

std::optional<int64_t> SavedAccounts::accountIdForToken(const QString& refreshToken) const {
  for (const Entry& e : _entries) {
    if (e.token && *e.token == refreshToken) return e.id;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> SavedAccounts::refreshTokenFor(int64_t id) {
  const QkLifeToken life = _life.token();
  // Waits for the step that is last at this moment, so a token queued just before is seen. With
  // nothing ever queued there is no wait and no read, and the result is none.
  auto queued = _waitFor(_tail);
  co_await std::move(queued);
  if (!life || !persistSignIn()) co_return std::nullopt;
  for (const Entry& e : _entries) {
    if (e.id != id) continue;
    if (!e.token || !e.tokenAtUs) co_return std::nullopt;
    const int64_t now = _clock->nowUs();
    // A stored time far in the past cannot overflow the difference.
    if (*e.tokenAtUs < 0 && now > INT64_MAX + *e.tokenAtUs) co_return std::nullopt;
    // A token saved at 0 is still handed out at 2592000000000 and refused one microsecond later.
    if (now - *e.tokenAtUs > kTokenLimitUs) co_return std::nullopt;
    co_return e.token;
  }
  co_return std::nullopt;
}

QCoro::Task<SwitchResult> SavedAccounts::switchTo(Connection& connection, int64_t id) {
  const QkLifeToken life = _life.token();
  QPointer<Connection> target(&connection);
  auto lookup = refreshTokenFor(id);
  const std::optional<QString> token = co_await std::move(lookup);
  // The connection may have been destroyed during the lookup, which the QPointer shows; that case,
  // too, ends as needsLogin.
  if (!life || !target || !token) co_return SwitchResult::needsLogin;
  // Set before switchWithRefresh, so that a failed sign-in reported from then on lets _onState
  // tell whose token to drop.
  _switchingTo = id;
  // A renewal of the account we leave must not follow us to the next one.
  _latest.reset();
  target->switchWithRefresh(*token);
  co_return SwitchResult::started;
}

QCoro::Task<void> SavedAccounts::forget(int64_t id) {
  if (_switchingTo == id) _switchingTo.reset();
  auto done = _enqueue([this, id] {
    const auto before = _entries.size();
    _entries.removeIf([id](const Entry& e) { return e.id == id; });
    // False when no entry had this id, which spares the write.
    return _entries.size() < before;
  });
  auto removed = _waitFor(std::move(done));
  co_await std::move(removed);
}

// The entry itself stays, so the account is still listed, but switchTo answers needsLogin for it.
// Without a stored token the step reports no change.
void SavedAccounts::forgetToken(int64_t id) {
  if (_switchingTo == id) _switchingTo.reset();
  _enqueue([this, id] {
    for (Entry& e : _entries) {
      if (e.id != id || !e.token) continue;
      e.token.reset();
      e.tokenAtUs.reset();
      return true;
    }
    return false;
  });
}

void SavedAccounts::rememberDemo(int64_t id, std::optional<QString> currency, std::optional<int64_t> leverage,
                                 const QString& login, const QString& name) {
  if (id == 0) return;
  _enqueue([this, id, currency = std::move(currency), leverage, login, name] {
    Entry& e = _entry(id);
    e.kind = AccountKind::demo;
    // Empty or non-positive arguments leave what an earlier step stored, and a saved token is not
    // touched.
    if (!login.isEmpty()) e.login = login;
    if (!name.isEmpty()) e.name = name;
    if (currency && !currency->isEmpty()) e.currency = currency;
    if (leverage && *leverage > 0) e.leverage = leverage;
    return true;
  });
}

void SavedAccounts::setLatestRefreshToken(const QString& refreshToken) {
  if (refreshToken.isEmpty()) return;
  std::optional<int64_t> owner;
  // The owner is fixed on arrival, because by the time _onState uses the token another account may
  // be connected.
  if (_connection && _connection->currentState().is(SessionState::Kind::connected)) {
    owner = int64_t(_connection->currentState().accountId());
  }
  _latest = PendingToken{refreshToken, owner};
}

void SavedAccounts::dispose() {
  _disposed = true;
  QObject::disconnect(_stateListener);
  QObject::disconnect(_currencyListener);
  _connection = nullptr;
}

void SavedAccounts::_notify() {
  if (!_disposed) emit changed();
}

// Finds the entry or appends a new one. The reference points into _entries and holds only until
// the list is next changed.
SavedAccounts::Entry& SavedAccounts::_entry(int64_t id) {
  for (Entry& e : _entries) {
    if (e.id == id) return e;
  }
  Entry e;
  e.id = id;
  _entries << e;
  return _entries.last();
}

void SavedAccounts::_applyProfile(Entry& entry, const v0::AccountProfile& profile) {
  entry.kind = profile.is_demo() ? AccountKind::demo : AccountKind::live;
  // Trimmed first, so a name of blanks does not replace a known one.
  const QString name = QString::fromStdString(profile.display_name()).trimmed();
  if (!name.isEmpty()) entry.name = name;
  if (profile.leverage() > 0) entry.leverage = int64_t(profile.leverage());
}

void SavedAccounts::_onState() {
  if (!_connection || _disposed) return;
  const SessionStatePtr state = _connection->state().value();
  if (state->is(SessionState::Kind::connected) && state->accountId() != 0) {
    const auto id = int64_t(state->accountId());
    const std::optional<QString> login = nonEmpty(_connection->loginName());
    // A renewal is recorded only when this is a resume of the account it
    // belongs to; the login answer's own token always belongs here.
    std::optional<QString> token;
    // With a renewal owned by 7, a Connected of 7 without a login name records it; a Connected of
    // 9, or of 7 with a login name, drops it. A token without an owner is recorded in each of
    // these cases.
    if (_latest && (!_latest->owner || (*_latest->owner == id && !login))) token = _latest->token;
    _latest.reset();
    _switchingTo.reset();
    _currentId = id;
    const std::optional<QString> currency = nonEmpty(_connection->accountCurrency().value());
    const std::shared_ptr<const v0::AccountProfile> profile = _connection->profile().value();
    // The values are copied because the step may run later, when the connection has moved on. The
    // token's time, by contrast, is taken when the step runs.
    _enqueue([this, id, login, profile, token, currency] {
      Entry& e = _entry(id);
      if (login) e.login = login;
      if (profile) _applyProfile(e, *profile);
      if (token) {
        e.token = token;
        e.tokenAtUs = _clock->nowUs();
      }
      if (currency) e.currency = currency;
      return true;
    });
  } else if (state->isAuthFailed()) {
    // Copied before the reset. Only a failure during a switch costs a saved token; any other
    // leaves the stored ones alone. States that are neither connected nor failed keep the pending
    // token and the switch target.
    const std::optional<int64_t> failed = _switchingTo;
    _switchingTo.reset();
    _latest.reset();
    if (failed) forgetToken(*failed);
    _currentId.reset();
  }
  // The current id and switch target change outside the queue, so listeners are told now and again
  // once the step has run.
  _notify();
}

void SavedAccounts::_onCurrency() {
  // The current id is set by a Connected state; a currency that comes before it has no account to
  // go to, and _onState reads the currency itself.
  if (!_connection || !_currentId) return;
  const std::optional<QString> currency = nonEmpty(_connection->accountCurrency().value());
  if (!currency) return;
  const int64_t id = *_currentId;
  _enqueue([this, id, currency] {
    Entry& e = _entry(id);
    // The value is often already there from the Connected step; false avoids a second write of the
    // same text.
    if (e.currency == currency) return false;
    e.currency = currency;
    return true;
  });
}

// ---------------------------------------------------------------- scope

SavedAccountsScope::SavedAccountsScope(QWidget* host, SavedAccounts* accounts) : QObject(host), _accounts(accounts) {}

void SavedAccountsScope::update(SavedAccounts* accounts) {
  if (accounts == _accounts) return;
  _accounts = accounts;
  emit changed();
}

SavedAccounts* SavedAccountsScope::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    // Each widget's direct children are searched, beginning with context itself. The first scope
    // found ends the walk, even if its SavedAccounts is null or destroyed.
    if (auto* s = w->findChild<SavedAccountsScope*>(QString(), Qt::FindDirectChildrenOnly)) return s->accounts();
  }
  return nullptr;
}

}  // namespace qk
