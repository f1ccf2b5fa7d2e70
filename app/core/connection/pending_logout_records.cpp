/*
 * Awaits the store's listing and returns it as the variant's found case.
 */
#include "core/connection/pending_logout_records.h"

namespace qk {

QCoro::Task<PendingLogoutListing> pendingLogoutListing(PendingLogoutRecords& records) {
  co_return PendingLogoutListing(co_await records.listPendingLogouts());
}

}  // namespace qk
