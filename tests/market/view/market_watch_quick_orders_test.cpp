/*
 * Follows a quick entry of the row menu to what it leads to: an order at the gateway, a
 * confirmation window or a ticket. The order style that the gateway pushes decides between the
 * three, and the tests read the received orders, the recorded ticket texts and a counter to see
 * which one happened. open() builds the outbox, the settings and the quick volumes on a live
 * connection and then shows the screen. The way the screen gets its outbox can be replaced, so an
 * opening that fails or comes late is covered too.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "market/view/market_watch_fixture.h"
#include "market/view/menu_line.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "settings/settings_controller.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_settings.h"
#include "trade/confirm/confirm_window.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/order_outbox.h"
#include "trade/outbox_db.h"
#include "trade/server_messages.h"
#include "trade/ticket/quick_orders.h"
#include "trade/ticket/quick_toast.h"
#include "trade/ticket/quick_volumes.h"

#include <coroutine>
#include <stdexcept>

namespace qk::test {
namespace {

// Ends at once with the pointer it was given; the fixture keeps ownership.
QCoro::Task<OrderOutbox*> givenOutbox(OrderOutbox* outbox) { co_return outbox; }

QCoro::Task<OrderOutbox*> failedOutbox() {
  // The co_return after the throw is never reached, but it makes this function a coroutine.
  // Without it the exception would leave the call itself instead of being kept in the task and
  // raised where the task is awaited.
  throw std::runtime_error("outbox.sqlite: disk I/O error");
  co_return nullptr;
}

// An outbox opening that ends when the test says so.
struct OutboxGate {
  bool done = false;
  OrderOutbox* outbox = nullptr;
  // These handles don't own their coroutines, so a coroutine that waits here has to live until
  // release().
  std::vector<std::coroutine_handle<>> waiting;
  void release(OrderOutbox* o) {
    // Both fields are set before anything resumes, because a resumed coroutine reads the outbox
    // right away. The list is moved out first, so a later release() can't resume the same handles
    // again.
    done = true;
    outbox = o;
    auto w = std::move(waiting);
    for (auto h : w) h.resume();
  }
};

// Before the release a caller is suspended and its handle joins the gate's list; afterwards
// await_ready() is true and the caller goes straight on. Each call has its own wait, so several
// can hang on one gate, which must outlive them.
QCoro::Task<OrderOutbox*> throughGate(OutboxGate* gate) {
  struct Wait {
    OutboxGate* g;
    bool await_ready() const noexcept { return g->done; }
    void await_suspend(std::coroutine_handle<> h) { g->waiting.push_back(h); }
    OrderOutbox* await_resume() const { return g->outbox; }
  };
  Wait wait{gate};
  co_return co_await wait;
}

// The row menu's quick entries over a real outbox and a real settings
// controller, both fed by the local test gateway.
class MarketWatchQuickOrdersTest : public MarketWatchFixture {
 protected:
  // The screen goes first, as it uses the outbox, the settings and the volumes. These end before
  // the base class takes down the connection they were built on and closes the database files. The
  // null checks are for tests that never call open().
  void TearDown() override {
    screen = nullptr;
    window.reset();
    if (outbox) outbox->dispose();
    outbox.reset();
    settings.reset();
    if (volumes) awaitTask(volumes->close());
    volumes.reset();
    MarketWatchFixture::TearDown();
  }

  // readVolumes: the stored quick volumes have been read, as at sign-in.
  void open(AccountSettingsFields fields, std::function<QCoro::Task<OrderOutbox*>()> opener = {},
            bool readVolumes = true) {
    // The outbox link and the settings controller both take the connection, so it has to be online
    // first.
    online();
    outbox = awaitTask(OrderOutbox::open(OutboxDb::file(dir.filePath(QStringLiteral("outbox.sqlite"))),
                                         outboxLinkOf(*conn, gateway.url(), &clock)));
    settings = std::make_unique<SettingsController>(*conn, QList<AppLanguage>{AppLanguage::en},
                                                    [this] { return gateway.url(); }, theme);
    // Waits until the controller holds exactly the pushed settings, so no menu can be opened under
    // an earlier order style.
    peer().send(accountSettingsPush(accountSettingsOf(fields)));
    const auto want = AccountSettingsValue::fromProto(accountSettingsOf(fields));
    ASSERT_TRUE(waitFor([&] { return settings->accountSettings() == want; }));
    MarketWatchScreenInputs in;
    // Without an opener the screen gets the fixture's outbox at once. With one, the fixture's
    // outbox is still open, but the screen sees only what the opener gives.
    in.outbox = opener ? std::move(opener) : std::function<QCoro::Task<OrderOutbox*>()>([this] {
      return givenOutbox(outbox.get());
    });
    in.settings = settings.get();
    volumes = std::make_unique<QuickVolumes>(dir.filePath(QStringLiteral("quick_volume.sqlite")));
    // When this is skipped the screen starts with volumes that are still unread, and the first
    // menu has to wait for them.
    if (readVolumes) awaitTask(volumes->load());
    in.quickVolumes = volumes.get();
    in.showTrade = [this] { ++tradeShown; };
    // Records the ticket as symbol, side and volume, with 0 for a side or volume that wasn't
    // given: a Buy of 2000 ends in 2000 after the number of the side.
    in.showTicket = [this](const v0::SymbolBrief& b, std::optional<v0::Side> side, std::optional<int64_t> v) {
      tickets << QStringLiteral("%1 %2 %3").arg(QString::fromStdString(b.name())).arg(side ? int(*side) : 0).arg(v.value_or(0));
    };
    build(std::move(in));
    ASSERT_TRUE(ready());
    ASSERT_TRUE(subscribed("EURUSD"));
  }

  // Null both when no menu is open and when the menu lacks the entry, so it can be polled while a
  // menu is still on its way.
  MenuLineWidget* entry(const char* key) {
    return screen->openMenu() ? screen->openMenu()->findChild<MenuLineWidget*>(QString::fromLatin1(key)) : nullptr;
  }
  // Needs an open menu, unlike entry().
  QStringList keys() {
    QStringList out;
    for (auto* line : screen->openMenu()->findChildren<MenuLineWidget*>()) out << line->entry().key;
    return out;
  }
  // Calls the handler directly, without a mouse event and without a look at the enabled flag. A
  // test that cares about the flag checks it itself. The entry isn't used after the call, since
  // the tap may close its menu.
  void press(const char* key) {
    MenuLineWidget* e = entry(key);
    ASSERT_TRUE(e) << key;
    ASSERT_TRUE(e->onTap) << key;
    e->onTap();
    settle(20);
  }
  // Collects all new orders the gateway has received in this test, so the counts add up over
  // several presses.
  QList<v0::NewOrder> sent() const {
    QList<v0::NewOrder> out;
    for (const auto& m : gateway.receivedOf(Body::kNewOrder)) out << m.new_order();
    return out;
  }

  GatewayOrders orders{gateway};
  QkThemeController theme;
  std::unique_ptr<SettingsController> settings;
  std::unique_ptr<OrderOutbox> outbox;
  std::unique_ptr<QuickVolumes> volumes;
  QStringList tickets;
  int tradeShown = 0;
};

// A quick Buy in the confirm style from the row menu of a right-click: the
// confirmation window is anchored at the row, not over it, and carries the
// stored symbol spec and the shell's show-trade action.
TEST_F(MarketWatchQuickOrdersTest, AConfirmStyleQuickOrderFromTheRowMenuIsAnchoredAtTheRow) {
  open({.orderStyleDesktop = QStringLiteral("confirm")});
  tick("EURUSD", 108'000, 108'012);
  DesktopQuoteRow* row = screen->rowOf(QStringLiteral("EURUSD"));
  ASSERT_TRUE(row);
  const QPoint at(60, row->height() / 2);
  // A real right-click, not showRowMenu(), so the path from the row's mouse event to the window's
  // anchor is covered as a whole.
  QTest::mousePress(row, Qt::RightButton, {}, at);
  QTest::mouseRelease(row, Qt::RightButton, {}, at);
  ASSERT_TRUE(waitFor([&] { return entry("quote-menu-quick-buy") != nullptr; }));
  press("quote-menu-quick-buy");
  ASSERT_TRUE(waitFor([&] { return openConfirmWindowWidget() != nullptr; }));
  ConfirmWindow* w = openConfirmWindowWidget();
  EXPECT_TRUE(w->request().onShowTrade) << "an unconfirmed order can offer Show in Trade";
  w->request().onShowTrade();
  EXPECT_EQ(tradeShown, 1);
  // The spec may or may not have arrived by now, so the check is that the window has one exactly
  // when the panel's state does.
  EXPECT_EQ(w->request().spec.has_value(), screen->state().specOf(QStringLiteral("EURUSD")) != nullptr);
  settle(20);
  // The row and the confirmation window are compared in global coordinates, after a pause that
  // lets the window take its place.
  const QRect rowBox(row->mapToGlobal(QPoint(0, 0)), row->size());
  const QRect box(w->mapToGlobal(QPoint(0, 0)), w->size());
  EXPECT_FALSE(box.intersects(rowBox)) << "the window leaves its row in view";
  if (auto h = openConfirmWindow()) h->close();
  settle(20);
}

TEST_F(MarketWatchQuickOrdersTest, OneClickSellsAtTheShownBidOnce) {
  open({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5});
  const QPoint at = screen->mapToGlobal(QPoint(40, 80));

  // Before a price the entries are there, off, with the reason under them.
  screen->showRowMenu(at, QStringLiteral("EURUSD"));
  ASSERT_TRUE(entry("quote-menu-quick-sell"));
  EXPECT_FALSE(entry("quote-menu-quick-sell")->entry().enabled);
  EXPECT_EQ(entry("quote-menu-quick-buy")->entry().detail,
            QStringLiteral("No current price for EURUSD. Trading resumes when prices return."));
  // The old menu has to be gone before the next one opens, or entry() could still find the entries
  // made without a price.
  screen->openMenu()->close();
  settle(20);

  tick("EURUSD", 108'000, 108'012);
  screen->showRowMenu(at, QStringLiteral("EURUSD"));
  const QStringList k = keys();
  ASSERT_GE(k.size(), 4);
  // Under the title, before New order.
  EXPECT_EQ(k.mid(0, 3), (QStringList{QStringLiteral("quote-menu-title"), QStringLiteral("quote-menu-quick-sell"),
                                      QStringLiteral("quote-menu-quick-buy")}));
  EXPECT_EQ(k.indexOf(QStringLiteral("quote-menu-new-order")), 4);  // after the divider
  // This refers to data inside the menu's widget, so it is read before the press that may close
  // the menu.
  const MenuEntry& sell = entry("quote-menu-quick-sell")->entry();
  EXPECT_EQ(sell.label, QStringLiteral("Sell 0.10 EURUSD"));
  EXPECT_EQ(sell.hint, QStringLiteral("One click"));
  EXPECT_EQ(sell.iconRole, QkColorRole::sell);
  EXPECT_TRUE(sell.enabled);
  EXPECT_EQ(entry("quote-menu-quick-buy")->entry().label, QStringLiteral("Buy 0.10 EURUSD"));

  press("quote-menu-quick-sell");
  ASSERT_TRUE(waitFor([&] { return sent().size() == 1; }));
  // The wait ends at the first order; the extra time would let a second one arrive, and the count
  // must still be 1.
  settle(50);
  const QList<v0::NewOrder> s = sent();
  ASSERT_EQ(s.size(), 1);
  EXPECT_EQ(s[0].symbol(), "EURUSD");
  EXPECT_EQ(s[0].type(), v0::ORDER_TYPE_MARKET);
  EXPECT_EQ(s[0].side(), v0::SIDE_SELL);
  // A Sell takes the bid, 108000, not the ask of 108012.
  EXPECT_EQ(s[0].price(), 108'000);
  EXPECT_EQ(s[0].volume(), 1000);
  EXPECT_EQ(s[0].max_deviation_points(), 0u);
  EXPECT_TRUE(tickets.isEmpty());
}

TEST_F(MarketWatchQuickOrdersTest, ConfirmSendsNothingAndTicketOpensTheTicketWithSideAndVolume) {
  open({.orderStyleDesktop = QStringLiteral("confirm")});
  tick("EURUSD", 108'000, 108'012);
  const QPoint at = screen->mapToGlobal(QPoint(40, 80));
  screen->showRowMenu(at, QStringLiteral("EURUSD"));
  EXPECT_EQ(entry("quote-menu-quick-buy")->entry().hint, QStringLiteral("Confirm"));
  press("quote-menu-quick-buy");
  // Gives a wrongly sent order time to reach the gateway before the test looks for none.
  settle(50);
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_TRUE(tickets.isEmpty());
  // The confirmation window asks instead, with the row's quote.
  ConfirmWindow* confirm = openConfirmWindowWidget();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->request().side, v0::SIDE_BUY);
  EXPECT_EQ(confirm->request().brief.name(), "EURUSD");
  // A Buy takes the ask.
  EXPECT_EQ(confirm->livePrice(), 108'012);
  openConfirmWindow()->close();

  peer().send(accountSettingsPush(accountSettingsOf({.orderStyleDesktop = QStringLiteral("ticket")})));
  // The menu opened next must see the new style, so the test waits for the push to arrive. The
  // settings can be empty, hence the first check.
  ASSERT_TRUE(waitFor([&] { return settings->accountSettings() && settings->accountSettings()->orderStyleDesktop() == OrderStyle::ticket; }));
  screen->showRowMenu(at, QStringLiteral("EURUSD"));
  EXPECT_EQ(entry("quote-menu-quick-sell")->entry().hint, QStringLiteral("Ticket"));
  press("quote-menu-quick-sell");
  EXPECT_EQ(tickets, (QStringList{QStringLiteral("EURUSD %1 1000").arg(int(v0::SIDE_SELL))}));
  EXPECT_TRUE(sent().isEmpty());
}

TEST_F(MarketWatchQuickOrdersTest, TheOpenMenuFollowsTheQuickVolumesAsTheyLoadAndChange) {
  {
    // A volume stored by an earlier run.
    QuickVolumes before(dir.filePath(QStringLiteral("quick_volume.sqlite")));
    awaitTask(before.load());
    before.setUnits(QStringLiteral("EURUSD"), 3000);
    // Waits for the close, so the volume is stored before open() uses the same file.
    awaitTask(before.close());
  }
  open({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5}, {}, false);
  tick("EURUSD", 108'000, 108'012);
  // The rest of the test means something only if the volumes are still unread here.
  ASSERT_FALSE(volumes->loaded());
  screen->showRowMenu(screen->mapToGlobal(QPoint(40, 80)), QStringLiteral("EURUSD"));
  // Asked before the first read ends: the menu waits for it and never
  // offers the default volume.
  ASSERT_TRUE(waitFor([&] { return entry("quote-menu-quick-sell") != nullptr; }));
  EXPECT_TRUE(volumes->ready());
  // The stored 3000 units read as 0.30; the default of 1000 would read as 0.10.
  EXPECT_EQ(entry("quote-menu-quick-sell")->entry().label, QStringLiteral("Sell 0.30 EURUSD"));
  EXPECT_EQ(entry("quote-menu-quick-buy")->entry().label, QStringLiteral("Buy 0.30 EURUSD"));
  EXPECT_EQ(entry("quote-menu-quick-buy")->entry().hint, QStringLiteral("One click"));
  EXPECT_EQ(entry("quote-menu-new-order")->entry().label, QStringLiteral("New order"));

  // A change made elsewhere (the quick panel) while the menu is open.
  volumes->setUnits(QStringLiteral("EURUSD"), 12'500);
  // 12500 / 10000 = 1.25. The label changes in the open menu, with no need to open it again.
  ASSERT_TRUE(waitFor([&] { return entry("quote-menu-quick-buy")->entry().label == QStringLiteral("Buy 1.25 EURUSD"); }));
  // The entry must still be wide enough for its new text.
  EXPECT_GE(entry("quote-menu-quick-buy")->width(), entry("quote-menu-quick-buy")->sizeHint().width());
  press("quote-menu-quick-buy");
  ASSERT_TRUE(waitFor([&] { return sent().size() == 1; }));
  // The order carries the changed volume, not the 3000 the menu opened with.
  EXPECT_EQ(sent()[0].volume(), 12'500);
  EXPECT_EQ(sent()[0].side(), v0::SIDE_BUY);
  EXPECT_EQ(sent()[0].price(), 108'012);
}

TEST_F(MarketWatchQuickOrdersTest, AnOutboxThatCannotOpenGivesNoQuickEntriesAndNoTicket) {
  // The task raises its error when awaited. The menu still opens, but without the quick entries.
  open({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5}, [] { return failedOutbox(); });
  tick("EURUSD", 108'000, 108'012);
  screen->showRowMenu(screen->mapToGlobal(QPoint(40, 80)), QStringLiteral("EURUSD"));
  ASSERT_TRUE(screen->openMenu());
  EXPECT_FALSE(entry("quote-menu-quick-sell"));
  EXPECT_FALSE(entry("quote-menu-quick-buy"));
  // New order stays in the menu; pressing it leads to a note in the window instead of a ticket.
  press("quote-menu-new-order");
  EXPECT_TRUE(tickets.isEmpty());
  QWidget* note = currentQuickNote(window.get());
  ASSERT_TRUE(note);
  auto* toast = note->findChild<QuickToast*>();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->plainText(),
            QStringLiteral("Couldn't open this device's order store, so orders can't be placed or closed."));
  EXPECT_TRUE(sent().isEmpty());
}

TEST_F(MarketWatchQuickOrdersTest, MenuAndTicketWaitForTheOutboxToOpen) {
  // The gate is a local variable and the screen outlives it until TearDown, so the release further
  // down has to come before the test ends.
  OutboxGate gate;
  open({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5},
       [&gate] { return throughGate(&gate); });
  tick("EURUSD", 108'000, 108'012);
  const QPoint at = screen->mapToGlobal(QPoint(40, 80));
  screen->showRowMenu(at, QStringLiteral("EURUSD"));
  EXPECT_FALSE(screen->openMenu()) << "the menu waits for the outbox";
  // The request is already remembered, although no menu is shown yet.
  EXPECT_EQ(screen->rowMenuSymbol(), QStringLiteral("EURUSD"));
  // True means that the request was taken, not that a ticket is open.
  EXPECT_TRUE(screen->openTicketFor(QStringLiteral("EURUSD"), v0::SIDE_BUY, 2000));
  settle(20);
  EXPECT_TRUE(tickets.isEmpty()) << "the ticket waits for the outbox";

  // One release lets both the menu and the ticket go on.
  gate.release(outbox.get());
  settle(20);
  // The side and the volume given before the release reach the ticket unchanged.
  EXPECT_EQ(tickets, (QStringList{QStringLiteral("EURUSD %1 2000").arg(int(v0::SIDE_BUY))}));
  ASSERT_TRUE(screen->openMenu());
  ASSERT_TRUE(entry("quote-menu-quick-sell"));
  EXPECT_TRUE(entry("quote-menu-quick-sell")->entry().enabled);
  press("quote-menu-quick-sell");
  ASSERT_TRUE(waitFor([&] { return sent().size() == 1; }));
  EXPECT_EQ(sent()[0].price(), 108'000);
}

TEST_F(MarketWatchQuickOrdersTest, WithoutAnOutboxTheMenuHasNoQuickEntries) {
  // Skips open(), so the screen gets no way to an outbox, no settings and no quick volumes. New
  // order is offered all the same.
  online();
  build();
  ASSERT_TRUE(ready());
  screen->showRowMenu(screen->mapToGlobal(QPoint(40, 80)), QStringLiteral("EURUSD"));
  ASSERT_TRUE(screen->openMenu());
  EXPECT_FALSE(entry("quote-menu-quick-sell"));
  EXPECT_TRUE(entry("quote-menu-new-order"));
}

}  // namespace
}  // namespace qk::test
