/*
 * Picks a text catalogue by comparing a locale's language and script, and hands the caller a new
 * one each time. The delegate's load forwards to the same lookup, while isSupported repeats the
 * language test on its own, so a new language has to be added in both and in the list of supported
 * locales.
 */
#include "l10n/app_localizations_lookup.h"

namespace qk {

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const LocaleId& locale) {
  // Has to stand before the plain zh test, which ignores the script and would take zh with Hant
  // too.
  if (locale.languageCode == u"zh" && locale.scriptCode == u"Hant") {
    return std::make_unique<AppLocalizationsZhHant>(QStringLiteral("zh_Hant"));
  }
  if (locale.languageCode == u"en") {
    return std::make_unique<AppLocalizationsEn>(QStringLiteral("en"));
  }
  if (locale.languageCode == u"zh") {
    return std::make_unique<AppLocalizationsZh>(QStringLiteral("zh"));
  }
  throw UnsupportedLocaleError("cannot load the text catalogue for unsupported locale \"" +
                               locale.toString().toStdString() + "\"");
}

QList<LocaleId> supportedAppLocales() {
  return {LocaleId{QStringLiteral("en"), {}, {}}, LocaleId{QStringLiteral("zh"), {}, {}},
          LocaleId{QStringLiteral("zh"), QStringLiteral("Hant"), {}}};
}

const AppLocalizationsDelegate& AppLocalizationsDelegate::instance() {
  static const AppLocalizationsDelegate delegate;
  return delegate;
}

bool AppLocalizationsDelegate::isSupported(const LocaleId& locale) const {
  return locale.languageCode == u"en" || locale.languageCode == u"zh";
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const LocaleId& locale) const {
  return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate&) const { return false; }

}  // namespace qk
