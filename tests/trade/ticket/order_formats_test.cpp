/*
 * Checks the helpers that turn order numbers into text and text into order numbers: contract
 * units, spreads, scaled prices, margins, and the sentences for rejections and gateway errors.
 * Volumes are integers in ten-thousandths of a lot, prices are integers scaled by the symbol's
 * digits, and margins are scaled by 1e8. Where a figure can't be represented, the helpers are
 * expected to give a dash or nullopt, not a wrapped number. Most tests walk a table of inputs and
 * expected results, so a new case is usually one more row.
 */
#include <gtest/gtest.h>

#include <limits>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/locale_id.h"
#include "trade/ticket/order_formats.h"

namespace qk::test {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The defaults describe a five-digit pair with 100,000 units per lot; a rate of 1,000,000 scaled
// by 1e8 is 0.01, so 1 % margin.
v0::SymbolBrief brief(const char* name, const char* quote, int digits = 5, int64_t contract = 100'000,
                      int64_t rateE8 = 1'000'000) {
  v0::SymbolBrief b;
  b.set_name(name);
  b.set_quote_currency(quote);
  b.set_digits(digits);
  b.set_contract_size(contract);
  b.set_margin_rate_e8(rateE8);
  return b;
}

TEST(OrderFormats, ContractUnitsGroupExactlyAndNeverWrap) {
  // The result is units × contract / 10,000: 12,345 × 1 gives 1.2345. With kMax and a contract of
  // 10,000 the product passes 64 bits, yet the quotient fits and must be exact; a contract of
  // 10,001 pushes the quotient itself out of range, which gives the dash.
  const struct {
    int64_t units, contract;
    const char* text;
  } cases[] = {
      {10'000, 100'000, "100,000"},
      {1, 100'000, "10"},
      {1, 1, "0.0001"},
      {12'345, 1, "1.2345"},
      {15'000, 1, "1.5"},
      {-25'000, 100'000, "-250,000"},
      {0, 100'000, "0"},
      {kMax, 10'000, "9,223,372,036,854,775,807"},
      {kMax, 10'001, "—"},
      {kMax, kMax, "—"},
      {kMin, kMax, "—"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatContractUnits(c.units, c.contract), QString::fromUtf8(c.text)) << c.units << " " << c.contract;
}

TEST(OrderFormats, SpreadPipsAndBaseCurrency) {
  // With 5 or 3 digits a pip is ten points, so 15 points read 1.5; with 2 or 0 digits the point is
  // the pip and no decimal is shown. The kMin row matters because its magnitude has no positive
  // int64_t.
  const struct {
    int64_t points;
    int digits;
    const char* text;
  } spreads[] = {{15, 5, "1.5"}, {5, 3, "0.5"}, {120, 5, "12.0"}, {-15, 5, "-1.5"}, {15, 2, "15"},
                 {7, 0, "7"},    {kMin, 5, "-922337203685477580.8"}};
  for (const auto& c : spreads) EXPECT_EQ(formatSpreadPips(c.points, c.digits), QString::fromUtf8(c.text));

  // The base is what stands before the quote currency in the name. A suffix after the quote, a
  // lower-case base, a name without the quote or an empty quote gives nullopt rather than a guess.
  EXPECT_EQ(baseCurrencyOf(brief("EURUSD", "USD")), QStringLiteral("EUR"));
  EXPECT_EQ(baseCurrencyOf(brief("XAUUSD", "USD")), QStringLiteral("XAU"));
  EXPECT_EQ(baseCurrencyOf(brief("EURUSD.m", "USD")), std::nullopt);
  EXPECT_EQ(baseCurrencyOf(brief("eurUSD", "USD")), std::nullopt);
  EXPECT_EQ(baseCurrencyOf(brief("US500", "USD")), std::nullopt);
  EXPECT_EQ(baseCurrencyOf(brief("EURUSD", "")), std::nullopt);
}

TEST(OrderFormats, ScaledPricesReadWithinRangeOnly) {
  // Empty text reads as 0, not as an error, so callers must treat 0 as no price. More decimals
  // than the symbol has are refused, not rounded, even when they are zero (150.0 at 0 digits).
  // Leading zeros don't count towards overflow: the last row has 28 digits before the point and
  // still reads 1.5 as 15.
  const struct {
    const char* text;
    int digits;
    std::optional<int64_t> value;
  } cases[] = {
      {"", 5, 0},
      {"  1.08 ", 5, 108'000},
      {"1.08123", 5, 108'123},
      {"1.081234", 5, std::nullopt},
      {"1.", 5, std::nullopt},
      {".5", 5, std::nullopt},
      {"-1.0", 5, std::nullopt},
      {"1e5", 5, std::nullopt},
      {"150", 0, 150},
      {"150.0", 0, std::nullopt},
      {"9223372036854775807", 0, kMax},
      {"9223372036854775808", 0, std::nullopt},
      {"92233720368547.75807", 5, kMax},
      {"92233720368547.75808", 5, std::nullopt},
      {"99999999999999999999999999999999", 2, std::nullopt},
      {"0000000000000000000000000001.5", 1, 15},
  };
  for (const auto& c : cases) EXPECT_EQ(parseScaledPrice(QString::fromUtf8(c.text), c.digits), c.value) << c.text;
}

TEST(OrderFormats, MarginInTheAccountCurrencyOrNone) {
  // 1 lot EURUSD at 1.08000, 1 %: 100,000 × 1.08 × 0.01 = 1,080 USD.
  const auto eurusd = brief("EURUSD", "USD");
  // 10,000 units are one lot and 108,000 is 1.08000 at five digits; the expected value carries the
  // 1e8 scale.
  EXPECT_EQ(orderMarginInE8(eurusd, 10'000, 108'000, QStringLiteral("USD")), 1'080LL * 100'000'000);
  // In the base currency the price drops out: 1,000 EUR.
  EXPECT_EQ(orderMarginInE8(eurusd, 10'000, 108'000, QStringLiteral("EUR")), 1'000LL * 100'000'000);
  // Neither side of the pair is the account currency, and no rate is passed in to convert with, so
  // there is no figure. An empty account currency ends the same way.
  EXPECT_EQ(orderMarginInE8(eurusd, 10'000, 108'000, QStringLiteral("JPY")), std::nullopt);
  EXPECT_EQ(orderMarginInE8(eurusd, 10'000, 108'000, QString()), std::nullopt);
  // Beyond 64 bits (and beyond 128 on the way) there is no figure.
  EXPECT_EQ(orderMarginE8(brief("BIG", "USD", 0, kMax, kMax), kMax, kMax), std::nullopt);
  // 1,000 lots × 1e9 × a price of 1e6 at 100 % is 1e18, which fits 64 bits, but the 1e8 scale
  // takes it to 1e26.
  EXPECT_EQ(orderMarginE8(brief("BIG", "USD", 0, 1'000'000'000, 100'000'000), 10'000'000, 1'000'000), std::nullopt);
  // A negative volume keeps its sign through to the margin.
  EXPECT_EQ(orderMarginE8(eurusd, -10'000, 108'000), -1'080LL * 100'000'000);
}

TEST(OrderFormats, SentencesInBothLanguages) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(rejectCodeSentence(*en, v0::REJECT_CODE_NONE, false),
            QStringLiteral("The order was rejected for an unknown reason."));
  EXPECT_EQ(rejectCodeSentence(*en, v0::REJECT_CODE_INVALID_STOPS, false),
            QStringLiteral("Order price, SL or TP too close to market, or wrong side."));
  EXPECT_NE(rejectCodeSentence(*en, v0::REJECT_CODE_NO_MONEY, true),
            rejectCodeSentence(*en, v0::REJECT_CODE_NO_MONEY, false));
  // A code without a sentence of its own falls back to the unknown-reason one.
  EXPECT_EQ(rejectCodeSentence(*en, v0::RejectCode(23), false), rejectCodeSentence(*en, v0::REJECT_CODE_NONE, false));
  // Every code has its own Traditional Chinese sentence.
  for (int code = 0; code <= 34; ++code) {
    // Lets the loop run over a plain range even where the enum has gaps.
    if (!v0::RejectCode_IsValid(code)) continue;
    // A Chinese text that was still the English one would make the two equal.
    EXPECT_NE(rejectCodeSentence(*en, v0::RejectCode(code), false),
              rejectCodeSentence(*zh, v0::RejectCode(code), false))
        << code;
  }
  EXPECT_TRUE(rejectCodeTip(*en, v0::REJECT_CODE_VOLUME_BAD_STEP, false));
  EXPECT_FALSE(rejectCodeTip(*en, v0::REJECT_CODE_REQUOTE, false));

  // The message text counts only together with BAD_REQUEST: the same "device clock" under INTERNAL
  // gets the general sentence and no tip.
  const struct {
    v0::ErrorCode code;
    const char* message;
    const char* sentence;
    bool tip;
  } errors[] = {
      {v0::ERROR_CODE_BAD_REQUEST, "device clock", "Device clock is wrong. Request refused.", true},
      {v0::ERROR_CODE_BAD_REQUEST, "request too old", "Request too old, not sent. Check History first.", true},
      {v0::ERROR_CODE_BAD_REQUEST, "bad volume", "The order could not be sent. Try again.", false},
      {v0::ERROR_CODE_UNKNOWN_SYMBOL, "", "This symbol is not recognised.", false},
      {v0::ERROR_CODE_RATE_LIMITED, "", "Too many requests. Wait a moment and try again.", false},
      {v0::ERROR_CODE_INTERNAL, "device clock", "The order could not be sent. Try again.", false},
  };
  for (const auto& e : errors) {
    EXPECT_EQ(gatewayErrorSentence(*en, e.code, QString::fromUtf8(e.message)), QString::fromUtf8(e.sentence));
    // Only the presence of a tip is compared here, not its wording.
    EXPECT_EQ(gatewayErrorTip(*en, e.code, QString::fromUtf8(e.message)).has_value(), e.tip);
  }
  EXPECT_EQ(gatewayErrorSentence(*zh, v0::ERROR_CODE_UNKNOWN_SYMBOL, QString()), QStringLiteral("無法識別此產品。"));
  EXPECT_EQ(pendingTypeLabel(*en, v0::ORDER_TYPE_SELL_STOP), QStringLiteral("Sell Stop"));
  EXPECT_EQ(pendingTypeLabel(*zh, v0::ORDER_TYPE_BUY_LIMIT), QStringLiteral("買入限價"));
}

}  // namespace
}  // namespace qk::test
