// The Market Watch as the app root builds it in the smallest window: its row
// menu stays inside the window, a downward drag lands where its line was
// drawn, Escape in the empty add field gives the table back, and the focus
// ring shows only after keys.

#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "market/market_watch_state.h"
#include "market/view/desktop_quote_columns.h"
#include "market/view/list_toast.h"
#include "market/view/market_watch_screen.h"
#include "market/view/watchlist_parts.h"
#include "market/watchlist.h"
#include "qk_ui/components/qk_field_parts.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "support/root_app_fixture.h"

namespace qk::test {
namespace {

class MarketWatchRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    listSymbolsAtLogin(names);
  }

  // The window at the runner's smallest size, the Market Watch listing
  // every symbol.
  MarketWatchScreen* startPanel() {
    start();
    if (!waitFor([&] { return app() != nullptr; })) return nullptr;
    QWidget* top = app()->window();
    top->move(0, 0);
    top->resize(1024, 640);
    top->show();
    top->activateWindow();
    if (!QTest::qWaitForWindowActive(top)) return nullptr;
    AppShell* shell = nullptr;
    if (!waitFor([&] {
          shell = app()->findChild<AppShell*>();
          return shell && shell->layoutReady() && shell->marketWatch();
        }))
      return nullptr;
    MarketWatchScreen* mw = shell->marketWatch();
    if (!waitFor([&] { return mw->listView().rows.size() == size_t(names.size()) && app()->watchlist().ready(); }))
      return nullptr;
    pump(50);
    return mw;
  }

  std::vector<QString> order() const {
    std::vector<QString> out;
    for (const auto& b : app()->watchlist().rows()) out.push_back(QString::fromStdString(b.name()));
    return out;
  }

  QStringList names{"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "USDCHF", "USDCAD", "NZDUSD", "EURGBP",
                    "EURJPY", "GBPJPY", "XAUUSD", "XAGUSD", "EURCHF", "AUDJPY"};
};

TEST_F(MarketWatchRootTest, TheLastVisibleRowsMenuLiesInsideTheWindow) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  QWidget* top = app()->window();
  const QRect window(top->mapToGlobal(QPoint(0, 0)), top->size());
  // The lowest row wholly in view.
  QWidget* viewport = mw->list()->viewport();
  DesktopQuoteRow* last = nullptr;
  for (const QString& name : names) {
    DesktopQuoteRow* row = mw->rowOf(name);
    if (!row) continue;
    const QRect inView(row->mapTo(viewport, QPoint(0, 0)), row->size());
    if (viewport->rect().contains(inView)) last = row;
  }
  ASSERT_TRUE(last);
  const QPoint at(60, last->height() / 2);
  QTest::mousePress(last, Qt::RightButton, {}, at);
  QTest::mouseRelease(last, Qt::RightButton, {}, at);
  ASSERT_TRUE(waitFor([&] { return mw->openMenu() && mw->openMenu()->isVisible(); }));
  QMenu* menu = mw->openMenu();
  pump(20);
  const QRect box = menu->geometry();
  EXPECT_TRUE(window.contains(box)) << "menu " << box.x() << "," << box.y() << " " << box.width() << "×"
                                    << box.height() << " in " << window.width() << "×" << window.height();
  menu->close();
  pump(20);
}

TEST_F(MarketWatchRootTest, ADownwardDragLandsWhereTheLineWasDrawn) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  const std::vector<QString> before = order();
  DesktopQuoteRow* row = mw->rowOf(before[1]);
  ASSERT_TRUE(row);
  const double h = mw->rowHeight();
  // Pressed, held past 350 ms, then moved down by 2.6 rows.
  const QPointF from(100, h / 2);
  QMouseEvent press(QEvent::MouseButtonPress, from, row->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(row, &press);
  ASSERT_TRUE(waitFor([&] { return mw->dragOrigin().has_value(); }));
  const QPointF to(100, h / 2 + 2.6 * h);
  QMouseEvent move(QEvent::MouseMove, to, row->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(row, &move);
  ASSERT_TRUE(mw->dropLine()->isVisible());
  // The line's slot: the gap between two rows of the list as it is now.
  const double lineY = mw->dropLine()->geometry().center().y() + mw->list()->verticalScrollBar()->value();
  const int slot = int(std::lround(lineY / h));
  std::vector<QString> above(before.begin(), before.begin() + slot);
  std::erase(above, before[1]);
  QMouseEvent release(QEvent::MouseButtonRelease, to, row->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(row, &release);
  ASSERT_TRUE(waitFor([&] { return order() != before; }));
  const std::vector<QString> after = order();
  const std::vector<QString> landedAbove(after.begin(), after.begin() + above.size());
  EXPECT_EQ(landedAbove, above) << "the row lands just below the rows above the line";
  EXPECT_EQ(after[above.size()], before[1]);
}

TEST_F(MarketWatchRootTest, EscapeInTheEmptyAddFieldGivesTheTableBack) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  mw->startAdding();
  pump(20);
  ASSERT_TRUE(mw->adding());
  ASSERT_TRUE(mw->listView().rows.empty()) << "adding lists offers only";
  QWidget* edit = mw->searchField()->edit();
  ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }));
  // Through the window, as a key press goes: the shell's own Escape does not
  // take it from the field.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  pump(20);
  EXPECT_FALSE(mw->adding());
  EXPECT_FALSE(mw->listView().none.has_value());
  EXPECT_TRUE(mw->table()->hasFocus());
  EXPECT_EQ(mw->listView().rows.size(), size_t(names.size()));
}

