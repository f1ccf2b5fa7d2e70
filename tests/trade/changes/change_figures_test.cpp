// The money split of the modify dialog, the trailing reading, and the
// account summary's figures: pure functions, as tables.
#include <gtest/gtest.h>
#include <limits>

#include "l10n/app_localizations_lookup.h"
#include "qk_ui/format/money_format.h"
#include "trade/changes/account_card.h"
#include "trade/changes/held_order_card.h"
#include "trade/changes/modify_parts.h"

namespace qk::test {
namespace {

// Amounts are integers in hundred-millionths of a currency unit, so 845'000'000 reads 8.45 and one
// US cent is 1'000'000.
constexpr int64_t E8 = 100'000'000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(RoundedNet, ThePartsAlwaysAddUpToTheShownNet) {
  struct Case {
    const char* name;
    int64_t commission, price, swap;
    const char* currency;
    int64_t net, pricePart, commissionPart, swapPart;
  };
  const Case cases[] = {
      // 8.449 rounds to 8.45; the swap −0.305 half to even to −0.30.
      {"usd example", -125'000'000, 1'000'400'000, -30'500'000, "USD", 845'000'000, 1'000'000'000, -125'000'000,
       -30'000'000},
      // Whole yen: 1,000.6 − 12.5 − 3.5 = 984.6 → 985; commission −12.5 → −12, swap −3.5 → −4, price 1,001.
      {"jpy whole yen", -1'250'000'000, 100'060'000'000, -350'000'000, "JPY", 98'500'000'000, 100'100'000'000,
       -1'200'000'000, -400'000'000},
      {"nothing but price", 0, 123'456'789, 0, "USD", 123'000'000, 123'000'000, 0, 0},
      // Three large parts whose 64-bit sum would wrap.
      {"no wrap", kMax / 2, kMax / 2, kMax / 2, "USD", kMax, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mind the argument order: commission, currency, price, swap. Three of the four are plain
    // int64_t, so the compiler would not notice a swapped pair.
    const RoundedNet n = RoundedNet::of(c.commission, QString::fromLatin1(c.currency), c.price, c.swap);
    EXPECT_EQ(n.netE8, c.net);
    // Three halves of kMax do not fit in 64 bits, so this row expects the net to stop at kMax. Its
    // zero parts are mere fillers, and the loop moves on before comparing them.
    if (QString::fromLatin1(c.name) == "no wrap") {
      EXPECT_GT(n.netE8, 0) << "held at the limit, never wrapped to a loss";
      continue;
    }
    EXPECT_EQ(n.priceE8, c.pricePart);
    EXPECT_EQ(n.commissionE8, c.commissionPart);
    EXPECT_EQ(n.swapE8, c.swapPart);
    EXPECT_EQ(n.priceE8 + n.commissionE8 + n.swapE8, n.netE8);
    // The flags follow the amounts passed in: the row with nothing but price must report neither a
    // commission nor a swap.
    EXPECT_EQ(n.hasCommission, c.commission != 0);
    EXPECT_EQ(n.hasSwap, c.swap != 0);
  }
  const RoundedNet usd = RoundedNet::of(-125'000'000, QStringLiteral("USD"), 1'000'400'000, -30'500'000);
  EXPECT_EQ(formatSignedMoney(usd.netE8, QStringLiteral("USD")), "+8.45");
  // Negative amounts are written with the real minus sign U+2212, so an ASCII hyphen here would
  // fail the comparison.
  EXPECT_EQ(formatSignedMoney(usd.swapE8, QStringLiteral("USD")), QStringLiteral("\u22120.30"));
}

TEST(TrailingPoints, WholeNumbersInTheUnsigned32BitRangeOnly) {
  // Leading zeros are fine, and 4294967295 is the last value that fits. The long number ending in
  // 6170 is ten times 2^64 plus 10, so a wrapping 64-bit sum would read it as a valid 10.
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"0", 0u},
      {"25", 25u},
      {"0000025", 25u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999999999999999999999999999999", std::nullopt},
      {"184467440737095516170", std::nullopt},  // wraps a 64-bit sum if not stopped early
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(readTrailingPoints(QString::fromLatin1(text)), want) << text;
  }
  EXPECT_EQ(readTrailingPoints(QString(100'000, u'9')), std::nullopt) << "any length";
}

// Each call builds a new object, so two calls with the same id give different pointers to the same
// account. The default level of 123'456 is in basis points, which is 1,234.56%.
std::shared_ptr<const v0::AccountUpdate> account(uint64_t id, int64_t margin = E8, int64_t levelBp = 123'456) {
  auto a = std::make_shared<v0::AccountUpdate>();
  a->set_account_id(id);
  a->set_currency("USD");
  a->set_margin(margin);
  a->set_margin_level_bp(levelBp);
  return a;
}

TEST(AccountFigures, SumsOnlyOnceLoadedAndWhatShowsAtOnce) {
  PositionsView view;
  view.account = account(1);
  auto p = std::make_shared<v0::Position>();
  p->set_swap(-5);
  // Both rows share the one position p, so its swap of -5 counts twice and gives -10, while the
  // profits 40 and -10 add up to 30.
  view.positions.push_back(std::make_shared<DisplayPosition>(DisplayPosition{p, 40, std::nullopt}));
  view.positions.push_back(std::make_shared<DisplayPosition>(DisplayPosition{p, -10, std::nullopt}));
  EXPECT_EQ(accountFiguresOf(view).floatingProfitE8, std::nullopt) << "loading";
  view.state = PositionsLoadState::ready;
  EXPECT_EQ(accountFiguresOf(view).floatingProfitE8, 30);
  EXPECT_EQ(accountFiguresOf(view).swapE8, -10);
  view.positions.clear();
  EXPECT_EQ(accountFiguresOf(view).floatingProfitE8, 0) << "empty but loaded";

  const auto a1 = account(1), a1b = account(1, 2 * E8), a2 = account(2);
  struct Case {
    const char* name;
    AccountFigures shown, next;
    bool atOnce;
  };
  // The figures show at once when the account's id changes, when an account comes or goes, or when
  // a sum turns from unknown to known. A known sum that merely gets a new value does not count,
  // nor does a new update object with the same id.
  const Case cases[] = {
      {"first account", {nullptr, {}, {}}, {a1, {}, {}}, true},
      {"another account", {a1, 1, 1}, {a2, 1, 1}, true},
      {"account gone", {a1, 1, 1}, {nullptr, 1, 1}, true},
      {"sums become known", {a1, {}, {}}, {a1b, 0, 0}, true},
      {"only the swap becomes known", {a1, 0, {}}, {a1, 0, 3}, true},
      {"new figures of the same account", {a1, 1, 1}, {a1b, 1, 1}, false},
      {"new sums", {a1, 1, 1}, {a1, 2, 2}, false},
      {"no account on either side", {nullptr, {}, {}}, {nullptr, {}, {}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(accountFiguresShownAtOnce(c.shown, c.next), c.atOnce) << c.name;

  EXPECT_EQ(marginLevelFigure(nullptr), QStringLiteral("\u2014"));
  // The account still carries a level of 123'456 here; the zero margin alone turns the figure into
  // a dash.
  EXPECT_EQ(marginLevelFigure(account(1, 0).get()), QStringLiteral("\u2014")) << "no margin: no level";
  EXPECT_EQ(marginLevelFigure(account(1).get()), "1,234.56%");
}

// One order is filled in step by step, and each text depends on what has been set so far, so the
// order of these lines matters. Without a symbol the texts fall back to the order number.
TEST(HeldTexts, OrderLineResultAndNote) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  HeldOrder o;
  o.orderId = 42;
  EXPECT_EQ(heldOrderWhat(*en, o), "Order #42: details not on this device");
  EXPECT_EQ(heldOrderWhat(*zh, o), QString::fromUtf8("訂單 #42：此裝置沒有詳細資料"));
  o.result = HeldResult{v0::ORDER_STATUS_FILLED, v0::REJECT_CODE_NONE, 1000, 108'123};
  EXPECT_EQ(heldResultText(*en, o, false), "Order #42 was filled.");
  o.result->status = v0::ORDER_STATUS_CANCELLED;
  o.result->filledVolume = 0;
  EXPECT_EQ(heldResultText(*en, o, false), "Order cancelled.");
  o.symbol = QStringLiteral("EURUSD");
  o.side = v0::SIDE_SELL;
  o.volumeUnits = 2000;
  // 2000 volume units read as 0.20 lots, so one lot is 10'000 units.
  EXPECT_EQ(heldOrderWhat(*en, o), "EURUSD Sell 0.20");
  o.result = HeldResult{v0::ORDER_STATUS_PARTIAL, v0::REJECT_CODE_NONE, 1000, 108'123};
  // The text tells the filled 1000 units, 0.10 lots, and not the 2000 that were ordered. Without
  // digits the raw price 108'123 cannot be placed around a decimal point; with 5 digits it becomes
  // 1.08123.
  EXPECT_EQ(heldResultText(*en, o, false), QStringLiteral("Sold 0.10 EURUSD at \u2014")) << "digits unknown";
  o.digits = 5;
  EXPECT_EQ(heldResultText(*en, o, false), "Sold 0.10 EURUSD at 1.08123");
  EXPECT_EQ(heldResultText(*zh, o, false), QString::fromUtf8("已賣出 0.10 手 EURUSD，價格 1.08123"));

  HeldCard card;
  card.order = o;
  EXPECT_EQ(heldNoteText(*en, card, false), std::nullopt);
  // Builds a request that the outbox shows as rejected. Without a result the entry's result
  // pointer stays null, which is the case of a rejection with no reason given.
  auto refused = [](HeldRequestKind kind, v0::RejectCode code, bool withResult) {
    HeldRequest r;
    r.kind = kind;
    r.display = OutboxDisplay::rejected;
    r.entry.state = OutboxState::rejected;
    if (withResult) {
      auto res = std::make_shared<v0::RequestResult>();
      res->set_reject_code(code);
      r.entry.result = res;
    }
    return r;
  };
  // With a result and no reject code, the note depends on the kind of request. The last column is
  // canAct(): in these rows a rejection that carries a result leaves the card unable to act, and
  // the one without a result lets the trader press again.
  const std::tuple<HeldRequestKind, v0::RejectCode, bool, const char*, bool> cases[] = {
      {HeldRequestKind::accept, v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED, true, "Too late: the price expired.", false},
      {HeldRequestKind::cancel, v0::REJECT_CODE_NONE, true, "This order is no longer waiting for the dealer.", false},
      {HeldRequestKind::decline, v0::REJECT_CODE_NONE, true, "This order is no longer waiting for your answer.", false},
      {HeldRequestKind::cancel, v0::REJECT_CODE_NONE, false, "The order was rejected for an unknown reason.", true},
  };
  for (const auto& [kind, code, withResult, text, canAct] : cases) {
    card.request = refused(kind, code, withResult);
    EXPECT_EQ(heldNoteText(*en, card, false), QString::fromUtf8(text));
    EXPECT_EQ(card.canAct(), canAct) << text;
  }
  card.writeFailed = true;
  // The request from the last row is still on the card, so this also checks that a failed write
  // takes precedence over the note about a rejection.
  EXPECT_EQ(heldNoteText(*en, card, false), "Could not save the request. Nothing was sent. Try again.");
}

}  // namespace
}  // namespace qk::test
