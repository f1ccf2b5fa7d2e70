/*
 * Stores each trading command in a database before sending it, then follows the server's answers
 * until the command is settled. Use starts with open, which loads and tidies the stored rows
 * before it subscribes to messages and the session. Submitted entries pass through a storing list
 * into the published list, and every later change replaces that immutable list and tells the
 * writer which key changed. Lost sessions turn sent commands into unknown ones, which are sent
 * again under the same key when their account reconnects. Timers republish the list as the shown
 * status of an unanswered entry ages.
 */
#include "trade/order_outbox.h"

#include <QRegularExpression>
#include <tuple>

#include "core/clock.h"
#include "core/log.h"
#include "core/wire/wire_enum.h"
#include "trade/outbox_db.h"
#include "trade/outbox_writer.h"

namespace qk {

namespace {

// Only lower-case keys pass, with 7 as the version digit and 8, 9, a or b opening the fourth
// group.
bool canonicalV7(const QString& key) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  return pattern.match(key).hasMatch();
}

// A routed, dealer-held or requoted order still awaits its outcome. Statuses not named here count
// as confirmed, and that includes a pending order the server has accepted.
OutboxState settledBy(v0::OrderStatus status) {
  switch (knownOrZero(status)) {
    case v0::ORDER_STATUS_ROUTED:
    case v0::ORDER_STATUS_AWAITING_DEALER:
    case v0::ORDER_STATUS_REQUOTED:
      return OutboxState::routed;
    case v0::ORDER_STATUS_REJECTED:
      return OutboxState::rejected;
    default:
      return OutboxState::confirmed;
  }
}

// Rounds up, so 2500 us become 3 ms. Rounding down would let a timer fire while the age is still
// short of its threshold, and the shown status would not change.
std::chrono::milliseconds ceilMs(int64_t us) { return std::chrono::milliseconds((us + 999) / 1000); }

OutboxEntry::Change stateChange(OutboxState state) {
  OutboxEntry::Change c;
  c.state = state;
  return c;
}

}  // namespace

// ---- opening ----

QCoro::Task<std::unique_ptr<OrderOutbox>> OrderOutbox::open(std::shared_ptr<OutboxDb> db, OutboxLink link) {
  Clock& clock = link.clock ? *link.clock : Clock::system();
  const int64_t now = clock.nowUs();
  auto loading = db->loadAll();
  std::vector<OutboxEntry> loaded = co_await std::move(loading);
  const std::set<QString> cancelled = cancelledPlacementKeys(loaded);
  std::vector<QString> expired;
  std::set<QString> expiredSet;
  for (const OutboxEntry& e : loaded) {
    // Only settled rows can expire; an unanswered or routed one is kept however old it is.
    if (e.state != OutboxState::confirmed && e.state != OutboxState::rejected) continue;
    if (e.createdUs >= now - kRetentionUs) continue;
    // An accepted pending order may still be working on the server, so its row outlives the
    // retention time until a confirmed cancel for it is found.
    if (isPendingPlacement(e) && !cancelled.count(e.key)) continue;
    expired.push_back(e.key);
    expiredSet.insert(e.key);
  }
  if (!expired.empty()) {
    auto deleting = db->deleteKeys(expired);
    co_await std::move(deleting);
  }
  std::vector<OutboxEntry> kept;
  std::vector<OutboxEntry> rejected;
  for (OutboxEntry& e : loaded) {
    if (expiredSet.count(e.key)) continue;
    if (!isUnanswered(e.state)) {
      kept.push_back(std::move(e));
      continue;
    }
    if (canonicalV7(e.key)) {
      // A row still marked sending comes from an earlier run, and whether the server got it cannot
      // be told. It becomes unknown, on disk as well, so that it can be sent again.
      if (e.state == OutboxState::sending) {
        e = e.copyWith(stateChange(OutboxState::unknown));
        auto saving = db->save(e);
        co_await std::move(saving);
      }
      kept.push_back(std::move(e));
      continue;
    }
    // An unanswered row whose key has the wrong form is settled here as a bad request instead of
    // being sent again with that key.
    OutboxEntry::Change c = stateChange(OutboxState::rejected);
    c.errorCode = v0::ERROR_CODE_BAD_REQUEST;
    c.errorMessage = e.isRequest() ? QStringLiteral("client_request_id must be UUID v7")
                                   : QStringLiteral("client_order_id must be UUID v7");
    e = e.copyWith(c);
    auto saving = db->save(e);
    co_await std::move(saving);
    rejected.push_back(e);
    kept.push_back(std::move(e));
  }
  std::unique_ptr<OrderOutbox> outbox(
      new OrderOutbox(std::move(db), std::move(link), std::move(kept), std::move(rejected)));
  // Subscribing waits until the tidied list is in place, because following may resend entries at
  // once if a session is already connected.
  outbox->_follow();
  co_return outbox;
}

