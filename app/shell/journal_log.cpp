/*
 * Builds a bounded journal in memory from two watched observables and from direct calls. Each
 * watcher remembers what it saw last and records only changes, and all entries go through _put(),
 * which numbers them, stamps them, trims the oldest and signals. Commands are put into words by
 * describeCommand(), and notes are masked before they are kept. After dispose() the watchers are
 * disconnected and nothing more is recorded.
 */
#include "shell/journal_log.h"

#include <QHash>
#include <QRegularExpression>
#include <memory>

#include "core/clock.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {

// What the journal shows of a connection state. Two states with equal records count as no change:
// a repeated connecting adds nothing, while attempt 2 after attempt 1 adds a line.
struct ConnectionRecord {
  JournalEvent event;
  std::optional<int64_t> account;
  std::optional<int64_t> attempt;
  bool operator==(const ConnectionRecord&) const = default;
};

ConnectionRecord recordOf(const SessionState& s) {
  using K = SessionState::Kind;
  switch (s.kind()) {
    case K::connecting: return {JournalEvent::connecting, {}, {}};
    case K::connected:
      // Account id 0 is treated as no account, so the entry carries none.
      return {JournalEvent::connected, s.accountId() == 0 ? std::nullopt : std::optional<int64_t>(s.accountId()), {}};
    case K::reconnecting: return {JournalEvent::connectionLost, {}, int64_t(s.attempt())};
    case K::mfaRequired: return {s.rejected() ? JournalEvent::mfaRefused : JournalEvent::mfaNeeded, {}, {}};
    // Shares the outcome of authFailed: the expired flag alone decides between an ended session
    // and a sign-out.
    case K::loginRateLimited:
    case K::authFailed: return {s.expired() ? JournalEvent::sessionEnded : JournalEvent::signedOut, {}, {}};
    case K::updateRequired: return {JournalEvent::updateRequired, {}, {}};
    case K::cannotVerify: return {JournalEvent::serverRefused, {}, {}};
    case K::unknownBrand: return {JournalEvent::unknownBrand, {}, {}};
  }
  return {JournalEvent::connecting, {}, {}};
}

JournalEvent eventOfState(OutboxState state) {
  switch (state) {
    // Reached only for a key already seen in another state, so a return to sending is a resend;
    // the first send is recorded by watchOutbox() itself.
    case OutboxState::sending: return JournalEvent::orderSentAgain;
    case OutboxState::routed: return JournalEvent::orderPendingConfirmation;
    case OutboxState::confirmed: return JournalEvent::orderConfirmed;
    case OutboxState::rejected: return JournalEvent::orderRejected;
    case OutboxState::unknown: return JournalEvent::orderNoAnswer;
  }
  return JournalEvent::orderNoAnswer;
}

struct Patterns {
  // Groups 1 and 2 hold the key word and its separator so that the replacement can keep them. The
  // value may not start with "[", so text already masked is not matched again.
  QRegularExpression keyValue{
      QStringLiteral("(refresh_token|session_token|token|password|totp|mfa_code|secret)(\\s*[=:]\\s*)\"?[^\\s\"\\[]+\"?"),
      QRegularExpression::CaseInsensitiveOption};
  // The lookarounds on the first three require the run to have exactly the given length, so a
  // longer word that merely contains such a run is left alone.
  QRegularExpression shapes[4] = {
      QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_-])[A-Za-z0-9_-]{43}(?![A-Za-z0-9_-])")),
      QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_-])[A-Z2-7]{32}(?![A-Z2-7a-z0-9_-])")),
      QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_-])[A-Z2-7]{5}-[A-Z2-7]{5}(?![A-Za-z0-9_-])")),
      QRegularExpression(QStringLiteral("\\$argon2(?:id|i|d)?\\$\\S*")),
  };
};

const Patterns& patterns() {
  // Compiled on first use and then shared, since building the expressions for each note would be
  // wasteful.
  static const Patterns compiled;
  return compiled;
}

}  // namespace

QString redactSecrets(const QString& text) {
  const Patterns& p = patterns();
  QString out = text;
  // Runs before the bare shapes so that the key word survives: "password: abc" becomes "password:
  // [hidden]".
  out.replace(p.keyValue, QStringLiteral("\\1\\2[hidden]"));
  for (const QRegularExpression& shape : p.shapes) out.replace(shape, QStringLiteral("[hidden]"));
  return out;
}

std::pair<JournalCommand, QString> describeCommand(const v0::ClientMessage& m) {
  switch (m.body_case()) {
    case v0::ClientMessage::kNewOrder: {
      const v0::NewOrder& o = m.new_order();
      return {o.side() == v0::SIDE_BUY ? JournalCommand::buy : JournalCommand::sell,
              formatLots(o.volume()) + QLatin1Char(' ') + QString::fromStdString(o.symbol())};
    }
    case v0::ClientMessage::kClosePosition:
      return {JournalCommand::close, QString::number(m.close_position().position_id())};
    case v0::ClientMessage::kCancelOrder:
      return {JournalCommand::cancel, QString::number(m.cancel_order().order_id())};
    case v0::ClientMessage::kModifyOrder:
      return {JournalCommand::modifyOrder, QString::number(m.modify_order().order_id())};
    case v0::ClientMessage::kModifyPosition:
      return {JournalCommand::modifyPosition, QString::number(m.modify_position().position_id())};
    default:
      return {JournalCommand::other, QString()};
  }
}