TEST_F(MarketWatchRootTest, TheFocusRingShowsAfterKeysAndNotAfterAClick) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  DesktopQuoteRow* row = mw->rowOf(QStringLiteral("GBPUSD"));
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, row->height() / 2));
  pump(30);
  ASSERT_TRUE(mw->table()->hasFocus());
  EXPECT_FALSE(mw->focusRingShown());
  EXPECT_FALSE(mw->rowOf(QStringLiteral("GBPUSD"))->inputs().focusHighlight);
  QTest::keyClick(mw->table(), Qt::Key_Down);
  pump(30);
  EXPECT_TRUE(mw->focusRingShown());
  const auto selected = mw->state().selected();
  ASSERT_TRUE(selected);
  EXPECT_TRUE(mw->rowOf(*selected)->inputs().focusHighlight);
  // A click again: no ring.
  QTest::mouseClick(mw->rowOf(QStringLiteral("EURUSD")), Qt::LeftButton, {}, QPoint(120, row->height() / 2));
  pump(30);
  EXPECT_FALSE(mw->focusRingShown());
}

// Shift+F10 opens the menu under the selected row as it shows: among the
// rows a search leaves, and with the list scrolled.
TEST_F(MarketWatchRootTest, TheKeyboardMenuOpensUnderTheSelectedRowAsShown) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  const auto rowBottom = [&](const QString& symbol) {
    DesktopQuoteRow* row = mw->rowOf(symbol);
    return row ? row->mapToGlobal(QPoint(0, row->height())).y() : -1;
  };
  // The last row, scrolled into view.
  mw->select(names.last());
  mw->reveal(int(names.size()) - 1);
  pump(30);
  ASSERT_GT(mw->list()->verticalScrollBar()->value(), 0);
  EXPECT_NEAR(mw->keyboardMenuPoint().y(), rowBottom(names.last()), 1);
  // Only the rows with "JPY": GBPJPY is the third of them.
  mw->list()->verticalScrollBar()->setValue(0);
  mw->searchField()->edit()->setText(QStringLiteral("JPY"));
  pump(30);
  mw->select(QStringLiteral("GBPJPY"));
  pump(30);
  ASSERT_TRUE(mw->rowOf(QStringLiteral("GBPJPY")));
  EXPECT_NEAR(mw->keyboardMenuPoint().y(), rowBottom(QStringLiteral("GBPJPY")), 1);
  QTest::keyClick(mw->table(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitFor([&] { return mw->openMenu() && mw->openMenu()->isVisible(); }));
  EXPECT_EQ(mw->rowMenuSymbol(), QStringLiteral("GBPJPY"));
  mw->openMenu()->close();
  pump(20);
}

// A list toast keeps above the open toolbox, whose lowest row's buttons
// stay in reach while it shows.
TEST_F(MarketWatchRootTest, AListToastKeepsAboveTheToolbox) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  AppShell* shell = app()->findChild<AppShell*>();
  ASSERT_TRUE(shell->currentLayout().toolboxOpen);
  mw->hideSymbol(QStringLiteral("GBPUSD"));
  pump(30);
  QWidget* toast = mw->listToast()->shown();
  ASSERT_TRUE(toast && toast->isVisible());
  QWidget* top = app()->window();
  QWidget* toolbox = shell->regions()->toolboxPanel();
  const int toastBottom = toast->mapTo(top, QPoint(0, toast->height())).y();
  const int toolboxTop = toolbox->mapTo(top, QPoint(0, 0)).y();
  EXPECT_LE(toastBottom, toolboxTop - 16);
  EXPECT_GE(toast->mapTo(top, QPoint(0, 0)).y(), 0);
}

TEST_F(MarketWatchRootTest, HeaderTooltipsWaitHalfASecond) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  DesktopQuoteHeader* header = mw->header();
  ASSERT_TRUE(header && header->isVisible());
  QRectF bid;
  for (const auto& h : header->heads())
    if (h.key == u"mw-col-bid") bid = h.box;
  const QPointF over = bid.center();
  QMouseEvent move(QEvent::MouseMove, over, header->mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(header, &move);
  pump(5);
  EXPECT_EQ(header->tipKey(), QStringLiteral("mw-col-bid"));
  EXPECT_TRUE(header->tipWaiting());
  QTest::qWait(300);
  EXPECT_TRUE(header->tipWaiting()) << "still waiting at 300 ms";
  QTest::qWait(300);
  EXPECT_FALSE(header->tipWaiting()) << "shown by 600 ms";
}

}  // namespace
}  // namespace qk::test