// The initialisers depend on the order of the members: _server reads link before _link moves from
// it, _clock needs _link, and _uuid needs _clock. Reordering the declarations would break this.
OrderOutbox::OrderOutbox(std::shared_ptr<OutboxDb> db, OutboxLink link, std::vector<OutboxEntry> entries,
                         std::vector<OutboxEntry> rejectedAtOpen)
    : _server(link.server),
      _db(std::move(db)),
      _link(std::move(link)),
      _clock(_link.clock ? *_link.clock : Clock::system()),
      _uuid(_clock),
      _entries(std::make_shared<const std::vector<OutboxEntry>>()),
      _storing(std::make_shared<const std::vector<OutboxEntry>>()),
      _shared(std::make_shared<OutboxList>(std::make_shared<const std::vector<OutboxEntry>>())),
      _rejectedAtOpen(std::move(rejectedAtOpen)) {
  _publish(std::move(entries));
}

void OrderOutbox::_follow() {
  if (_link.messages) {
    _unsubscribe = _link.messages(_life.guard([this](const v0::ServerMessage& m) { _onMessage(m); }));
  }
  if (_link.session) {
    _sessionListener = QObject::connect(_link.session, &ObservableBase::changed, &_context, [this] { _onSession(); });
  }
  // The signal reports later changes only, so a session that is already connected has to be picked
  // up by hand.
  _onSession();
}

OrderOutbox::~OrderOutbox() {
  dispose();
  // Ending the life makes the tokens held by waiting coroutines false, and they return without
  // touching members that no longer exist.
  _life.end();
}

void OrderOutbox::dispose() {
  if (_disposed) return;
  _disposed = true;
  // The inputs are cut before the timers and the writer, so no new change arrives while those are
  // being shut down.
  QObject::disconnect(_sessionListener);
  if (_unsubscribe) std::exchange(_unsubscribe, {})();
  _displayTimers.clear();
  if (_writer) _writer->close();
}

OutboxWriter& OrderOutbox::_writerOf() {
  if (!_writer) {
    // The lookup captures the shared list holder instead of this, so the writer can still read the
    // last published entries when the outbox is gone.
    std::shared_ptr<OutboxList> shared = _shared;
    _writer = std::make_shared<OutboxWriter>(
        _db,
        [shared](const QString& key) -> std::optional<OutboxEntry> {
          for (const OutboxEntry& e : **shared) {
            if (e.key == key) return e;
          }
          return std::nullopt;
        },
        _clock);
  }
  return *_writer;
}

// ---- submitting ----

QCoro::Task<OutboxEntry> OrderOutbox::_submitWith(const std::function<void(v0::ClientMessage&, const std::string&)>& fill) {
  // One key serves as the entry's key and as the id inside the message, which is how an answer
  // from the server finds its entry.
  const QString key = _uuid.next();
  v0::ClientMessage m;
  fill(m, key.toStdString());
  return _submit(key, std::move(m));
}

QCoro::Task<OutboxEntry> OrderOutbox::submitOrder(v0::NewOrder order) {
  // Capturing by reference works because _submitWith is not a coroutine: it runs fill to the end
  // before it creates the task.
  return _submitWith([&](v0::ClientMessage& m, const std::string& key) {
    (*m.mutable_new_order() = std::move(order)).set_client_order_id(key);
  });
}

