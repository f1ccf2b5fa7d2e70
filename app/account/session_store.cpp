/*
 * Reads and writes the sign-in entries in secure storage, turning most storage errors into reports
 * and ordinary results. Operations work on a shared, immutable Core, which coroutines copy so that
 * they can outlive the SessionStore object that started them. Reads pass through _tryRead, which
 * separates a value, nothing and an unreadable store; start-up and the pending sign-outs depend on
 * that difference. Pending sign-outs are kept as a storage entry plus a marker, and the order in
 * which the two are written and removed matters.
 */
#include "account/session_store.h"

#include "core/connection/pending_logout_record.h"
#include "core/platform/secure_storage.h"
#include "core/storage/secure_storage_helpers.h"

namespace qk {

namespace {

const QString kRead = QStringLiteral("read");
const QString kWrite = QStringLiteral("write");
const QString kDelete = QStringLiteral("delete");

// A whole number with optional surrounding blanks and a leading sign.
std::optional<int64_t> parseWholeNumber(const QString& text) {
  // " 42 " gives 42 and "-5" gives -5, while "12x", an empty text or a number beyond 64 bits gives
  // nothing.
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return int64_t(n);
}

// An empty function means the caller never gives up, which is how clear() uses it.
bool gaveUp(const SessionStore::GiveUp& giveUp) { return giveUp && giveUp(); }

}  // namespace

SessionStore::SessionStore(SecureStorage& storage, DirectoryMarkers markers, Persistence persistSignIn)
    : _core(std::make_shared<const Core>(Core{&storage, std::move(markers), std::move(persistSignIn)})) {}

SessionStore SessionStore::withSignInPersistence(Persistence persistSignIn) const {
  // Builds a new Core instead of changing the shared one, so this store and operations already
  // running keep the predicate they started with.
  return SessionStore(std::make_shared<const Core>(Core{_core->storage, _core->markers, std::move(persistSignIn)}));
}

bool SessionStore::persistSignIn() const { return _core->persisting(); }

// ---------------------------------------------------------------- private steps

QCoro::Task<StoredRead> SessionStore::_tryRead(std::shared_ptr<const Core> core, QString key) {
  // Does not ask the persistence predicate; callers that are gated check it first. An entry
  // holding only a blank value counts as nothing stored, which lets a blanked entry stand for a
  // deleted one.
  std::optional<QString> value;
  try {
    auto step1 = core->storage->read(key);
    value = co_await std::move(step1);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    reportStorageFailure(kRead, error);
    co_return StoredRead(StoreUnreadable{error});
  }
  if (isBlankStored(value)) co_return StoredRead(NothingStored{});
  co_return StoredRead(StoredValue{*value});
}

// For callers that need no reason: an unreadable store and a missing entry both come back as
// nullopt. Use _tryRead where the two must lead to different actions.
QCoro::Task<std::optional<QString>> SessionStore::_read(std::shared_ptr<const Core> core, QString key) {
  auto step2 = _tryRead(core, key);
  const StoredRead r = co_await std::move(step2);
  if (const auto* v = std::get_if<StoredValue>(&r)) co_return v->text;
  co_return std::nullopt;
}

// Completes normally even when the write failed, so a caller cannot tell from it that the text was
// stored.
QCoro::Task<void> SessionStore::_write(std::shared_ptr<const Core> core, QString key, QString text) {
  try {
    auto step3 = core->storage->write(key, text);
    co_await std::move(step3);
  } catch (...) {
    reportStorageFailure(kWrite, std::current_exception());
  }
}

QCoro::Task<void> SessionStore::_delete(std::shared_ptr<const Core> core, QString key) {
  try {
    auto step4 = deleteOrBlank(*core->storage, key);
    co_await std::move(step4);
  } catch (...) {
    reportStorageFailure(kDelete, std::current_exception());
  }
}

QCoro::Task<void> SessionStore::_clearSession(std::shared_ptr<const Core> core, GiveUp giveUp) {
  for (const QString& key : {session_keys::sessionToken, session_keys::refreshToken, session_keys::refreshStoredAtUs}) {
    // Asked again before each key, since either answer can change during a delete. Stopping midway
    // may leave later keys in place; a time left without its refresh token does no harm, because
    // startupSession looks for the token first.
    if (!core->persisting() || gaveUp(giveUp)) co_return;
    auto step5 = _delete(core, key);
    co_await std::move(step5);
  }
}

QCoro::Task<void> SessionStore::_writeRefresh(std::shared_ptr<const Core> core, QString token, int64_t atUs) {
  if (!core->persisting()) co_return;
  auto step6 = _write(core, session_keys::refreshToken, token);
  co_await std::move(step6);
  // Persistence may have been switched off while the token was being written, so it is asked again
  // before the time is stored. A token with no stored time is treated as idle by startupSession.
  if (!core->persisting()) co_return;
  auto step7 = _write(core, session_keys::refreshStoredAtUs, QString::number(atUs));
  co_await std::move(step7);
}

// Lets a listing error through on purpose of its caller: listPendingLogouts catches it and marks
// its result incomplete.
QCoro::Task<QStringList> SessionStore::_markerIds(std::shared_ptr<const Core> core) {
  auto step8 = core->markers.list();
  co_return co_await std::move(step8);
}

// A failed removal is only reported; the marker stays and the next listing meets it again.
QCoro::Task<void> SessionStore::_removeMarker(std::shared_ptr<const Core> core, QString id) {
  try {
    auto step9 = core->markers.remove(id);
    co_await std::move(step9);
  } catch (...) {
    reportStorageFailure(kDelete, std::current_exception());
  }
}

// ---------------------------------------------------------------- start-up

QCoro::Task<StartupSession> SessionStore::startupSession(GiveUp giveUp, int64_t nowUs) {
  // The local copy keeps the Core alive across every suspension, even if this SessionStore is gone
  // by then. The storage behind it is a plain pointer and must still exist.
  const auto core = _core;
  auto step10 = _tryRead(core, session_keys::refreshToken);
  const StoredRead token = co_await std::move(step10);
  // Checked before the result, so a value that was read successfully is also dropped once the
  // caller has given up.
  if (gaveUp(giveUp)) co_return StoredSessionUnreadable{};
  if (std::holds_alternative<StoreUnreadable>(token)) co_return StoredSessionUnreadable{};
  if (std::holds_alternative<NothingStored>(token)) co_return NoStoredSession{};

  auto step11 = _tryRead(core, session_keys::refreshStoredAtUs);
  const StoredRead storedAt = co_await std::move(step11);
  if (gaveUp(giveUp)) co_return StoredSessionUnreadable{};
  // An unreadable time is no proof of idleness, so nothing is cleared and a later start can try
  // again. A missing time, in contrast, falls through and counts as idle.
  if (std::holds_alternative<StoreUnreadable>(storedAt)) co_return StoredSessionUnreadable{};
  // Stays empty for a missing or malformed time, and both count as idle. With a stored time of
  // 1000000, a start at 2592001000000 differs by exactly kIdleLimitUs and goes on; one microsecond
  // later it is idle. The test for negative times comes before the subtraction because it must
  // prevent the overflow.
  std::optional<int64_t> storedAtUs;
  if (const auto* v = std::get_if<StoredValue>(&storedAt)) storedAtUs = parseWholeNumber(v->text);
  // A time far in the past cannot overflow: a difference that does not fit
  // is certainly idle.
  const bool idle =
      !storedAtUs || (*storedAtUs < 0 && nowUs > INT64_MAX + *storedAtUs) || nowUs - *storedAtUs > kIdleLimitUs;
  // The result is IdleExpired even if persistence is off and _clearSession removed nothing, or if
  // a delete failed and was only reported.
  if (idle) {
    auto step12 = _clearSession(core, giveUp);
    co_await std::move(step12);
    if (gaveUp(giveUp)) co_return StoredSessionUnreadable{};
    co_return IdleExpired{};
  }

  // The flag is read before any token is handed out. Only the exact text "1" counts; the result
  // then carries no token, so the caller has to fetch it after unlocking.
  auto step13 = _tryRead(core, session_keys::biometricUnlock);
  const StoredRead biometric = co_await std::move(step13);
  if (gaveUp(giveUp)) co_return StoredSessionUnreadable{};
  if (std::holds_alternative<StoreUnreadable>(biometric)) co_return StoredSessionUnreadable{};
  if (const auto* v = std::get_if<StoredValue>(&biometric); v && v->text == QStringLiteral("1")) {
    co_return UnlockWithBiometric{};
  }

  // The token may have been replaced or removed during the reads above, so it is read afresh
  // instead of reusing the first value. If it has gone meanwhile, the answer is NoStoredSession.
  auto step14 = _tryRead(core, session_keys::refreshToken);
  const StoredRead again = co_await std::move(step14);
  if (gaveUp(giveUp)) co_return StoredSessionUnreadable{};
  if (std::holds_alternative<StoreUnreadable>(again)) co_return StoredSessionUnreadable{};
  if (const auto* v = std::get_if<StoredValue>(&again)) co_return ResumeWithRefresh{v->text};
  co_return NoStoredSession{};
}

QCoro::Task<StoredRead> SessionStore::tryRead(QString key) { return _tryRead(_core, std::move(key)); }

// ---------------------------------------------------------------- session tokens

void SessionStore::write(const QString& sessionToken) { writeSessionTokenNow(sessionToken); }

// Discards the task: it runs on by itself, and _write catches storage errors.
void SessionStore::writeRefreshToken(const QString& refreshToken, int64_t storedAtUs) {
  writeRefreshTokenNow(refreshToken, storedAtUs);
}

QCoro::Task<void> SessionStore::writeSessionTokenNow(QString sessionToken) {
  const auto core = _core;
  if (!core->persisting()) co_return;
  auto step15 = _write(core, session_keys::sessionToken, sessionToken);
  co_await std::move(step15);
}

QCoro::Task<void> SessionStore::writeRefreshTokenNow(QString refreshToken, int64_t storedAtUs) {
  // The Core and the token are passed by value into the static coroutine's frame, so nothing there
  // refers back to this object.
  return _writeRefresh(_core, std::move(refreshToken), storedAtUs);
}

QCoro::Task<std::optional<QString>> SessionStore::readRefreshToken() {
  const auto core = _core;
  if (!core->persisting()) co_return std::nullopt;
  auto step16 = _read(core, session_keys::refreshToken);
  co_return co_await std::move(step16);
}

QCoro::Task<bool> SessionStore::hasRefreshToken() {
  const auto core = _core;
  if (!core->persisting()) co_return false;
  auto step17 = _tryRead(core, session_keys::refreshToken);
  const StoredRead r = co_await std::move(step17);
  // An unreadable store answers false, just like an absent token.
  co_return std::holds_alternative<StoredValue>(r);
}

QCoro::Task<void> SessionStore::clear() { return _clearSession(_core, {}); }

QCoro::Task<bool> SessionStore::biometricUnlockEnabled() {
  const auto core = _core;
  auto step18 = _read(core, session_keys::biometricUnlock);
  const std::optional<QString> v = co_await std::move(step18);
  // An empty optional compares unequal to the text, so a missing or unreadable flag means off.
  co_return v == QStringLiteral("1");
}

QCoro::Task<void> SessionStore::setBiometricUnlock(bool on) {
  const auto core = _core;
  // On is stored as "1" and off as no entry, matching what startupSession and
  // biometricUnlockEnabled test for.
  if (on) {
    auto step19 = _write(core, session_keys::biometricUnlock, QStringLiteral("1"));
    co_await std::move(step19);
  } else {
    auto step20 = _delete(core, session_keys::biometricUnlock);
    co_await std::move(step20);
  }
}

QCoro::Task<void> SessionStore::writeValue(QString key, QString text) {
  const auto core = _core;
  if (!core->persisting()) co_return;
  auto step21 = _write(core, key, text);
  co_await std::move(step21);
}

// ---------------------------------------------------------------- sign-outs still to deliver

QCoro::Task<void> SessionStore::writePendingLogout(QString token, qint64 notedAt) {
  const auto core = _core;
  if (!core->persisting()) co_return;
  try {
    // The entry goes in before its marker. A listing that met the marker first would find nothing
    // behind it and remove it, and the sign-out would no longer be found.
    auto step22 = core->storage->write(pendingLogoutKeyFor(token), encodePendingLogout(token, notedAt));
    co_await std::move(step22);
    auto step23 = core->markers.add(pendingLogoutIdFor(token));
    co_await std::move(step23);
  } catch (...) {
    reportStorageFailure(kWrite, std::current_exception());
    // Calls the storage directly instead of through _write so that the error can be passed on: the
    // caller must know that the sign-out was not fully recorded.
    throw;
  }
}

QCoro::Task<PendingLogoutsFound> SessionStore::listPendingLogouts() {
  const auto core = _core;
  PendingLogoutsFound found;
  if (!core->persisting()) co_return found;

  QStringList ids;
  try {
    auto step24 = _markerIds(core);
    ids = co_await std::move(step24);
  } catch (...) {
    reportStorageFailure(kRead, std::current_exception());
    // The ids stay empty, but the method continues so that the legacy entry is still looked up.
    found.complete = false;
  }

  for (const QString& id : ids) {
    auto step25 = _tryRead(core, pendingLogoutKeyForId(id));
    const StoredRead r = co_await std::move(step25);
    // Unreadable now may be readable later: keep the marker.
    if (std::holds_alternative<StoreUnreadable>(r)) {
      found.complete = false;
      continue;
    }
    std::optional<PendingLogoutRecord> record;
    if (const auto* v = std::get_if<StoredValue>(&r)) record = decodePendingLogout(v->text);
    // The token must lead back to the marker's own id; otherwise clearPendingLogout, which derives
    // its key and id from the token, would act on a different entry.
    if (record && pendingLogoutIdFor(record->token) == id) {
      found.records << *record;
      continue;
    }
    // Nothing usable behind this marker; the entry itself is left alone.
    auto step26 = _removeMarker(core, id);
    co_await std::move(step26);
  }

  // This entry sits under one fixed key and has no marker, so the loop above cannot find it.
  auto step27 = _tryRead(core, QString::fromLatin1(kLegacyPendingLogoutKey));
  const StoredRead legacy = co_await std::move(step27);
  if (std::holds_alternative<StoreUnreadable>(legacy)) {
    found.complete = false;
  } else if (const auto* v = std::get_if<StoredValue>(&legacy)) {
    if (auto record = decodePendingLogout(v->text)) {
      // Tells the caller where the record came from: such a record is removed with
      // clearLegacyPendingLogout, not by its token.
      record->legacy = true;
      found.records << *record;
    }
  }
  co_return found;
}

QCoro::Task<void> SessionStore::clearPendingLogout(QString token) {
  const auto core = _core;
  if (!core->persisting()) co_return;
  // The entry goes before the marker. If the process ends in between, the next listing finds the
  // marker with nothing behind it and removes it; the other order would leave an entry that no
  // marker leads to.
  auto step28 = _delete(core, pendingLogoutKeyFor(token));
  co_await std::move(step28);
  auto step29 = _removeMarker(core, pendingLogoutIdFor(token));
  co_await std::move(step29);
}

QCoro::Task<void> SessionStore::clearLegacyPendingLogout() {
  const auto core = _core;
  if (!core->persisting()) co_return;
  auto step30 = _delete(core, QString::fromLatin1(kLegacyPendingLogoutKey));
  co_await std::move(step30);
}

}  // namespace qk
