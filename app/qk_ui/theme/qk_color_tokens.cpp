/*
 * Holds the built-in palettes and turns a palette, a brightness and an accent into a full set of
 * colour tokens. Colours go from kTable through makeBuiltIns into each palette's dark and light
 * maps, and build reads them from there by key. The accent's tones come from deriveAccent, which
 * calls back into surfacesFor for the backgrounds to test against. lerp and toMap visit the roles
 * by index, so they depend on the role enum running from 0 without gaps.
 */
#include "qk_ui/theme/qk_color_tokens.h"

#include <algorithm>

#include "qk_ui/theme/accent_tones.h"

namespace qk {

namespace {

// Indexed by the role's integer value, so the names must stand in the enum's order. A list that is
// too short still compiles and leaves null pointers at its end.
const char* const kRoleNames[kQkColorRoleCount] = {
    "bg",          "surface",       "surfaceRaised", "divider",       "textPrimary",
    "textSecondary", "textDisabled", "accent",       "buy",           "sell",
    "warning",     "overlay",       "borderStrong",  "accentText",    "onAccent",
    "buySolid",    "sellSolid",     "buySolidPress", "sellSolidPress", "onSolid",
    "scrim"};

// The top byte is alpha: 0x61 is about 38% and 0x9E about 62%, so the dark theme's scrim covers
// more.
constexpr QRgb kScrimLight = 0x61101418;
constexpr QRgb kScrimDark = 0x9E030508;

// Columns: current dark, current light, midnight dark, midnight light,
// graphite dark, graphite light; rows in palette key order.
constexpr QRgb kTable[16][6] = {
    {0xFF0B0F14, 0xFFF5F7FA, 0xFF0B162D, 0xFFE4EEFC, 0xFF232325, 0xFFEFEEE8},  // bg
    {0xFF11161D, 0xFFFFFFFF, 0xFF111E36, 0xFFFFFFFF, 0xFF2A2A2C, 0xFFFBFAF7},  // surface
    {0xFF171D26, 0xFFEEF1F5, 0xFF19273F, 0xFFDDE8F9, 0xFF323234, 0xFFEAE9E2},  // raised
    {0xFF1D2430, 0xFFFFFFFF, 0xFF223049, 0xFFFFFFFF, 0xFF3B3B3D, 0xFFFFFFFF},  // overlay
    {0xFF2A323D, 0xFFD8DEE6, 0xFF313F56, 0xFFC7D2E2, 0xFF49494B, 0xFFD4D3CD},  // divider
    {0xFF657083, 0xFF7D8796, 0xFF7787A2, 0xFF667791, 0xFF909093, 0xFF81807C},  // border-strong
    {0xFFE6EAF0, 0xFF101418, 0xFFECF0F8, 0xFF0C1E38, 0xFFF3F3F6, 0xFF181715},  // text
    {0xFF9AA5B1, 0xFF4B5563, 0xFFABB8CE, 0xFF475870, 0xFFBDBDC0, 0xFF595854},  // text-2
    {0xFF5B6572, 0xFF9AA5B1, 0xFF5E697E, 0xFF939FB1, 0xFF77777A, 0xFFA5A4A1},  // text-dis
    {0xFF22C55E, 0xFF137138, 0xFF40DBAC, 0xFF006C4D, 0xFF75E598, 0xFF146C39},  // buy
    {0xFFF36B6B, 0xFFB91C1C, 0xFFFD7795, 0xFFA81245, 0xFFFF9589, 0xFFA92321},  // sell
    {0xFFF59E0B, 0xFF9A4705, 0xFFF6AD37, 0xFF874705, 0xFFF2AA3C, 0xFF874A0A},  // warning
    {0xFF0C7F57, 0xFF0C7F57, 0xFF007759, 0xFF007759, 0xFF1F7C4B, 0xFF1F7C4B},  // buy-solid
    {0xFFC8323F, 0xFFC8323F, 0xFFC02A50, 0xFFC02A50, 0xFFC13C39, 0xFFC13C39},  // sell-solid
    {0xFF0B704D, 0xFF0B704D, 0xFF006B4E, 0xFF006B4E, 0xFF0B703F, 0xFF0B703F},  // buy-solid-press
    {0xFFB02C37, 0xFFB02C37, 0xFFB11745, 0xFFB11745, 0xFFB32E2D, 0xFFB32E2D},  // sell-solid-press
};

QList<QkPalette> makeBuiltIns() {
  const char* names[3] = {"current", "midnight", "graphite"};
  QList<QkPalette> out;
  const QStringList& keys = QkPalette::keys();
  for (int p = 0; p < 3; ++p) {
    QkPalette pal;
    pal.name = QString::fromLatin1(names[p]);
    for (int k = 0; k < keys.size(); ++k) {
      // Row k belongs to keys()[k], so the key list and the table must change together; a
      // seventeenth key without a row would read past the table. Each palette owns two columns:
      // graphite, p = 2, reads column 4 for dark and 5 for light.
      pal.dark.insert(keys[k], kTable[k][p * 2]);
      pal.light.insert(keys[k], kTable[k][p * 2 + 1]);
    }
    out.append(pal);
  }
  return out;
}

QRgb keyOf(const QMap<QString, QRgb>& map, const char* key) {
  auto it = map.constFind(QString::fromLatin1(key));
  // Every key must be present; a palette built outside builtInPalettes that
  // misses one is a programming error, shown loudly rather than as black.
  Q_ASSERT_X(it != map.constEnd(), "QkColorTokens", key);
  // Where assertions are compiled out, a missing key shows as opaque magenta.
  return it != map.constEnd() ? *it : 0xFFFF00FF;
}

// The clamp covers a t outside 0..1: mixing 0 with 255 at 1.2 stays at 1.0 instead of overflowing
// the byte that qkMix makes of it.
double channelMix(int a, int b, double t) {
  double x = a / 255.0 + (b / 255.0 - a / 255.0) * t;
  return std::clamp(x, 0.0, 1.0);
}

}  // namespace

QString qkColorRoleName(QkColorRole role) {
  return QString::fromLatin1(kRoleNames[int(role)]);
}

// The order is that of kTable's rows, not that of the colour roles.
const QStringList& QkPalette::keys() {
  static const QStringList k = {"bg",       "surface",        "raised",          "overlay",
                                "divider",  "border-strong",  "text",            "text-2",
                                "text-dis", "buy",            "sell",            "warning",
                                "buy-solid", "sell-solid",    "buy-solid-press", "sell-solid-press"};
  return k;
}

// Works on a copy, so shared built-in palettes stay as they are. When a key is given twice the
// last colour wins, while its name is recorded once. Keys are not compared with keys(); build
// never reads an unknown one.
QkPalette QkPalette::withOverrides(const QList<std::pair<QString, QRgb>>& darkOverrides,
                                   const QList<std::pair<QString, QRgb>>& lightOverrides) const {
  QkPalette next = *this;
  for (const auto& [key, colour] : darkOverrides) {
    next.dark.insert(key, colour);
    if (!next.darkOverridden.contains(key)) next.darkOverridden.append(key);
  }
  for (const auto& [key, colour] : lightOverrides) {
    next.light.insert(key, colour);
    if (!next.lightOverridden.contains(key)) next.lightOverridden.append(key);
  }
  return next;
}

// Built on the first call and kept until the program ends, so references to the list and its
// palettes can be held.
const QList<QkPalette>& builtInPalettes() {
  static const QList<QkPalette> all = makeBuiltIns();
  return all;
}

// The match is exact and case-sensitive, and the caller gets a copy.
std::optional<QkPalette> builtInPalette(const QString& name) {
  for (const auto& p : builtInPalettes())
    if (p.name == name) return p;
  return std::nullopt;
}

// The first name in makeBuiltIns decides the default, so reordering that list would change it.
const QkPalette& defaultPalette() { return builtInPalettes().first(); }

// Alpha is mixed like the colour channels, without premultiplying. Halves round away from zero: 0
// and 255 at 0.5 give 127.5, stored as 128.
QRgb qkMix(QRgb a, QRgb b, double t) {
  auto ch = [&](int ca, int cb) { return int(std::lround(channelMix(ca, cb, t) * 255.0)); };
  return qRgba(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)),
               ch(qAlpha(a), qAlpha(b)));
}

