#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "qk_ui/theme/qk_theme_controller.h"

namespace qk {
namespace {

using namespace std::chrono_literals;

TEST(QkFontsTest, BundledFontsAreRegistered) {
  EXPECT_GE(QkFonts::ensureRegistered(), 21);
  const QStringList fams = QkFonts::registeredFamilies();
  for (const char* f :
       {"Inter", "JetBrains Mono", "IBM Plex Mono", "Roboto Mono", "Source Code Pro", "lucide"})
    EXPECT_TRUE(fams.contains(QString::fromLatin1(f))) << f << " in " << fams.join(",").toStdString();
  EXPECT_EQ(QFontInfo(QkText::ui(13).font).family(), "Inter");
  EXPECT_EQ(QFontInfo(QkText::num(13).font).family(), QkText::numberFamily());
  QFontMetricsF icons(QkFonts::iconFont(16));
  for (char32_t g : {QkGlyph::check, QkGlyph::close, QkGlyph::spinner, QkGlyph::plus,
                     QkGlyph::info, QkGlyph::chevronLeft, QkGlyph::mail, QkGlyph::lock,
                     QkGlyph::checkCircle2, QkGlyph::link2Off})
    EXPECT_TRUE(icons.inFontUcs4(g)) << std::hex << uint32_t(g);
}

TEST(QkFontsTest, LicenceFilesShipWithTheFonts) {
  for (const char* path :
       {":/assets/fonts/Inter/OFL.txt", ":/assets/fonts/JetBrainsMono/OFL.txt",
        ":/assets/fonts/IBMPlexMono/OFL.txt", ":/assets/fonts/RobotoMono/OFL.txt",
        ":/assets/fonts/SourceCodePro/OFL.txt", ":/assets/fonts/Lucide/LICENSE"}) {
    QFile f(QString::fromLatin1(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("SIL OPEN FONT LICENSE") || text.contains("ISC License")) << path;
  }
}

TEST(QkTextTest, UiStyle) {
  const QkTextStyle s = QkText::ui(13);
  EXPECT_EQ(s.weight, 400);
  EXPECT_DOUBLE_EQ(s.height, 1.21);
  EXPECT_DOUBLE_EQ(s.letterSpacing, 0);
  EXPECT_FALSE(s.color.has_value());
  EXPECT_EQ(s.font.families(), (QStringList{"Inter", "Noto Sans CJK TC"}));
  EXPECT_NEAR(QkText::ui(13, {.letterSpacingEm = -0.02}).letterSpacing, -0.26, 1e-12);
  const QkTextStyle w = QkText::ui(16, {.color = 0xFF112233, .height = 1.4, .weight = 600});
  EXPECT_EQ(w.weight, 600);
  EXPECT_EQ(w.font.weight(), QFont::DemiBold);
  EXPECT_DOUBLE_EQ(w.height, 1.4);
  EXPECT_EQ(*w.color, 0xFF112233u);
  EXPECT_NEAR(w.lineHeight(), 22.4, 1e-9);
}

TEST(QkTextTest, NumberStyleFollowsTheNumberFont) {
  const QString family = QkText::numberFamily();
  const double height = QkText::numberHeight();
  EXPECT_NEAR(QkText::num(12).letterSpacing, -0.12, 1e-12);
  QkText::setNumberFont("IBM Plex Mono", 1.3);
  const QkTextStyle s = QkText::num(12);
  EXPECT_EQ(s.font.families(), QStringList{"IBM Plex Mono"});
  EXPECT_DOUBLE_EQ(s.height, 1.3);
  EXPECT_EQ(QFontInfo(s.font).family(), "IBM Plex Mono");
  EXPECT_DOUBLE_EQ(QkText::num(12, {.height = 1.0}).height, 1.0);
  QkText::setNumberFont(family, height);
}

// Number text draws tabular figures in every numbers font ("1111" as wide as
// "4444"); Inter's come from its copy with "tnum" frozen in. Interface text
// keeps Inter's proportional figures and takes its cv11 and ss01 alternates;
// the tabular interface style has both.
TEST(QkTextTest, TabularFiguresAndInterfaceAlternates) {
  const QString family = QkText::numberFamily();
  const double height = QkText::numberHeight();
  for (const char* f : {"Inter", "JetBrains Mono", "IBM Plex Mono", "Roboto Mono", "Source Code Pro"}) {
    QkText::setNumberFont(QString::fromLatin1(f), 1.3);
    for (const int weight : {400, 500, 600, 700})
      for (const double size : {12.0, 13.0, 1.22 * 12}) {
        const QkTextStyle s = QkText::num(size, {.weight = weight});
        EXPECT_GT(s.width("1111"), 0);
        EXPECT_EQ(s.width("1111"), s.width("4444")) << f << " " << weight << " " << size;
        EXPECT_EQ(s.width("0.17"), s.width("9.84")) << f << " " << weight << " " << size;
        EXPECT_EQ(QkText::withNumberFamily(QkText::ui(size, {.weight = weight})).width("1111"),
                  QkText::withNumberFamily(QkText::ui(size, {.weight = weight})).width("4444"))
            << f;
      }
  }
  QkText::setNumberFont("Inter", 1.21);
  EXPECT_EQ(QkText::numberFamily(), "Inter") << "the setting's name stays";
  EXPECT_EQ(QFontInfo(QkText::num(12).font).family(), "Inter Tabular");
  QkText::setNumberFont(family, height);

  const QkTextStyle ui = QkText::ui(13);
  EXPECT_LT(ui.width("1111"), ui.width("4444")) << "interface figures stay proportional";
  const QkTextStyle uiTabular = QkText::uiTabular(13);
  EXPECT_EQ(QFontInfo(uiTabular.font).family(), "Inter UI Tabular");
  EXPECT_EQ(uiTabular.font.families(), (QStringList{"Inter UI Tabular", "Noto Sans CJK TC"}));
  EXPECT_EQ(uiTabular.width("1111"), uiTabular.width("4444"));

  // The alternates are the default glyphs. The copies keep Inter's glyph
  // order, so glyph indexes compare across them: the interface "a" is the
  // single-storey one (cv11), and the tabular interface "4" the open one
  // (ss01), where the tabular number copy has neither.
  const auto glyph = [](const QFont& font, const QString& c) {
    const QList<quint32> ids = QRawFont::fromFont(font).glyphIndexesForString(c);
    return ids.isEmpty() ? 0u : ids.first();
  };
  QkText::setNumberFont("Inter", 1.21);
  const QFont numbers = QkText::num(13).font;
  QkText::setNumberFont(family, height);
  EXPECT_NE(glyph(ui.font, "a"), glyph(numbers, "a"));
  EXPECT_EQ(glyph(ui.font, "a"), glyph(uiTabular.font, "a"));
  for (const char* c : {"4", "6", "9"}) EXPECT_NE(glyph(uiTabular.font, c), glyph(numbers, c)) << c;
  EXPECT_EQ(glyph(uiTabular.font, "1"), glyph(numbers, "1"));
}

TEST(QkDensityTest, SizesAndScope) {
  QWidget root;
  auto* child = new QWidget(&root);
  EXPECT_EQ(QkDensityScope::of(child), QkDensity::standard);
  EXPECT_EQ(QkDensityScope::sizesOf(child), (QkDensitySizes{29, 28, 24, 32, 13}));
  EXPECT_EQ(QkDensitySizes::compact(), (QkDensitySizes{23, 23, 22, 28, 12}));
  EXPECT_NE(qHash(QkDensitySizes::compact()), qHash(QkDensitySizes::standard()));

  QkDensityScope* scope = QkDensityScope::install(&root, QkDensity::standard);
  QSignalSpy spy(scope, &QkDensityScope::densityChanged);
  scope->setDensity(QkDensity::standard);
  EXPECT_EQ(spy.count(), 0);
  scope->setDensity(QkDensity::compact);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(QkDensityScope::of(child), QkDensity::compact);
  EXPECT_EQ(QkDensityScope::sizesOf(child).rowHeight, 23);
  EXPECT_EQ(QkDensityScope::install(&root, QkDensity::compact), scope);
  EXPECT_EQ(spy.count(), 1);
}

TEST(QkMotionTest, ReducedMotionZeroesDurations) {
  QWidget w;
  EXPECT_FALSE(QkMotion::reduceMotion());
  EXPECT_EQ(QkMotion::of(&w, 200ms), 200ms);
  QkMotion::setReduceMotion(true);
  EXPECT_TRUE(QkStyleContext::qkReduceMotion(&w));
  EXPECT_EQ(QkMotion::of(&w, 200ms), 0ms);
  QkMotion::setReduceMotion(false);
  EXPECT_EQ(QkMotion::of(&w, 200ms), 200ms);
}

TEST(QkStyleContextTest, NearestHostElseTheDefault) {
  QWidget root;
  auto* mid = new QWidget(&root);
  auto* leaf = new QWidget(mid);
  EXPECT_FALSE(QkStyleContext::hasTheme(leaf));
  EXPECT_EQ(QkStyleContext::qk(leaf), QkColorTokens::dark(AppTheme::kNeutralAccent));

  const AppTheme light = AppTheme::light(0xFF3B82F6);
  QkThemeHost::install(&root, light);
  EXPECT_TRUE(QkStyleContext::hasTheme(leaf));
  EXPECT_EQ(QkStyleContext::qk(leaf).brightness, QkBrightness::light);
  EXPECT_EQ(leaf->palette().color(QPalette::Window), QColor::fromRgba(light.tokens.bg));

  const AppTheme graphite = AppTheme::dark(0xFF3B82F6, *builtInPalette("graphite"));
  QkThemeHost::install(mid, graphite);
  EXPECT_EQ(QkStyleContext::qk(leaf).bg, 0xFF232325u);
  EXPECT_EQ(QkStyleContext::qk(&root).bg, light.tokens.bg);
}

// A widget's children are destroyed in the order they were made, so one
// made after the host still asks for it while it is already gone.
TEST(QkStyleContextTest, AChildGoingAfterItsParentsHostFindsNoHost) {
  struct AsksWhenDestroyed : QWidget {
    AsksWhenDestroyed(QWidget* parent, bool* found, QkBrightness* theme)
        : QWidget(parent), found(found), theme(theme) {}
    ~AsksWhenDestroyed() override {
      *found = QkThemeHost::on(parentWidget()) != nullptr;
      *theme = QkStyleContext::qk(this).brightness;
    }
    bool* found;
    QkBrightness* theme;
  };
  bool found = true;
  QkBrightness theme = QkBrightness::light;
  {
    QWidget root;
    QkThemeHost::install(&root, AppTheme::light(0xFF3B82F6));
    new AsksWhenDestroyed(&root, &found, &theme);
  }
  EXPECT_FALSE(found);
  // Below no host: the default theme.
  EXPECT_EQ(theme, QkColorTokens::dark(AppTheme::kNeutralAccent).brightness);
}

TEST(QkThemeControllerTest, HostFollowsTheMode) {
  QkThemeController controller;
  EXPECT_EQ(controller.value(), QkThemeMode::dark);
  QWidget root;
  auto* leaf = new QWidget(&root);
  QkThemeHost* host = QkThemeHost::install(&root, AppTheme::dark(0xFF3B82F6));
  QSignalSpy spy(host, &QkThemeHost::themeChanged);
  host->follow(&controller, AppTheme::light(0xFF3B82F6), AppTheme::dark(0xFF3B82F6));
  EXPECT_EQ(spy.count(), 0);
  controller.set(QkThemeMode::light);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(QkStyleContext::qk(leaf).brightness, QkBrightness::light);
  controller.set(QkThemeMode::light);
  EXPECT_EQ(spy.count(), 1);
  controller.set(QkThemeMode::dark);
  EXPECT_EQ(QkStyleContext::qk(leaf).brightness, QkBrightness::dark);
}

TEST(AppThemeTest, PaletteComesFromTheTokens) {
  const AppTheme t = AppTheme::dark(0xFF3B82F6, *builtInPalette("midnight"));
  EXPECT_EQ(t.fontFamily, "Inter");
  EXPECT_EQ(t.brightness(), QkBrightness::dark);
  const QPalette p = t.palette();
  EXPECT_EQ(p.color(QPalette::Window), QColor::fromRgba(0xFF0B162D));
  EXPECT_EQ(p.color(QPalette::Text), QColor::fromRgba(t.tokens.textPrimary));
  EXPECT_EQ(p.color(QPalette::Base), QColor::fromRgba(t.tokens.surfaceRaised));
  EXPECT_EQ(p.color(QPalette::PlaceholderText), QColor::fromRgba(t.tokens.textSecondary));
  EXPECT_EQ(p.color(QPalette::Link), QColor::fromRgba(t.tokens.accentText));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor::fromRgba(t.tokens.textDisabled));
}

}  // namespace
}  // namespace qk
