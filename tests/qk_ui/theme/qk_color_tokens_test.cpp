#include "qk_ui/theme/qk_color_tokens.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

constexpr QRgb kAccent = 0xFF3B82F6;

struct PaletteRow {
  const char* palette;
  QkBrightness brightness;
  QRgb bg, surface, raised, overlay, text, buySolid, sellSolidPress;
};

class BuiltInPaletteTest : public ::testing::TestWithParam<PaletteRow> {};

TEST_P(BuiltInPaletteTest, TokensTakeThePaletteColours) {
  const PaletteRow& row = GetParam();
  const auto palette = builtInPalette(QString::fromLatin1(row.palette));
  ASSERT_TRUE(palette.has_value());
  const QkColorTokens t = QkColorTokens::build(row.brightness, kAccent, *palette);
  EXPECT_EQ(t.brightness, row.brightness);
  EXPECT_EQ(t.bg, row.bg);
  EXPECT_EQ(t.surface, row.surface);
  EXPECT_EQ(t.surfaceRaised, row.raised);
  EXPECT_EQ(t.overlay, row.overlay);
  EXPECT_EQ(t.textPrimary, row.text);
  EXPECT_EQ(t.buySolid, row.buySolid);
  EXPECT_EQ(t.sellSolidPress, row.sellSolidPress);
  EXPECT_EQ(t.accent, kAccent);
  EXPECT_EQ(t.onSolid, 0xFFFFFFFFu);
  EXPECT_EQ(t.scrim, row.brightness == QkBrightness::dark ? 0x9E030508u : 0x61101418u);
  EXPECT_EQ(QkColorTokens::surfacesFor(row.brightness, *palette),
            (QList<QRgb>{row.bg, row.surface, row.raised, row.overlay}));
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, BuiltInPaletteTest,
    ::testing::Values(
        PaletteRow{"current", QkBrightness::dark, 0xFF0B0F14, 0xFF11161D, 0xFF171D26, 0xFF1D2430,
                   0xFFE6EAF0, 0xFF0C7F57, 0xFFB02C37},
        PaletteRow{"current", QkBrightness::light, 0xFFF5F7FA, 0xFFFFFFFF, 0xFFEEF1F5, 0xFFFFFFFF,
                   0xFF101418, 0xFF0C7F57, 0xFFB02C37},
        PaletteRow{"midnight", QkBrightness::dark, 0xFF0B162D, 0xFF111E36, 0xFF19273F, 0xFF223049,
                   0xFFECF0F8, 0xFF007759, 0xFFB11745},
        PaletteRow{"midnight", QkBrightness::light, 0xFFE4EEFC, 0xFFFFFFFF, 0xFFDDE8F9, 0xFFFFFFFF,
                   0xFF0C1E38, 0xFF007759, 0xFFB11745},
        PaletteRow{"graphite", QkBrightness::dark, 0xFF232325, 0xFF2A2A2C, 0xFF323234, 0xFF3B3B3D,
                   0xFFF3F3F6, 0xFF1F7C4B, 0xFFB32E2D},
        PaletteRow{"graphite", QkBrightness::light, 0xFFEFEEE8, 0xFFFBFAF7, 0xFFEAE9E2, 0xFFFFFFFF,
                   0xFF181715, 0xFF1F7C4B, 0xFFB32E2D}));

TEST(QkPaletteTest, BuiltInsAreCompleteAndInOrder) {
  const auto& all = builtInPalettes();
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[0].name, "current");
  EXPECT_EQ(all[1].name, "midnight");
  EXPECT_EQ(all[2].name, "graphite");
  EXPECT_EQ(defaultPalette().name, "current");
  EXPECT_FALSE(builtInPalette("ocean").has_value());
  for (const auto& p : all) {
    EXPECT_EQ(p.dark.size(), 16) << p.name.toStdString();
    EXPECT_EQ(p.light.size(), 16) << p.name.toStdString();
    for (const QString& key : QkPalette::keys()) {
      EXPECT_TRUE(p.dark.contains(key));
      EXPECT_TRUE(p.light.contains(key));
    }
    // Solid trading colours are the same in both themes.
    for (const char* key : {"buy-solid", "sell-solid", "buy-solid-press", "sell-solid-press"})
      EXPECT_EQ(p.dark.value(key), p.light.value(key)) << key;
    EXPECT_TRUE(p.darkOverridden.isEmpty());
    EXPECT_TRUE(p.lightOverridden.isEmpty());
  }
}