QkColorTokens QkColorTokens::light(QRgb accent, const QkPalette& palette) {
  return build(QkBrightness::light, accent, palette);
}

QkColorTokens QkColorTokens::dark(QRgb accent, const QkPalette& palette) {
  return build(QkBrightness::dark, accent, palette);
}

QkColorTokens QkColorTokens::build(QkBrightness brightness, QRgb accent,
                                   const QkPalette& palette) {
  // Gets the same brightness and palette as the map below, so accentText is measured against the
  // very backgrounds these tokens will hold.
  const AccentTones tones = deriveAccent(accent, brightness, palette);
  const auto& m = palette.mapFor(brightness);
  QkColorTokens t;
  t.brightness = brightness;
  t.bg = keyOf(m, "bg");
  t.surface = keyOf(m, "surface");
  t.surfaceRaised = keyOf(m, "raised");
  t.divider = keyOf(m, "divider");
  t.textPrimary = keyOf(m, "text");
  t.textSecondary = keyOf(m, "text-2");
  t.textDisabled = keyOf(m, "text-dis");
  t.accent = tones.accent;
  t.buy = keyOf(m, "buy");
  t.sell = keyOf(m, "sell");
  t.warning = keyOf(m, "warning");
  t.overlay = keyOf(m, "overlay");
  t.borderStrong = keyOf(m, "border-strong");
  t.accentText = tones.accentText;
  t.onAccent = tones.onAccent;
  t.buySolid = keyOf(m, "buy-solid");
  t.sellSolid = keyOf(m, "sell-solid");
  t.buySolidPress = keyOf(m, "buy-solid-press");
  t.sellSolidPress = keyOf(m, "sell-solid-press");
  // White in both brightnesses; the built-in palettes likewise use the same solid fills for dark
  // and light.
  t.onSolid = 0xFFFFFFFF;
  t.scrim = brightness == QkBrightness::light ? kScrimLight : kScrimDark;
  return t;
}

