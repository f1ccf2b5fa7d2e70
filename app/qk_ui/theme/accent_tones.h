#pragma once

#include <QRgb>
#include <QString>

#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

struct AccentTones {
  QRgb accent;
  QRgb onAccent;
  QRgb accentText;
  bool operator==(const AccentTones&) const = default;
};

struct Oklch {
  double lightness;
  double chroma;
  double hue;
  // Diagnostics only: "Oklch(L, C, h)".
  QString toString() const;
};

// onAccent and a readable accent text colour for the theme's surfaces.
AccentTones deriveAccent(QRgb accent, QkBrightness brightness, const QkPalette& palette);
// WCAG 2 contrast ratio, 1..21; symmetric.
double contrastRatio(QRgb a, QRgb b);
// WCAG 2.0 relative luminance, 0..1 (alpha ignored).
double relativeLuminance(QRgb c);
Oklch toOklch(QRgb c);
// Nearest displayable opaque colour; out-of-gamut chroma is lowered until it fits.
QRgb fromOklch(const Oklch& c);

}  // namespace qk
