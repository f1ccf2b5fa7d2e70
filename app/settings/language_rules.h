#pragma once

#include "qk_ui/l10n/app_language.h"
#include "qk_ui/l10n/locale_id.h"

#include <QList>
#include <QString>
#include <functional>

namespace qk {

// The language's own name ("English", "繁體中文"), the same in every
// interface language.
QString languageName(AppLanguage language);

// The app root's choice among the platform's preferred locales (most
// preferred first; empty when the platform names none): the locale of
// resolveLanguage over the offered languages.
std::function<LocaleId(const QList<LocaleId>&)> localeResolver(QList<AppLanguage> offered);

}  // namespace qk
