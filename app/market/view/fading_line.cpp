/*
 * Draws a fitting line plainly, and a longer one with a gradient pen whose alpha falls to zero at
 * the box's right edge.
 */
#include "market/view/fading_line.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
constexpr double kFade = 24;
}

void drawFadingLine(QPainter& p, const QkTextStyle& style, const QRectF& box, const QString& text, double width,
                    const QColor& color, bool alignRight) {
  const double top = box.top() + (box.height() - style.lineHeight()) / 2.0;
  if (width <= box.width()) {
    style.draw(p, alignRight ? box.right() - width : box.left(), top, text, color);
    return;
  }
  if (box.width() <= 0) return;
  // Halved for narrow boxes so the ramp stays inside: a 100 px box fades from stop 0.76, a 30 px
  // box over 15 px from stop 0.5.
  const double fade = std::min(kFade, box.width() / 2);
  QLinearGradient ramp(box.topLeft(), box.topRight());
  QColor c = color;
  ramp.setColorAt(0, c);
  ramp.setColorAt(1 - fade / box.width(), c);
  c.setAlpha(0);
  ramp.setColorAt(1, c);
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  p.setFont(style.font);
  p.setPen(QPen(QBrush(ramp), 1));
  p.drawText(QPointF(box.left(), style.baseline(top)), text);
  p.restore();
}

}  // namespace qk
