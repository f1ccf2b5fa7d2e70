#pragma once

#include <chrono>

#include "core/observable.h"

class QWidget;

namespace qk {

// Animation durations that honour the reduced-motion setting. Qt 6.4 has no
// platform query for it, so the platform layer sets it (off by default).
class QkMotion {
 public:
  QkMotion() = delete;
  static std::chrono::milliseconds of(const QWidget* place, std::chrono::milliseconds d);
  static bool reduceMotion();
  static void setReduceMotion(bool on);
  // Notifies on every change of the flag.
  static Observable<bool>& reduceMotionValue();

  // Durations used by the kit's overlays.
  static constexpr std::chrono::milliseconds kDialogIn{150};
  static constexpr std::chrono::milliseconds kDialogOut{150};
  static constexpr std::chrono::milliseconds kSheetIn{250};
  static constexpr std::chrono::milliseconds kSheetOut{200};
  static constexpr std::chrono::milliseconds kSpinnerTurn{1000};
};

}  // namespace qk
