#include "core/connection/pending_logout_records.h"

#include <exception>
#include <optional>

#include "core/platform/secure_storage.h"
#include "core/storage/secure_storage_helpers.h"

namespace qk {

namespace {

const QString kRead = QStringLiteral("read");
const QString kWrite = QStringLiteral("write");
const QString kDelete = QStringLiteral("delete");

}  // namespace

SecurePendingLogoutRecords::SecurePendingLogoutRecords(SecureStorage& storage,
                                                       DirectoryMarkers markers,
                                                       std::function<bool()> persistence)
    : _storage(storage), _markers(std::move(markers)), _persistence(std::move(persistence)) {}

QCoro::Task<void> SecurePendingLogoutRecords::writePendingLogout(QString token, qint64 notedAt) {
  if (!_persistence()) co_return;
  try {
    co_await _storage.write(pendingLogoutKeyFor(token), encodePendingLogout(token, notedAt));
    co_await _markers.add(pendingLogoutIdFor(token));
  } catch (...) {
    reportStorageFailure(kWrite, std::current_exception());
    throw;
  }
}

QCoro::Task<PendingLogoutsFound> SecurePendingLogoutRecords::listPendingLogouts() {
  PendingLogoutsFound found;
  if (!_persistence()) co_return found;

  QStringList ids;
  try {
    ids = co_await _markers.list();
  } catch (...) {
    reportStorageFailure(kRead, std::current_exception());
    found.complete = false;
  }

  for (const QString& id : ids) {
    std::optional<QString> value;
    bool unreadable = false;
    try {
      value = co_await _storage.read(pendingLogoutKeyForId(id));
    } catch (...) {
      reportStorageFailure(kRead, std::current_exception());
      unreadable = true;
    }
    // Unreadable now may be readable later: keep the marker.
    if (unreadable) {
      found.complete = false;
      continue;
    }
    std::optional<PendingLogoutRecord> record;
    if (!isBlankStored(value)) record = decodePendingLogout(*value);
    if (record && pendingLogoutIdFor(record->token) == id) {
      found.records << *record;
      continue;
    }
    // Nothing usable behind this marker; the entry itself is left alone.
    try {
      co_await _markers.remove(id);
    } catch (...) {
      reportStorageFailure(kDelete, std::current_exception());
    }
  }

  std::optional<QString> legacy;
  bool legacyUnreadable = false;
  try {
    legacy = co_await _storage.read(QString::fromLatin1(kLegacyPendingLogoutKey));
  } catch (...) {
    reportStorageFailure(kRead, std::current_exception());
    legacyUnreadable = true;
  }
  if (legacyUnreadable) {
    found.complete = false;
  } else if (!isBlankStored(legacy)) {
    if (auto record = decodePendingLogout(*legacy)) {
      record->legacy = true;
      found.records << *record;
    }
  }
  co_return found;
}

QCoro::Task<void> SecurePendingLogoutRecords::clearPendingLogout(QString token) {
  if (!_persistence()) co_return;
  try {
    co_await deleteOrBlank(_storage, pendingLogoutKeyFor(token));
  } catch (...) {
    reportStorageFailure(kDelete, std::current_exception());
  }
  try {
    co_await _markers.remove(pendingLogoutIdFor(token));
  } catch (...) {
    reportStorageFailure(kDelete, std::current_exception());
  }
}

QCoro::Task<void> SecurePendingLogoutRecords::clearLegacyPendingLogout() {
  if (!_persistence()) co_return;
  try {
    co_await deleteOrBlank(_storage, QString::fromLatin1(kLegacyPendingLogoutKey));
  } catch (...) {
    reportStorageFailure(kDelete, std::current_exception());
  }
}

QCoro::Task<PendingLogoutListing> pendingLogoutListing(PendingLogoutRecords& records) {
  co_return PendingLogoutListing(co_await records.listPendingLogouts());
}

}  // namespace qk
