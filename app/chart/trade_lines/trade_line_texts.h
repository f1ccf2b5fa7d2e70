#pragma once

// Texts of the chart's trade lines.

#include "chart/trade_lines/trade_lines_controller.h"

#include <QString>

namespace qk {

class AppLocalizations;
struct OutboxEntry;

// Why a modification from the chart was refused: the gateway's reject
// code, else its error, else an unknown reason.
QString rejectSentence(const AppLocalizations& l10n, const OutboxEntry& entry, bool demo);

// The question of a draft around its price: the text before and after it
// ("Move SL to " and "?").
std::pair<QString, QString> tradeLinesQuestion(const AppLocalizations& l10n, TradeLineTarget target, bool adding);
QString tradeLinesSaveFailedText(const AppLocalizations& l10n);

}  // namespace qk
