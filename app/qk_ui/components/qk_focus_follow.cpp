/*
 * Shows a focus ring on a widget while it has focus and the application-wide highlight mode is
 * traditional. A follower object filters the widget's focus events, listens for mode changes and
 * switches the ring on either. Calling qkRingOnFocus again for the same widget finds the follower
 * by its object name and only updates the existing ring's radius and gap.
 */
#include "qk_ui/components/qk_focus_follow.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "qk_ui/components/qk_focus_ring.h"

namespace qk {

namespace {

class FocusFollower : public QObject {
 public:
  FocusFollower(QWidget* target, QkFocusRing* ring) : QObject(target), _target(target), _ring(ring) {
    setObjectName(QStringLiteral("qk-focus-follower"));
    target->installEventFilter(this);
    connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this, [this] { sync(); });
    sync();
  }
  QkFocusRing* ring() const { return _ring; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == _target && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) sync();
    return false;
  }

 private:
  void sync() {
    if (_ring && _target) _ring->setRingVisible(_target->hasFocus() && QkFocusHighlight::instance().traditional());
  }
  // A plain pointer is enough here because the follower is a child of the target; the ring can go
  // earlier, so it is guarded.
  QWidget* _target;
  QPointer<QkFocusRing> _ring;
};

}  // namespace

QkFocusRing* qkRingOnFocus(QWidget* target, double radius, double gap) {
  if (!target) return nullptr;
  if (QObject* found = target->findChild<QObject*>(QStringLiteral("qk-focus-follower"), Qt::FindDirectChildrenOnly)) {
    if (QkFocusRing* ring = static_cast<FocusFollower*>(found)->ring()) {
      ring->setRadius(radius);
      ring->setGap(gap);
      return ring;
    }
  }
  auto* ring = new QkFocusRing(target, radius, gap);
  new FocusFollower(target, ring);
  return ring;
}

}  // namespace qk
