// The root's part in order sending: opening the outbox, attaching it once
// it is open, and what the account screens ask of it.

#include <QPointer>
#include <chrono>

#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/startup/qk_app.h"
#include "shell/journal_log.h"
#include "trade/changes/held_orders_store.h"
#include "trade/haptic_moments.h"
#include "trade/outbox_db.h"
#include "trade/pending_orders_store.h"
#include "trade/server_messages.h"
#include "trade/shared_outbox.h"

namespace qk {

// Opens the order outbox for the root, answers how many orders of an account are unconfirmed,
// forgets an account's entries and hands the open outbox to its followers. The functions that wait
// on the shared outbox hold it through a QPointer and test it again afterwards, since it may be
// destroyed during the wait.
QCoro::Task<void> forgetOutboxAccount(QPointer<SharedOutbox> shared, int64_t accountId) {
  if (!shared) co_return;
  auto opening = shared->open();
  OrderOutbox* outbox = co_await std::move(opening);
  if (!shared || !outbox) co_return;
  auto forgetting = outbox->forgetAccount(accountId);
  co_await std::move(forgetting);
}

QCoro::Task<std::unique_ptr<OrderOutbox>> QkApp::_openDefaultOutbox() {
  OutboxLink link = outboxLinkOf(*_in.connection, _in.config.gatewayUrl, _clock);
  auto finding = OutboxDb::openDefault();
  std::shared_ptr<OutboxDb> db = co_await std::move(finding);
  auto opening = OrderOutbox::open(std::move(db), std::move(link));
  co_return co_await std::move(opening);
}

QCoro::Task<std::optional<int>> QkApp::_unconfirmedOrders(int64_t accountId) {
  QPointer<SharedOutbox> shared(_outbox.get());
  auto waiting = awaitWithin(*_clock, std::chrono::milliseconds(3000), shared->open());
  Limited<OrderOutbox*> opened = co_await std::move(waiting);
  // An empty result means the count is unknown, not zero: the outbox opened too late, failed or is
  // null.
  if (!shared || !opened.ok() || !*opened.value) co_return std::nullopt;
  co_return (*opened.value)->unconfirmedCount(accountId);
}

void QkApp::_attachOutboxWhenOpen() {
  auto attach = [this] {
    OrderOutbox* outbox = _outbox->outbox();
    if (!outbox || _disposed) return;
    disconnect(_outboxOpened);
    _pendingOrders->attachOutbox(*outbox);
    _heldOrders->attachOutbox(*outbox);
    _journal->watchOutbox(outbox->entries(), outbox->rejectedAtOpen());
    _moments->watchOutbox(outbox->entries());
  };
  // The connection is stored before attach() is called directly, so an outbox that is already open
  // can disconnect it at once. Otherwise each change tries again until the outbox exists, and the
  // followers are attached once.
  _outboxOpened = connect(_outbox.get(), &SharedOutbox::changed, this, attach);
  attach();
}

}  // namespace qk
