#pragma once

// The session store's operations on stored sign-outs: written, listed and
// deleted in secure storage, found through marker files.

#include <QString>
#include <qcoro/qcorotask.h>

#include "core/connection/pending_logout_record.h"

namespace qk {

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

// The records' listing as the sign-out queue reads it. A failure of the
// listing is raised, so the queue logs it and counts it as unreadable.
QCoro::Task<PendingLogoutListing> pendingLogoutListing(PendingLogoutRecords& records);

}  // namespace qk
