#pragma once

#include <QPalette>
#include <QString>

#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

// The application theme of one brightness: the colour tokens plus what the
// toolkit's own widgets take from them (palette, font family).
struct AppTheme {
  QkColorTokens tokens;
  QString fontFamily = QStringLiteral("Inter");

  static AppTheme light(QRgb accent, const QkPalette& palette = defaultPalette());
  static AppTheme dark(QRgb accent, const QkPalette& palette = defaultPalette());
  // Neutral accent used outside the brand theme (start-up failure, gates).
  static constexpr QRgb kNeutralAccent = 0xFF9AA5B1;

  QkBrightness brightness() const { return tokens.brightness; }
  // Palette for stock Qt widgets placed inside kit screens.
  QPalette palette() const;
  bool operator==(const AppTheme&) const = default;
};

}  // namespace qk
