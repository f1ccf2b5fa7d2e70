#pragma once

// Where the window buttons go in the application's own title row (macOS,
// where they sit over the content). Pure arithmetic, shared by the macOS
// glue and the tests.

#include <optional>

namespace qk {

// Shared with the application, which keeps this strip free of controls.
inline constexpr double kTitleRowHeight = 38;

// A coordinate snapped to the device pixel grid of `scale` (halves away
// from zero).
double snapToPixelGrid(double value, double scale);

// The new origin y of a button of `buttonHeight` whose superview puts the
// row's centre line at `centreLineY`, snapped for `scale`; nothing when the
// button is within 0.01 point of it already.
std::optional<double> centredButtonOriginY(double centreLineY, double buttonHeight, double scale,
                                           double currentOriginY);

// The row's centre line in window coordinates (origin bottom left).
inline double titleRowCentreLine(double frameHeight, double rowHeight = kTitleRowHeight) {
  return frameHeight - rowHeight / 2;
}

}  // namespace qk
