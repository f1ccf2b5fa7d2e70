/*
 * Passes the reduce-motion flag to the settings controller, once at construction and then when it
 * changes.
 */
#include "settings/reduce_motion_follower.h"

#include <QTimer>
#include <QVBoxLayout>

#include "qk_ui/theme/qk_motion.h"
#include "settings/settings_controller.h"

namespace qk {

ReduceMotionFollower::ReduceMotionFollower(SettingsController& controller, QWidget* child,
                                           QWidget* parent)
    : QWidget(parent), _controller(&controller), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  connect(&QkMotion::reduceMotionValue(), &ObservableBase::changed, this, [this] { read(); });
  read();
}

void ReduceMotionFollower::read() {
  const bool on = QkMotion::reduceMotion();
  // _last starts empty, so the first reading differs from both values; a repeat of the same value
  // stops here.
  if (_last == on) return;
  _last = on;
  // Each reading is passed on after the event in progress, while this
  // follower still exists.
  QTimer::singleShot(0, this, [this, on] {
    // The controller may be destroyed before the timer fires; the guarded pointer is null then.
    if (_controller) _controller->followReduceMotion(on);
  });
}

}  // namespace qk
