/*
 * Chooses between two UTF-8 literals by locale; the widget overload finds the localizations first,
 * then defers to the other.
 */
#include "trade/changes/change_texts.h"

#include "l10n/app_localizations_lookup.h"
#include "trade/ticket/order_formats.h"

namespace qk {

QString zhOr(const AppLocalizations& l10n, const char* en, const char* zh) {
  return QString::fromUtf8(isZhHant(l10n) ? zh : en);
}

QString zhOr(const QWidget* place, const char* en, const char* zh) { return zhOr(orderEntryTexts(place), en, zh); }

}  // namespace qk
