/*
 * Converts order entry's scaled integers to text and back, estimates an order's margin, and picks
 * the sentence and tip shown for a refusal. Volumes count 10,000 units to a lot, and prices are
 * integers scaled by the symbol's digits, so the arithmetic stays in integers and is widened to
 * 128 bits before multiplying. Where a range check fails, the caller gets nullopt or a dash, not a
 * wrapped number. The functions share nothing but small helpers: the caller passes in the symbol's
 * brief and the localized texts each time.
 */
#include "trade/ticket/order_formats.h"

#include <QRegularExpression>
#include <limits>

#include "l10n/app_localizations.h"
#include "qk_ui/format/money_format.h"

namespace qk {

namespace {

using i128 = __int128;
constexpr i128 kMax64 = std::numeric_limits<int64_t>::max();

// a × b, none past the 128-bit range.
std::optional<i128> mul(i128 a, i128 b) {
  i128 out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

i128 pow10(int n) {
  i128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

std::optional<int64_t> fit64(i128 v) {
  // Both bounds are compared in 128 bits, so the narrowing cast below runs only on values that
  // int64_t can hold, the most negative one included.
  if (v > kMax64 || v < -kMax64 - 1) return std::nullopt;
  return int64_t(v);
}

// Takes digits from the low end and puts each in front: 120 gives "0", then "20", then "120". The
// loop would leave zero as an empty string, hence the early return.
QString u128Text(unsigned __int128 v) {
  if (v == 0) return QStringLiteral("0");
  QString s;
  while (v > 0) {
    s.prepend(QChar(u'0' + int(v % 10)));
    v /= 10;
  }
  return s;
}

}  // namespace

QString formatContractUnits(int64_t volumeUnits, int64_t contractSize) {
  // Two 64-bit factors always fit 128 bits; only the whole part must fit 64.
  const i128 product = i128(volumeUnits) * i128(contractSize);
  const bool negative = product < 0;
  // The product's magnitude is at most 2^126, so negating it cannot overflow.
  const unsigned __int128 magnitude = negative ? (unsigned __int128)(-product) : (unsigned __int128)product;
  const unsigned __int128 whole = magnitude / 10'000;
  if (whole > (unsigned __int128)kMax64) return QStringLiteral("—");
  // The remainder is padded to four places before zeros are cut, so its leading zeros count. 15
  // units × 100 is 1500: whole 0, remainder "1500", cut to "15", text "0.15". A remainder of 0 is
  // cut down to nothing and the point is left out.
  QString decimals = QString::number(int(magnitude % 10'000)).rightJustified(4, QLatin1Char('0'));
  while (decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
  QString text = withThousands(u128Text(whole));
  if (!decimals.isEmpty()) text += QLatin1Char('.') + decimals;
  return (negative ? QStringLiteral("-") : QString()) + text;
}

QString formatSpreadPips(int64_t points, int digits) {
  if (digits != 3 && digits != 5) return QString::number(points);
  const bool negative = points < 0;
  // Negating as unsigned also works for the smallest int64_t, whose positive does not fit the
  // signed type. With 5 digits, 12 points give "1.2" and -7 give "-0.7"; the sign is added apart
  // because -7 / 10 would lose it.
  const uint64_t m = negative ? uint64_t(0) - uint64_t(points) : uint64_t(points);
  return (negative ? QStringLiteral("-") : QString()) + QString::number(m / 10) + QLatin1Char('.') +
         QString::number(m % 10);
}

std::optional<QString> baseCurrencyOf(const v0::SymbolBrief& brief) {
  static const QRegularExpression threeCapitals(QStringLiteral("^[A-Z]{3}$"));
  const QString name = QString::fromStdString(brief.name());
  const QString quote = QString::fromStdString(brief.quote_currency());
  // The rest of the name must equal the quote currency exactly, so a name with a suffix gives
  // none. The empty check matters for a bare three-letter name, whose empty rest would otherwise
  // equal an empty quote currency.
  if (name.size() < 3 || name.mid(3) != quote || quote.isEmpty()) return std::nullopt;
  const QString base = name.left(3);
  if (!threeCapitals.match(base).hasMatch()) return std::nullopt;
  return base;
}

std::optional<int64_t> parseScaledPrice(const QString& text, int digits) {
  const QString t = text.trimmed();
  // Empty text is answered before `digits` is checked, and a caller can't tell it from a typed
  // "0".
  if (t.isEmpty()) return 0;
  if (digits < 0 || digits > 18) return std::nullopt;
  const QString pattern = digits == 0 ? QStringLiteral("^[0-9]+$")
                                      : QStringLiteral("^[0-9]+(\\.[0-9]{1,%1})?$").arg(digits);
  if (!QRegularExpression(pattern).match(t).hasMatch()) return std::nullopt;
  const qsizetype dot = t.indexOf(QLatin1Char('.'));
  const QString whole = dot < 0 ? t : t.left(dot);
  QString decimals = dot < 0 ? QString() : t.mid(dot + 1);
  // Padding to `digits` places gives the integer its scale: "1.085" with 5 digits becomes "1" +
  // "08500", so 108500. The pattern has already refused longer decimals, so nothing is rounded or
  // cut.
  decimals = decimals.leftJustified(digits, QLatin1Char('0'));
  // Digit by digit in 128 bits, stopping as soon as the value passes 2^63 − 1.
  i128 value = 0;
  for (QChar c : whole + decimals) {
    value = value * 10 + (c.unicode() - u'0');
    if (value > kMax64) return std::nullopt;
  }
  return int64_t(value);
}

std::optional<int64_t> orderMarginE8(const v0::SymbolBrief& brief, int64_t volumeUnits, int64_t price) {
  // volume/10^4 × contract × price/10^digits × rate/10^8, in 10^-8 units.
  auto step = mul(volumeUnits, brief.contract_size());
  if (step) step = mul(*step, price);
  if (step) step = mul(*step, brief.margin_rate_e8());
  if (!step) return std::nullopt;
  return fit64(*step / pow10(4 + int(brief.digits())));
}

std::optional<int64_t> orderMarginInE8(const v0::SymbolBrief& brief, int64_t volumeUnits, int64_t price,
                                       const QString& accountCurrency) {
  // Refused first, because an empty quote currency would otherwise count as a match below.
  if (accountCurrency.isEmpty()) return std::nullopt;
  if (QString::fromStdString(brief.quote_currency()) == accountCurrency)
    return orderMarginE8(brief, volumeUnits, price);
  // An optional without a value equals no string, so a symbol whose base can't be told falls
  // through to none. Here the price drops out: one lot of 100,000 at a 1% rate gives 10^15 / 10^4
  // = 10^11, or 1,000.00 of the base currency.
  if (baseCurrencyOf(brief) == accountCurrency) {
    auto step = mul(volumeUnits, brief.contract_size());
    if (step) step = mul(*step, brief.margin_rate_e8());
    if (!step) return std::nullopt;
    return fit64(*step / 10'000);
  }
  return std::nullopt;
}

QString pendingTypeLabel(const AppLocalizations& l, v0::OrderType type) {
  switch (type) {
    case v0::ORDER_TYPE_BUY_LIMIT: return l.pendingTypeBuyLimit();
    case v0::ORDER_TYPE_SELL_LIMIT: return l.pendingTypeSellLimit();
    case v0::ORDER_TYPE_BUY_STOP: return l.pendingTypeBuyStop();
    case v0::ORDER_TYPE_SELL_STOP: return l.pendingTypeSellStop();
    default: return l.pendingTypeMarket();
  }
}

QString rejectCodeSentence(const AppLocalizations& l, v0::RejectCode code, bool demo) {
  switch (code) {
    case v0::REJECT_CODE_MARKET_CLOSED: return l.rejectMarketClosed();
    case v0::REJECT_CODE_SYMBOL_DISABLED: return l.rejectSymbolDisabled();
    case v0::REJECT_CODE_SYMBOL_NOT_ALLOWED: return l.rejectSymbolNotAllowed();
    case v0::REJECT_CODE_VOLUME_BELOW_MIN: return l.rejectVolumeBelowMin();
    case v0::REJECT_CODE_VOLUME_ABOVE_MAX: return l.rejectVolumeAboveMax();
    case v0::REJECT_CODE_VOLUME_BAD_STEP: return l.rejectVolumeBadStep();
    case v0::REJECT_CODE_ACCOUNT_READ_ONLY: return l.rejectAccountReadOnly();
    case v0::REJECT_CODE_ACCOUNT_DISABLED: return demo ? l.rejectAccountDisabledDemo() : l.rejectAccountDisabled();
    case v0::REJECT_CODE_ACCOUNT_STOP_OUT: return l.rejectAccountStopOut();
    case v0::REJECT_CODE_NO_MONEY: return demo ? l.rejectNoMoneyDemo() : l.rejectNoMoney();
    case v0::REJECT_CODE_INVALID_STOPS: return l.rejectInvalidStops();
    case v0::REJECT_CODE_FROZEN: return l.rejectFrozen();
    case v0::REJECT_CODE_TOO_MANY_ORDERS: return l.rejectTooManyOrders();
    case v0::REJECT_CODE_TOO_MANY_LOTS: return l.rejectTooManyLots();
    case v0::REJECT_CODE_REQUOTE: return l.rejectRequote();
    case v0::REJECT_CODE_INVALID_EXPIRATION: return l.rejectInvalidExpiration();
    case v0::REJECT_CODE_NO_PRICE: return l.rejectNoPrice();
    case v0::REJECT_CODE_MARGIN_CALL: return l.rejectMarginCall();
    case v0::REJECT_CODE_INVALID_PRICE: return l.rejectInvalidPrice();
    case v0::REJECT_CODE_POSITION_NOT_FOUND: return l.rejectPositionNotFound();
    case v0::REJECT_CODE_PROVIDER_REJECTED:
      return demo ? l.rejectProviderRejectedDemo() : l.rejectProviderRejected();
    case v0::REJECT_CODE_LP_TIMEOUT: return l.rejectLpTimeout();
    case v0::REJECT_CODE_TRADING_DISABLED: return l.rejectTradingDisabled();
    case v0::REJECT_CODE_CLOSE_ONLY: return l.rejectCloseOnly();
    case v0::REJECT_CODE_POSITION_CHANGED: return l.rejectPositionChanged();
    case v0::REJECT_CODE_LICENCE_CLOSE_ONLY: return l.rejectLicenceCloseOnly();
    case v0::REJECT_CODE_LP_UNAVAILABLE: return l.rejectLpUnavailable();
    case v0::REJECT_CODE_DEALER_REJECTED: return l.rejectDealerRejected();
    case v0::REJECT_CODE_DEALER_TIMEOUT: return l.rejectDealerTimeout();
    case v0::REJECT_CODE_NO_DEALER: return l.rejectNoDealer();
    case v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED: return l.rejectRequoteNotAccepted();
    case v0::REJECT_CODE_DEALER_BUSY: return l.rejectDealerBusy();
    // A code without a case of its own gets this sentence too, including the "none" code the
    // ticket passes when an entry has no report.
    default: return l.rejectNone();
  }
}

std::optional<QString> rejectCodeTip(const AppLocalizations& l, v0::RejectCode code, bool) {
  switch (code) {
    case v0::REJECT_CODE_VOLUME_BELOW_MIN:
    case v0::REJECT_CODE_VOLUME_ABOVE_MAX:
    case v0::REJECT_CODE_VOLUME_BAD_STEP: return l.rejectTipVolume();
    case v0::REJECT_CODE_NO_MONEY: return l.rejectTipNoMoney();
    case v0::REJECT_CODE_INVALID_STOPS: return l.rejectTipStops();
    case v0::REJECT_CODE_MARKET_CLOSED: return l.rejectTipMarketClosed();
    default: return std::nullopt;
  }
}

namespace {
enum class BadRequest { deviceClock, tooOld, other };
// Tells the causes apart by phrases in the gateway's message, matched with case. A message with
// other wording becomes `other`, which gets the general sentence and no tip.
BadRequest badRequestOf(const QString& message) {
  if (message.contains(QStringLiteral("device clock"))) return BadRequest::deviceClock;
  if (message.contains(QStringLiteral("request too old"))) return BadRequest::tooOld;
  return BadRequest::other;
}
}  // namespace

QString gatewayErrorSentence(const AppLocalizations& l, v0::ErrorCode code, const QString& message) {
  switch (code) {
    case v0::ERROR_CODE_BAD_REQUEST:
      switch (badRequestOf(message)) {
        case BadRequest::deviceClock: return l.gatewayErrorDeviceClock();
        case BadRequest::tooOld: return l.gatewayErrorTooOld();
        case BadRequest::other: return l.gatewayErrorNotSent();
      }
      return l.gatewayErrorNotSent();
    case v0::ERROR_CODE_UNKNOWN_SYMBOL: return l.gatewayErrorUnknownSymbol();
    case v0::ERROR_CODE_RATE_LIMITED: return l.gatewayErrorRateLimited();
    default: return l.gatewayErrorNotSent();
  }
}

// Uses the same classification as gatewayErrorSentence(), so the tip belongs to the sentence it
// follows.
std::optional<QString> gatewayErrorTip(const AppLocalizations& l, v0::ErrorCode code, const QString& message) {
  if (code != v0::ERROR_CODE_BAD_REQUEST) return std::nullopt;
  switch (badRequestOf(message)) {
    case BadRequest::deviceClock: return l.gatewayErrorTipDeviceClock();
    case BadRequest::tooOld: return l.gatewayErrorTipTooOld();
    case BadRequest::other: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qk
