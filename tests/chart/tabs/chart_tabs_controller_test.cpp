/*
 * Drives the chart tab controller directly, then through its tab bar widget, and checks which tabs
 * exist, in what order, and which one is active. The controller tests change tabs through its
 * methods and read the list back by symbol, with a signal spy where notification matters. The bar
 * tests click or change the controller, let posted events run, and then look the chips up by
 * object name, which is the tab's id. Most controller cases start from the same three tabs A, B
 * and C.
 */
#include "chart/tabs/chart_tab_bar.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "chart/chart_names.h"
#include "qk_ui/theme/qk_text.h"

#include <QFontMetrics>
#include <QPointer>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qk {
namespace {

QStringList symbolsOf(const QList<ChartTabState>& tabs) {
  QStringList out;
  for (const auto& t : tabs) out << t.symbol;
  return out;
}

// Gives the number after the "chart-tab-" prefix, so "chart-tab-12" gives 12. Text that is not a
// number gives 0, as toInt does on failure.
int counterOf(const QString& id) { return id.mid(QStringLiteral("chart-tab-").size()).toInt(); }

// Tabs A, B, C with the given one active.
struct ThreeTabs {
  ChartTabsController c{"A"};
  QString a, b, cc;
  explicit ThreeTabs(char activeTab) {
    a = c.active().id;
    b = c.addTab(QStringLiteral("B"));
    cc = c.addTab(QStringLiteral("C"));
    // Selected last, because adding a tab makes it the active one. That also gives the order A, B,
    // C: each new tab goes in after the one added before it.
    c.selectTab(activeTab == 'A' ? a : activeTab == 'B' ? b : cc);
  }
};

TEST(ChartTabsControllerTest, NewControllerHoldsOneDefaultTabUnderEveryLayout) {
  ChartTabsController c("EURUSD");
  ASSERT_EQ(c.tabs().size(), 1);
  const ChartTabState& t = c.active();
  EXPECT_TRUE(t.id.startsWith("chart-tab-"));
  EXPECT_EQ(t.symbol, "EURUSD");
  EXPECT_EQ(t.timeframe, v0::TIMEFRAME_M1);
  EXPECT_EQ(t.style, ChartStyle::candles);
  EXPECT_FALSE(t.magnet);
  EXPECT_TRUE(t.sellBuyStrip);
  EXPECT_EQ(c.layout(), ChartTileLayout::one);
  for (auto layout : {ChartTileLayout::one, ChartTileLayout::two, ChartTileLayout::four}) {
    c.setLayout(layout);
    EXPECT_EQ(c.visibleTabs(), QList<ChartTabState>{t});
  }
}

TEST(ChartTabsControllerTest, ClosingPicksTheNeighbourAndNeverTheLastTab) {
  struct Case {
    char active, closed, expected;
  };
  // Closing the active C at the end falls back to its left neighbour B, and closing the active A
  // at the start moves on to B. Closing A while B is active leaves B active.
  for (const Case k : {Case{'C', 'C', 'B'}, Case{'A', 'A', 'B'}, Case{'B', 'A', 'B'}}) {
    ThreeTabs t(k.active);
    auto idOf = [&](char x) { return x == 'A' ? t.a : x == 'B' ? t.b : t.cc; };
    t.c.closeTab(idOf(k.closed));
    EXPECT_EQ(t.c.activeId(), idOf(k.expected)) << k.active << k.closed;
    EXPECT_EQ(t.c.tabs().size(), 2);
  }
  // Closing the last remaining tab does nothing, so no change is signalled either.
  ChartTabsController single("EURUSD");
  QSignalSpy spy(&single, &ChartTabsController::changed);
  single.closeTab(single.active().id);
  EXPECT_EQ(single.tabs().size(), 1);
  EXPECT_EQ(spy.count(), 0);
}

TEST(ChartTabsControllerTest, AddTabCopiesSymbolAndTimeframeOnlyAndGoesAfterTheActive) {
  ThreeTabs t('B');
  // Each setting of B is moved off its default, so a copied value can be told from a fresh one: H4
  // must carry over, while line, magnet and the hidden strip must not.
  t.c.setTimeframe(t.b, v0::TIMEFRAME_H4);
  t.c.setStyle(t.b, ChartStyle::line);
  t.c.setMagnet(t.b, true);
  t.c.setSellBuyStrip(t.b, false);
  const QString n = t.c.addTab();
  EXPECT_EQ(symbolsOf(t.c.tabs()), QStringList({"A", "B", "B", "C"}));
  EXPECT_EQ(t.c.tabs()[2].id, n);
  EXPECT_EQ(t.c.activeId(), n);
  const ChartTabState& added = t.c.active();
  EXPECT_EQ(added.timeframe, v0::TIMEFRAME_H4);
  EXPECT_EQ(added.style, ChartStyle::candles);
  EXPECT_FALSE(added.magnet);
  EXPECT_TRUE(added.sellBuyStrip);
}

TEST(ChartTabsControllerTest, OpenAndShowSymbol) {
  ThreeTabs t('C');
  t.c.setSymbol(t.cc, "B");  // B is shown by the second and third tab
  // A is made active so that opening B has to search. Two tabs show B, and the first in tab order
  // wins.
  t.c.selectTab(t.a);
  t.c.openSymbol("B");
  EXPECT_EQ(t.c.activeId(), t.b);
  // No tab shows NEW, so opening it adds a tab right after the active B. Showing OTHER below
  // instead changes the symbol of the active tab, and the count stays at four.
  t.c.openSymbol("NEW");
  EXPECT_EQ(symbolsOf(t.c.tabs()), QStringList({"A", "B", "NEW", "B"}));
  EXPECT_EQ(t.c.active().symbol, "NEW");
  t.c.showSymbol("OTHER");
  EXPECT_EQ(symbolsOf(t.c.tabs()), QStringList({"A", "B", "OTHER", "B"}));
  EXPECT_TRUE(t.c.hasSymbol("OTHER"));
  EXPECT_FALSE(t.c.hasSymbol("NEW"));
}

TEST(ChartTabsControllerTest, NotificationsFollowRealChangesOnlyExceptSetters) {
  ThreeTabs t('A');
  QSignalSpy spy(&t.c, &ChartTabsController::changed);
  const QList<ChartTabState> before = t.c.tabs();
  t.c.selectTab(t.a);
  t.c.setLayout(ChartTileLayout::one);
  // No tab has this id. Setting, closing and selecting by an unknown id must leave the list alone
  // and stay silent, like selecting the tab that is already active.
  t.c.setSymbol("chart-tab-0", "X");
  t.c.closeTab("chart-tab-0");
  t.c.selectTab("chart-tab-0");
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(t.c.tabs(), before);
  t.c.setStyle(t.a, ChartStyle::candles);  // the same style still notifies
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(before, t.c.tabs());  // an earlier list never changes
}

TEST(ChartTabsControllerTest, VisibleTabsRotateFromTheActiveTab) {
  ThreeTabs t('C');
  t.c.setLayout(ChartTileLayout::two);
  // The list starts at the active tab and wraps round at the end: from C the next is A. With four
  // tiles and three tabs it stops at three and repeats none.
  EXPECT_EQ(symbolsOf(t.c.visibleTabs()), QStringList({"C", "A"}));
  t.c.setLayout(ChartTileLayout::four);
  EXPECT_EQ(symbolsOf(t.c.visibleTabs()), QStringList({"C", "A", "B"}));
}

TEST(ChartTabsControllerTest, IdsAreNeverReusedAcrossTabsAndControllers) {
  ThreeTabs t('C');
  // The id counter is shared by all controllers and never goes back. If C had 3, the other
  // controller's tab gets a higher number, say 4, and the tab added next a higher one still.
  const int closed = counterOf(t.cc);
  t.c.closeTab(t.cc);
  ChartTabsController other("X");
  const QString next = t.c.addTab();
  EXPECT_GT(counterOf(other.active().id), closed);
  EXPECT_GT(counterOf(next), counterOf(other.active().id));
}

TEST(ChartTabBarTest, ChipsCloseIconAndNewTab) {
  ChartTabsController c("EURUSD");
  ChartTabBar bar(c, false);
  bar.resize(600, 32);
  bar.show();
  QCoreApplication::processEvents();
  const QString first = c.active().id;
  ASSERT_NE(bar.findChild<QWidget*>(first), nullptr);
  EXPECT_EQ(bar.findChild<QWidget*>(first)->toolTip(), QString());  // a single tab has no close icon
  auto* plus = bar.findChild<QWidget*>("chart-tab-new");
  ASSERT_NE(plus, nullptr);
  QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_EQ(c.tabs().size(), 2);
  QCoreApplication::processEvents();
  QWidget* active = bar.findChild<QWidget*>(c.activeId());
  ASSERT_NE(active, nullptr);
  // The close tooltip sits on the cross, not on the whole tab.
  EXPECT_EQ(active->toolTip(), QString());
  ASSERT_NE(active->findChild<QWidget*>("chart-tab-close"), nullptr);
  EXPECT_EQ(active->findChild<QWidget*>("chart-tab-close")->toolTip(), "Close chart tab");
  EXPECT_NE(active->findChild<QWidget*>("chart-tab-active-line"), nullptr);
  // A click on the first tab selects it; a click on the active tab's cross closes it.
  QTest::mouseClick(bar.findChild<QWidget*>(first), Qt::LeftButton, {}, QPoint(8, 14));
  EXPECT_EQ(c.activeId(), first);
  QCoreApplication::processEvents();
  // Looked up again after the events have run, since the selection may have changed the chips. The
  // click 16 px from the right edge lands on the cross.
  QWidget* now = bar.findChild<QWidget*>(first);
  QTest::mouseClick(now, Qt::LeftButton, {}, QPoint(now->width() - 16, 14));
  EXPECT_EQ(c.tabs().size(), 1);
  EXPECT_EQ(bar.findChildren<QWidget*>("chart-tab-layout-one").size(), 0);
}

TEST(ChartTabBarTest, EveryTimeframeShowsInTheTabWhichKeepsItsWidget) {
  ChartTabsController c("EURUSD");
  ChartTabBar bar(c, false);
  bar.resize(600, 32);
  bar.show();
  QCoreApplication::processEvents();
  const QString id = c.active().id;
  // The QPointer turns null if the chip is destroyed, so a bar that rebuilt its chips would fail
  // here even if the new one looked the same.
  QPointer<QWidget> chip = bar.findChild<QWidget*>(id);
  ASSERT_NE(chip, nullptr);
  for (const v0::Timeframe tf : chartTimeframes()) {
    SCOPED_TRACE(timeframeName(tf).toStdString());
    c.setTimeframe(id, tf);
    QCoreApplication::processEvents();
    ASSERT_TRUE(chip);
    EXPECT_EQ(bar.findChild<QWidget*>(id), chip.data());
    EXPECT_EQ(chip->accessibleName(), "EURUSD · " + timeframeLabel(tf));
    EXPECT_TRUE(chip->isVisible());
    // Wide enough for its text: a chip of no width shows nothing.
    EXPECT_GE(chip->width(), QFontMetrics(QkText::ui(12).font).horizontalAdvance(chip->accessibleName()) + 20);
  }
  // The loop leaves the tab on the last listed timeframe, so this also requires the list to end
  // with the one labelled MN.
  EXPECT_EQ(chip->accessibleName(), "EURUSD · MN");
  // A second tab and back: texts follow, the first tab's chip is the same widget.
  c.addTab();
  // The second tab gets another timeframe, so a text written to the wrong chip would show up as W1
  // on the first.
  c.setTimeframe(c.activeId(), v0::TIMEFRAME_W1);
  c.selectTab(id);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar.findChild<QWidget*>(id), chip.data());
  EXPECT_EQ(chip->accessibleName(), "EURUSD · MN");
}

}  // namespace
}  // namespace qk
