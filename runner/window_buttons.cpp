/*
 * Computes a pixel-aligned button position and reports it only when a move is needed.
 */
#include "window_buttons.h"

#include <cmath>

namespace qk {

double snapToPixelGrid(double value, double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return value;
  return std::round(value * scale) / scale;
}

std::optional<double> centredButtonOriginY(double centreLineY, double buttonHeight, double scale,
                                           double currentOriginY) {
  const double y = snapToPixelGrid(centreLineY - buttonHeight / 2, scale);
  if (std::abs(currentOriginY - y) <= 0.01) return std::nullopt;
  return y;
}

}  // namespace qk
