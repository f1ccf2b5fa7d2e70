/*
 * Chooses the sentence for a refusal from the most specific cause the entry holds.
 */
#include "chart/tile/trade_line_texts.h"

#include "chart/tile/chart_bar_plan.h"
#include "l10n/app_localizations_lookup.h"
#include "trade/outbox_entry.h"
#include "trade/ticket/order_formats.h"

namespace qk {

QString rejectSentence(const AppLocalizations& l10n, const OutboxEntry& entry, bool demo) {
  // A result wins even if an error code is also present. A missing error message becomes an empty
  // string.
  if (entry.result) return rejectCodeSentence(l10n, entry.result->reject_code(), demo);
  if (entry.errorCode) return gatewayErrorSentence(l10n, *entry.errorCode, entry.errorMessage.value_or(QString()));
  return chartTileText(isZhHant(l10n), "The order was rejected for an unknown reason.", "訂單因未知原因被拒絕。");
}

}  // namespace qk
