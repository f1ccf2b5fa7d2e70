// The Trade tab as the app root and its shell wire it: a right-click on a
// position or a pending-order row opens the row menu, and Enter on a
// selected position opens the modify dialog. Both paths select the row
// first, which shows the table anew before the row is read.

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
    v0::ServerMessage snapshot;
    auto* account = snapshot.mutable_snapshot()->mutable_account();
    account->set_account_id(1);
    account->set_currency("USD");
    account->set_status(v0::ACCOUNT_STATUS_ACTIVE);
    const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
    fill(*snapshot.mutable_snapshot(), now);
    gateway.lastPeer()->send(snapshot);
    return now;
  }

  // Starts the app, shows its window, and sends two positions and one
  // resting order; answers the Trade tab once its rows are there.
  ToolboxTrade* startWithRows(int morePositions = 0) {
    start();
    if (!waitFor([&] { return app() != nullptr; })) return nullptr;
    QkApp& root = *app();
    if (!waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); })) return nullptr;
    QWidget* top = root.window();
    top->resize(1400, 900);
    top->show();
    top->activateWindow();
    if (!QTest::qWaitForWindowActive(top)) return nullptr;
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