TEST(QkColorTokensTest, ToMapHasEveryRoleInOrder) {
  const QkColorTokens t = QkColorTokens::dark(kAccent);
  const auto map = t.toMap();
  ASSERT_EQ(map.size(), 21u);
  const char* names[] = {"bg", "surface", "surfaceRaised", "divider", "textPrimary",
                         "textSecondary", "textDisabled", "accent", "buy", "sell", "warning",
                         "overlay", "borderStrong", "accentText", "onAccent", "buySolid",
                         "sellSolid", "buySolidPress", "sellSolidPress", "onSolid", "scrim"};
  for (size_t i = 0; i < map.size(); ++i) {
    EXPECT_EQ(int(map[i].first), int(i));
    EXPECT_EQ(qkColorRoleName(map[i].first), names[i]);
    EXPECT_EQ(map[i].second, t.role(map[i].first));
  }
  EXPECT_EQ(map[2].second, defaultPalette().dark.value("raised"));
}

TEST(QkColorTokensTest, LerpSwitchesBrightnessAtHalfway) {
  const QkColorTokens dark = QkColorTokens::dark(kAccent);
  const QkColorTokens light = QkColorTokens::light(kAccent);
  EXPECT_EQ(dark.lerp(light, 0.49).brightness, QkBrightness::dark);
  EXPECT_EQ(dark.lerp(light, 0.5).brightness, QkBrightness::light);
  EXPECT_EQ(dark.lerp(light, 0.0), dark);
  EXPECT_EQ(dark.lerp(light, 1.0).bg, light.bg);
  EXPECT_EQ(dark.lerp(nullptr, 0.7), dark);
  // Halfway between 0x0B and 0xF5 per channel.
  EXPECT_EQ(qRed(dark.lerp(light, 0.5).bg), 0x80);
}

TEST(QkColorTokensTest, MixesAndShadows) {
  const QkColorTokens d = QkColorTokens::dark(kAccent);
  const QkColorTokens l = QkColorTokens::light(kAccent);
  EXPECT_EQ(d.selectedRow(), qkMix(d.surface, d.accentText, 0.12));
  EXPECT_EQ(d.selectedRowOverlay(), qkMix(d.overlay, d.accentText, 0.12));
  EXPECT_EQ(d.selectedCard(), qkMix(d.surface, d.accentText, 0.07));
  EXPECT_EQ(d.selectedChip(), qkMix(d.surfaceRaised, d.accentText, 0.16));
  EXPECT_EQ(d.warningBanner(), qkMix(d.bg, d.warning, 0.12));
  EXPECT_EQ(d.successBadge(), qkMix(d.overlay, d.buy, 0.18));
  // Same colour, different strength per theme.
  EXPECT_EQ(d.tint(0xFFFF0000), qkMix(d.surfaceRaised, 0xFFFF0000, 0.14));
  EXPECT_EQ(l.tint(0xFFFF0000), qkMix(l.surfaceRaised, 0xFFFF0000, 0.10));
  EXPECT_EQ(qkMix(0xFF000000, 0xFFFFFFFF, 0.5), 0xFF808080u);
  EXPECT_EQ(qkMix(0x00000000, 0xFFFFFFFF, 1.0), 0xFFFFFFFFu);

  ASSERT_EQ(d.overlayShadow().size(), 1);
  EXPECT_EQ(d.overlayShadow()[0], (QkShadow{0x73000000, QPointF(0, 12), 32, 0}));
  EXPECT_EQ(l.overlayShadow()[0].color, 0x29101418u);
  const auto chip = d.chipShadow();
  ASSERT_EQ(chip.size(), 2);
  EXPECT_EQ(chip[0], (QkShadow{0x59000000, QPointF(0, 1), 2, 0}));
  EXPECT_EQ(chip[1], (QkShadow{d.divider, QPointF(0, 0), 0, 0.5}));
}

TEST(QkPaletteTest, WithOverridesReplacesOnlyGivenKeys) {
  const QkPalette base = defaultPalette();
  const QkPalette once = base.withOverrides({{"bg", 0xFF010203}}, {});
  EXPECT_EQ(once.name, "current");
  EXPECT_EQ(once.dark.value("bg"), 0xFF010203u);
  EXPECT_EQ(once.light, base.light);
  EXPECT_EQ(once.darkOverridden, QStringList{"bg"});
  EXPECT_TRUE(once.lightOverridden.isEmpty());
  EXPECT_EQ(QkColorTokens::dark(kAccent, once).bg, 0xFF010203u);
  EXPECT_EQ(QkColorTokens::light(kAccent, once).bg, base.light.value("bg"));

  const QkPalette twice =
      once.withOverrides({{"bg", 0xFF040506}, {"text", 0xFFEEEEEE}}, {{"surface", 0xFFFAFAFA}});
  EXPECT_EQ(twice.darkOverridden, (QStringList{"bg", "text"}));
  EXPECT_EQ(twice.lightOverridden, QStringList{"surface"});
  EXPECT_EQ(twice.dark.value("bg"), 0xFF040506u);
  // The original is untouched.
  EXPECT_EQ(base.dark.value("bg"), 0xFF0B0F14u);
}

}  // namespace
}  // namespace qk
