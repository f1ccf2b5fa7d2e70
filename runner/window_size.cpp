/*
 * Picks the window's opening size from an environment variable or the screen. The variable's text
 * goes through parseWindowSize(), which reads both sides with parseNumber(); initialContentSize()
 * takes a requested size as it is and clamps only the screen's area.
 */
#include "window_size.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qk {

namespace {

// One whole piece as a decimal floating-point number; nothing for blanks,
// words such as "inf" or "nan", or anything else that is not a number.
std::optional<double> parseNumber(const QString& piece) {
  // Only a lower-case "e" matches, which suffices because parseWindowSize() lowers the text first.
  static const QRegularExpression number(
      QStringLiteral(R"(\A[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:e[+-]?[0-9]+)?\z)"));
  if (!number.match(piece).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = piece.toDouble(&ok);
  // The pattern limits the form, not the magnitude: "1e999" matches it but is rejected here.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

double clamp(double value, double low, double high) { return std::max(low, std::min(value, high)); }

}  // namespace

std::optional<QSizeF> parseWindowSize(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  // "1280X800" gives 1280 and 800, and so does "x1280xx800"; "1280x" leaves one piece and is
  // refused.
  const QStringList pieces = value->toLower().split(QLatin1Char('x'), Qt::SkipEmptyParts);
  if (pieces.size() != 2) return std::nullopt;
  const auto width = parseNumber(pieces[0]);
  const auto height = parseNumber(pieces[1]);
  if (!width || !height) return std::nullopt;
  const auto usable = [](double side) { return side >= 1 && side <= kMaximumRequestedSide; };
  if (!usable(*width) || !usable(*height)) return std::nullopt;
  return QSizeF(*width, *height);
}

const std::optional<QSizeF>& requestedContentSize() {
  static const std::optional<QSizeF> size = [] {
    const char* raw = std::getenv("QK_WINDOW_SIZE");
    return parseWindowSize(raw ? std::optional<QString>(QString::fromLocal8Bit(raw)) : std::nullopt);
  }();
  return size;
}

QSizeF initialContentSize(const std::optional<QSizeF>& requested,
                          const std::optional<QSizeF>& availableArea) {
  if (requested) return *requested;
  if (!availableArea) return QSizeF(kMaximumFittedWidth, kMaximumFittedHeight);
  // An available area of 1920 × 600 gives 1440 × 640, so the window can be taller than the area.
  return QSizeF(clamp(availableArea->width(), kMinimumContentWidth, kMaximumFittedWidth),
                clamp(availableArea->height(), kMinimumContentHeight, kMaximumFittedHeight));
}

}  // namespace qk
