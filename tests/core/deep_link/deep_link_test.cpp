/*
 * Checks the parser that turns link text into a chart link, a trade link or nothing, and the
 * router that holds one parsed link until it can be opened. Opening needs both an attached shell
 * and a connected session. attach() delivers a held link by itself, whereas a change of the
 * session takes effect through deliverPending(). The fixture answers the router's questions from
 * plain members, so a test signs in by setting connected.
 */
#include "core/deep_link/deep_link.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qk {
namespace {

struct LinkCase {
  const char* text;
  std::optional<DeepLink> expected;
};

TEST(ParseDeepLinkTest, Grammar) {
  // The rows come in pairs around each rule. A fragment or an empty query is ignored, but a query
  // with content refuses the link. Escapes are decoded before the symbol is checked: %45URUSD
  // becomes EURUSD and %23 an allowed #, while %2F gives a slash and is refused. Symbols may have
  // 24 characters; the row with 25 fails.
  const LinkCase cases[] = {
      {"qk://trade", TradeLink{}},
      {"  qk://trade \n", TradeLink{}},
      {"qk://trade/", TradeLink{}},
      {"qk://trade?", TradeLink{}},
      {"QK://TRADE", TradeLink{}},
      {"qk://trade#top", TradeLink{}},
      {"qk://trade/positions", std::nullopt},
      {"qk://trade?tab=1", std::nullopt},
      {"qk://chart/EURUSD", ChartLink{"EURUSD"}},
      {"qk://chart/EURUSD?", ChartLink{"EURUSD"}},
      {"qk://chart/EURUSD#x", ChartLink{"EURUSD"}},
      {"qk://chart/US30.cash_1-a", ChartLink{"US30.cash_1-a"}},
      {"qk://chart/%23BTC", ChartLink{"#BTC"}},
      {"qk://chart/%45URUSD", ChartLink{"EURUSD"}},
      {"qk://chart/EURUSD/", std::nullopt},
      {"qk://chart/EURUSD/H1", std::nullopt},
      {"qk://chart/", std::nullopt},
      {"qk://chart", std::nullopt},
      {"qk://chart/A%2FB", std::nullopt},
      {"qk://chart/A%3FB", std::nullopt},
      {"qk://chart/AB%23", ChartLink{"AB#"}},
      {"qk://chart/A%2F", std::nullopt},
      {"qk://chart/EUR%20USD", std::nullopt},
      {"qk://chart/EURUSD?tf=H1", std::nullopt},
      {"qk://chart/ABCDEFGHIJKLMNOPQRSTUVWX", ChartLink{"ABCDEFGHIJKLMNOPQRSTUVWX"}},
      {"qk://chart/ABCDEFGHIJKLMNOPQRSTUVWXY", std::nullopt},
      {"qk://chart/EUR$USD", std::nullopt},
      {"qk://history", std::nullopt},
      {"https://chart/EURUSD", std::nullopt},
      {"/chart/EURUSD", std::nullopt},
      {"qk:trade", std::nullopt},
      {"", std::nullopt},
      {"qk://tr ade", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDeepLink(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
}

TEST(ParseDeepLinkTest, EqualityHashAndText) {
  EXPECT_EQ(deepLinkText(ChartLink{"EURUSD"}), "ChartLink(EURUSD)");
  EXPECT_EQ(deepLinkText(TradeLink{}), "TradeLink()");
  // Five entries shrink to three, which needs equal links to hash alike.
  QSet<DeepLink> set{ChartLink{"A"}, ChartLink{"A"}, TradeLink{}, TradeLink{}, ChartLink{"B"}};
  EXPECT_EQ(set.size(), 3);
  EXPECT_NE(DeepLink(ChartLink{"A"}), DeepLink(TradeLink{}));
}

class DeepLinkRouterTest : public ::testing::Test {
 protected:
  // The lambdas read listed and connected when called. Both members are initialised after router,
  // so its constructor must not call them.
  DeepLinkRouter router{[this](const QString& s) { return listed.contains(s); },
                        [this] { return connected; }};
  void attach() {
    router.attach([this](const QString& s) { opened << "chart:" + s; }, [this] { opened << "trade"; });
  }
  QSet<QString> listed{"EURUSD", "XAUUSD"};
  bool connected = false;
  QStringList opened;
};

TEST_F(DeepLinkRouterTest, SignedOutLinkWaitsForSignInAndShell) {
  // False here means held and not opened; pending() shows that the link was kept.
  EXPECT_FALSE(router.open("qk://chart/EURUSD"));
  EXPECT_EQ(router.pending(), DeepLink(ChartLink{"EURUSD"}));
  EXPECT_FALSE(router.deliverPending());  // neither shell nor session yet
  attach();
  EXPECT_TRUE(opened.isEmpty());  // shell present, still signed out
  EXPECT_FALSE(router.ready());
  connected = true;
  EXPECT_TRUE(router.deliverPending());
  EXPECT_EQ(opened, QStringList{"chart:EURUSD"});
  EXPECT_FALSE(router.pending());
  // Delivery empties the slot, so a second call finds nothing to open.
  EXPECT_FALSE(router.deliverPending());
}

TEST_F(DeepLinkRouterTest, AttachDeliversAtOnceWhenConnected) {
  connected = true;
  EXPECT_FALSE(router.open("qk://trade"));
  attach();
  EXPECT_EQ(opened, QStringList{"trade"});
  EXPECT_TRUE(router.open("qk://chart/XAUUSD"));
  EXPECT_EQ(opened, (QStringList{"trade", "chart:XAUUSD"}));
}

TEST_F(DeepLinkRouterTest, OnlyTheLatestPendingLinkIsKept) {
  router.open("qk://chart/EURUSD");
  // Replaces the chart link, since there is one slot and no queue.
  router.open("qk://trade");
  connected = true;
  attach();
  EXPECT_EQ(opened, QStringList{"trade"});
}

TEST_F(DeepLinkRouterTest, UnlistedSymbolIsDroppedAtDelivery) {
  router.open("qk://chart/GBPJPY");
  connected = true;
  attach();
  // GBPJPY is not in listed, so attach() opens nothing and also empties the slot; otherwise the
  // link would come up again at a later attach.
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_FALSE(router.pending());
  EXPECT_FALSE(router.openLink(ChartLink{"GBPJPY"}));
}

TEST_F(DeepLinkRouterTest, PendingSurvivesDetachAndIsDroppedByClear) {
  connected = true;
  attach();
  router.detach();
  // The session is still connected, so it is the missing shell alone that makes the router not
  // ready.
  EXPECT_FALSE(router.ready());
  EXPECT_FALSE(router.open("qk://trade"));
  attach();
  EXPECT_EQ(opened, QStringList{"trade"});

  router.detach();
  router.open("qk://chart/EURUSD");
  router.clearPending();
  attach();
  // Still the single entry from the earlier delivery: the cleared chart link did not open.
  EXPECT_EQ(opened, QStringList{"trade"});
}

TEST_F(DeepLinkRouterTest, UnparsableLinkIsRefusedAndKeepsThePendingOne) {
  router.open("qk://trade");
  // A refused link returns false just as a held one does, so the check on pending() is what tells
  // them apart.
  EXPECT_FALSE(router.open("qk://chart/EURUSD?x=1"));
  EXPECT_EQ(router.pending(), DeepLink(TradeLink{}));
}

}  // namespace
}  // namespace qk
