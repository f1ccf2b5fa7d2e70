#include "chart/trade_lines/trade_line_texts.h"

#include "chart/chart_language.h"
#include "l10n/app_localizations_lookup.h"
#include "trade/outbox_entry.h"
#include "trade/ticket/order_formats.h"

namespace qk {

QString rejectSentence(const AppLocalizations& l10n, const OutboxEntry& entry, bool demo) {
  if (entry.result) return rejectCodeSentence(l10n, entry.result->reject_code(), demo);
  if (entry.errorCode) return gatewayErrorSentence(l10n, *entry.errorCode, entry.errorMessage.value_or(QString()));
  return chartText(isZhHant(l10n), "The order was rejected for an unknown reason.", "訂單因未知原因被拒絕。");
}

std::pair<QString, QString> tradeLinesQuestion(bool zh, TradeLineTarget target, bool adding) {
  const QString end = chartText(zh, "?", "？");
  switch (target) {
    case TradeLineTarget::orderPrice: return {chartText(zh, "Move order to ", "將訂單移至 "), end};
    case TradeLineTarget::takeProfit:
      return {adding ? chartText(zh, "Set TP at ", "將止盈設於 ") : chartText(zh, "Move TP to ", "將止盈移至 "), end};
    case TradeLineTarget::stopLoss:
      return {adding ? chartText(zh, "Set SL at ", "將止損設於 ") : chartText(zh, "Move SL to ", "將止損移至 "), end};
  }
  return {};
}

QString tradeLinesSaveFailedText(bool zh) {
  return chartText(zh, "Could not save the request. Nothing was sent. Try again.",
                   "無法儲存請求，沒有發送任何內容。請重試。");
}

}  // namespace qk
