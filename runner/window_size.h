#pragma once

// Sizing of the main window: the size asked for through QK_WINDOW_SIZE, or
// the screen's available area within fixed bounds.

#include <QSizeF>
#include <QString>
#include <optional>

namespace qk {

// Never smaller than this, whoever resizes the window.
inline constexpr double kMinimumContentWidth = 1024;
inline constexpr double kMinimumContentHeight = 640;
// A screen-fitted window grows no larger than this.
inline constexpr double kMaximumFittedWidth = 1440;
inline constexpr double kMaximumFittedHeight = 900;
// A side asked for beyond this is taken as a typing error, not a window.
inline constexpr double kMaximumRequestedSide = 16384;

// QK_WINDOW_SIZE read as "<width>x<height>" in points (case-insensitive,
// empty pieces dropped, decimal or exponent notation, no blanks). Nothing
// when unset, malformed, below 1, not finite or absurdly large.
std::optional<QSizeF> parseWindowSize(const std::optional<QString>& value);

// parseWindowSize of the environment, read once per process.
const std::optional<QSizeF>& requestedContentSize();

// The content size the window opens with: the requested size when there is
// one; otherwise the screen's available area clamped to 1024…1440 by
// 640…900; 1440 × 900 without any screen.
QSizeF initialContentSize(const std::optional<QSizeF>& requested,
                          const std::optional<QSizeF>& availableArea);

}  // namespace qk
