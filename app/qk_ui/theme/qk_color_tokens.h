#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace qk {

enum class QkBrightness { light, dark };

// The colour roles, in field order of QkColorTokens.
enum class QkColorRole {
  bg,
  surface,
  surfaceRaised,
  divider,
  textPrimary,
  textSecondary,
  textDisabled,
  accent,
  buy,
  sell,
  warning,
  overlay,
  borderStrong,
  accentText,
  onAccent,
  buySolid,
  sellSolid,
  buySolidPress,
  sellSolidPress,
  onSolid,
  scrim,
};
inline constexpr int kQkColorRoleCount = 21;
QString qkColorRoleName(QkColorRole role);

// A palette: the fixed colours of both themes, by palette key.
struct QkPalette {
  QString name;
  QMap<QString, QRgb> dark;
  QMap<QString, QRgb> light;
  QStringList darkOverridden;   // keys a brand pack replaced, in order, no repeats
  QStringList lightOverridden;

  // The sixteen palette keys, in order.
  static const QStringList& keys();
  // A new palette: these maps with the given entries replaced or added.
  QkPalette withOverrides(const QList<std::pair<QString, QRgb>>& darkOverrides,
                          const QList<std::pair<QString, QRgb>>& lightOverrides) const;
  const QMap<QString, QRgb>& mapFor(QkBrightness b) const {
    return b == QkBrightness::dark ? dark : light;
  }
  bool operator==(const QkPalette&) const = default;
};

// The built-in palettes "current", "midnight" and "graphite", in that order.
const QList<QkPalette>& builtInPalettes();
// The built-in palette of that name, or none.
std::optional<QkPalette> builtInPalette(const QString& name);
// "current".
const QkPalette& defaultPalette();

struct QkShadow {
  QRgb color;
  QPointF offset;
  double blurRadius;
  double spread;
  bool operator==(const QkShadow&) const = default;
};

// Mixes a towards b by t per ARGB channel, each kept within 0..1.
QRgb qkMix(QRgb a, QRgb b, double t);

// The theme's colour roles; immutable value.
struct QkColorTokens {
  QkBrightness brightness = QkBrightness::dark;
  QRgb bg = 0, surface = 0, surfaceRaised = 0, divider = 0, textPrimary = 0, textSecondary = 0,
       textDisabled = 0, accent = 0, buy = 0, sell = 0, warning = 0, overlay = 0,
       borderStrong = 0, accentText = 0, onAccent = 0, buySolid = 0, sellSolid = 0,
       buySolidPress = 0, sellSolidPress = 0, onSolid = 0, scrim = 0;

  static QkColorTokens light(QRgb accent, const QkPalette& palette = defaultPalette());
  static QkColorTokens dark(QRgb accent, const QkPalette& palette = defaultPalette());
  static QkColorTokens build(QkBrightness brightness, QRgb accent, const QkPalette& palette);
  // "bg", "surface", "raised", "overlay" of that brightness.
  static QList<QRgb> surfacesFor(QkBrightness brightness, const QkPalette& palette);

  // Interpolation while the theme animates; a non-token value leaves this unchanged.
  QkColorTokens lerp(const QkColorTokens* other, double t) const;
  QkColorTokens lerp(const QkColorTokens& other, double t) const { return lerp(&other, t); }

  // Every role with its colour, in role order.
  std::vector<std::pair<QkColorRole, QRgb>> toMap() const;
  QRgb role(QkColorRole r) const;
  QColor color(QkColorRole r) const { return QColor::fromRgba(role(r)); }

  QList<QkShadow> overlayShadow() const;
  QList<QkShadow> chipShadow() const;
  QRgb selectedRow() const { return qkMix(surface, accentText, 0.12); }
  QRgb selectedRowOverlay() const { return qkMix(overlay, accentText, 0.12); }
  QRgb selectedCard() const { return qkMix(surface, accentText, 0.07); }
  QRgb selectedChip() const { return qkMix(surfaceRaised, accentText, 0.16); }
  QRgb warningBanner() const { return qkMix(bg, warning, 0.12); }
  QRgb successBadge() const { return qkMix(overlay, buy, 0.18); }
  QRgb tint(QRgb c) const {
    return qkMix(surfaceRaised, c, brightness == QkBrightness::dark ? 0.14 : 0.10);
  }

  bool operator==(const QkColorTokens&) const = default;
};

}  // namespace qk
