/*
 * Picks the sentences that the trade lines show, from the outbox entry of a failed change or from
 * the target of a draft; nothing is stored between calls.
 */
#include "chart/trade_lines/trade_line_texts.h"

#include "l10n/app_localizations.h"
#include "trade/outbox_entry.h"
#include "trade/ticket/order_formats.h"

namespace qk {

QString rejectSentence(const AppLocalizations& l10n, const OutboxEntry& entry, bool demo) {
  if (entry.result) return rejectCodeSentence(l10n, entry.result->reject_code(), demo);
  if (entry.errorCode) return gatewayErrorSentence(l10n, *entry.errorCode, entry.errorMessage.value_or(QString()));
  return l10n.rejectNone();
}

std::pair<QString, QString> tradeLinesQuestion(const AppLocalizations& l, TradeLineTarget target, bool adding) {
  const QString end = l.chartTradeQuestionEnd();
  switch (target) {
    // The adding flag is not read here: a pending order already has a price, so its line can be
    // moved but not newly set like a stop.
    case TradeLineTarget::orderPrice: return {l.chartTradeMoveOrderTo(), end};
    case TradeLineTarget::takeProfit: return {adding ? l.chartTradeSetTpAt() : l.chartTradeMoveTpTo(), end};
    case TradeLineTarget::stopLoss: return {adding ? l.chartTradeSetSlAt() : l.chartTradeMoveSlTo(), end};
  }
  return {};
}

QString tradeLinesSaveFailedText(const AppLocalizations& l) { return l.chartTradeSaveFailed(); }

}  // namespace qk
