/*
 * Masks a widget to a rounded rectangle and redoes the mask on each resize, through an event
 * filter object that the widget owns as its parent.
 */
#include "qk_ui/components/qk_corner_clip.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace qk {

namespace {

class CornerClip : public QObject {
 public:
  CornerClip(QWidget* content, double radius, bool top)
      : QObject(content), _content(content), _radius(radius), _top(top) {
    content->installEventFilter(this);
    apply();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _content && event->type() == QEvent::Resize) apply();
    return false;
  }

 private:
  void apply() {
    const QRectF r(_content->rect());
    if (r.isEmpty()) {
      _content->clearMask();
      return;
    }
    QPainterPath path;
    // Without the top corners the rounded box starts above the content.
    const QRectF box = _top ? r : r.adjusted(0, -_radius, 0, 0);
    path.addRoundedRect(box, _radius, _radius);
    // With a radius of 10 and `top` false, a 100 by 40 content gets a box from y -10 to 40; the
    // intersection drops the part above y 0, which leaves the top corners square.
    _content->setMask(QRegion(path.toFillPolygon().toPolygon()) & QRegion(_content->rect()));
  }

  QWidget* _content;
  double _radius;
  bool _top;
};

}  // namespace

void qkClipToCorners(QWidget* content, double radius, bool top) {
  if (content) new CornerClip(content, radius, top);
}

}  // namespace qk
