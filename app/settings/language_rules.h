#pragma once

#include "qk_ui/l10n/app_language.h"
#include "qk_ui/l10n/locale_id.h"

#include <QList>
#include <QString>
#include <functional>

namespace qk {

class AppLocalizations;

// The language's own name, the same in every interface language.
QString languageName(const AppLocalizations& texts, AppLanguage language);

// The app root's choice among the platform's preferred locales (most
// preferred first; empty when the platform names none): the locale of
// resolveLanguage over the offered languages.
std::function<LocaleId(const QList<LocaleId>&)> localeResolver(QList<AppLanguage> offered);

}  // namespace qk
