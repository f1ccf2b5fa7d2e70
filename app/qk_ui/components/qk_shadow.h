#pragma once

#include <QGraphicsDropShadowEffect>
#include <QList>
#include <QRectF>

#include "qk_ui/theme/qk_color_tokens.h"

class QPainter;

namespace qk {

// Paints box shadows (offset, blur, spread) of a rounded box, as the theme
// gives them; the blurred masks are cached.
void qkPaintBoxShadows(QPainter& p, const QRectF& box, double radius, const QList<QkShadow>& shadows);

// How far a shadow reaches outside its box on each side.
QMarginsF qkShadowExtent(const QList<QkShadow>& shadows);

// Drop shadow effect that takes the overlay shadow of the theme in force at
// draw time, so a theme switch recolours it.
class QkOverlayShadowEffect : public QGraphicsDropShadowEffect {
  Q_OBJECT
 public:
  explicit QkOverlayShadowEffect(QWidget* owner);

 protected:
  void draw(QPainter* painter) override;

 private:
  QWidget* _owner;
};

}  // namespace qk
