/*
 * Checks how the origin of a symbol's price is put into words and kept up to date on screen. Plain
 * functions turn an origin and a live flag into a label and notes; PriceSourceFeed works out both
 * inputs from the quote, the session, the delay flag and the symbol list; PriceOriginLine shows
 * the label as a widget. An unspecified origin gives no text at any of these steps.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "core/observable.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "market/price_origin.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {
namespace {

v0::SymbolBrief brief(const char* name, v0::PriceOrigin origin) {
  v0::SymbolBrief s;
  s.set_name(name);
  s.set_price_origin(origin);
  return s;
}

constexpr auto kSim = v0::PRICE_ORIGIN_SIMULATED;
constexpr auto kHl = v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL;
constexpr auto kNone = v0::PRICE_ORIGIN_UNSPECIFIED;

TEST(PriceOrigin, LabelsAndNotesInBothLanguages) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  const auto hans = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hans"));
  EXPECT_EQ(priceOriginLabel(*en, kSim, true), "Price: simulated");
  EXPECT_EQ(priceOriginLabel(*en, kHl, true), "Price: Hyperliquid perpetual (live)");
  EXPECT_EQ(priceOriginLabel(*en, kHl, false), "Price: Hyperliquid perpetual");
  EXPECT_EQ(priceOriginLabel(*en, kNone, true), std::nullopt);
  EXPECT_EQ(priceOriginLabel(*zh, kHl, true), QString::fromUtf8("價格：Hyperliquid 永續合約（即時）"));
  EXPECT_EQ(priceOriginLabel(*hans, kSim, false), "Price: simulated");  // only Traditional Chinese is translated

  // The notes grow with the origin: none when unspecified, the label alone when simulated, and
  // label plus crypto sentence for ETHUSD from the perpetual contract.
  EXPECT_TRUE(priceOriginNotes(*en, "BTCUSD", kNone, true).empty());
  EXPECT_EQ(priceOriginNotes(*en, "BTCUSD", kSim, true), std::vector<QString>{"Price: simulated"});
  const auto eth = priceOriginNotes(*zh, "ETHUSD", kHl, false);
  ASSERT_EQ(eth.size(), 2u);
  EXPECT_TRUE(eth[1].endsWith(QString::fromUtf8("不會買入或持有任何以太幣。")));
  EXPECT_EQ(priceCryptoSentence(*en, "BTCUSD", kHl),
            "Price from a Hyperliquid perpetual contract. You trade virtual positions; no bitcoin is bought or held.");
  // The sentence names the coin that is not bought, so a symbol without wording for its coin gets
  // none at all.
  EXPECT_EQ(priceCryptoSentence(*en, "SOLUSD", kHl), std::nullopt);
}

TEST(PriceOrigin, TheDemoNote) {
  std::vector<v0::SymbolBrief> list = {brief("EURUSD", kSim)};
  // A list with simulated prices alone needs no note, adding a Hyperliquid symbol brings it, and
  // one symbol of unspecified origin withdraws it again.
  EXPECT_FALSE(demoPriceNoteApplies(list));
  list.push_back(brief("BTCUSD", kHl));
  EXPECT_TRUE(demoPriceNoteApplies(list));
  list.push_back(brief("XAUUSD", kNone));
  EXPECT_FALSE(demoPriceNoteApplies(list));
}

TEST(PriceOrigin, FeedFollowsQuoteSessionDelayAndList) {
  // The feed goes on following these objects after it is made, so they must outlive it. Being
  // declared before it, they are destroyed after it.
  Observable<bool> delayed(false);
  QuoteNotifier quote(nullptr);
  Observable<SessionStatePtr> state(SessionState::reconnecting(1, std::nullopt, 0));
  Observable<SymbolListPtr> symbols(std::make_shared<const std::vector<v0::SymbolBrief>>(
      std::vector<v0::SymbolBrief>{brief("BTCUSD", kHl)}));
  auto feed = priceSourceFeed(delayed, kSim, quote, state, "BTCUSD", symbols);
  QSignalSpy changes(feed.get(), &PriceSourceFeed::changed);

  // The origin comes from the symbol's entry in the list, kHl, and not from the kSim passed in.
  // That one is the fallback, seen below when the list is emptied.
  EXPECT_EQ(feed->read(), (PriceSource{false, kHl}));  // no quote, reconnecting
  quote.set(makeQuote({.symbol = "BTCUSD", .bid = 1, .ask = 2}));
  EXPECT_FALSE(feed->read().live);
  state.set(SessionState::connected("s1", 1));
  EXPECT_TRUE(feed->read().live);
  delayed.set(true);
  EXPECT_FALSE(feed->read().live);
  delayed.set(false);
  quote.set(makeQuote({.symbol = "BTCUSD", .bid = 1, .ask = 2, .stale = true}));
  EXPECT_FALSE(feed->read().live);
  // A quote from the quote cache counts as live while connected.
  quote.set(makeQuote({.symbol = "BTCUSD", .bid = 1, .ask = 2, .cached = true}));
  EXPECT_TRUE(feed->read().live);
  symbols.set(std::make_shared<const std::vector<v0::SymbolBrief>>());
  EXPECT_EQ(feed->read().origin, kSim);
  // One signal for each set() above: three quotes, one state, two delays and one list. The first
  // quote counts although live stayed false, so a signal does not promise a different value.
  EXPECT_EQ(changes.count(), 7);
}

TEST(PriceOrigin, LineShowsTheLabelFollowsTheLanguageAndScalesDown) {
  QWidget host;
  auto* scope = new LocalizationScope(&host, LocaleId::fromTag(u"en"));
  auto* line = new PriceOriginLine({.origin = kHl, .live = true, .key = "origin-line", .space = QMargins(4, 2, 4, 2)},
                                   &host);
  EXPECT_EQ(line->text(), "Price: Hyperliquid perpetual (live)");
  EXPECT_EQ(line->textView()->objectName(), "origin-line");
  // The top and bottom margins alone make 2 + 2 = 4, so a greater height shows that the text
  // itself takes room.
  EXPECT_GT(line->sizeHint().height(), 4);
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(line->text(), QString::fromUtf8("價格：Hyperliquid 永續合約（即時）"));

  line->setInputs({.origin = kNone});
  EXPECT_EQ(line->text(), QString());
  // With no label the margins go too, so an empty line takes no space in a layout.
  EXPECT_EQ(line->sizeHint(), QSize(0, 0));

  // Qt holds back the resize event of a hidden widget until it is shown, so the host must be
  // visible before the resizes below.
  host.show();
  line->setInputs({.origin = kSim, .scaleDown = true});
  const double full = line->textView()->baseStyle().size;
  line->resize(20, 20);
  EXPECT_LT(line->textView()->baseStyle().size, full);
  line->resize(2000, 20);
  // The size must come back exactly, so scaling has to start from the full size each time and not
  // from the last reduced one.
  EXPECT_DOUBLE_EQ(line->textView()->baseStyle().size, full);
}

}  // namespace
}  // namespace qk
