/*
 * Draws one icon glyph turned by an angle that a looping animation advances. Showing, hiding and
 * the reduced-motion setting decide whether the animation exists and runs. The angle outlives it,
 * so a later start goes on from the same position.
 */
#include "qk_ui/components/qk_spinner.h"

#include <QPainter>
#include <cmath>

#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

QkSpinner::QkSpinner(double size, QWidget* parent) : QWidget(parent), _size(size) {
  setObjectName(QStringLiteral("qk-spinner"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  connect(&QkMotion::reduceMotionValue(), &ObservableBase::changed, this,
          &QkSpinner::syncRotation);
}

void QkSpinner::setSize(double size) {
  if (size == _size) return;
  _size = size;
  updateGeometry();
  update();
}

void QkSpinner::setColor(const QColor& color) {
  _color = color;
  update();
}

void QkSpinner::setColorRole(QkColorRole role) {
  _color.reset();
  _role = role;
  update();
}

void QkSpinner::setIcon(char32_t glyph) {
  _icon = glyph;
  update();
}

QSize QkSpinner::sizeHint() const {
  const int s = int(std::ceil(_size));
  return {s, s};
}

bool QkSpinner::isTurning() const {
  return _rotation && _rotation->state() == QAbstractAnimation::Running;
}

QColor QkSpinner::resolvedColor() const {
  return _color ? *_color : QkStyleContext::qk(this).color(_role);
}

// Runs on show and when the motion setting changes. A spinner that is already turning is left
// alone, so repeated calls do not restart it.
void QkSpinner::syncRotation() {
  const bool run = isVisible() && !QkStyleContext::qkReduceMotion(this);
  if (run) {
    if (isTurning()) return;
    if (!_rotation) {
      _rotation = new QVariantAnimation(this);
      _rotation->setLoopCount(-1);
      _rotation->setDuration(int(QkMotion::kSpinnerTurn.count()));
      connect(_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Started at 90, a value of 300 gives 390, wrapped to 30. The loop's jump from 360 back to
        // 0 leaves the angle unchanged.
        _angle = std::fmod(_startAngle + v.toDouble(), 360.0);
        update();
      });
    }
    // Resume from where it stopped.
    _startAngle = _angle;
    _rotation->setStartValue(0.0);
    _rotation->setEndValue(360.0);
    _rotation->start();
  } else if (_rotation) {
    _rotation->stop();
  }
}

void QkSpinner::showEvent(QShowEvent*) { syncRotation(); }

void QkSpinner::hideEvent(QHideEvent*) {
  if (_rotation) {
    _rotation->stop();
    // The QPointer turns null here, which makes the next syncRotation create a new animation.
    delete _rotation;  // released while not shown
  }
}

void QkSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QPointF c = QRectF(rect()).center();
  // Shifts the centre to the origin and back, so the icon turns about its middle.
  p.translate(c);
  p.rotate(_angle);
  p.translate(-c);
  qkDrawIcon(p, QRectF(rect()), _icon, _size, resolvedColor());
}

}  // namespace qk
