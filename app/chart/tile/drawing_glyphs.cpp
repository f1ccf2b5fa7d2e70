/*
 * Paints the drawing tools' symbols as vector strokes on a 24-unit grid and wraps them in small
 * widgets. The two paint functions share one frame: save the painter, map the grid onto the target
 * box, set a round pen, pick the strokes by kind or tool name, then restore. The widgets hold no
 * pixels of their own; they call the paint functions on each paint event and read the palette
 * there, so a palette change shows at the next repaint. The tool lists supply the names that the
 * icon painter compares against, so a name must be spelled the same in both places.
 */
#include "chart/tile/drawing_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

// Sets up `p` to draw on the 24-unit grid inside `box`.
void toGrid(QPainter& p, const QRectF& box) {
  // The move comes before the scale, so the box origin stays in the caller's units; the other way
  // round it would be scaled too. Pen widths scale as well: in a 20 px box the factor is 20 / 24,
  // so a 1.5 stroke comes out 1.25 px wide. The caller has to save and restore the painter around
  // this.
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
}

QPen strokePen(const QColor& c, double w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Keeps the caller's pen and brush, so strokes drawn after a dot still have their outline and no
// fill.
void dot(QPainter& p, const QColor& c, double x, double y, double r = 2) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(x, y), r, r);
  p.restore();
}

// Multiplies the alpha instead of setting it, so an already translucent colour stays in
// proportion: 0.5 becomes 0.35.
QColor faint(QColor c) {
  c.setAlphaF(c.alphaF() * 0.7);
  return c;
}

}  // namespace

const QStringList& drawingTools() {
  // Built once at first use, so the returned reference stays valid while the program runs. It
  // holds the same eleven names as the groups below, in another order; a new tool belongs in both.
  static const QStringList tools{"straightLine",           "segment",      "rayLine",
                                 "priceChannelLine",       "parallelStraightLine",
                                 "horizontalStraightLine", "verticalStraightLine",
                                 "fibonacciLine",          "qkRectangle",  "qkText",
                                 "qkArrow"};
  return tools;
}

const QList<QStringList>& drawingToolGroups() {
  // The strip draws its buttons in this order and puts a divider between neighbouring groups.
  static const QList<QStringList> groups{
      {"straightLine", "segment", "rayLine", "horizontalStraightLine", "verticalStraightLine"},
      {"priceChannelLine", "parallelStraightLine"},
      {"fibonacciLine"},
      {"qkRectangle", "qkText", "qkArrow"}};
  return groups;
}

void paintDrawingGlyph(QPainter& p, const QRectF& box, DrawingGlyphKind kind, const QColor& color,
                       double strokeWidth) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  toGrid(p, box);
  p.setPen(strokePen(color, strokeWidth));
  p.setBrush(Qt::NoBrush);
  switch (kind) {
    case DrawingGlyphKind::undo: {
      p.drawPolyline(QPolygonF({{9, 5}, {5, 9}, {9, 13}}));
      QPainterPath path(QPointF(5, 9));
      path.lineTo(14, 9);
      // The arc starts at the top of its 9 x 9 box, at (14.5, 9), and turns clockwise through the
      // right side to (14.5, 18), where the last line runs back to the left.
      path.arcTo(QRectF(10, 9, 9, 9), 90, -180);
      path.lineTo(9, 18);
      p.drawPath(path);
      break;
    }
    case DrawingGlyphKind::trash:
      p.drawLine(QPointF(4, 6), QPointF(20, 6));
      p.drawPolyline(QPolygonF({{9, 6}, {9, 4}, {15, 4}, {15, 6}}));
      p.drawPolyline(QPolygonF({{6, 6}, {7, 20}, {17, 20}, {18, 6}}));
      p.drawLine(QPointF(10, 10), QPointF(10, 16));
      p.drawLine(QPointF(14, 10), QPointF(14, 16));
      break;
    case DrawingGlyphKind::eye:
    case DrawingGlyphKind::eyeOff: {
      // A quadratic curve reaches halfway to its control point: with ends at y 12 and control at y
      // 2 the upper lid peaks at y 7, the lower at y 17. That leaves room for the pupil of radius
      // 3.
      QPainterPath eye(QPointF(2, 12));
      eye.quadTo(12, 2, 22, 12);
      eye.quadTo(12, 22, 2, 12);
      p.drawPath(eye);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      if (kind == DrawingGlyphKind::eyeOff) p.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    }
    case DrawingGlyphKind::lock:
      p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
      // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse.
      // It ends at y 9, where the two short lines carry the shackle down to the body at y 11.
      p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
      p.drawLine(QPointF(8, 9), QPointF(8, 11));
      p.drawLine(QPointF(16, 9), QPointF(16, 11));
      break;
    case DrawingGlyphKind::dots:
      for (double x : {6.0, 12.0, 18.0}) dot(p, color, x, 12, 1.6);
      break;
    case DrawingGlyphKind::check:
      p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
      break;
  }
  p.restore();
}

void paintDrawingIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  toGrid(p, box);
  p.setPen(strokePen(color, 1.5));
  p.setBrush(Qt::NoBrush);
  if (name == "straightLine") {
    p.drawLine(QPointF(2, 22), QPointF(22, 2));
    dot(p, color, 8, 16);
    dot(p, color, 16, 8);
  } else if (name == "segment") {
    p.drawLine(QPointF(6, 18), QPointF(18, 6));
    dot(p, color, 6, 18);
    dot(p, color, 18, 6);
  } else if (name == "rayLine") {
    p.drawEllipse(QPointF(5, 19), 2, 2);
    // Starts about 2.1 units from the circle's centre, just at the ring, so the hollow start point
    // stays empty.
    p.drawLine(QPointF(6.5, 17.5), QPointF(22, 2));
  } else if (name == "horizontalStraightLine") {
    p.drawLine(QPointF(2, 12), QPointF(22, 12));
    dot(p, color, 12, 12);
  } else if (name == "verticalStraightLine") {
    p.drawLine(QPointF(12, 2), QPointF(12, 22));
    dot(p, color, 12, 12);
  } else if (name == "priceChannelLine") {
    p.drawLine(QPointF(3, 15), QPointF(21, 5));
    p.drawLine(QPointF(3, 21), QPointF(21, 11));
    // The middle line lies halfway between the two edges: 18 between 15 and 21 on the left, 8
    // between 5 and 11 on the right.
    p.setPen(strokePen(faint(color), 1.5));
    p.drawLine(QPointF(3, 18), QPointF(21, 8));
  } else if (name == "parallelStraightLine") {
    p.drawLine(QPointF(3, 13), QPointF(21, 4));
    p.drawLine(QPointF(3, 20), QPointF(21, 11));
    // Sits on the upper edge, which falls from y 13 by half a unit per unit of x: at x 6 that is
    // 11.5.
    dot(p, color, 6, 11.5);
  } else if (name == "fibonacciLine") {
    p.setPen(strokePen(faint(color), 1.5));
    for (double y : {4.0, 8.0, 12.0, 16.0, 20.0}) p.drawLine(QPointF(3, y), QPointF(21, y));
    // Back to the full colour, so the trend line stands out over the faint levels drawn before it.
    p.setPen(strokePen(color, 1.5));
    p.drawLine(QPointF(5, 20), QPointF(19, 4));
    dot(p, color, 5, 20);
    dot(p, color, 19, 4);
  } else if (name == "qkRectangle") {
    p.drawRoundedRect(QRectF(4, 6, 16, 12), 2.5, 2.5);
  } else if (name == "qkText") {
    p.drawLine(QPointF(6, 5), QPointF(18, 5));
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(10, 19), QPointF(14, 19));
  } else if (name == "qkArrow") {
    p.drawLine(QPointF(5, 19), QPointF(19, 5));
    p.drawPolyline(QPolygonF({{11, 5}, {19, 5}, {19, 13}}));
  } else {
    p.drawLine(QPointF(4, 20), QPointF(20, 4));
  }
  p.restore();
}

namespace {

// The line reads the theme when it paints, so it follows every change.
class DividerLine : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::divider));
  }
};

}  // namespace

QWidget* drawingDivider(QWidget* parent, int space) {
  auto* box = new QWidget(parent);
  // A space of 6 gives a box 13 px wide with the line at x 6. The fixed size keeps a layout from
  // stretching the gap.
  box->setFixedSize(2 * space + 1, 24);
  auto* line = new DividerLine(box);
  line->setGeometry(space, 0, 1, 24);
  line->setObjectName(QStringLiteral("chart-drawing-divider"));
  return box;
}

DrawingGlyph::DrawingGlyph(DrawingGlyphKind kind, double size, std::optional<QColor> color, double strokeWidth,
                           QWidget* parent)
    : QWidget(parent), _kind(kind), _color(color), _stroke(strokeWidth) {
  setFixedSize(int(size), int(size));
  // Clicks go through to the widget beneath, so a glyph placed on a button doesn't swallow them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DrawingGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor c = _color ? *_color : palette().color(QPalette::WindowText);
  paintDrawingGlyph(p, QRectF(rect()), _kind, c, _stroke);
}

DrawingIcon::DrawingIcon(const QString& toolName, double size, QWidget* parent) : QWidget(parent), _name(toolName) {
  setFixedSize(int(size), int(size));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DrawingIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintDrawingIcon(p, QRectF(rect()), _name, palette().color(QPalette::WindowText));
}

}  // namespace qk