QCoro::Task<OutboxEntry> OrderOutbox::submitClose(v0::ClosePosition close) {
  return _submitWith([&](v0::ClientMessage& m, const std::string& key) {
    (*m.mutable_close_position() = std::move(close)).set_client_order_id(key);
  });
}

// Cancels, modifications and requote answers carry a client_request_id and are settled by a
// RequestResult, whereas orders and closes carry a client_order_id and are settled by an
// ExecutionReport.
QCoro::Task<OutboxEntry> OrderOutbox::submitCancel(v0::CancelOrder cancel) {
  return _submitWith([&](v0::ClientMessage& m, const std::string& key) {
    (*m.mutable_cancel_order() = std::move(cancel)).set_client_request_id(key);
  });
}

QCoro::Task<OutboxEntry> OrderOutbox::submitModifyOrder(v0::ModifyOrder modify) {
  return _submitWith([&](v0::ClientMessage& m, const std::string& key) {
    (*m.mutable_modify_order() = std::move(modify)).set_client_request_id(key);
  });
}

QCoro::Task<OutboxEntry> OrderOutbox::submitModifyPosition(v0::ModifyPosition modify) {
  return _submitWith([&](v0::ClientMessage& m, const std::string& key) {
    (*m.mutable_modify_position() = std::move(modify)).set_client_request_id(key);
  });
}

QCoro::Task<OutboxEntry> OrderOutbox::submitRequoteAnswer(uint64_t orderId, bool accept) {
  return _submitWith([&](v0::ClientMessage& m, const std::string& key) {
    v0::RequoteAnswer* answer = m.mutable_requote_answer();
    answer->set_client_request_id(key);
    answer->set_order_id(orderId);
    answer->set_accept(accept);
  });
}

