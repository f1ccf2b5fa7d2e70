// The Trade tab on real stores, a real outbox on outbox.sqlite and a real
// connection to the local test gateway; its own countdowns on virtual time.
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_text_view.h"
#include "trade/ticket/quick_toast.h"

#include "core/frame_clock.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/toolbox_table.h"
#include "qk_ui/theme/app_theme.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_settings.h"
#include "trade/outbox_fixture.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_fixture.h"
#include "trade/positions_store.h"
#include "trade/confirm/confirm_window.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/shared_outbox.h"
#include "trade/toolbox_trade.h"
#include "trade/trade_slot.h"
#include "trade/trade_sort_store.h"

namespace qk::test {
namespace {

// Base time in microseconds for the positions' open times. Tests with several rows add 1, 2 and so
// on, so no two of their positions share an open time.
constexpr int64_t kT0 = 1'767'225'600'000'000LL;

// Wires one ToolboxTrade to live stores for each test. Orders leave through the outbox and are
// read back from the gateway with closes() and newOrders(), while server pushes go in through
// send(). A test fills closeWindow or cachedDigitsOf first if it needs them, then calls show()
// once, then works on tab. Gateway traffic runs in real time and needs waitFor, but the tab's
// countdowns move only when uiClock is advanced.
class ToolboxTradeTest : public OutboxFixture {
 protected:
  void SetUp() override {
    OutboxFixture::SetUp();
    QkMotion::setReduceMotion(true);
  }
  void TearDown() override {
    // The confirmation window's request holds a raw outbox pointer, so the window is closed while
    // the outbox is still there.
    if (auto handle = openConfirmWindow()) handle->close();
    // Widgets go before what they point to: the tab holds raw pointers to the stores and a
    // TradeSlot is built on the shared outbox. The stores in turn are built on the connection, so
    // they go before the base class tears down.
    window.reset();
    shared.reset();
    settings.reset();
    pending.reset();
    positions.reset();
    OutboxFixture::TearDown();
  }

  // Connects, lists the symbols, sends the positions, and shows the tab.
  // listSymbols false: the symbol list has not come (yet).
  ToolboxTrade& show(const std::vector<v0::Position>& list, bool oneClick = false, bool listSymbols = true) {
    // Has to come first, because the stores and settings below are built on conn and outbox.
    openConnected();
    positions = std::make_unique<PositionsStore>(*conn, &frames);
    pending = std::make_unique<PendingOrdersStore>(*conn, &frames);
    pending->attachOutbox(*outbox);
    if (oneClick) {
      AccountSettingsFields f;
      f.orderStyleDesktop = QStringLiteral("one_click");
      f.oneClickConsentUs = kT0;
      // Pushed before the settings controller exists, so the controller has to pick the style up
      // from what the connection already holds; the wait below makes sure it did before the tab is
      // built.
      send(accountSettingsPush(accountSettingsOf(f)));
    }
    settings = std::make_unique<SettingsController>(*conn, QList<AppLanguage>{AppLanguage::en, AppLanguage::zhHant},
                                                    [this] { return server; }, theme);
    // EXPECT rather than ASSERT here and below: a gtest ASSERT returns without a value, which does
    // not compile in a function that returns a reference.
    if (oneClick) EXPECT_TRUE(waitFor([&] { return settings->orderStyle() == OrderStyle::oneClick; }));
    if (listSymbols) sendSymbols();
    v0::ServerMessage snapshot;
    // The snapshot is sent even when the list is empty, so the tab then knows an account with
    // nothing open.
    snapshot.mutable_snapshot()->mutable_account()->set_currency("USD");
    for (const auto& p : list) *snapshot.mutable_snapshot()->add_positions() = p;
    send(snapshot);

    window = std::make_unique<QWidget>();
    // The fixed size matters to the geometry tests: at 320 high only a few rows of a long list can
    // be in view.
    window->resize(1100, 320);
    QkThemeHost::install(window.get(), AppTheme::light(kTestAccent));
    new SettingsScope(window.get(), settings.get());
    l10n = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // closeWindow and cachedDigitsOf are read here, so setting them after show() has no effect on
    // the tab. With closeWindow left empty the tab asks its own question before a close.
    tab = new ToolboxTrade({.connection = conn.get(),
                            .outbox = outbox.get(),
                            .positions = positions.get(),
                            .pendingOrders = pending.get(),
                            .sort = sort.get(),
                            .openChart = [this](const QString& s) { charts << s; },
                            .openCloseWindow = closeWindow,
                            .cachedDigitsOf = cachedDigitsOf,
                            .clock = &uiClock},
                           window.get());
    layout->addWidget(tab);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *tab;
  }

