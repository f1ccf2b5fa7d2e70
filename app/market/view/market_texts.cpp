/*
 * Picks the texts for a widget from its localization scope, falling back to one English set that
 * is built on first need and kept.
 */
#include "market/view/market_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace qk {

const AppLocalizations& marketTextsAt(const QWidget* place) {
  if (const auto* l = AppLocalizations::of(place)) return *l;
  static const auto english = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *english;
}

bool traditionalChineseAt(const QWidget* place) {
  return marketTextsAt(place).localeName() == QLatin1String("zh_Hant");
}

}  // namespace qk