QCoro::Task<OutboxEntry> OrderOutbox::_submit(QString key, v0::ClientMessage envelope) {
  if (_disposed) {
    throw OutboxStateError(QStringLiteral("outbox: closed, so ") + key + QStringLiteral(" was not placed"));
  }
  // The account id outlives a disconnect, so after a first session commands can still be submitted
  // offline. They are stored, become unknown and wait for the next session.
  if (!_accountId) {
    throw OutboxStateError(QStringLiteral("outbox: no session yet, so no account to place ") + key +
                           QStringLiteral(" for"));
  }
  OutboxEntry entry;
  entry.key = key;
  entry.accountId = *_accountId;
  entry.server = _server;
  entry.command = std::make_shared<const v0::ClientMessage>(std::move(envelope));
  entry.state = OutboxState::sending;
  entry.createdUs = _clock.nowUs();
  _setStoring(entry, true);
  const QkLifeToken life = _life.token();
  std::exception_ptr failure;
  // The row must be stored before anything is sent; otherwise a crash in between could leave an
  // order on the server that this program has no record of. The failure is kept for later, as
  // cleaning up needs members that may be gone after the wait.
  try {
    auto inserting = _writerOf().insert(entry);
    co_await std::move(inserting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!life) {
    // Stored but never sent: it reads as unknown at the next start.
    if (failure) std::rethrow_exception(failure);
    co_return entry;
  }
  // Nothing has been sent at this point, so leaving the storing list is all the cleanup the list
  // needs.
  if (failure || _disposed) {
    _setStoring(entry, false);
    if (failure) std::rethrow_exception(failure);
    co_return entry;
  }
  // Listed before it leaves the storing list, so no reader sees it in neither.
  _put(entry);
  _setStoring(entry, false);
  // Only to the entry's own account: the session may have moved on while
  // the row was stored, and a NewOrder names no account.
  std::optional<uint64_t> seq;
  const SessionStatePtr state = _link.session ? _link.session->value() : nullptr;
  if (state && state->is(SessionState::Kind::connected) && int64_t(state->accountId()) == entry.accountId &&
      _link.sendCommand) {
    // The entry's command is shared and const, and a resend needs it again, so the link gets its
    // own copy.
    v0::ClientMessage copy = *entry.command;
    seq = _link.sendCommand(copy);
  }
  // No sequence number means the command did not go out. It is marked unknown rather than
  // rejected, which leaves it for the next session.
  if (!seq) {
    OutboxEntry unknown = entry.copyWith(stateChange(OutboxState::unknown));
    _change(unknown);
    co_return unknown;
  }
  // Errors name only the client sequence number, so this map is the way back to the entry.
  _sequences[*seq] = key;
  _armDisplayTimer(entry);
  co_return entry;
}

void OrderOutbox::_setStoring(const OutboxEntry& entry, bool storing) {
  std::vector<OutboxEntry> next;
  // Any older copy with the same key is left out first, so adding twice cannot list an entry
  // twice.
  for (const OutboxEntry& e : *_storing.value()) {
    if (e.key != entry.key) next.push_back(e);
  }
  if (storing) next.push_back(entry);
  _storing.set(std::make_shared<const std::vector<OutboxEntry>>(std::move(next)));
}

// ---- the list ----

void OrderOutbox::_publish(std::vector<OutboxEntry> list) {
  // Published lists are never changed in place. A loop over a list it holds can therefore go on
  // while entries are being changed, as the session handling does.
  auto published = std::make_shared<const std::vector<OutboxEntry>>(std::move(list));
  *_shared = published;
  // The writer's view was updated just before, so an observer that reaches the writer from here
  // does not meet older data.
  _entries.set(std::move(published));
}

void OrderOutbox::_put(const OutboxEntry& entry) {
  _ensureIndex();
  std::vector<OutboxEntry> next = *_entries.value();
  // Appending leaves the other positions as they are, so the index only gains the new key: with
  // three entries in the list, the fourth gets position 3.
  _index.insert(entry.key, int(next.size()));
  next.push_back(entry);
  _publish(std::move(next));
}

void OrderOutbox::_ensureIndex() const {
  // Replacing and appending keep the index right; only a removal invalidates it, and the rebuild
  // waits for the next lookup.
  if (_indexValid) return;
  _index.clear();
  const auto& list = *_entries.value();
  for (int i = 0; i < int(list.size()); ++i) _index.insert(list[size_t(i)].key, i);
  _indexValid = true;
}

// The pointer leads into the current list and may dangle after the next publish. Copy what is
// needed, or look the key up again, before calling _change.
const OutboxEntry* OrderOutbox::_find(const QString& key) const {
  _ensureIndex();
  const auto it = _index.constFind(key);
  if (it == _index.constEnd()) return nullptr;
  return &(*_entries.value())[size_t(*it)];
}

std::optional<OutboxEntry> OrderOutbox::entry(const QString& key) const {
  if (const OutboxEntry* e = _find(key)) return *e;
  return std::nullopt;
}

void OrderOutbox::_change(const OutboxEntry& next) {
  if (_disposed) return;
  // An entry removed in the meantime is not put back into the list.
  if (_find(next.key)) {
    std::vector<OutboxEntry> list = *_entries.value();
    list[size_t(_index.value(next.key))] = next;
    _publish(std::move(list));
  }
  if (!isUnanswered(next.state)) _cancelDisplayTimer(next.key);
  // The writer gets only the key and looks the entry up itself, so the new list has to be
  // published first.
  _writerOf().changed(next.key);
}

void OrderOutbox::_removeKeys(const std::set<QString>& keys) {
  std::vector<OutboxEntry> list;
  for (const OutboxEntry& e : *_entries.value()) {
    if (!keys.count(e.key)) list.push_back(e);
  }
  // Removal shifts the positions after it, and observers may look entries up as soon as the list
  // is published.
  _indexValid = false;
  _publish(std::move(list));
}

// ---- answers ----

void OrderOutbox::_onMessage(const v0::ServerMessage& m) {
  if (_disposed) return;
  switch (m.body_case()) {
    case v0::ServerMessage::kExecutionReport: _onReport(m.execution_report()); break;
    case v0::ServerMessage::kRequestResult: _onResult(m.request_result()); break;
    case v0::ServerMessage::kError: _onError(m.error()); break;
    default: break;
  }
}

void OrderOutbox::_onReport(const v0::ExecutionReport& report) {
  const OutboxEntry* found = _find(QString::fromStdString(report.client_order_id()));
  // Settled entries ignore further reports, so a late or repeated one cannot reopen them. Requests
  // are skipped because they are settled by their own result message.
  if (!found || !isOpen(found->state) || found->isRequest()) return;
  const v0::OrderStatus status = knownOrZero(report.status());
  // A routed order is ended only by a rejection that names an order id; one without an id leaves
  // it routed.
  if (found->state == OutboxState::routed && status == v0::ORDER_STATUS_REJECTED && report.order_id() == 0) return;
  const OutboxState next = settledBy(status);
  const QString key = found->key;
  // Once the order is routed, an error for this sending must no longer reach it, so its sequence
  // numbers are dropped. A resend in a later session records a new one.
  if (next == OutboxState::routed) {
    for (auto it = _sequences.begin(); it != _sequences.end();) {
      it = it->second == key ? _sequences.erase(it) : std::next(it);
    }
  }
  OutboxEntry::Change c = stateChange(next);
  c.report = std::make_shared<const v0::ExecutionReport>(report);
  _change(found->copyWith(c));
}

void OrderOutbox::_onResult(const v0::RequestResult& result) {
  const OutboxEntry* found = _find(QString::fromStdString(result.client_request_id()));
  if (!found || !isUnanswered(found->state) || !found->isRequest()) return;
  OutboxEntry::Change c = stateChange(result.ok() ? OutboxState::confirmed : OutboxState::rejected);
  c.result = std::make_shared<const v0::RequestResult>(result);
  _change(found->copyWith(c));
}

void OrderOutbox::_onError(const v0::Error& error) {
  const v0::ErrorCode code = knownOrZero(error.code());
  // These three codes settle the command they refer to; other errors leave the entry as it is.
  if (code != v0::ERROR_CODE_BAD_REQUEST && code != v0::ERROR_CODE_UNKNOWN_SYMBOL &&
      code != v0::ERROR_CODE_RATE_LIMITED) {
    return;
  }
  const auto mapped = _sequences.find(error.ref_client_seq());
  if (mapped == _sequences.end()) return;
  const OutboxEntry* found = _find(mapped->second);
  if (!found || !isOpen(found->state)) return;
  const QString message = QString::fromStdString(error.message());
  OutboxEntry::Change c;
  c.errorCode = code;
  c.errorMessage = message;
  // A routed order gets here only after a resend, as its first number was dropped. The one message
  // accepted says nothing about the outcome, so the entry becomes unknown, and its error code
  // keeps it from being sent again.
  if (found->state == OutboxState::routed) {
    if (message != QLatin1String("request too old")) return;
    c.state = OutboxState::unknown;
  } else {
    c.state = OutboxState::rejected;
  }
  _change(found->copyWith(c));
}

// ---- sessions ----

void OrderOutbox::_onSession() {
  if (_disposed) return;
  const SessionStatePtr state = _link.session ? _link.session->value() : nullptr;
  const bool connected = state && state->is(SessionState::Kind::connected);
  const std::optional<QString> sessionId = connected ? std::optional(state->sessionId()) : std::nullopt;
  // Other changes within the same session stop here, so each new session triggers one round of
  // resending.
  if (sessionId == _sessionId) return;
  _sessionId = sessionId;
  // Sequence numbers belong to the session that gave them; kept longer, an error in the new
  // session could hit the wrong entry.
  _sequences.clear();
  const OutboxList before = _entries.value();
  for (const OutboxEntry& e : *before) {
    // The answer may have been lost with the connection, so a sent command can no longer count as
    // under way.
    if (e.state == OutboxState::sending) _change(e.copyWith(stateChange(OutboxState::unknown)));
  }
  if (!connected) return;
  _accountId = int64_t(state->accountId());
  // Read again because the loop above may have published newer lists, with former sending entries
  // now unknown.
  const OutboxList now = _entries.value();
  for (const OutboxEntry& e : *now) {
    if (!isResentOnNewSession(e.state)) continue;
    // An unknown entry with an error code was already refused as a resend, so trying again is left
    // out.
    if (e.state == OutboxState::unknown && e.errorCode) continue;
    if (e.accountId != *_accountId || e.server != _server) continue;
    _resend(e);
    // Sending or the change it causes may lead to dispose, after which the remaining entries must
    // stay untouched.
    if (_disposed) return;
  }
  _writerOf().sessionStarted();
}

void OrderOutbox::_resend(const OutboxEntry& entry) {
  if (!_link.sendCommand) return;
  v0::ClientMessage copy = *entry.command;
  const std::optional<uint64_t> seq = _link.sendCommand(copy);
  // If it could not be sent, the entry stays as it was and is tried again in the next session.
  if (!seq) return;
  _sequences[*seq] = entry.key;
  // Looked up afresh because sending may already have changed or removed the entry.
  const OutboxEntry* current = _find(entry.key);
  if (!current) return;
  if (!current->resent) {
    OutboxEntry::Change c;
    c.resent = true;
    _change(current->copyWith(c));
    // The change published a new list, so the earlier pointer must not be used any more.
    current = _find(entry.key);
  }
  if (current && isUnanswered(current->state)) _armDisplayTimer(*current);
}

// ---- shown status ----

bool OrderOutbox::_foreign(const OutboxEntry& e) const {
  if (e.server != _server) return true;
  // Before the first session no account is known, and only the server can mark an entry as
  // foreign.
  return _accountId && e.accountId != *_accountId;
}

OutboxDisplay OrderOutbox::displayOf(const OutboxEntry& e) const {
  // Age counts from creation, not from the last sending, so a resend does not restart the waiting
  // periods.
  const int64_t age = _clock.nowUs() - e.createdUs;
  switch (e.state) {
    case OutboxState::sending:
      if (age < kCheckingAfterUs) return OutboxDisplay::sending;
      if (age < kUnknownAfterUs) return OutboxDisplay::checking;
      return OutboxDisplay::statusUnknown;
    case OutboxState::routed: return OutboxDisplay::pendingConfirmation;
    case OutboxState::confirmed: return OutboxDisplay::confirmed;
    case OutboxState::rejected: return OutboxDisplay::rejected;
    case OutboxState::unknown:
      // Foreign entries and those with an error code are not resent in this session, so showing
      // them as being checked would promise an answer that is not on its way.
      if (_foreign(e) || e.errorCode) return OutboxDisplay::statusUnknown;
      // Before its resend an entry shows as checking at any age; afterwards it does so only until
      // kUnknownAfterUs is reached.
      if (!e.resent || age < kUnknownAfterUs) return OutboxDisplay::checking;
      return OutboxDisplay::statusUnknown;
  }
  return OutboxDisplay::statusUnknown;
}

void OrderOutbox::_armDisplayTimer(const OutboxEntry& entry, int64_t passedUs) {
  // One timer per entry is enough, as each arms the next when it fires.
  if (_disposed || _displayTimers.count(entry.key)) return;
  const int64_t age = _clock.nowUs() - entry.createdUs;
  std::optional<int64_t> threshold;
  for (int64_t t : {kCheckingAfterUs, kUnknownAfterUs}) {
    // Takes the first threshold still ahead, so the list must be in ascending order. passedUs
    // keeps a timer that fired slightly early from being armed for the same threshold again.
    if (t > passedUs && t > age) {
      threshold = t;
      break;
    }
  }
  if (!threshold) return;
  std::unique_ptr<Timer> timer = _clock.createTimer(&_context);
  const QString key = entry.key;
  const int64_t reached = *threshold;
  QObject::connect(timer.get(), &Timer::timeout, &_context, [this, key, reached] {
    if (auto it = _displayTimers.find(key); it != _displayTimers.end()) {
      // The timer is still emitting its signal, so it is released and deleted later rather than
      // destroyed here. Its map entry goes now, or the arming below would find it and return.
      it->second.release()->deleteLater();
      _displayTimers.erase(it);
    }
    if (_disposed) return;
    // The entries are the same, but publishing them again makes observers ask for the shown
    // status, which depends on the age.
    _publish(*_entries.value());
    if (const OutboxEntry* e = _find(key); e && isUnanswered(e->state)) _armDisplayTimer(*e, reached);
  });
  timer->start(ceilMs(reached - age));
  _displayTimers[key] = std::move(timer);
}

void OrderOutbox::_cancelDisplayTimer(const QString& key) { _displayTimers.erase(key); }

int OrderOutbox::unconfirmedCount(int64_t accountId) const {
  int n = 0;
  for (const OutboxEntry& e : *_entries.value()) {
    // Routed orders count too, since their outcome is open; unknown entries with an error code do
    // not, because nothing further is being asked about them.
    if (e.accountId != accountId || e.server != _server || !isOpen(e.state)) continue;
    if (e.state == OutboxState::unknown && e.errorCode) continue;
    ++n;
  }
  return n;
}

// ---- retention and forgetting ----

bool OrderOutbox::isPendingPlacement(const OutboxEntry& e) {
  if (!e.command || !e.command->has_new_order()) return false;
  // Market orders are left out whatever their report says, so only orders that wait for a price
  // can qualify.
  if (knownOrZero(e.command->new_order().type()) == v0::ORDER_TYPE_MARKET) return false;
  if (e.state != OutboxState::confirmed || !e.report) return false;
  return knownOrZero(e.report->status()) == v0::ORDER_STATUS_PENDING;
}

// Works in one pass, so a placement must come before its cancel in the list. For order 7001, a
// confirmed cancel puts the placement's key into the result, while a rejected or unanswered one
// does not. Account and server are part of the lookup, so equal order numbers elsewhere do not
// match.
std::set<QString> OrderOutbox::cancelledPlacementKeys(const std::vector<OutboxEntry>& entries) {
  std::map<std::tuple<int64_t, QString, uint64_t>, QString> placements;
  std::set<QString> ended;
  for (const OutboxEntry& e : entries) {
    if (isPendingPlacement(e)) {
      placements[{e.accountId, e.server, e.report->order_id()}] = e.key;
    } else if (e.command && e.command->has_cancel_order() && e.state == OutboxState::confirmed) {
      const auto it = placements.find({e.accountId, e.server, e.command->cancel_order().order_id()});
      if (it != placements.end()) ended.insert(it->second);
    }
  }
  return ended;
}

QCoro::Task<void> OrderOutbox::forgetAccount(int64_t accountId) {
  std::set<QString> keys;
  for (const OutboxEntry& e : *_entries.value()) {
    if (e.accountId == accountId && e.server == _server) keys.insert(e.key);
  }
  // Timers and sequence numbers go before the wait, so neither a timeout nor a late error touches
  // these entries while their rows are being deleted.
  for (const QString& key : keys) _cancelDisplayTimer(key);
  for (auto it = _sequences.begin(); it != _sequences.end();) {
    it = keys.count(it->second) ? _sequences.erase(it) : std::next(it);
  }
  const QkLifeToken life = _life.token();
  auto forgetting = _db->forgetAccount(accountId, _server);
  co_await std::move(forgetting);
  // The outbox may have been destroyed or disposed during the wait. The token is tested first
  // because reading _disposed needs a living object.
  if (!life || _disposed) co_return;
  // The list shrinks only after the database has finished; if the deletion throws, the entries
  // stay visible.
  _removeKeys(keys);
}

QCoro::Task<void> OrderOutbox::pruneEndedPlacements(int64_t accountId, std::set<QString> liveKeys) {
  const int64_t now = _clock.nowUs();
  std::vector<QString> keys;
  std::set<QString> keySet;
  for (const OutboxEntry& e : *_entries.value()) {
    if (!isPendingPlacement(e) || e.accountId != accountId || e.server != _server) continue;
    // Both conditions must hold: the placement is past the retention time and its key is not among
    // the live ones. A young placement stays even when liveKeys lacks it.
    if (e.createdUs >= now - kRetentionUs || liveKeys.count(e.key)) continue;
    keys.push_back(e.key);
    keySet.insert(e.key);
  }
  // With nothing to remove, neither the database nor the observers are troubled.
  if (keys.empty()) co_return;
  const QkLifeToken life = _life.token();
  auto deleting = _db->deleteKeys(keys);
  co_await std::move(deleting);
  if (!life || _disposed) co_return;
  _removeKeys(keySet);
}

}  // namespace qk