  // Lists just EURUSD and GBPUSD, both with 5 digits. Tests use XAUUSD or USDCAD when they need a
  // position whose symbol is not listed.
  void sendSymbols() {
    v0::ServerMessage symbols;
    for (const char* name : {"EURUSD", "GBPUSD"}) *symbols.mutable_symbol_list()->add_symbols() = listedSymbol(name, 5, 100'000, "USD");
    send(symbols);
  }

  // The shown price cells (open, SL, TP, now) of a row.
  QStringList prices(int row) const {
    // Reads columns 5 to 8 by position, so a change in the column order has to be followed here.
    // In the result, index 0 is the open price and index 1 the stop loss.
    QStringList out;
    const QList<QkTableCell> cells = tab->table()->cellsAt(row);
    for (int i = 5; i <= 8; ++i) out << std::get<QString>(cells.at(i));
    return out;
  }

  void send(const v0::ServerMessage& m) {
    // Counted before sending so the arrival cannot be missed. The wait ends when the message has
    // been forwarded, which need not mean that the table shows it, so callers still wait for the
    // rows they expect.
    const int before = forwarded.size();
    peer().send(m);
    ASSERT_TRUE(waitFor([&] { return forwarded.size() > before; }));
  }

  // Holds the closes received since the gateway started, not since the last call, so a test that
  // closes twice expects 1 and then 2.
  QList<v0::ClosePosition> closes() const {
    QList<v0::ClosePosition> out;
    for (const auto& m : gateway.receivedOf(Body::kClosePosition)) out << m.close_position();
    return out;
  }
  int newOrders() const { return gateway.countOf(Body::kNewOrder); }

  void confirmQuestion() {
    // A failed ASSERT leaves only this helper; the test itself carries on.
    ASSERT_TRUE(tab->question());
    QTest::keyClick(tab->question(), Qt::Key_Return);
  }
  // Joins the texts of all text views in the tab's own toast, or gives an empty string when no
  // toast is up.
  QString toastText() const {
    if (!tab->toast()) return {};
    QString all;
    for (auto* v : tab->toast()->findChildren<QkTextView*>()) all += v->plainText();
    return all;
  }
  // The text of the newest close notice toast shown in the window.
  QString noticeText(const char* key) const {
    // Searches the whole window rather than the tab, so notices of a TradeSlot's tab are found as
    // well. Toasts under a hidden parent are skipped, and of several matches the last one found
    // wins.
    QString text;
    for (auto* t : tab->window()->findChildren<QuickToast*>()) {
      if (t->spec().key == QLatin1String(key) && t->parentWidget() && t->parentWidget()->isVisible()) text = t->plainText();
    }
    return text;
  }
  // Row keys from top to bottom as shown, each "pos-" followed by the position id.
  QStringList rowKeys() const {
    QStringList keys;
    for (const auto& r : tab->table()->fields().rows) keys << r.key;
    return keys;
  }

  // A buy opened at 110'000, which reads 1.10000 with 5 digits. Volumes count 10'000 to the lot:
  // 2'500 is 0.25 lots and 700 is 0.07.
  static v0::Position pos(uint64_t id, const char* symbol, int64_t volume, int64_t openTs, int64_t profit = 0) {
    return positionOf(id, symbol, v0::SIDE_BUY, volume, 110'000, openTs, profit);
  }

  // Drives the tab's countdowns and stands still until a test advances it. Frames have a clock of
  // their own, so moving a countdown on does not move frame time.
  VirtualClock uiClock;
  VirtualClock frameTime;
  FrameClock frames{frameTime, false};
  QkThemeController theme;
  std::unique_ptr<PositionsStore> positions;
  std::unique_ptr<PendingOrdersStore> pending;
  std::unique_ptr<TradeSortStore> sort = TradeSortStore::memory();
  std::unique_ptr<SettingsController> settings;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<SharedOutbox> shared;
  // Both l10n and tab belong to the window and are valid only while it lives.
  LocalizationScope* l10n = nullptr;
  ToolboxTrade* tab = nullptr;
  QStringList charts;
  std::function<void(const DisplayPosition&, const QRect&)> closeWindow;
  std::function<std::optional<int>(const QString&)> cachedDigitsOf;
};

TEST_F(ToolboxTradeTest, BeforeTheSymbolListPricesUseTheCachedDigitsOrADash) {
  cachedDigitsOf = [](const QString& symbol) -> std::optional<int> {
    if (symbol == QLatin1String("EURUSD")) return 5;
    return std::nullopt;
  };
  v0::Position cached = pos(1, "EURUSD", 1000, kT0);
  cached.set_sl(108'496);
  v0::Position unknown = pos(2, "GBPUSD", 1000, kT0 + 1);
  unknown.set_open_price(127'000);
  show({cached, unknown}, false, false);
  ASSERT_EQ(rowKeys().size(), 2);
  // Rows are found by key because their order is not the point here; indexOf gives -1 for a
  // missing row, which the checks below catch before it is used as an index.
  const int eur = int(rowKeys().indexOf(QStringLiteral("pos-1")));
  const int gbp = int(rowKeys().indexOf(QStringLiteral("pos-2")));
  ASSERT_GE(eur, 0);
  ASSERT_GE(gbp, 0);
  // With 5 cached digits 108'496 reads 1.08496. The last two cells are dashes because no take
  // profit is set and no price was sent.
  EXPECT_EQ(prices(eur), (QStringList{"1.10000", "1.08496", "—", "—"}));
  EXPECT_EQ(prices(gbp), (QStringList{"—", "—", "—", "—"})) << "never the raw integer";
  // The late list brings GBPUSD's 5 digits, so 127'000 turns from a dash into 1.27000, while the
  // EURUSD text from the cached digits stays the same.
  sendSymbols();
  ASSERT_TRUE(waitFor([&] { return prices(gbp).first() == QStringLiteral("1.27000"); }));
  EXPECT_EQ(prices(eur).first(), QStringLiteral("1.10000"));
}

// With nothing open the tab says so, its words inset from the panel's edges.
TEST_F(ToolboxTradeTest, TheEmptyTextIsInsetFromTheEdges) {
  ToolboxTrade& t = show({});
  QkTextView* status = nullptr;
  ASSERT_TRUE(waitFor([&] {
    status = t.findChild<QkTextView*>(QStringLiteral("trade-status"));
    return status && status->isVisible() && !status->plainText().isEmpty();
  }));
  EXPECT_EQ(status->plainText(), textsAt(&t).tradeEmpty());
  const QPoint at = status->mapTo(&t, QPoint(0, 0));
  EXPECT_EQ(at.x(), 12);
  EXPECT_EQ(at.y(), 10);
  // Maps the point just past the text's right edge. At most, not equal, because the text view may
  // be narrower than the space it has.
  EXPECT_LE(status->mapTo(&t, QPoint(status->width(), 0)).x(), t.width() - 12);
}

TEST_F(ToolboxTradeTest, AOneClickCloseWritesOneClosePositionAtOnce) {
  ToolboxTrade& t = show({pos(11, "EURUSD", 2'500, kT0)}, true);
  // The gateway holds its answers back, which keeps the close in flight so that the further
  // presses meet an unanswered one.
  orders.hold(true);
  t.pressClose(11);
  t.pressClose(11);  // a second press while the first is on its way
  ASSERT_TRUE(waitFor([&] { return closes().size() == 1; }));
  EXPECT_FALSE(t.question()) << "one click asks nothing";
  EXPECT_EQ(closes()[0].position_id(), 11u);
  // A full close carries volume 0 and gives the size the user saw, 2'500, in expected_volume.
  EXPECT_EQ(closes()[0].volume(), 0);
  EXPECT_EQ(closes()[0].expected_volume(), 2'500);
  EXPECT_EQ(t.table()->fields().rows[0].state, QkTableRowState::closing);
  t.pressClose(11);
  // A wrongly sent second close would need time to reach the gateway; without this pause the count
  // could pass too early.
  settle(50);
  EXPECT_EQ(closes().size(), 1);
  orders.release();
  // Once confirmed, the close toast.
  EXPECT_TRUE(waitFor([&] { return noticeText("close-toast").startsWith("Closed 0.25 EURUSD at "); }));
  auto closed = pos(11, "EURUSD", 2'500, kT0);
  // The row goes when a position update marks the position closed. The test sends that update
  // itself, separately from the answer to the order.
  closed.set_closed(true);
  v0::ServerMessage m;
  *m.mutable_position_update()->mutable_position() = closed;
  send(m);
  EXPECT_TRUE(waitFor([&] { return rowKeys().isEmpty(); }));
}

TEST_F(ToolboxTradeTest, AskingStylesAndTheDeleteKeyAskFirst) {
  ToolboxTrade& t = show({pos(11, "EURUSD", 1'000, kT0)});
  t.pressClose(11);
  ASSERT_TRUE(t.question()) << "click and confirm: a question first";
  settle(50);
  EXPECT_EQ(closes().size(), 0);
  QTest::keyClick(t.question(), Qt::Key_Escape);
  // The question may go away only after the event loop has run, so its end is waited for.
  ASSERT_TRUE(waitFor([&] { return !t.question(); }));
  EXPECT_EQ(closes().size(), 0);

  // Delete acts on the selected row and is a key press, so the tab needs both a selection and the
  // focus.
  t.select(QStringLiteral("pos-11"));
  t.setFocus();
  QTest::keyClick(&t, Qt::Key_Delete);
  confirmQuestion();
  ASSERT_TRUE(waitFor([&] { return closes().size() == 1; }));
  settle(50);
  EXPECT_EQ(closes().size(), 1);
}

// The tab as the shell shows it: its closes go through the close-mode
// confirmation window, or the close notice for a symbol that is not listed.
TEST_F(ToolboxTradeTest, TheSlotsCloseOpensTheConfirmationWindowInCloseMode) {
  v0::Position unlisted = pos(12, "XAUUSD", 500, kT0 + 1);
  unlisted.set_side(v0::SIDE_SELL);
  show({pos(11, "EURUSD", 1'000, kT0), unlisted});
  // Kept because the next line moves the outbox away and leaves the fixture's pointer null; the
  // address shows later that the window uses the same outbox.
  OrderOutbox* raw = outbox.get();
  shared = std::make_unique<SharedOutbox>([this]() -> QCoro::Task<std::unique_ptr<OrderOutbox>> { co_return std::move(outbox); });
  ASSERT_TRUE(waitFor([&] { return shared->outbox() == raw; }));
  // The fixture's own tab would otherwise stay visible beside the slot's. It still points to the
  // outbox, which lives on inside shared.
  tab->hide();
  auto* slot = new TradeSlot(*shared, {.connection = conn.get(), .positions = positions.get(), .pendingOrders = pending.get(),
                                       .sort = sort.get(), .clock = &uiClock},
                             window.get());
  window->layout()->addWidget(slot);
  // The slot shows its tab only some time after it is made, so trade() can be null until then.
  ASSERT_TRUE(waitFor([&] { return slot->trade() && slot->trade()->isVisible(); }));

  slot->trade()->pressClose(11);
  ASSERT_TRUE(waitFor([] { return openConfirmWindowWidget() != nullptr; }));
  // A reference into the window's widget, so each check on r has to come before the window is
  // closed.
  const ConfirmRequest& r = openConfirmWindowWidget()->request();
  EXPECT_EQ(r.kind, ConfirmKind::close);
  // Closing a buy means selling, so the request's side is the opposite of the position's.
  EXPECT_EQ(r.side, v0::SIDE_SELL);
  EXPECT_EQ(r.volume, 1'000);
  EXPECT_EQ(r.brief.name(), "EURUSD");
  EXPECT_EQ(r.outbox, raw);
  ASSERT_TRUE(r.position && r.position->position);
  EXPECT_EQ(r.position->position->position_id(), 11u);
  EXPECT_EQ(r.position->currency, QStringLiteral("USD"));
  EXPECT_EQ(tab->question(), nullptr);
  EXPECT_EQ(slot->trade()->question(), nullptr) << "no question of the tab's own";
  openConfirmWindow()->close();
  // The old window has to be gone first, or the last check could not tell it from one opened for
  // XAUUSD.
  ASSERT_TRUE(waitFor([] { return openConfirmWindowWidget() == nullptr; }));

  // Opening the close of an unlisted symbol shows the notice, no window.
  slot->trade()->select(QStringLiteral("pos-12"));
  slot->trade()->setFocus();
  QTest::keyClick(slot->trade(), Qt::Key_Delete);
  EXPECT_TRUE(waitFor([&] { return noticeText("close-notice") == "XAUUSD is not in your symbol list. Can't close it here."; }));
  EXPECT_EQ(openConfirmWindowWidget(), nullptr);
}

TEST_F(ToolboxTradeTest, TheCloseWindowPointsAtThePressedCloseButton) {
  QList<std::pair<uint64_t, QRect>> opened;
  // Stands in for the confirmation window and records what it is given. It must be set before
  // show(), which hands it to the tab.
  closeWindow = [&](const DisplayPosition& p, const QRect& anchor) { opened << std::pair{p.id(), anchor}; };
  ToolboxTrade& t = show({pos(11, "EURUSD", 1'000, kT0), pos(12, "GBPUSD", 2'000, kT0 + 1)});
  QWidget* button = nullptr;
  for (auto* b : t.findChildren<QWidget*>(QStringLiteral("row-action-close"))) {
    if (b->isVisible()) button = b;  // the lower row's
  }
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  ASSERT_EQ(opened.size(), 1);
  // The anchor is the button's rectangle in screen coordinates, not in those of the tab.
  EXPECT_EQ(opened[0].second, QRect(button->mapToGlobal(QPoint()), button->size()));
  EXPECT_NE(opened[0].second.top(), t.mapToGlobal(QPoint()).y()) << "not the top of the tab";

  // The Delete key points at the selected row's button too.
  t.select(QStringLiteral("pos-11"));
  t.setFocus();
  QTest::keyClick(&t, Qt::Key_Delete);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1].first, 11u);
  // A key press has no mouse position, so the anchor comes from closeAnchor(). The checks below
  // make sure that it lies within the tab and is more than a line high.
  EXPECT_EQ(opened[1].second, t.closeAnchor(11));
  EXPECT_TRUE(t.rect().contains(t.mapFromGlobal(opened[1].second.center())));
  EXPECT_GT(opened[1].second.height(), 1);
  // Handing a close to the window sends nothing by itself, even after two requests.
  EXPECT_EQ(closes().size(), 0);
}

TEST_F(ToolboxTradeTest, RefusalsSendNothing) {
  ToolboxTrade& t = show({pos(11, "EURUSD", 1'000, kT0), pos(12, "USDCAD", 1'000, kT0 + 1)}, true);
  // USDCAD is an open position but not a listed symbol. Even with one click on, neither a close
  // nor a reverse gets as far as an order.
  t.pressClose(12);
  EXPECT_EQ(noticeText("close-notice"), "USDCAD is not in your symbol list. Can't close it here.");
  t.askReverse(12);
  EXPECT_FALSE(t.question());
  peer().abort();
  // The press has to come after the connection has noticed the loss; before that the tab could
  // still take itself to be online.
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  t.pressClose(11);
  EXPECT_EQ(noticeText("close-offline"), "Not connected. You can close when prices update.");
  t.askCloseAll();
  EXPECT_FALSE(t.question());
  settle(50);
  EXPECT_EQ(closes().size(), 0);
  EXPECT_EQ(newOrders(), 0);
}

TEST_F(ToolboxTradeTest, ABulkCloseUndoneInTimeSendsNothingOtherwiseOneClosePerPosition) {
  ToolboxTrade& t = show({pos(11, "EURUSD", 1'000, kT0), pos(12, "GBPUSD", 2'000, kT0 + 1),
                          pos(13, "EURUSD", 3'000, kT0 + 2)},
                         true);
  t.askCloseAll();
  confirmQuestion();
  // Exact text is possible because uiClock has not moved since the confirmation.
  EXPECT_EQ(toastText(), "Closing 3 positions in 2 s");
  uiClock.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(toastText(), "Closing 3 positions in 1 s");
  ASSERT_TRUE(t.toast()->actionButton());
  QTest::mouseClick(t.toast()->actionButton(), Qt::LeftButton);
  EXPECT_EQ(toastText(), "Undone. Nothing was sent.");
  // Goes well past the 2 s end, which shows that the undo cancelled the countdown and did not just
  // hide the toast.
  uiClock.advance(std::chrono::seconds(5));
  settle(50);
  EXPECT_EQ(closes().size(), 0);

  t.askCloseAll();
  confirmQuestion();
  // Tests the boundary on both sides: at 1999 ms nothing has gone out, and the one millisecond
  // more sends all three.
  uiClock.advance(std::chrono::milliseconds(1999));
  settle(50);
  EXPECT_EQ(closes().size(), 0) << "nothing before the 2 s end";
  uiClock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return closes().size() == 3; }));
  // Compared as a set because the order of the closes does not matter. Three messages with three
  // different ids mean one close per position.
  std::set<uint64_t> ids;
  for (const auto& c : closes()) ids.insert(c.position_id());
  EXPECT_EQ(ids, (std::set<uint64_t>{11, 12, 13}));
  ASSERT_TRUE(waitFor([&] { return toastText() == "Closed 3 of 3 positions"; }));
}

TEST_F(ToolboxTradeTest, AReverseOpensTheOppositePositionOnlyOnceItsCloseIsConfirmed) {
  ToolboxTrade& t = show({pos(11, "EURUSD", 1'500, kT0), pos(12, "GBPUSD", 700, kT0 + 1)}, true);
  // The close is refused: nothing new opens.
  orders.script({OrderStep::report(v0::ORDER_STATUS_REJECTED)});
  // Meets the scripted rejection, so the reverse has to stop after its close and report it.
  t.askReverse(11);
  confirmQuestion();
  ASSERT_TRUE(waitFor([&] { return closes().size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return toastText().contains("was not confirmed"); }));
  settle(50);
  EXPECT_EQ(newOrders(), 0);

  // With the answer held back, the close of position 12 is sent but unanswered, which is the
  // moment when opening the opposite side would be too early.
  orders.hold(true);
  t.askReverse(12);
  confirmQuestion();
  // Two in all, as the refused close of position 11 is still counted.
  ASSERT_TRUE(waitFor([&] { return closes().size() == 2; }));
  settle(50);
  EXPECT_EQ(newOrders(), 0) << "not before the close is answered";
  orders.release();
  ASSERT_TRUE(waitFor([&] { return newOrders() == 1; }));
  const v0::NewOrder o = gateway.receivedOf(Body::kNewOrder).front().new_order();
  EXPECT_EQ(o.symbol(), "GBPUSD");
  EXPECT_EQ(o.side(), v0::SIDE_SELL);
  EXPECT_EQ(o.type(), v0::ORDER_TYPE_MARKET);
  // The new order has the size of the closed position, 700, which the toast shows as 0.07 lots.
  EXPECT_EQ(o.volume(), 700);
  ASSERT_TRUE(waitFor([&] { return toastText() == "Reversed GBPUSD: sell 0.07 lots"; }));
}

TEST_F(ToolboxTradeTest, HeaderSortIsKeptInTheStoreAndTheTabFollowsALanguageChange) {
  ToolboxTrade& t = show({pos(11, "GBPUSD", 1'000, kT0, 5), pos(12, "EURUSD", 3'000, kT0 + 1, -7),
                          pos(13, "EURUSD", 2'000, kT0 + 2, 9)});
  EXPECT_EQ(rowKeys(), (QStringList{"pos-11", "pos-12", "pos-13"}));
  const int volume = int(tradeColumnNames().indexOf("volume"));
  // Calls what a header click calls. Repeated on one column it goes from ascending to descending
  // to no sort: volumes 1'000, 2'000, 3'000 give 11, 13, 12, then the reverse, then the first
  // order again.
  t.table()->fields().onSort(volume);
  EXPECT_EQ(sort->sort().value().positions, (SectionSort{"volume", false}));
  EXPECT_EQ(rowKeys(), (QStringList{"pos-11", "pos-13", "pos-12"}));
  t.table()->fields().onSort(volume);
  EXPECT_EQ(rowKeys(), (QStringList{"pos-12", "pos-13", "pos-11"}));
  t.table()->fields().onSort(volume);
  EXPECT_FALSE(sort->sort().value().positions);
  EXPECT_EQ(rowKeys(), (QStringList{"pos-11", "pos-12", "pos-13"}));
  // Ascending by profit, -7, 5, 9, gives 12, 11, 13, the order that must still hold after the
  // language change.
  t.table()->fields().onSort(int(tradeColumnNames().indexOf("profit")));

  // Rows: menu entries for a position.
  const QList<QkMenuItem> menu = t.positionMenu(12);
  QStringList labels;
  for (const auto& i : menu) labels << i.label;
  EXPECT_EQ(labels, (QStringList{"Modify", "Close", "Reverse", "Open chart", "Close all"}));
  EXPECT_FALSE(menu[0].enabled) << "no modify dialog yet";
  menu[3].onTap();
  EXPECT_EQ(charts, QStringList{"EURUSD"});

  pump();
  const QImage en = checkedGrab(window.get());
  EXPECT_FALSE(en.isNull());
  EXPECT_EQ(t.table()->fields().columns.front().title, "Symbol");
  l10n->setLocale(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(t.table()->fields().columns.front().title, "產品");
  EXPECT_EQ(t.table()->fields().columns.back().title, "盈虧");
  EXPECT_EQ(rowKeys(), (QStringList{"pos-12", "pos-11", "pos-13"})) << "the sort stays";
  pump();
  const QImage zh = checkedGrab(window.get());
  // The pictures are written only when a screenshot directory is set; the grabs are made either
  // way.
  if (const QString dir = screenshotDir(); !dir.isEmpty()) {
    en.save(dir + "/toolbox-trade-en.png");
    zh.save(dir + "/toolbox-trade-zh.png");
  }
}

// Live figures in a sorted table: a change of the sorted column's value
// re-sorts and keeps the selected row; a change elsewhere updates that
// row's texts in place, in the same order.
TEST_F(ToolboxTradeTest, AFigureChangeReSortsASortedTableAndKeepsTheSelection) {
  ToolboxTrade& t = show({pos(11, "GBPUSD", 1'000, kT0, 5), pos(12, "EURUSD", 3'000, kT0 + 1, -7),
                          pos(13, "EURUSD", 2'000, kT0 + 2, 9)});
  const int profit = int(tradeColumnNames().indexOf("profit"));
  t.table()->fields().onSort(profit);
  t.table()->fields().onSort(profit);  // descending
  ASSERT_EQ(rowKeys(), (QStringList{"pos-13", "pos-11", "pos-12"}));
  t.select(QStringLiteral("pos-12"));
  // Remembered instead of named, since the state depends on whether the tab has the focus. The
  // later checks only need it to move with the row.
  const QkTableRowState chosen = t.table()->fields().rows[2].state;  // selected, or focused with the focus
  ASSERT_NE(chosen, QkTableRowState::rest);
  const auto update = [&](v0::Position p) {
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = p;
    send(m);
  };
  const QString before = std::get<QString>(t.table()->cellsAt(2).at(profit));
  // The profit jumps from -7 to far above 9 and 5, so the row must move from the bottom to the
  // top.
  update(pos(12, "EURUSD", 3'000, kT0 + 1, 2'000'000'000));
  ASSERT_TRUE(waitFor([&] { return rowKeys() == QStringList({"pos-12", "pos-13", "pos-11"}); }));
  EXPECT_EQ(t.selectedKey(), "pos-12");
  EXPECT_EQ(t.table()->fields().rows[0].state, chosen);
  // Row 2 now holds pos-11. A selection kept by index instead of by key would still be marked
  // here.
  EXPECT_EQ(t.table()->fields().rows[2].state, QkTableRowState::rest) << "the old place of the selection";
  EXPECT_NE(std::get<QString>(t.table()->cellsAt(0).at(profit)), before);

  // A stop loss is not what the rows are sorted by: same order, new text.
  auto withSl = pos(11, "GBPUSD", 1'000, kT0, 5);
  // 111'000 reads 1.11000. Position 11 is in row 2 at this point, so its text must change there
  // and not in the selected row 0.
  withSl.set_sl(111'000);
  update(withSl);
  ASSERT_TRUE(waitFor([&] { return prices(2).at(1) == "1.11000"; }));
  EXPECT_EQ(rowKeys(), (QStringList{"pos-12", "pos-13", "pos-11"}));
  EXPECT_EQ(t.table()->fields().rows[0].state, chosen);
  EXPECT_EQ(prices(0).at(1), QStringLiteral("—"));
}

// A long Snapshot in the tab: action cells only for the rows in view; the
// list replaced by a short one while scrolled down leaves no Close button
// anywhere but on its rows, none over the header; a symbol holding a
// right-to-left override shows neutralised.
TEST_F(ToolboxTradeTest, ALongListReplacedLeavesNoButtonOverTheHeaderAndNamesShowNeutralised) {
  std::vector<v0::Position> many;
  // Ids run from 1000 to 1399, with the two listed symbols taking turns.
  for (int i = 0; i < 400; ++i) many.push_back(pos(uint64_t(1000 + i), i % 2 ? "EURUSD" : "GBPUSD", 1'000, kT0 + i));
  ToolboxTrade& t = show(many);
  ASSERT_TRUE(waitFor([&] { return rowKeys().size() == 400; }));
  frames.runFrame();
  pump();
  auto* scroll = t.findChild<QScrollArea*>(QStringLiteral("trade-table-scroll"));
  ASSERT_TRUE(scroll);
  auto closeButtons = [&] {
    // Buttons given to deleteLater() are still children until this event is handled, so without it
    // findChildren() would count cells that are already dropped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QWidget*> out;
    for (QWidget* b : t.table()->findChildren<QWidget*>(QStringLiteral("row-action-close")))
      if (b->isVisibleTo(t.table())) out << b;
    return out;
  };
  // A loose upper bound: a viewport 280 high gives 10 + 2 = 12, and with the further 18 a limit of
  // 30 buttons, far below the 400 rows.
  const int inView = scroll->viewport()->height() / 28 + 2;
  EXPECT_LE(closeButtons().size(), inView + 2 * 8 + 2) << "cells for the rows in view only";
  // At the bottom the live action cells sit far down the table, so cells left behind by the
  // shorter list would end up in the wrong place.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  pump();
  ASSERT_TRUE(t.table()->actionCellOf(399));

  v0::ServerMessage snapshot;
  snapshot.mutable_snapshot()->mutable_account()->set_currency("USD");
  *snapshot.mutable_snapshot()->add_positions() = pos(7, "EURUSD", 1'000, kT0);
  v0::Position odd = pos(8, "GBPUSD", 1'000, kT0 + 1);
  // U+202E is the right-to-left override, which would make the letters after it display in reverse
  // order.
  odd.set_symbol("\u202E" "DSUROUE");
  *snapshot.mutable_snapshot()->add_positions() = odd;
  send(snapshot);
  ASSERT_TRUE(waitFor([&] {
    // Frames are run by hand inside the wait, so a list that is taken over on a frame can reach
    // the table.
    frames.runFrame();
    return rowKeys() == (QStringList{"pos-7", "pos-8"});
  }));
  pump();
  const QList<QWidget*> shown = closeButtons();
  ASSERT_EQ(shown.size(), 2);
  for (QWidget* b : shown) {
    const QPoint at = b->mapTo(t.table(), QPoint());
    EXPECT_GE(at.y(), int(t.table()->headerHeight())) << "never over the header";
    // With two rows, rowTop(2) is where a third would begin, so both buttons must lie between the
    // header and the end of the second row.
    EXPECT_LT(at.y(), int(t.table()->rowTop(2)));
  }
  const QString name = std::get<QString>(t.table()->cellsAt(1).at(0));
  EXPECT_FALSE(name.contains(QChar(0x202E)));
  // The override is replaced by U+FFFD rather than removed, so the user can see that the name held
  // something odd, and the letters keep their order.
  EXPECT_EQ(name, QString(QChar(0xFFFD)) + QStringLiteral("DSUROUE"));
}

}  // namespace
}  // namespace qk::test
