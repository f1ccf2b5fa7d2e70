// A dealer-held order's card as the app root places it above the shell: it
// has its final height from its first frame, so the Market Watch and the
// rest of the shell below it stay put while the order waits, is requoted
// and ends.

#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "market/view/market_watch_screen.h"
#include "qk_ui/components/kit_fixture.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"
#include "trade/changes/account_notices_view.h"
#include "trade/changes/held_order_card.h"
#include "trade/positions_fixture.h"

namespace qk::test {
namespace {

class HeldCardRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    listSymbolsAtLogin({"EURUSD", "GBPUSD"});
  }
  static v0::ServerMessage report(v0::OrderStatus status) {
    return heldOrderReport(status, 30'000'000, 20'000'000);
  }
};

TEST_F(HeldCardRootTest, NothingBelowTheCardMovesFromWaitingToTheEnd) {
  {
    start();
    ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
    QWidget* top = app()->window();
    top->resize(1280, 800);
    top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    AppShell* shell = nullptr;
    ASSERT_TRUE(waitFor([&] {
      shell = app()->findChild<AppShell*>();
      return shell && shell->layoutReady() && shell->marketWatch();
    }));
    ASSERT_TRUE(waitFor([&] {
      return app()->connection().currentState().is(SessionState::Kind::connected) && gateway.lastPeer();
    }));
    pump(50);
    auto* notices = app()->findChild<AccountNoticesView*>();
    ASSERT_TRUE(notices);
    QWidget* below = shell->marketWatch();
    const auto belowY = [&] { return below->mapTo(top, QPoint(0, 0)).y(); };
    const int without = belowY();

    gateway.lastPeer()->send(report(v0::ORDER_STATUS_AWAITING_DEALER));
    HeldOrderCard* card = nullptr;
    ASSERT_TRUE(waitFor([&] {
      card = notices->heldCards() ? notices->heldCards()->cardFor(77) : nullptr;
      return card && card->isVisible();
    }));
    // The first frame after the card came.
    QTest::qWait(20);
    checkedGrab(top).save(screenshotDir() + QStringLiteral("/held-card-waiting.png"));
    const int cardHeight = card->height();
    const int waiting = belowY();
    EXPECT_GT(waiting, without) << "the card takes its room above";
    EXPECT_EQ(waiting - without, notices->heldCards()->height()) << "and no more than its own height";
    EXPECT_EQ(notices->heldCards()->height(), cardHeight);

    for (const v0::OrderStatus status : {v0::ORDER_STATUS_REQUOTED, v0::ORDER_STATUS_FILLED}) {
      SCOPED_TRACE(int(status));
      const HeldPhase was = card->card().order.phase;
      gateway.lastPeer()->send(report(status));
      ASSERT_TRUE(waitFor([&] { return card->card().order.phase != was; }));
      QTest::qWait(20);
      EXPECT_EQ(card->height(), cardHeight);
      EXPECT_EQ(belowY(), waiting);
    }
  }
}

}  // namespace
}  // namespace qk::test
