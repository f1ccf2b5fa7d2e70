/*
 * Awaits the opening of the shared outbox and hands on its result, throwing when that outbox is
 * already gone.
 */
#include "trade/ticket/outbox_opening.h"

#include <stdexcept>

#include "trade/shared_outbox.h"

namespace qk {

QCoro::Task<OrderOutbox*> openSharedOutbox(QPointer<SharedOutbox> outbox) {
  if (!outbox) throw std::runtime_error("outbox: closed");
  auto opening = outbox->open();
  OrderOutbox* opened = co_await std::move(opening);
  co_return opened;
}

}  // namespace qk
