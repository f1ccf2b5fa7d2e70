#include "settings/language_rules.h"

#include <utility>

namespace qk {

QString languageName(AppLanguage language) {
  return language == AppLanguage::en ? QStringLiteral("English") : QStringLiteral("繁體中文");
}

std::function<LocaleId(const QList<LocaleId>&)> localeResolver(QList<AppLanguage> offered) {
  return [offered = std::move(offered)](const QList<LocaleId>& preferred) {
    return resolveLanguage(preferred, offered).locale();
  };
}

}  // namespace qk