// accentText has to be readable on the worst of these four, so adding a background here can change
// the derived accent text.
QList<QRgb> QkColorTokens::surfacesFor(QkBrightness brightness, const QkPalette& palette) {
  const auto& m = palette.mapFor(brightness);
  return {keyOf(m, "bg"), keyOf(m, "surface"), keyOf(m, "raised"), keyOf(m, "overlay")};
}

// A null `other` returns this set unchanged, whatever t is. Colours such as accentText are mixed
// rather than derived again, so no contrast is measured for the steps in between.
QkColorTokens QkColorTokens::lerp(const QkColorTokens* other, double t) const {
  if (!other) return *this;
  QkColorTokens r;
  // Brightness cannot be mixed, so it switches at the midpoint: 0.49 keeps this one and 0.5 takes
  // the other's.
  r.brightness = t >= 0.5 ? other->brightness : brightness;
  for (int i = 0; i < kQkColorRoleCount; ++i) {
    const auto role = QkColorRole(i);
    const QRgb v = qkMix(this->role(role), other->role(role), t);
    switch (role) {
// Each use makes one case that writes the field named like its enumerator. A new role needs an
// entry here and a case in role(), or its blended colour is never stored.
#define QK_SET(name) \
  case QkColorRole::name: r.name = v; break;
      QK_SET(bg) QK_SET(surface) QK_SET(surfaceRaised) QK_SET(divider) QK_SET(textPrimary)
      QK_SET(textSecondary) QK_SET(textDisabled) QK_SET(accent) QK_SET(buy) QK_SET(sell)
      QK_SET(warning) QK_SET(overlay) QK_SET(borderStrong) QK_SET(accentText) QK_SET(onAccent)
      QK_SET(buySolid) QK_SET(sellSolid) QK_SET(buySolidPress) QK_SET(sellSolidPress)
      QK_SET(onSolid) QK_SET(scrim)
#undef QK_SET
    }
  }
  return r;
}

QRgb QkColorTokens::role(QkColorRole r) const {
  switch (r) {
    case QkColorRole::bg: return bg;
    case QkColorRole::surface: return surface;
    case QkColorRole::surfaceRaised: return surfaceRaised;
    case QkColorRole::divider: return divider;
    case QkColorRole::textPrimary: return textPrimary;
    case QkColorRole::textSecondary: return textSecondary;
    case QkColorRole::textDisabled: return textDisabled;
    case QkColorRole::accent: return accent;
    case QkColorRole::buy: return buy;
    case QkColorRole::sell: return sell;
    case QkColorRole::warning: return warning;
    case QkColorRole::overlay: return overlay;
    case QkColorRole::borderStrong: return borderStrong;
    case QkColorRole::accentText: return accentText;
    case QkColorRole::onAccent: return onAccent;
    case QkColorRole::buySolid: return buySolid;
    case QkColorRole::sellSolid: return sellSolid;
    case QkColorRole::buySolidPress: return buySolidPress;
    case QkColorRole::sellSolidPress: return sellSolidPress;
    case QkColorRole::onSolid: return onSolid;
    case QkColorRole::scrim: return scrim;
  }
  // Reached only by a value that matches no enumerator above; 0 is fully transparent black.
  // Leaving out a default case lets compilers warn about a role that was forgotten.
  return 0;
}

// A vector rather than a map, so the pairs stay in the enum's order.
std::vector<std::pair<QkColorRole, QRgb>> QkColorTokens::toMap() const {
  std::vector<std::pair<QkColorRole, QRgb>> out;
  out.reserve(kQkColorRoleCount);
  for (int i = 0; i < kQkColorRoleCount; ++i) out.emplace_back(QkColorRole(i), role(QkColorRole(i)));
  return out;
}

QList<QkShadow> QkColorTokens::overlayShadow() const {
  // The alpha is about 45% (0x73) on dark themes and about 16% (0x29) on light ones.
  const QRgb c = brightness == QkBrightness::dark ? 0x73000000 : 0x29101418;
  return {QkShadow{c, QPointF(0, 12), 32, 0}};
}

QList<QkShadow> QkColorTokens::chipShadow() const {
  // The first shadow is the same black in both themes, at about 35% alpha; the second has no
  // offset and takes the divider colour, so it follows the palette.
  return {QkShadow{0x59000000, QPointF(0, 1), 2, 0}, QkShadow{divider, QPointF(0, 0), 0, 0.5}};
}

}  // namespace qk
