#include "qk_ui/theme/accent_tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qk {
namespace {

double worstContrast(QRgb c, QkBrightness b, const QkPalette& p) {
  double worst = 21;
  for (QRgb s : QkColorTokens::surfacesFor(b, p)) worst = std::min(worst, contrastRatio(c, s));
  return worst;
}

TEST(ContrastTest, WcagRatios) {
  EXPECT_DOUBLE_EQ(contrastRatio(0xFFFFFFFF, 0xFF000000), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio(0xFF3B82F6, 0xFF3B82F6), 1.0);
  EXPECT_DOUBLE_EQ(contrastRatio(0xFF3B82F6, 0xFF101418), contrastRatio(0xFF101418, 0xFF3B82F6));
  EXPECT_DOUBLE_EQ(relativeLuminance(0xFFFFFFFF), 1.0);
  EXPECT_DOUBLE_EQ(relativeLuminance(0x00000000), 0.0);
  // Alpha is ignored.
  EXPECT_DOUBLE_EQ(relativeLuminance(0x10FFFFFF), 1.0);
  // Below the 0.03928 threshold the channel is linear.
  EXPECT_NEAR(relativeLuminance(qRgb(10, 10, 10)), (10 / 255.0) / 12.92, 1e-12);
}

TEST(OklchTest, ConversionsAndGamut) {
  const Oklch white = toOklch(0xFFFFFFFF);
  EXPECT_NEAR(white.lightness, 1.0, 1e-6);
  EXPECT_NEAR(white.chroma, 0.0, 1e-4);
  EXPECT_EQ(fromOklch(white), 0xFFFFFFFFu);
  EXPECT_EQ(fromOklch({1.2, 0.05, 40}), fromOklch({1.0, 0.05, 40}));

  const QRgb grey = fromOklch({0.6, 0.0, 123});
  EXPECT_EQ(qRed(grey), qGreen(grey));
  EXPECT_EQ(qGreen(grey), qBlue(grey));

  // Far outside the gamut: same hue, less chroma.
  const QRgb vivid = fromOklch({0.6, 2.0, 30});
  EXPECT_EQ(qAlpha(vivid), 255);
  const Oklch back = toOklch(vivid);
  EXPECT_LT(back.chroma, 0.4);
  EXPECT_NEAR(back.hue, 30, 3);
  EXPECT_NEAR(back.lightness, 0.6, 0.01);

  // Round trips of displayable colours.
  for (QRgb c : {0xFF3B82F6u, 0xFF22C55Eu, 0xFFF59E0Bu, 0xFF9AA5B1u, 0xFF101418u})
    EXPECT_EQ(fromOklch(toOklch(c)), c) << std::hex << c;
  EXPECT_EQ(toOklch(0xFF3B82F6).toString().left(7), "Oklch(0");
  EXPECT_EQ((Oklch{0.5, 0.1, 250.126}).toString(), "Oklch(0.5000, 0.1000, 250.13)");
}

TEST(DeriveAccentTest, NeutralAccentExamples) {
  const QRgb accent = 0xFF9AA5B1;
  const QkPalette& p = defaultPalette();
  const AccentTones dark = deriveAccent(accent, QkBrightness::dark, p);
  EXPECT_EQ(dark.accent, accent);
  EXPECT_EQ(dark.onAccent, 0xFF0B0F14u);
  EXPECT_EQ(dark.accentText, accent);
  EXPECT_NEAR(worstContrast(accent, QkBrightness::dark, p), 6.23, 0.01);

  const AccentTones light = deriveAccent(accent, QkBrightness::light, p);
  EXPECT_EQ(light.onAccent, 0xFF0B0F14u);
  EXPECT_NE(light.accentText, accent);
  const double reached = worstContrast(light.accentText, QkBrightness::light, p);
  EXPECT_GE(reached, 6.0);
  EXPECT_NEAR(reached, 6.10, 0.02);
  // It is the first darker step that reaches 6.0.
  const Oklch o = toOklch(accent);
  int first = -1;
  for (int i = 1; i <= 200 && first < 0; ++i) {
    const QRgb c = fromOklch({o.lightness - i * 0.005, o.chroma, o.hue});
    if (worstContrast(c, QkBrightness::light, p) >= 6.0) first = i;
  }
  ASSERT_GT(first, 0);
  EXPECT_EQ(light.accentText, fromOklch({o.lightness - first * 0.005, o.chroma, o.hue}));
}

TEST(DeriveAccentTest, OnAccentChoice) {
  const QkPalette& p = defaultPalette();
  // White reaches 4.5.
  EXPECT_EQ(deriveAccent(0xFF1D4ED8, QkBrightness::dark, p).onAccent, 0xFFFFFFFFu);
  // Only the dark text reaches 4.5.
  EXPECT_EQ(deriveAccent(0xFFFACC15, QkBrightness::dark, p).onAccent, 0xFF0B0F14u);
  // Neither reaches 4.5: the better of the two, white on a tie or better.
  const QRgb mid = 0xFF787878;
  const double w = contrastRatio(0xFFFFFFFF, mid), d = contrastRatio(0xFF0B0F14, mid);
  ASSERT_LT(w, 4.5);
  ASSERT_LT(d, 4.5);
  EXPECT_EQ(deriveAccent(mid, QkBrightness::light, p).onAccent, w >= d ? 0xFFFFFFFFu : 0xFF0B0F14u);
}

TEST(DeriveAccentTest, AccentTextKeepsItsContrastOnEveryPalette) {
  const QRgb accents[] = {0xFF3B82F6, 0xFF22C55E, 0xFFEF4444, 0xFFF59E0B, 0xFF8B5CF6,
                          0xFF06B6D4, 0xFF111111, 0xFFFFFFFF, 0xFF9AA5B1, 0xFFEC4899};
  for (const QkPalette& p : builtInPalettes()) {
    for (QkBrightness b : {QkBrightness::dark, QkBrightness::light}) {
      for (QRgb a : accents) {
        const AccentTones t = deriveAccent(a, b, p);
        EXPECT_GE(worstContrast(t.accentText, b, p), 6.0)
            << p.name.toStdString() << " " << std::hex << a;
        EXPECT_EQ(t.accent, a);
        // Already readable: its own text colour, unconverted.
        if (worstContrast(a, b, p) >= 6.0) EXPECT_EQ(t.accentText, a);
        const double on = contrastRatio(t.onAccent, a);
        const double other = contrastRatio(t.onAccent == 0xFFFFFFFF ? 0xFF0B0F14 : 0xFFFFFFFF, a);
        EXPECT_TRUE(on >= 4.5 || on >= other);
      }
    }
  }
}

TEST(DeriveAccentTest, NoReadableCandidateGivesTheEndOfTheWalk) {
  // Surfaces of every lightness: nothing reaches 4.5 against all four.
  const QkPalette p = defaultPalette().withOverrides(
      {{"bg", 0xFFFFFFFF}, {"surface", 0xFF000000}, {"raised", 0xFF777777}, {"overlay", 0xFF777777}},
      {});
  const QRgb accent = 0xFF3B82F6;
  const Oklch o = toOklch(accent);
  int last = 0;
  while (o.lightness + (last + 1) * 0.005 <= 1.0) ++last;
  const AccentTones t = deriveAccent(accent, QkBrightness::dark, p);
  EXPECT_EQ(t.accentText, fromOklch({o.lightness + last * 0.005, o.chroma, o.hue}));
  EXPECT_NE(t.accentText, accent);
}

}  // namespace
}  // namespace qk
