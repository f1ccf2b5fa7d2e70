/*
 * Measures contrast, converts between sRGB and Oklch, and derives from an accent the text colour
 * to put on it and a variant readable on the theme's surfaces. deriveAccent is the entry point: it
 * picks white or kDarkText by contrast, then accentText walks the accent's lightness, turning each
 * step back into RGB with fromOklch and measuring it with contrastRatio. The functions share only
 * constants, so the same input gives the same colours.
 */
#include "qk_ui/theme/accent_tones.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qk {

namespace {

constexpr QRgb kDarkText = 0xFF0B0F14;
constexpr QRgb kWhite = 0xFFFFFFFF;
// The least ratio accepted as a fallback; reaching kTargetRatio ends the search in accentText at
// once.
constexpr double kMinRatio = 4.5;
constexpr double kTargetRatio = 6.0;
constexpr double kLightnessStep = 0.005;
constexpr double kChromaStep = 0.001;
constexpr double kGamutTolerance = 0.000001;

double toLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken off and
// put back.
double cbrtSigned(double x) {
  if (x == 1.0) return 1.0;
  const double r = std::pow(std::fabs(x), 1.0 / 3.0);
  return x < 0 ? -r : r;
}

// The hue is in degrees. Results may lie outside 0..1, and outOfGamut relies on that to spot
// colours that cannot be shown.
std::array<double, 3> linearRgb(double L, double C, double h) {
  const double rad = h * M_PI / 180.0;
  const double a = C * std::cos(rad);
  const double b = C * std::sin(rad);
  const double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
  const double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
  const double s_ = L - 0.0894841775 * a - 1.291485548 * b;
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s};
}

// The tolerance keeps rounding noise near 0 or 1 from costing chroma; encode clamps what it lets
// through.
bool outOfGamut(const std::array<double, 3>& c) {
  for (double v : c)
    if (v < -kGamutTolerance || v > 1.0 + kGamutTolerance) return true;
  return false;
}

int encode(double c) {
  c = std::clamp(c, 0.0, 1.0);
  double e = c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c;
  e = std::clamp(e, 0.0, 1.0);
  return int(std::round(e * 255.0));  // halves away from zero
}

double minRatio(QRgb candidate, const QList<QRgb>& surfaces) {
  // 21 is the largest possible ratio, 1.05 / 0.05, so it never hides a surface's value; an empty
  // list returns it.
  double worst = 21.0;
  for (QRgb s : surfaces) worst = std::min(worst, contrastRatio(candidate, s));
  return worst;
}

QRgb accentText(QRgb accent, QkBrightness brightness, const QkPalette& palette) {
  const QList<QRgb> surfaces = QkColorTokens::surfacesFor(brightness, palette);
  const Oklch start = toOklch(accent);
  const double direction = brightness == QkBrightness::dark ? 1.0 : -1.0;
  QRgb best = 0;
  double bestRatio = 0.0;
  bool haveBest = false;
  QRgb last = accent;
  for (int i = 0;; ++i) {
    // Computed from the step number so that rounding errors do not add up; from 0.7 on a dark
    // theme it tries 0.7, 0.705, 0.71 and so on until it passes 1.
    const double l = start.lightness + (direction * i) * kLightnessStep;
    if (l > 1.0 || l < 0.0) break;
    // Step 0 uses the accent itself, so a readable accent comes back bit for bit, without a round
    // trip through Oklch.
    const QRgb candidate = i == 0 ? accent : fromOklch({l, start.chroma, start.hue});
    last = candidate;
    const double worst = minRatio(candidate, surfaces);
    if (worst >= kTargetRatio) return candidate;
    if (worst >= kMinRatio && worst > bestRatio) {
      best = candidate;
      bestRatio = worst;
      haveBest = true;
    }
  }
  return haveBest ? best : last;
}

}  // namespace

QString Oklch::toString() const {
  return QStringLiteral("Oklch(%1, %2, %3)")
      .arg(lightness, 0, 'f', 4)
      .arg(chroma, 0, 'f', 4)
      .arg(hue, 0, 'f', 2);
}

double relativeLuminance(QRgb c) {
  auto ch = [](int v) {
    const double x = v / 255.0;
    // The threshold differs from toLinear's 0.04045, but no 8-bit value falls between them: 10/255
    // is 0.0392 and 11/255 is 0.0431.
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * ch(qRed(c)) + 0.7152 * ch(qGreen(c)) + 0.0722 * ch(qBlue(c));
}

double contrastRatio(QRgb a, QRgb b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  const double hi = std::max(la, lb), lo = std::min(la, lb);
  return (hi + 0.05) / (lo + 0.05);
}

Oklch toOklch(QRgb c) {
  const double r = toLinear(qRed(c) / 255.0);
  const double g = toLinear(qGreen(c) / 255.0);
  const double b = toLinear(qBlue(c) / 255.0);
  const double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
  const double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
  const double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
  const double l_ = cbrtSigned(l), m_ = cbrtSigned(m), s_ = cbrtSigned(s);
  const double L = 0.2104542553 * l_ + 0.793617785 * m_ - 0.0040720468 * s_;
  const double A = 1.9779984951 * l_ - 2.428592205 * m_ + 0.4505937099 * s_;
  const double B = 0.0259040371 * l_ + 0.7827717662 * m_ - 0.808675766 * s_;
  const double C = std::sqrt(A * A + B * B);
  double h = std::fmod(std::atan2(B, A) * 180.0 / M_PI, 360.0);
  // atan2 yields -180..180, so -30 degrees becomes 330.
  if (h < 0) h += 360.0;
  return {L, C, h};
}

QRgb fromOklch(const Oklch& in) {
  const double L = std::clamp(in.lightness, 0.0, 1.0);
  double C = std::max(in.chroma, 0.0);
  auto lin = linearRgb(L, C, in.hue);
  // Lightness and hue stay fixed while chroma falls: 0.0025 would go to 0.0015, 0.0005 and 0. The
  // loop ends at 0 at the latest.
  while (C > 0 && outOfGamut(lin)) {
    C = std::max(0.0, C - kChromaStep);
    lin = linearRgb(L, C, in.hue);
  }
  return qRgba(encode(lin[0]), encode(lin[1]), encode(lin[2]), 255);
}

AccentTones deriveAccent(QRgb accent, QkBrightness brightness, const QkPalette& palette) {
  const double white = contrastRatio(kWhite, accent);
  const double dark = contrastRatio(kDarkText, accent);
  QRgb onAccent;
  // White wins whenever it reaches 4.5. The two ratios multiply to about 19.2, so with white at
  // 4.4 dark text gets about 4.37: both miss the minimum and the larger one is taken.
  if (white >= kMinRatio)
    onAccent = kWhite;
  else if (dark < kMinRatio)
    onAccent = white >= dark ? kWhite : kDarkText;
  else
    onAccent = kDarkText;
  return {accent, onAccent, accentText(accent, brightness, palette)};
}

}  // namespace qk
