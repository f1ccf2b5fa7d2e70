/*
 * Pins the table of number fonts and the rules that choose a display language. A font travels as
 * its stored text, so the tests read that text back with fromPref and check that unknown text
 * falls back to Inter. The language tests cover native names and the resolver, which turns the
 * platform's ordered locale list into one of the supported locales.
 */
#include "settings/number_font.h"

#include "settings/language_rules.h"
#include "l10n/texts_at.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

TEST(NumberFontTest, TheFiveFontsInOrder) {
  struct Row {
    NumberFont font;
    const char* stored;
    const char* family;
    const char* label;
    const char* name;
    double factor;
  };
  const Row rows[] = {
      {NumberFont::inter, "inter", "Inter", "Inter", "Inter", 1.21},
      {NumberFont::jetBrainsMono, "jetbrains-mono", "JetBrains Mono", "JetBrains", "JetBrains Mono", 1.32},
      {NumberFont::ibmPlexMono, "ibm-plex-mono", "IBM Plex Mono", "Plex", "IBM Plex Mono", 1.3},
      {NumberFont::robotoMono, "roboto-mono", "Roboto Mono", "Roboto", "Roboto Mono", 1.319},
      {NumberFont::sourceCodePro, "source-code-pro", "Source Code Pro", "Source", "Source Code Pro", 1.257},
  };
  // Fatal on purpose: the loop below indexes values() up to 4. The order is part of the check,
  // since row i is compared with value i.
  ASSERT_EQ(NumberFont::values().size(), 5);
  for (int i = 0; i < 5; ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(NumberFont::values()[i], r.font);
    EXPECT_EQ(r.font.storedText(), QString::fromUtf8(r.stored));
    EXPECT_EQ(r.font.family(), QString::fromUtf8(r.family));
    EXPECT_EQ(r.font.shortLabel(), QString::fromUtf8(r.label));
    EXPECT_EQ(r.font.fullName(), QString::fromUtf8(r.name));
    EXPECT_DOUBLE_EQ(r.font.lineHeightFactor(), r.factor);
    EXPECT_EQ(NumberFont::fromPref(r.font.storedText()), r.font);
  }
}

TEST(NumberFontTest, AnythingButAStoredTextReadsAsInter) {
  // Matching is exact: the family name, other letter case and a leading space all miss. A missing
  // preference takes the same fallback as a wrong one.
  for (const char* text : {"JetBrains Mono", "JETBRAINS-MONO", " roboto-mono", "", "comic"}) {
    EXPECT_EQ(NumberFont::fromPref(QString::fromUtf8(text)), NumberFont::inter) << text;
  }
  EXPECT_EQ(NumberFont::fromPref(std::nullopt), NumberFont::inter);
}

TEST(LanguageRulesTest, NativeNames) {
  EXPECT_EQ(languageName(englishTexts(), AppLanguage::en), QStringLiteral("English"));
  // The English texts are passed here too, so the name does not depend on the language in use.
  EXPECT_EQ(languageName(englishTexts(), AppLanguage::zhHant), QStringLiteral("繁體中文"));
}

TEST(LanguageRulesTest, LocaleResolverPicksFromThePlatformList) {
  const auto both = localeResolver({AppLanguage::en, AppLanguage::zhHant});
  const LocaleId english{QStringLiteral("en"), {}, {}};
  const LocaleId traditional{QStringLiteral("zh"), QStringLiteral("Hant"), {}};
  // zh-CN does not match Traditional Chinese, so the resolver moves on to en-US. zh-HK does match
  // and comes back as zh with script Hant, without its region. An empty list, or one with no
  // match, ends in English.
  EXPECT_EQ(both({LocaleId::fromTag(u"zh-CN"), LocaleId::fromTag(u"en-US")}), english);
  EXPECT_EQ(both({LocaleId::fromTag(u"zh-HK")}), traditional);
  EXPECT_EQ(both({}), english);
  EXPECT_EQ(localeResolver({AppLanguage::en})({LocaleId::fromTag(u"zh-TW")}), english);
}

}  // namespace
}  // namespace qk
