#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace qk {

struct QkTextStyle;

// One line of text in `box`, vertically centred, from the box's left edge
// (or against its right edge with `alignRight`) when it fits; a longer line
// starts at the left edge, is clipped to the box and fades out over its
// last 24 px, so a long outside name never runs into its neighbours.
// `width` is the text's measured width in `style`.
void drawFadingLine(QPainter& p, const QkTextStyle& style, const QRectF& box, const QString& text, double width,
                    const QColor& color, bool alignRight = false);

}  // namespace qk
