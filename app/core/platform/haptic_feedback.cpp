/*
 * Refuses every effect with an exception that surfaces on await; the unreachable co_return makes
 * the function a coroutine.
 */
#include "core/platform/haptic_feedback.h"

#include "core/platform/secure_storage.h"

namespace qk {

QCoro::Task<void> performHapticFeedback(PlatformHapticEffect) {
  throw PlatformException(QStringLiteral("unavailable"),
                          QStringLiteral("this platform has no haptic feedback"));
  co_return;
}

}  // namespace qk
