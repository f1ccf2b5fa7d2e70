#pragma once

class QWidget;

namespace qk {

// Clips a box's content to its rounded corners: `content` (a child filling
// the box inside its 1 px border) is masked to corners of `radius`, kept
// as it resizes. With `top` false only the bottom corners are rounded (for
// a content below the box's own header).
void qkClipToCorners(QWidget* content, double radius, bool top = true);

}  // namespace qk
