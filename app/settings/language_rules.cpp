/*
 * Gives a language's display name and builds the function that picks the app's locale.
 */
#include "settings/language_rules.h"

#include "l10n/app_localizations.h"

#include <utility>

namespace qk {

QString languageName(const AppLocalizations& texts, AppLanguage language) {
  return language == AppLanguage::en ? texts.languageNameEnglish() : texts.languageNameZhHant();
}

std::function<LocaleId(const QList<LocaleId>&)> localeResolver(QList<AppLanguage> offered) {
  // The list is moved into the returned function, which can therefore outlive this call.
  return [offered = std::move(offered)](const QList<LocaleId>& preferred) {
    return resolveLanguage(preferred, offered).locale();
  };
}

}  // namespace qk
