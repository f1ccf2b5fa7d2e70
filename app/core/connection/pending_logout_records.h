#pragma once

// The session store's operations on stored sign-outs: written, listed and
// deleted in secure storage, found through marker files.

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/connection/directory_markers.h"
#include "core/connection/pending_logout_record.h"

namespace qk {

class SecureStorage;

class PendingLogoutRecords {
 public:
  virtual ~PendingLogoutRecords() = default;

  // Stores the record, then its marker; a failure of either is reported
  // once per run as a "write" and raised.
  virtual QCoro::Task<void> writePendingLogout(QString token, qint64 notedAt) = 0;
  // Every record with a marker, plus the legacy record; never fails.
  virtual QCoro::Task<PendingLogoutsFound> listPendingLogouts() = 0;
  // Deletes (or blanks) the record, then its marker; failures are reported
  // as a "delete" and swallowed.
  virtual QCoro::Task<void> clearPendingLogout(QString token) = 0;
  virtual QCoro::Task<void> clearLegacyPendingLogout() = 0;
};

// The records over the platform's secure storage and the marker folder,
// subject to the sign-in persistence flag: while it is off, writes and
// deletes do nothing and the listing is empty and complete.
class SecurePendingLogoutRecords final : public PendingLogoutRecords {
 public:
  SecurePendingLogoutRecords(SecureStorage& storage, DirectoryMarkers markers,
                             std::function<bool()> persistence);

  QCoro::Task<void> writePendingLogout(QString token, qint64 notedAt) override;
  QCoro::Task<PendingLogoutsFound> listPendingLogouts() override;
  QCoro::Task<void> clearPendingLogout(QString token) override;
  QCoro::Task<void> clearLegacyPendingLogout() override;

 private:
  SecureStorage& _storage;
  DirectoryMarkers _markers;
  std::function<bool()> _persistence;
};

// The records' listing as the sign-out queue reads it. A failure of the
// listing is raised, so the queue logs it and counts it as unreadable.
QCoro::Task<PendingLogoutListing> pendingLogoutListing(PendingLogoutRecords& records);

}  // namespace qk