JournalLog::JournalLog(Clock* clock, QObject* parent) : QObject(parent), _clock(clock ? clock : &Clock::system()) {}

JournalLog::~JournalLog() { dispose(); }

void JournalLog::_put(JournalEvent event, Fields f) {
  if (_disposed) return;
  JournalEntry e;
  // Ids rise by one per entry and are not reused, which lets a view find an entry's row by
  // subtraction.
  e.id = _nextId++;
  // The clock gives microseconds and Qt wants milliseconds: 5,000,250 us becomes 5,000 ms.
  e.time = QDateTime::fromMSecsSinceEpoch(_clock->nowUs() / 1000, Qt::LocalTime);
  e.event = event;
  e.account = f.account;
  e.attempt = f.attempt;
  e.command = f.command;
  e.target = std::move(f.target);
  e.text = std::move(f.text);
  _entries.push_back(std::move(e));
  while (_entries.size() > kMaxEntries) _entries.pop_front();
  emit changed();
}

void JournalLog::listChange(JournalEvent event, const QString& target) { _put(event, {.target = target}); }

void JournalLog::note(const QString& text) { _put(JournalEvent::note, {.text = redactSecrets(text)}); }

void JournalLog::watchConnection(Observable<SessionStatePtr>& state) {
  if (_disposed) return;
  // Shared pointers, because connect() stores a copy of the lambda; the direct call below and
  // later signals must see the same memory.
  auto last = std::make_shared<std::optional<ConnectionRecord>>();
  // Nothing is signed out before a session of this run: a fresh profile's
  // first refusal (no sign-in yet) is no "Signed out".
  auto signedIn = std::make_shared<bool>(false);
  Observable<SessionStatePtr>* source = &state;
  auto react = [this, last, signedIn, source] {
    if (!source->value()) return;
    const ConnectionRecord record = recordOf(*source->value());
    if (*last == record) return;
    *last = record;
    if (record.event == JournalEvent::connected) *signedIn = true;
    // The record was already remembered above, so a repeat of this skipped state stays silent too.
    if (record.event == JournalEvent::signedOut && !*signedIn) return;
    _put(record.event, {.account = record.account, .attempt = record.attempt});
  };
  // Records the present state, since the signal reports only later changes.
  react();
  const QMetaObject::Connection c = connect(&state, &ObservableBase::changed, this, react);
  _detach.push_back([c] { QObject::disconnect(c); });
}

void JournalLog::watchOutbox(Observable<OutboxList>& entries, const std::vector<OutboxEntry>& rejectedAtOpen) {
  if (_disposed) return;
  for (const OutboxEntry& e : rejectedAtOpen) {
    auto [command, target] = describeCommand(*e.command);
    _put(JournalEvent::orderRejected, {.command = command, .target = target});
  }
  // Each key's last state and resent flag.
  auto seen = std::make_shared<QHash<QString, std::pair<OutboxState, bool>>>();
  // Entries present at the start are remembered without being journalled; only what happens to
  // them afterwards is news.
  for (const OutboxEntry& e : *entries.value()) seen->insert(e.key, {e.state, e.resent});
  Observable<OutboxList>* source = &entries;
  const QMetaObject::Connection c = connect(&entries, &ObservableBase::changed, this, [this, seen, source] {
    const OutboxList list = source->value();
    for (const OutboxEntry& e : *list) {
      const auto it = seen->constFind(e.key);
      const bool known = it != seen->constEnd();
      std::optional<JournalEvent> event;
      if (!known) {
        // The first sight of a key is a send whatever its state. An order going from sending
        // through routed to confirmed thus gives orderSent, orderPendingConfirmation and
        // orderConfirmed.
        event = JournalEvent::orderSent;
      } else if (it->first != e.state) {
        event = eventOfState(e.state);
      } else if (e.resent && !it->second) {
        // A resend leaves the state as it was; only the flag tells.
        event = JournalEvent::orderSentAgain;
      }
      if (!event) continue;
      seen->insert(e.key, {e.state, e.resent});
      auto [command, target] = describeCommand(*e.command);
      _put(*event, {.command = command, .target = target});
    }
  });
  _detach.push_back([c] { QObject::disconnect(c); });
}

void JournalLog::dispose() {
  if (_disposed) return;
  _disposed = true;
  // Moved out before running, so the member list is empty while the callbacks work. The flag set
  // above makes the destructor's second call harmless.
  auto detach = std::move(_detach);
  _detach.clear();
  for (auto& d : detach) d();
}

}  // namespace qk
