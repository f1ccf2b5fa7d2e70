#pragma once

#include <optional>

#include "qk_ui/theme/qk_text.h"

namespace qk::kit {

// The kit's text styles with every option spelled out in one call.
inline QkTextStyle ui(double size, int weight = 400, std::optional<double> height = std::nullopt,
                      double letterSpacingEm = 0) {
  QkUiOptions o;
  o.weight = weight;
  o.height = height;
  o.letterSpacingEm = letterSpacingEm;
  return QkText::ui(size, o);
}

inline QkTextStyle num(double size, int weight = 400, std::optional<double> height = std::nullopt) {
  QkNumOptions o;
  o.weight = weight;
  o.height = height;
  return QkText::num(size, o);
}

}  // namespace qk::kit
