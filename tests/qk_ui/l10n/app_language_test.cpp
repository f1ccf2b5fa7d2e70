/*
 * Pins down how language tags and locales turn into one of the two app languages, and how a build
 * decides which of them it offers. Tag parsing feeds the rest: loc() builds the locales that
 * fromLocale and resolveLanguage are tried on, and offeredLanguages reads a comma-separated list
 * of tags. The rows are tables of input and expected result, with std::nullopt for input that maps
 * to no language.
 */
#include "qk_ui/l10n/app_language.h"

#include "qk/build_config.h"

#include <gtest/gtest.h>

#include <optional>

namespace qk {
namespace {

using Lang = std::optional<AppLanguage>;
constexpr AppLanguage en = AppLanguage::en;
constexpr AppLanguage zhHant = AppLanguage::zhHant;

LocaleId loc(const char* tag) { return LocaleId::fromTag(QString::fromUtf8(tag)); }

TEST(AppLanguage, MembersAndTags) {
  ASSERT_EQ(AppLanguage::values().size(), 2);
  EXPECT_EQ(AppLanguage::values()[0], en);
  EXPECT_EQ(AppLanguage::values()[1], zhHant);
  EXPECT_EQ(en.tag(), "en");
  EXPECT_EQ(zhHant.tag(), "zh-Hant");
  EXPECT_EQ(en.locale(), (LocaleId{"en", {}, {}}));
  EXPECT_EQ(zhHant.locale(), (LocaleId{"zh", "Hant", {}}));
}

// Matching trims white space, ignores case and takes "_" for "-". Only whole subtags count:
// "zh-hantx" and "eng" give nothing although they begin like accepted tags. A region is enough for
// Chinese without a script, so "zh-TW" maps while "zh-CN" does not.
TEST(AppLanguage, FromTag) {
  const std::pair<const char*, Lang> rows[] = {
      {"en", en},
      {"EN", en},
      {" en-US ", en},
      {"en_GB", en},
      {"en-", en},
      {"zh", zhHant},
      {"zh-Hant", zhHant},
      {"ZH_HANT", zhHant},
      {"zh-Hant-TW", zhHant},
      {"zh-hant-hk", zhHant},
      {"zh-TW", zhHant},
      {"zh_HK", zhHant},
      {"zh-MO", zhHant},
      {"\tzh-mo\n", zhHant},
      {"zh-Hans", std::nullopt},
      {"zh-CN", std::nullopt},
      {"zh-SG", std::nullopt},
      {"zh-hantx", std::nullopt},
      {"zh-TW-x", std::nullopt},
      {"eng", std::nullopt},
      {"english", std::nullopt},
      {"fr", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [tag, lang] : rows) {
    // The bars make leading and trailing white space visible in a failure message.
    EXPECT_EQ(AppLanguage::fromTag(QString::fromUtf8(tag)), lang) << "|" << tag << "|";
  }
}

// A script outranks the region, so zh-Hant-CN maps and zh-Hans-TW does not. Without a script the
// region decides, and bare "zh" counts as Traditional Chinese.
TEST(AppLanguage, FromLocale) {
  const std::pair<LocaleId, Lang> rows[] = {
      {loc("en"), en},
      {loc("en-US"), en},
      {loc("en-Latn-IN"), en},
      {loc("zh-Hant"), zhHant},
      {loc("zh-Hant-CN"), zhHant},  // the script decides
      {loc("zh-Hans"), std::nullopt},
      {loc("zh-Hans-TW"), std::nullopt},
      {loc("zh"), zhHant},
      {loc("zh-TW"), zhHant},
      {loc("zh-HK"), zhHant},
      {loc("zh-MO"), zhHant},
      {loc("zh-CN"), std::nullopt},
      {loc("zh-SG"), std::nullopt},
      {loc("fr-FR"), std::nullopt},
      {loc("ja"), std::nullopt},
      {LocaleId{"zh", "hant", {}}, std::nullopt},  // exact script code
  };
  for (const auto& [locale, lang] : rows) {
    EXPECT_EQ(AppLanguage::fromLocale(locale), lang) << locale.toString().toStdString();
  }
}

// Three steps are tried in order: the chosen tag, then each preferred locale, then English. A step
// counts only if its language is among the offered ones.
TEST(ResolveLanguage, ChosenThenPreferredThenEnglish) {
  const QList<AppLanguage> both{en, zhHant};
  const QList<AppLanguage> englishOnly{en};
  // The chosen tag wins when offered.
  EXPECT_EQ(resolveLanguage({loc("en-US")}, both, QString("zh-Hant")), zhHant);
  EXPECT_EQ(resolveLanguage({loc("zh-TW")}, both, QString("en")), en);
  // Not offered or unknown: the preferred locales decide.
  EXPECT_EQ(resolveLanguage({loc("en-US")}, englishOnly, QString("zh-Hant")), en);
  EXPECT_EQ(resolveLanguage({loc("zh-HK")}, both, QString("fr")), zhHant);
  // The first preferred locale that maps to an offered language.
  EXPECT_EQ(resolveLanguage({loc("fr"), loc("zh-Hans"), loc("zh-Hant-TW"), loc("en")}, both), zhHant);
  EXPECT_EQ(resolveLanguage({loc("fr"), loc("en-GB"), loc("zh-TW")}, both), en);
  // zh-TW maps to a language that is not offered, so the search goes on to "en" instead of
  // stopping.
  EXPECT_EQ(resolveLanguage({loc("zh-TW"), loc("en")}, englishOnly), en);
  // Nothing fits: English.
  EXPECT_EQ(resolveLanguage({loc("fr"), loc("zh-CN")}, both), en);
  EXPECT_EQ(resolveLanguage({}, both), en);
  // The chosen "en" is not offered here, so the preferred zh-TW decides.
  EXPECT_EQ(resolveLanguage({loc("zh-TW")}, {zhHant}, QString("en")), zhHant);
  // English is the last resort even when the offered list lacks it, so a caller can't assume the
  // result is in that list.
  EXPECT_EQ(resolveLanguage({}, {zhHant}), en);
}

// A usable build list wins over the brand. Without one, the brand "demo" gets both languages and
// the other brands tried here get English alone; the brand is compared with case, so "Demo" is not
// "demo".
TEST(OfferedLanguages, BuildListThenBrand) {
  using L = QList<AppLanguage>;
  EXPECT_EQ(offeredLanguages("demo", ""), (L{en, zhHant}));
  EXPECT_EQ(offeredLanguages("orlix-demo", ""), (L{en}));
  EXPECT_EQ(offeredLanguages("Demo", ""), (L{en}));
  EXPECT_EQ(offeredLanguages("orlix-demo", "en,zh-Hant"), (L{en, zhHant}));
  EXPECT_EQ(offeredLanguages("orlix-demo", " zh_TW , en "), (L{zhHant, en}));
  // Five tags map to two languages: repeats are dropped after mapping, and the first appearance
  // sets the order.
  EXPECT_EQ(offeredLanguages("orlix-demo", "zh-Hant,zh,zh-HK,en-US,en"), (L{zhHant, en}));
  EXPECT_EQ(offeredLanguages("orlix-demo", "zh-Hant"), (L{zhHant}));
  // Unknown tags are dropped; nothing left falls back to the brand rule.
  EXPECT_EQ(offeredLanguages("demo", "fr,de,,"), (L{en, zhHant}));
  EXPECT_EQ(offeredLanguages("acme", "fr,zh-Hans"), (L{en}));
  EXPECT_EQ(offeredLanguages("demo", "en"), (L{en}));
}

TEST(OfferedLanguages, ThisBuildUsesItsOwnList) {
  const QString list = QString::fromUtf8(build::kOfferedLanguages);
  // Leaving out the second argument must mean the list built into this binary, whatever that list
  // holds.
  EXPECT_EQ(offeredLanguages(build::kBrandId), offeredLanguages(build::kBrandId, list));
  EXPECT_EQ(offeredLanguages("demo"), offeredLanguages("demo", list));
}

// Parsing normalises case, takes "_" or "-", and drops encodings, "@" modifiers and extensions.
// Parts that are not given stay empty; no script is inferred from a region.
TEST(LocaleId, ParsesTagsKeepingWhatIsGiven) {
  const std::pair<const char*, LocaleId> rows[] = {
      {"zh", {"zh", {}, {}}},
      {"zh-Hant-TW", {"zh", "Hant", "TW"}},
      {"zh_hant_tw", {"zh", "Hant", "TW"}},
      {"ZH-HANS", {"zh", "Hans", {}}},
      {"en-US", {"en", {}, "US"}},
      {"en_US.UTF-8", {"en", {}, "US"}},
      {"de_DE@euro", {"de", {}, "DE"}},
      {"es-419", {"es", {}, "419"}},
      {"en-US-u-ca-gregory", {"en", {}, "US"}},
      {"iw-IL", {"he", {}, "IL"}},  // deprecated code replaced
      {"in", {"id", {}, {}}},
      {"", {{}, {}, {}}},
  };
  for (const auto& [tag, id] : rows) {
    EXPECT_EQ(LocaleId::fromTag(QString::fromUtf8(tag)), id) << tag;
  }
  EXPECT_EQ((LocaleId{"zh", "Hant", "TW"}).toString(), "zh_Hant_TW");
  EXPECT_EQ((LocaleId{"en", {}, {}}).toString(), "en");
}

}  // namespace
}  // namespace qk
