/*
 * Builds the immutable snapshots of the connection's state and renders them as text. Each factory
 * calls the private constructor, fills in the fields of its own kind while the object is still
 * writable, and returns it as a pointer to const, so nothing changes after the hand-over. Fields
 * of other kinds keep their defaults, so a reader checks the kind before trusting a value.
 */
#include "core/connection/session_state.h"

#include <QDateTime>

namespace qk {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Takes microseconds since the epoch and drops the part below a millisecond, since Qt counts in
// milliseconds: 1500999 us becomes 1500 ms.
QString localTime(std::optional<int64_t> us) {
  if (!us) return QStringLiteral("null");
  return QDateTime::fromMSecsSinceEpoch(*us / 1000).toLocalTime().toString(Qt::ISODateWithMs);
}

}  // namespace

SessionStatePtr SessionState::connecting() {
  // Built once, on the first call. Later calls return the same pointer, so an observable that
  // compares pointers sees no change when this state is set twice.
  static const SessionStatePtr s(new SessionState(Kind::connecting));
  return s;
}

SessionStatePtr SessionState::connected(QString sessionId, uint64_t accountId) {
  auto* s = new SessionState(Kind::connected);
  s->_sessionId = std::move(sessionId);
  s->_accountId = accountId;
  return SessionStatePtr(s);
}

SessionStatePtr SessionState::reconnecting(int attempt, std::optional<int64_t> nextAttemptUs,
                                           int64_t firstFailureUs) {
  auto* s = new SessionState(Kind::reconnecting);
  s->_attempt = attempt;
  s->_nextAttemptUs = nextAttemptUs;
  s->_firstFailureUs = firstFailureUs;
  return SessionStatePtr(s);
}

SessionStatePtr SessionState::authFailed(std::optional<QString> deletedLogin, bool temporaryId,
                                         bool expired) {
  auto* s = new SessionState(Kind::authFailed);
  s->_deletedLogin = std::move(deletedLogin);
  s->_temporaryId = temporaryId;
  s->_expired = expired;
  return SessionStatePtr(s);
}

SessionStatePtr SessionState::mfaRequired(bool rejected) {
  auto* s = new SessionState(Kind::mfaRequired);
  s->_rejected = rejected;
  return SessionStatePtr(s);
}

SessionStatePtr SessionState::loginRateLimited() {
  // A new instance for each call, so two limits in a row count as two changes.
  return SessionStatePtr(new SessionState(Kind::loginRateLimited));
}

SessionStatePtr SessionState::updateRequired() {
  static const SessionStatePtr s(new SessionState(Kind::updateRequired));
  return s;
}

SessionStatePtr SessionState::unknownBrand() {
  static const SessionStatePtr s(new SessionState(Kind::unknownBrand));
  return s;
}

SessionStatePtr SessionState::cannotVerify() {
  static const SessionStatePtr s(new SessionState(Kind::cannotVerify));
  return s;
}

bool SessionState::isTerminal() const {
  switch (_kind) {
    case Kind::connecting:
    case Kind::connected:
    case Kind::reconnecting: return false;
    // A kind not listed above counts as terminal, so a new kind that retries by itself must be
    // added to the false cases.
    default: return true;
  }
}

QString SessionState::toString() const {
  switch (_kind) {
    case Kind::connecting: return QStringLiteral("Connecting");
    case Kind::connected:
      return QStringLiteral("Connected(%1, account %2)").arg(_sessionId).arg(_accountId);
    case Kind::reconnecting:
      // The time of the first failure is left out of the text.
      return QStringLiteral("Reconnecting(%1, %2)").arg(_attempt).arg(localTime(_nextAttemptUs));
    case Kind::authFailed:
      return QStringLiteral("AuthFailed(expired: %1, temporaryId: %2, deletedLogin: %3)")
          .arg(boolText(_expired), boolText(_temporaryId),
               _deletedLogin ? *_deletedLogin : QStringLiteral("null"));
    case Kind::mfaRequired: return QStringLiteral("MfaRequired(rejected: %1)").arg(boolText(_rejected));
    case Kind::loginRateLimited: return QStringLiteral("LoginRateLimited");
    case Kind::updateRequired: return QStringLiteral("UpdateRequired");
    case Kind::unknownBrand: return QStringLiteral("UnknownBrand");
    case Kind::cannotVerify: return QStringLiteral("CannotVerify");
  }
  // No default case above, so a compiler can warn when a new kind has no text.
  return {};
}

}  // namespace qk
