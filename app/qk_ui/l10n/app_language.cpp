/*
 * Translates between the two interface languages and the forms they arrive in: loose tags and
 * platform locales. Both parsers return nothing for a language the interface lacks, so
 * resolveLanguage can move on to its next candidate and offeredLanguages can drop the entry.
 * English is the last resort in both.
 */
#include "qk_ui/l10n/app_language.h"

#include "qk/build_config.h"

namespace qk {

QString AppLanguage::tag() const {
  return _member == en ? QStringLiteral("en") : QStringLiteral("zh-Hant");
}

LocaleId AppLanguage::locale() const {
  if (_member == en) return LocaleId{QStringLiteral("en"), {}, {}};
  return LocaleId{QStringLiteral("zh"), QStringLiteral("Hant"), {}};
}

QList<AppLanguage> AppLanguage::values() { return {en, zhHant}; }

std::optional<AppLanguage> AppLanguage::fromTag(QStringView tag) {
  // " ZH_Hant_HK " becomes "zh-hant-hk" here, so the comparisons below need only one spelling.
  const QString t = tag.trimmed().toString().toLower().replace(u'_', u'-');
  // The hyphen in the prefix keeps longer codes such as "eng" from matching.
  if (t == u"en" || t.startsWith(u"en-")) return en;
  if (t == u"zh" || t == u"zh-hant" || t.startsWith(u"zh-hant-") || t == u"zh-tw" ||
      t == u"zh-hk" || t == u"zh-mo") {
    return zhHant;
  }
  return std::nullopt;
}

std::optional<AppLanguage> AppLanguage::fromLocale(const LocaleId& locale) {
  if (locale.languageCode == u"en") return en;
  if (locale.languageCode != u"zh") return std::nullopt;
  if (locale.scriptCode == u"Hant") return zhHant;
  // A script other than Hant decides before the region is looked at: zh_Hans_HK gives nothing,
  // although HK alone would give zhHant.
  if (!locale.scriptCode.isEmpty()) return std::nullopt;
  const QString& region = locale.countryCode;
  if (region.isEmpty() || region == u"TW" || region == u"HK" || region == u"MO") return zhHant;
  return std::nullopt;
}

AppLanguage resolveLanguage(const QList<LocaleId>& preferred, const QList<AppLanguage>& offered,
                            const std::optional<QString>& chosenTag) {
  if (chosenTag) {
    const auto chosen = AppLanguage::fromTag(*chosenTag);
    // An unreadable or unoffered choice is not an error; the preferred locales then decide.
    if (chosen && offered.contains(*chosen)) return *chosen;
  }
  for (const LocaleId& locale : preferred) {
    const auto language = AppLanguage::fromLocale(locale);
    if (language && offered.contains(*language)) return *language;
  }
  return AppLanguage::en;
}

QList<AppLanguage> offeredLanguages(const QString& brandId, const QString& languageList) {
  QList<AppLanguage> out;
  // An empty list splits into one empty tag, which fromTag rejects, so the brand's default below
  // applies.
  for (const QString& tag : languageList.split(u',')) {
    const auto language = AppLanguage::fromTag(tag);
    if (language && !out.contains(*language)) out.append(*language);
  }
  if (!out.isEmpty()) return out;
  if (brandId == u"demo") return {AppLanguage::en, AppLanguage::zhHant};
  return {AppLanguage::en};
}

QList<AppLanguage> offeredLanguages(const QString& brandId) {
  return offeredLanguages(brandId, QString::fromUtf8(build::kOfferedLanguages));
}

}  // namespace qk
