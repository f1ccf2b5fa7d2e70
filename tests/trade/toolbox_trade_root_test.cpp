// The Trade tab as the app root and its shell wire it: a right-click on a
// position or a pending-order row opens the row menu, and Enter on a
// selected position opens the modify dialog. Both paths select the row
// first, which shows the table anew before the row is read.

#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_text_view.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_messages.h"
#include "core/connection/connection.h"
#include "qk_ui/components/toolbox_table.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/panel_divider.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "shell/toolbox_fit.h"
#include "support/root_app_fixture.h"
#include "trade/changes/modify_dialog.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_fixture.h"
#include "trade/positions_store.h"
#include "trade/toolbox_trade.h"

namespace qk::test {
namespace {

class ToolboxTradeRootTest : public RootAppFixture {
 protected:
  // Sends EURUSD as the symbol list and a Snapshot of a USD account that
  // `fill` gives its positions and orders; returns the Snapshot's now.
  int64_t sendListAndSnapshot(const std::function<void(v0::Snapshot&, int64_t now)>& fill) {
    v0::ServerMessage symbols;
    *symbols.mutable_symbol_list()->add_symbols() = listedSymbol("EURUSD", 5, 100'000, "USD");
    gateway.lastPeer()->send(symbols);
    v0::ServerMessage snapshot = usdAccountSnapshot();
    const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
    fill(*snapshot.mutable_snapshot(), now);
    gateway.lastPeer()->send(snapshot);
    return now;
  }

  // Starts the app, shows its window, and sends two positions and one
  // resting order; answers the Trade tab once its rows are there.
  ToolboxTrade* startWithRows(int morePositions = 0) {
    QkApp* shown = startShownAndActive();
    if (!shown) return nullptr;
    QkApp& root = *shown;
    if (!waitFor([&] { return root.findChild<ToolboxTrade*>() != nullptr && gateway.lastPeer(); })) return nullptr;

    sendListAndSnapshot([&](v0::Snapshot& snapshot, int64_t now) {
      *snapshot.add_positions() = positionOf(501, "EURUSD", v0::SIDE_BUY, 1000, 108'000, now - 2000);
      *snapshot.add_positions() = positionOf(502, "EURUSD", v0::SIDE_SELL, 2000, 108'100, now - 1000);
      for (int i = 0; i < morePositions; ++i)
        *snapshot.add_positions() = positionOf(510 + uint64_t(i), "EURUSD", v0::SIDE_BUY, 1000, 108'000, now - 3000 - i);
      v0::ExecutionReport order;
      order.set_order_id(701);
      order.set_client_order_id("elsewhere-701");
      order.set_status(v0::ORDER_STATUS_PENDING);
      *snapshot.add_pending_orders() = order;
    });

    ToolboxTrade* tab = root.findChild<ToolboxTrade*>();
    if (!waitFor([&] { return rowOf(tab, QStringLiteral("pos-502")) >= 0 && rowOf(tab, QStringLiteral("order-701")) >= 0; }))
      return nullptr;
    if (!waitFor([&] { return tab->isVisible(); })) return nullptr;
    return tab;
  }

  static int rowOf(ToolboxTrade* tab, const QString& key) {
    const auto& rows = tab->table()->fields().rows;
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].key == key) return i;
    return -1;
  }
  static QPoint pointOf(ToolboxTrade* tab, const QString& key) {
    QkToolboxTable* table = tab->table();
    const int row = rowOf(tab, key);
    return {40, int(table->rowTop(row) + table->heightOf(table->fields().rows[row].kind) / 2)};
  }
  ModifyDialog* modifyDialog() const {
    for (auto* d : app()->window()->findChildren<ModifyDialog*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
};

// Five positions in the smallest window: the lowest row's menu and the
// Reverse question stay whole inside the window, and the question's figures
// are the row's live ones.
TEST_F(ToolboxTradeRootTest, TheLowestRowsMenuAndItsReverseQuestionLieInsideTheWindowWithLiveFigures) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  QWidget* top = root.window();
  top->resize(1024, 640);
  top->show();
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  ASSERT_TRUE(waitFor([&] { return root.findChild<ToolboxTrade*>() != nullptr && gateway.lastPeer(); }));
  const int64_t now = sendListAndSnapshot([](v0::Snapshot& snapshot, int64_t now) {
    for (int i = 0; i < 5; ++i)
      *snapshot.add_positions() = positionOf(601 + i, "EURUSD", v0::SIDE_BUY, 1000, 108'000, now - 5000 + i * 1000);
  });
  gateway.lastPeer()->send(tickMessage(QStringLiteral("EURUSD"), 108'070, 108'080, now));
  ToolboxTrade* tab = root.findChild<ToolboxTrade*>();
  ASSERT_TRUE(waitFor([&] { return rowOf(tab, QStringLiteral("pos-605")) >= 0 && tab->isVisible(); }));

  // The lowest row that shows in the toolbox.
  QkToolboxTable* table = tab->table();
  const QRect window(top->mapToGlobal(QPoint(0, 0)), top->size());
  QString lowest;
  for (const auto& r : table->fields().rows) {
    const QPoint mid = table->mapToGlobal(pointOf(tab, r.key));
    if (r.kind == QkRowKind::position && window.contains(mid) && tab->rect().contains(tab->mapFromGlobal(mid))) lowest = r.key;
  }
  ASSERT_FALSE(lowest.isEmpty());
  const QPoint at = pointOf(tab, lowest);
  QTest::mousePress(table, Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(table, Qt::RightButton, Qt::NoModifier, at);
  ASSERT_TRUE(waitFor([&] { return tab->menu() && tab->menu()->isVisible(); }));
  QWidget* menu = tab->menu();
  const QRect box(menu->mapToGlobal(QPoint(0, 0)), menu->size());
  EXPECT_TRUE(window.contains(box)) << "menu at " << box.y() << "+" << box.height() << " in " << window.y() << "+"
                                    << window.height();

  // Reverse from the menu: the question shows its buttons whole.
  const uint64_t id = lowest.mid(4).toULongLong();
  menu->hide();
  tab->askReverse(id);
  ASSERT_TRUE(waitFor([&] { return tab->question() && tab->question()->isVisible(); }));
  QkConfirmDialog* ask = tab->question();
  pump(20);
  for (QkButton* b : {ask->cancelButton(), ask->confirmButton()}) {
    const QRect inAsk(b->mapTo(ask, QPoint(0, 0)), b->size());
    EXPECT_TRUE(ask->rect().contains(inAsk)) << b->objectName().toStdString();
  }
  EXPECT_TRUE(screenProblems(ask).isEmpty()) << screenProblems(ask).join(u'\n').toStdString();

  // The price moves while it is open: its line and total follow the row.
  const auto profitText = [&]() -> QString {
    const int r = rowOf(tab, lowest);
    if (r < 0) return {};
    const QList<QkTableCell> cells = table->cellsAt(r);
    return cells.isEmpty() || !std::holds_alternative<QString>(cells.back()) ? QString() : std::get<QString>(cells.back());
  };
  const QString before = profitText();
  gateway.lastPeer()->send(tickMessage(QStringLiteral("EURUSD"), 108'040, 108'050, now + 1000));
  ASSERT_TRUE(waitFor([&] { return profitText() != before; }));
  pump(50);
  auto* line = ask->findChild<QkTextView*>(QStringLiteral("qk-confirm-line-value"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->plainText(), profitText());
  auto* total = ask->findChild<QkMoney*>(QStringLiteral("qk-money"));
  ASSERT_TRUE(total);
  EXPECT_EQ(total->spans().first().text, profitText());
}

TEST_F(ToolboxTradeRootTest, RightClickOnAPositionOrAnOrderRowOpensItsMenu) {
  ToolboxTrade* tab = startWithRows();
  ASSERT_TRUE(tab);
  QkToolboxTable* table = tab->table();

  for (const QString& key : {QStringLiteral("pos-502"), QStringLiteral("order-701")}) {
    SCOPED_TRACE(key.toStdString());
    const QPoint at = pointOf(tab, key);
    QTest::mousePress(table, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(table, Qt::RightButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitFor([&] { return tab->menu() && tab->menu()->isVisible(); }));
    EXPECT_EQ(tab->selectedKey(), key);
    tab->menu()->hide();
    pump(10);
  }
}

// The row menu by keys, as the Market Watch's menus go: the arrows move
// its highlight over the rows it can run, Escape closes it, and Enter runs
// the highlighted row.
TEST_F(ToolboxTradeRootTest, TheRowMenuTakesEscapeTheArrowsAndEnter) {
  ToolboxTrade* tab = startWithRows();
  ASSERT_TRUE(tab);
  QkToolboxTable* table = tab->table();
  const auto openMenu = [&]() -> QkMenu* {
    const QPoint at = pointOf(tab, QStringLiteral("pos-501"));
    QTest::mousePress(table, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(table, Qt::RightButton, Qt::NoModifier, at);
    if (!waitFor([&] { return tab->menu() && tab->menu()->isVisible(); })) return nullptr;
    return qobject_cast<QkMenu*>(tab->menu());
  };
  const auto key = [](QkMenu* menu, Qt::Key k) {
    // Through the pop-up's window, as the keyboard sends it.
    QTest::keyClick(menu->windowHandle(), k);
    pump(5);
  };
  QkMenu* menu = openMenu();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->highlighted()) << "nothing highlighted at first";
  const int rows = int(menu->items().size());
  key(menu, Qt::Key_Down);
  EXPECT_EQ(menu->highlighted(), 0);
  key(menu, Qt::Key_Down);
  EXPECT_EQ(menu->highlighted(), 1);
  key(menu, Qt::Key_Up);
  EXPECT_EQ(menu->highlighted(), 0);
  for (int i = 0; i < rows; ++i) key(menu, Qt::Key_Up);
  EXPECT_EQ(menu->highlighted(), 0) << "round the ends and back";
  key(menu, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !tab->menu() || !tab->menu()->isVisible(); })) << "Escape closes the menu";
  EXPECT_EQ(modifyDialog(), nullptr);

  // Enter on the highlighted first row: Modify.
  menu = openMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->items().first().label, QStringLiteral("Modify"));
  key(menu, Qt::Key_Down);
  key(menu, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return modifyDialog() != nullptr; }));
  EXPECT_TRUE(!tab->menu() || !tab->menu()->isVisible());
  auto* ticket = modifyDialog()->findChild<QkTextView*>(QStringLiteral("modify-block-ticket"));
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(ticket->plainText().endsWith(QStringLiteral("#501"))) << ticket->plainText().toStdString();
}

// Scrolled down the list, the rows in view hold still while positions
// above them close or arrive from the gateway.
TEST_F(ToolboxTradeRootTest, RowsInViewHoldStillWhileRowsAboveLeaveOrArrive) {
  ToolboxTrade* tab = startWithRows(20);
  ASSERT_TRUE(tab);
  auto* scroll = tab->findChild<QScrollArea*>(QStringLiteral("trade-table-scroll"));
  ASSERT_TRUE(scroll);
  QkToolboxTable* table = tab->table();
  ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; })) << "the list scrolls";
  // The rows by open time: 529 (the oldest) ... 510, 501, 502.
  const auto yOf = [&](const QString& key) {
    const int row = rowOf(tab, key);
    return row < 0 ? -1 : table->mapTo(scroll->viewport(), QPoint(0, int(table->rowTop(row)))).y();
  };
  const QString watched = QStringLiteral("pos-515");
  scroll->verticalScrollBar()->setValue(int(table->rowTop(rowOf(tab, watched))) - 10);
  pump(20);
  const int y = yOf(watched);
  ASSERT_EQ(y, 10);
  const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
  const auto update = [&](v0::Position p) {
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = std::move(p);
    gateway.lastPeer()->send(m);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {"three above close",
       [&] {
         for (uint64_t id : {529u, 528u, 527u}) {
           v0::Position p = positionOf(id, "EURUSD", v0::SIDE_BUY, 1000, 108'000, now - 3000 - int64_t(id - 510));
           p.set_closed(true);
           update(p);
         }
       },
       [&] { return rowOf(tab, QStringLiteral("pos-527")) < 0; }},
      {"two older ones arrive above",
       [&] {
         // An hour older than any listed: the time since the Snapshot does not matter.
         for (uint64_t id : {901u, 902u})
           update(positionOf(id, "EURUSD", v0::SIDE_SELL, 1000, 108'000, now - 3'600'000'000 - int64_t(id)));
       },
       [&] { return rowOf(tab, QStringLiteral("pos-902")) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    ASSERT_TRUE(waitFor(c.done));
    pump(20);
    EXPECT_EQ(yOf(watched), y);
  }
}

// A EURCHF buy in a USD account: while its profit cannot be worked out
// here (no symbol list yet, then no CHF rate) the row and the modify
// dialog show the gateway's last profit and no moving price beside it;
// once the rate comes, the price and the profit worked out at it.
TEST_F(ToolboxTradeRootTest, APriceStandsBesideAProfitOnlyWhenTheProfitFollowsIt) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  QWidget* top = root.window();
  top->resize(1400, 900);
  top->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  ASSERT_TRUE(waitFor([&] { return root.findChild<ToolboxTrade*>() != nullptr && gateway.lastPeer(); }));
  const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
  // The gateway's figure: a loss, from when the position opened.
  v0::ServerMessage snapshot = usdAccountSnapshot();
  *snapshot.mutable_snapshot()->add_positions() = positionOf(801, "EURCHF", v0::SIDE_BUY, 10'000, 95'000, now - 1000, -3'00000000);
  gateway.lastPeer()->send(snapshot);
  ToolboxTrade* tab = root.findChild<ToolboxTrade*>();
  ASSERT_TRUE(waitFor([&] { return rowOf(tab, QStringLiteral("pos-801")) >= 0 && tab->isVisible(); }));
  const auto cell = [&](int column) -> QString {
    const int r = rowOf(tab, QStringLiteral("pos-801"));
    if (r < 0) return QStringLiteral("(no row)");
    const QList<QkTableCell> cells = tab->table()->cellsAt(r);
    return column < cells.size() && std::holds_alternative<QString>(cells[column]) ? std::get<QString>(cells[column])
                                                                                   : QString();
  };
  constexpr int kPrice = 8, kProfit = 10;
  const QString lastKnown = cell(kProfit);
  ASSERT_TRUE(lastKnown.contains(QStringLiteral("3.00"))) << lastKnown.toStdString();
  const auto tick = [&](const char* symbol, int64_t bid, int64_t ask, int64_t at) {
    gateway.lastPeer()->send(tickMessage(QString::fromLatin1(symbol), bid, ask, at));
  };

  struct Case {
    const char* name;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"before the symbol list", [] {}},
      {"listed, but no CHF rate",
       [&] {
         v0::ServerMessage symbols;
         *symbols.mutable_symbol_list()->add_symbols() = listedSymbol("EURUSD", 5, 100'000, "USD");
         *symbols.mutable_symbol_list()->add_symbols() = listedSymbol("EURCHF", 5, 100'000, "CHF");
         *symbols.mutable_symbol_list()->add_symbols() = listedSymbol("USDCHF", 5, 100'000, "CHF");
         gateway.lastPeer()->send(symbols);
         ASSERT_TRUE(waitFor([&] { return root.connection().symbols().value() && !root.connection().symbols().value()->empty(); }));
       }},
  };
  int64_t at = now;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    // A winning price moves in, twice.
    for (int64_t bid : {96'000, 96'500}) {
      tick("EURCHF", bid, bid + 20, at += 1000);
      pump(60);
      EXPECT_EQ(cell(kPrice), QStringLiteral("—"));
      EXPECT_EQ(cell(kProfit), lastKnown);
    }
  }
  // In the modify dialog the same: no live price beside the last known P/L.
  tab->select(QStringLiteral("pos-801"));
  tab->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(waitFor([&] { return tab->hasFocus(); }));
  QTest::keyClick(tab, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return modifyDialog() != nullptr; }));
  const auto dialogText = [&](const char* key) {
    auto* v = modifyDialog()->findChild<QkTextView*>(QString::fromLatin1(key));
    return v ? v->plainText() : QStringLiteral("(none)");
  };
  tick("EURCHF", 97'000, 97'020, at += 1000);
  pump(60);
  EXPECT_EQ(dialogText("modify-block-now"), QStringLiteral("—"));
  EXPECT_TRUE(dialogText("modify-block-pnl").startsWith(QStringLiteral("\u22123.00"))) << dialogText("modify-block-pnl").toStdString();

  // The CHF rate comes: a price, and the profit worked out at it.
  tick("USDCHF", 90'000, 90'020, at += 1000);
  tick("EURCHF", 97'000, 97'020, at += 1000);
  ASSERT_TRUE(waitFor([&] { return cell(kPrice) == QStringLiteral("0.97000"); })) << cell(kPrice).toStdString();
  EXPECT_NE(cell(kProfit), lastKnown);
  EXPECT_TRUE(cell(kProfit).startsWith(u'+')) << "a winning buy shows a gain: " << cell(kProfit).toStdString();
  ASSERT_TRUE(waitFor([&] { return dialogText("modify-block-now") == QStringLiteral("0.97000"); }));
  EXPECT_TRUE(dialogText("modify-block-pnl").startsWith(u'+')) << dialogText("modify-block-pnl").toStdString();
}

// In the smallest usual screen the middle columns scroll sideways: their
// scroll bar lies in a band of its own under the rows, and every column,
// Swap beside the pinned Profit included, reads whole once scrolled to it.
TEST_F(ToolboxTradeRootTest, AtTheSmallestScreenTheSidewaysBarHidesNoRowAndEveryColumnReadsWhole) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }));
  QWidget* top = root.window();
  top->resize(1024, 768);
  top->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  ASSERT_TRUE(waitFor([&] { return root.findChild<ToolboxTrade*>() != nullptr && gateway.lastPeer(); }));
  const int64_t now = sendListAndSnapshot([](v0::Snapshot& snapshot, int64_t now) {
    v0::Position a = positionOf(501, "EURUSD", v0::SIDE_BUY, 120'000, 108'000, now - 2000, -1'234'567'00000000);
    a.set_swap(-12'345'67000000);
    a.set_sl(107'000);
    a.set_tp(109'000);
    *snapshot.add_positions() = a;
    *snapshot.add_positions() = positionOf(502, "EURUSD", v0::SIDE_SELL, 2000, 108'100, now - 1000);
  });
  ToolboxTrade* tab = root.findChild<ToolboxTrade*>();
  ASSERT_TRUE(waitFor([&] { return rowOf(tab, QStringLiteral("pos-502")) >= 0 && tab->isVisible(); }));
  gateway.lastPeer()->send(tickMessage(QStringLiteral("EURUSD"), 108'070, 108'080, now));
  for (const int width : {1024, 760}) {
  SCOPED_TRACE(width);
  top->resize(width, 768);
  pump(100);
  QkToolboxTable* table = tab->table();
  ASSERT_TRUE(table->pinned());
  QkScrollEdgeFades* middle = table->middle();
  ASSERT_TRUE(middle);
  checkedGrab(top).save(screenshotDir() + QStringLiteral("/trade-tab-%1.png").arg(width));
  QScrollBar* sideways = middle->controller()->horizontalScrollBar();
  if (sideways->maximum() > 0) {
    // The thumb lies under the last row, inside the table.
    EXPECT_GT(table->sidewaysBand(), 0);
    const QRectF thumb = middle->thumb()->thumbRect();
    const int thumbTop = middle->thumb()->mapTo(table, thumb.topLeft().toPoint()).y();
    const int rowsEnd = int(table->rowTop(int(table->fields().rows.size())));
    EXPECT_GE(thumbTop, rowsEnd - 1) << "the thumb covers no row";
    EXPECT_LE(middle->thumb()->mapTo(table, thumb.bottomLeft().toPoint()).y(), table->height());
  }
  // Each middle column scrolled into view reads whole: its header and its
  // widest text fit its width, and nothing pinned lies over it.
  auto* scroll = tab->findChild<QScrollArea*>(QStringLiteral("trade-table-scroll"));
  ASSERT_TRUE(scroll);
  const QList<double> widths = table->columnWidths();
  const int n = int(table->fields().columns.size());
  for (int c = 1; c < n - 1; ++c) {
    SCOPED_TRACE(table->fields().columns[c].title.toStdString());
    QWidget* header = table->findChild<QWidget*>(QStringLiteral("sort-header-%1").arg(c));
    ASSERT_TRUE(header);
    double x = 0;
    for (int k = 1; k < c; ++k) x += widths.value(k);
    sideways->setValue(std::clamp(int(x), 0, sideways->maximum()));
    pump(10);
    const QRect inMiddle(header->mapTo(middle, QPoint(0, 0)), header->size());
    EXPECT_TRUE(middle->rect().contains(inMiddle)) << "header at " << inMiddle.x() << "+" << inMiddle.width()
                                                   << " in " << middle->width();
    for (int r = 0; r < table->fields().rows.size(); ++r) {
      const QList<QkTableCell> cells = table->cellsAt(r);
      if (c >= cells.size() || !std::holds_alternative<QString>(cells[c])) continue;
      const double text = QFontMetricsF(QkText::num(11.5).font).horizontalAdvance(std::get<QString>(cells[c]));
      EXPECT_LE(text + table->leftPadding(c) + 6, widths.value(c) + 0.5) << std::get<QString>(cells[c]).toStdString();
    }
  }
  sideways->setValue(sideways->maximum());
  pump(10);
  checkedGrab(top).save(screenshotDir() + QStringLiteral("/trade-tab-%1-scrolled.png").arg(width));
  }
}

TEST_F(ToolboxTradeRootTest, EnterOnASelectedPositionOpensTheModifyDialog) {
  ToolboxTrade* tab = startWithRows();
  ASSERT_TRUE(tab);
  QkToolboxTable* table = tab->table();
  const QPoint at = pointOf(tab, QStringLiteral("pos-501"));
  QTest::mousePress(table, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(table, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_EQ(tab->selectedKey(), QStringLiteral("pos-501"));
  tab->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(waitFor([&] { return tab->hasFocus(); })) << "the dialog then takes the focus from the tab";

  QTest::keyPress(tab, Qt::Key_Return);
  QTest::keyRelease(tab, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return modifyDialog() != nullptr; }));
  auto* ticket = modifyDialog()->findChild<QkTextView*>(QStringLiteral("modify-block-ticket"));
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(ticket->plainText().endsWith(QStringLiteral("#501"))) << ticket->plainText().toStdString();
}

TEST_F(ToolboxTradeRootTest, FitOnTheTradeTabShowsEveryRowAndComesBackAfterAnotherTab) {
  ToolboxTrade* tab = startWithRows(6);
  ASSERT_TRUE(tab);
  AppShell* shell = app()->findChild<AppShell*>();
  ASSERT_TRUE(shell && shell->regions());
  ShellRegions& regions = *shell->regions();
  auto* scroll = tab->findChild<QScrollArea*>(QStringLiteral("trade-table-scroll"));
  ASSERT_TRUE(scroll);
  ASSERT_EQ(tab->table()->fields().rows.size(), 10) << "8 positions, the orders heading, 1 order";

  // The toolbox divider offers a fit height for the Trade tab's rows.
  ASSERT_TRUE(waitFor([&] { return regions.toolboxLimits().fitSize.has_value(); }));
  pump(100);  // the table's layout settles after its rows came
  ASSERT_TRUE(regions.toolboxLimits().fitSize.has_value());
  const double fit = *regions.toolboxLimits().fitSize;
  EXPECT_EQ(shell->fitSink(ToolboxTab::trade)->fit(), fit);

  // At that height every row shows and nothing scrolls.
  PanelDivider* divider = regions.toolboxDivider();
  divider->params().onResize(PanelResize{fit, PanelTag::fit, false});
  ASSERT_TRUE(waitFor([&] { return scroll->viewport()->height() == tab->table()->height(); }))
      << scroll->viewport()->height() << " vs " << tab->table()->height();
  EXPECT_TRUE(waitFor([&] {
    return scroll->verticalScrollBar()->maximum() == 0 && !scroll->verticalScrollBar()->isVisible();
  })) << "nothing to scroll";
  // One pixel less and the table scrolls.
  divider->params().onResize(PanelResize{fit - 1, PanelTag::none, false});
  EXPECT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  divider->params().onResize(PanelResize{fit, PanelTag::fit, false});
  ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() == 0; }));

  // The Journal tab offers its own (none for a few lines); back on Trade at
  // the same size the table reports again and Fit is offered once more.
  shell->_selectToolboxTab(ToolboxTab::journal);
  ASSERT_TRUE(waitFor([&] { return !tab->isVisible(); }));
  pump(50);
  EXPECT_FALSE(shell->fitSink(ToolboxTab::trade)->fit().has_value()) << "a hidden list offers no fit";
  shell->_selectToolboxTab(ToolboxTab::trade);
  ASSERT_TRUE(waitFor([&] { return tab->isVisible(); }));
  EXPECT_TRUE(waitFor([&] { return regions.toolboxLimits().fitSize == fit; }));
}

}  // namespace
}  // namespace qk::test
