/*
 * Holds one program-wide reduced-motion flag and turns a requested duration into zero while it is
 * on.
 */
#include "qk_ui/theme/qk_motion.h"

#include "qk_ui/theme/qk_style_context.h"

namespace qk {

Observable<bool>& QkMotion::reduceMotionValue() {
  // Never deleted, so it stays usable while statics are destroyed at exit.
  static auto* value = new Observable<bool>(false);
  return *value;
}

bool QkMotion::reduceMotion() { return reduceMotionValue().value(); }

void QkMotion::setReduceMotion(bool on) { reduceMotionValue().set(on); }

std::chrono::milliseconds QkMotion::of(const QWidget* place, std::chrono::milliseconds d) {
  return QkStyleContext::qkReduceMotion(place) ? std::chrono::milliseconds(0) : d;
}

}  // namespace qk
