#pragma once

#include <qcoro/qcorotask.h>

namespace qk {

// The platform's haptic effects.
enum class PlatformHapticEffect { heavyImpact, mediumImpact, lightImpact, selectionClick };

// Plays one haptic effect. Qt on the desktop has no haptic feedback, so
// this throws PlatformException "unavailable" there.
QCoro::Task<void> performHapticFeedback(PlatformHapticEffect effect);

}  // namespace qk
