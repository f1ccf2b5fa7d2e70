#pragma once

// Texts of order entry's numbers and the sentences of refusals.

#include <QString>
#include <cstdint>
#include <optional>

#include "market/lot_format.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class AppLocalizations;

// Units of the instrument: volume × contract size / 10,000, grouped in
// thousands, up to 4 decimals without trailing zeros; "—" when the whole
// part does not fit 64 bits.
QString formatContractUnits(int64_t volumeUnits, int64_t contractSize);

// A spread in pips: points / 10 with one decimal for 3- and 5-digit symbols,
// else the bare points.
QString formatSpreadPips(int64_t points, int digits);

// "EUR" for EURUSD quoted in USD; none when the name is not three capitals
// followed by the quote currency.
std::optional<QString> baseCurrencyOf(const v0::SymbolBrief& brief);

// A typed price as a scaled integer: empty reads as 0; digits, optionally
// "." and 1 to `digits` decimals (no "." when digits is 0). None when the
// text does not match or the value is above the largest 64-bit integer.
std::optional<int64_t> parseScaledPrice(const QString& text, int digits);

// The margin of an order in the quote currency, 10^-8 units: lots ×
// contract size × price × margin rate. None when it does not fit 64 bits.
std::optional<int64_t> orderMarginE8(const v0::SymbolBrief& brief, int64_t volumeUnits, int64_t price);

// The same in the account's currency: as it is when the quote currency is
// the account's, without the price when the base currency is; none when
// neither holds (no rate to convert with).
std::optional<int64_t> orderMarginInE8(const v0::SymbolBrief& brief, int64_t volumeUnits, int64_t price,
                                       const QString& accountCurrency);

// The label of an order type ("Buy Limit", "Market").
QString pendingTypeLabel(const AppLocalizations& l10n, v0::OrderType type);

// The user's sentence for a refusal; `demo` picks the public-demo wording
// where the sentence speaks of the account's money or the market.
QString rejectCodeSentence(const AppLocalizations& l10n, v0::RejectCode code, bool demo);
// A second line with what to do, for some codes.
std::optional<QString> rejectCodeTip(const AppLocalizations& l10n, v0::RejectCode code, bool demo);

QString gatewayErrorSentence(const AppLocalizations& l10n, v0::ErrorCode code, const QString& message);
std::optional<QString> gatewayErrorTip(const AppLocalizations& l10n, v0::ErrorCode code, const QString& message);

}  // namespace qk
