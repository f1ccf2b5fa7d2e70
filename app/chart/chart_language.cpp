/*
 * Gives false for a null widget or where no catalogue is found, so chartText then picks English.
 */
#include "chart/chart_language.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace qk {

bool chartZhHant(const QWidget* place) {
  const AppLocalizations* l = place ? AppLocalizations::of(place) : nullptr;
  return l && isZhHant(*l);
}

}  // namespace qk
