#include "l10n/localization_scope.h"

#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/live_texts.h"

#include <QWidget>

namespace qk {

LocalizationScope::LocalizationScope(QWidget* host, const LocaleId& locale)
    : QObject(host), _locale(locale) {
  _loaded.push_back(AppLocalizationsDelegate::instance().load(locale));
  _current = _loaded.back().get();
}

LocalizationScope::~LocalizationScope() = default;

void LocalizationScope::setLocale(const LocaleId& locale) {
  if (locale == _locale) return;
  _loaded.push_back(AppLocalizationsDelegate::instance().load(locale));
  _current = _loaded.back().get();
  _locale = locale;
  emit localeChanged();
  // Every built widget below retranslates itself.
  live_texts::sendLanguageChange(qobject_cast<QWidget*>(parent()));
}

LocalizationScope* LocalizationScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* scope = w->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
  }
  return nullptr;
}

const AppLocalizations* AppLocalizations::of(const QWidget* widget) {
  const LocalizationScope* scope = LocalizationScope::of(widget);
  return scope ? &scope->localizations() : nullptr;
}

}  // namespace qk
