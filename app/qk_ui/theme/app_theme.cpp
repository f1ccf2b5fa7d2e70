/*
 * Wraps the colour tokens of one brightness in an AppTheme and maps them onto a QPalette for stock
 * Qt widgets. light and dark differ only in the token builder they call; palette reads the stored
 * tokens and makes a new QPalette on each call.
 */
#include "qk_ui/theme/app_theme.h"

namespace qk {

AppTheme AppTheme::light(QRgb accent, const QkPalette& palette) {
  return AppTheme{QkColorTokens::light(accent, palette)};
}

AppTheme AppTheme::dark(QRgb accent, const QkPalette& palette) {
  return AppTheme{QkColorTokens::dark(accent, palette)};
}

QPalette AppTheme::palette() const {
  const QkColorTokens& t = tokens;
  // fromRgba keeps the alpha byte, which the translucent scrim needs; QColor's constructor from a
  // QRgb ignores it.
  auto c = [](QRgb v) { return QColor::fromRgba(v); };
  QPalette p;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // Disabled widgets differ only in WindowText, Text and ButtonText; the other roles set here
    // are the same in all three groups.
    const bool dis = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, c(t.bg));
    p.setColor(group, QPalette::WindowText, c(dis ? t.textDisabled : t.textPrimary));
    p.setColor(group, QPalette::Base, c(t.surfaceRaised));
    p.setColor(group, QPalette::AlternateBase, c(t.surface));
    p.setColor(group, QPalette::Text, c(dis ? t.textDisabled : t.textPrimary));
    p.setColor(group, QPalette::PlaceholderText, c(t.textSecondary));
    p.setColor(group, QPalette::Button, c(t.surfaceRaised));
    p.setColor(group, QPalette::ButtonText, c(dis ? t.textDisabled : t.textPrimary));
    p.setColor(group, QPalette::BrightText, c(t.onAccent));
    p.setColor(group, QPalette::Highlight, c(t.accent));
    p.setColor(group, QPalette::HighlightedText, c(t.onAccent));
    p.setColor(group, QPalette::ToolTipBase, c(t.overlay));
    p.setColor(group, QPalette::ToolTipText, c(t.textPrimary));
    p.setColor(group, QPalette::Link, c(t.accentText));
    // Visited links share the colour of unvisited ones, so the two look alike.
    p.setColor(group, QPalette::LinkVisited, c(t.accentText));
    p.setColor(group, QPalette::Mid, c(t.divider));
    p.setColor(group, QPalette::Midlight, c(t.divider));
    p.setColor(group, QPalette::Dark, c(t.borderStrong));
    p.setColor(group, QPalette::Shadow, c(t.scrim));
    p.setColor(group, QPalette::Light, c(t.surface));
  }
  return p;
}

}  // namespace qk
