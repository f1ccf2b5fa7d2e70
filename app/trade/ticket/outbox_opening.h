#pragma once

// The order outbox as order entry waits for it.

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace qk {

class OrderOutbox;
class SharedOutbox;

// The outbox once `outbox` has opened it; throws when it cannot (or is gone).
QCoro::Task<OrderOutbox*> openSharedOutbox(QPointer<SharedOutbox> outbox);

}  // namespace qk
