/*
 * Drives the history filter bar through its controls and records what it reports: filters, views
 * and a count of exports. bar() builds one from chosen inputs with the date fixed at 15 June 2026,
 * in the wide or the compact layout. The bar reports a choice through onFilter and goes on with
 * the inputs it has, so a test that wants the choice in force builds the next bar from the
 * reported filter. Pickers, menus and popups are opened and operated as a user would, or by
 * calling their methods.
 */
#include "history/history_filter_bar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "history/history_date_range_picker.h"
#include "history/history_fixture.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_segmented.h"

namespace qk {
namespace {

class HistoryFilterBarTest : public test::HistoryFixture {
 protected:
  HistoryFilterBar* bar(HistoryFilter filter, HistoryView view = HistoryView::positions, bool wide = true) {
    HistoryFilterBarInputs in;
    in.filter = filter;
    in.view = view;
    in.onView = [this](HistoryView v) { views << v; };
    in.symbols = {QStringLiteral("EURUSD"), QStringLiteral("USDJPY")};
    in.onFilter = [this](const HistoryFilter& f) { filters << f; };
    in.onExport = [this] { ++exports; };
    in.wide = wide;
    in.now = QDateTime(QDate(2026, 6, 15), QTime(10, 0), QTimeZone::utc());
    // The old bar goes first, since two bars in the same host would offer the same object names to
    // find(). Pointers to the earlier bar or its controls are dead after this, which is why later
    // steps use shown.
    delete shown;
    shown = place(new HistoryFilterBar(in, host.get()));
    return shown;
  }
  QkRoute* top() { return QkRouteStack::of(host.get()) ? QkRouteStack::of(host.get())->top() : nullptr; }

  HistoryFilterBar* shown = nullptr;
  QList<HistoryFilter> filters;
  QList<HistoryView> views;
  int exports = 0;
};

TEST_F(HistoryFilterBarTest, PeriodChoicesAndTheCustomPicker) {
  const HistoryFilter start;
  HistoryFilterBar* b = bar(start);
  auto* periods = find<QkSegmented>(QStringLiteral("history-period"));
  ASSERT_TRUE(periods);
  EXPECT_EQ(periods->keyAt(3), "history-period-last3Months");
  EXPECT_EQ(periods->selected(), int(HistoryPeriod::lastMonth));
  b->choosePeriod(HistoryPeriod::lastMonth);  // already in force: nothing
  EXPECT_TRUE(filters.isEmpty());
  b->choosePeriod(HistoryPeriod::today);
  ASSERT_EQ(filters.size(), 1);
  EXPECT_EQ(filters.back().period, HistoryPeriod::today);

  // Custom opens the picker; dismissing it changes nothing.
  b->choosePeriod(HistoryPeriod::custom);
  ASSERT_TRUE(b->pickerRoute());
  // findChild() does not consider the object it is called on, so the content itself is tried next.
  auto* picker = b->pickerRoute()->content()->findChild<HistoryDateRangePicker*>();
  if (!picker) picker = qobject_cast<HistoryDateRangePicker*>(b->pickerRoute()->content());
  ASSERT_TRUE(picker);
  EXPECT_LE(picker->width(), 420);
  EXPECT_LE(picker->height(), 640);
  EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2021, 1, 1));
  // The last day that can be chosen is the day of the fixed now, so the expected date does not
  // depend on when the test runs.
  EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2026, 6, 15));
  EXPECT_FALSE(picker->applyButton()->isEnabled());
  b->pickerRoute()->dismiss();
  EXPECT_EQ(filters.size(), 1);

  // Two days chosen (in either order) and applied.
  b->choosePeriod(HistoryPeriod::custom);
  picker = qobject_cast<HistoryDateRangePicker*>(b->pickerRoute()->content());
  ASSERT_TRUE(picker);
  // The later day is chosen first; the filter must still run from 3 to 9 June.
  picker->choose(QDate(2026, 6, 9));
  picker->choose(QDate(2026, 6, 3));
  ASSERT_TRUE(picker->applyButton()->isEnabled());
  QTest::mouseClick(picker->applyButton(), Qt::LeftButton);
  ASSERT_EQ(filters.size(), 2);
  // The expected filter is derived from start, not from the "today" reported earlier, because the
  // bar was never given that one as input.
  EXPECT_EQ(filters.back(), start.withCustom(QDate(2026, 6, 3), QDate(2026, 6, 9)));

  // Back on another period, Custom proposes the earlier dates again.
  bar(filters.back().withPeriod(HistoryPeriod::today));
  // The custom days stay in the filter while another period is in force; only their label is
  // hidden.
  EXPECT_TRUE(find(QStringLiteral("history-custom-range"))->isHidden());
  shown->choosePeriod(HistoryPeriod::custom);
  picker = qobject_cast<HistoryDateRangePicker*>(shown->pickerRoute()->content());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->start(), QDate(2026, 6, 3));
  EXPECT_EQ(picker->end(), QDate(2026, 6, 9));
  shown->pickerRoute()->dismiss();
  // Dismissing reported nothing, so the last filter is still the custom one and its dates are
  // shown.
  bar(filters.back());
  auto* range = find<QkTextView>(QStringLiteral("history-custom-range"));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->plainText(), QStringLiteral("2026.06.03 \u2013 2026.06.09"));
}

TEST_F(HistoryFilterBarTest, SymbolChoiceViewsAndExport) {
  HistoryFilterBar* b = bar(HistoryFilter{}.withSymbol(QStringLiteral("USDJPY")));
  QkRoute* route = b->openSymbolChoice();
  ASSERT_TRUE(route);
  auto* menu = route->content()->findChild<QkMenu*>();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->items().size(), 3);
  EXPECT_EQ(menu->items()[0].label, "All symbols");
  // Entry 0 is "All symbols", then the symbols follow in the order given, which puts USDJPY at 2.
  EXPECT_EQ(menu->selectedIndex(), 2);
  menu->items()[2].onTap();  // the symbol in force: no change
  EXPECT_TRUE(filters.isEmpty());
  route = b->openSymbolChoice();
  route->content()->findChild<QkMenu*>()->items()[0].onTap();
  ASSERT_EQ(filters.size(), 1);
  // An empty symbol stands for all symbols.
  EXPECT_EQ(filters.back().symbol, "");

  // Money has no symbol filter; while exporting the view switch and Export do nothing.
  bar(HistoryFilter{}, HistoryView::money);
  EXPECT_FALSE(shown->findChild<QWidget*>(QStringLiteral("history-money-no-symbol"))->isHidden());
  EXPECT_TRUE(find(QStringLiteral("history-symbol"))->isHidden());
  ASSERT_TRUE(press(QStringLiteral("history-export")));
  EXPECT_EQ(exports, 1);
  find<QkSegmented>(QStringLiteral("history-view"))->setFocus();
  // Starting from a copy of the current inputs means that only the two fields below differ.
  HistoryFilterBarInputs busy = shown->inputs();
  busy.exporting = true;
  busy.onView = nullptr;
  // New inputs show in the same controls.
  QPointer<QkSegmented> viewSwitch = find<QkSegmented>(QStringLiteral("history-view"));
  // A QPointer turns null when its object is deleted, so the comparisons after setInputs() fail if
  // the controls were rebuilt instead of updated.
  QPointer<QkButton> exportButton = button(QStringLiteral("history-export"));
  shown->setInputs(busy);
  EXPECT_EQ(find<QkSegmented>(QStringLiteral("history-view")), viewSwitch.data());
  EXPECT_EQ(button(QStringLiteral("history-export")), exportButton.data());
  EXPECT_EQ(button(QStringLiteral("history-export"))->label(), "Exporting…");
  // The result of the press is ignored on purpose: what counts is that the number of exports stays
  // at one.
  press(QStringLiteral("history-export"));
  EXPECT_EQ(exports, 1);

  // Narrow: the period select opens the sheet of the five periods.
  bar(HistoryFilter{}, HistoryView::deals, false);
  EXPECT_TRUE(find(QStringLiteral("history-period-select")));
  EXPECT_EQ(find(QStringLiteral("history-period-select"))->accessibleName(), "Period: Last month");
  EXPECT_TRUE(button(QStringLiteral("history-export")));
}

TEST_F(HistoryFilterBarTest, TheCompactExportMenuOpensUnderTheButtonAndStaysOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  host->resize(420, 300);
  host->move(screen.topLeft() + QPoint(40, 40));
  bar(HistoryFilter{}, HistoryView::deals, false);
  QkButton* b = button(QStringLiteral("history-export"));
  ASSERT_TRUE(b);
  const auto open = [&]() -> QMenu* {
    if (!press(QStringLiteral("history-export"))) return nullptr;
    return host->findChild<QMenu*>(QStringLiteral("history-export-popup"));
  };
  // Computed anew at each call, because the window is moved later in the test.
  const auto anchor = [&] { return QRect(b->mapToGlobal(QPoint(0, 0)), b->size()); };

  // 4 under the button, right edges lined up; one row, the view's export label.
  QPointer<QMenu> menu = open();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), menu.data());
  EXPECT_EQ(menu->accessibleName(), "Export CSV");
  // QRect::bottom() is the last row inside the button, so + 1 reaches the first row below it and 4
  // is the gap. The right edges are both inclusive and compare directly.
  EXPECT_EQ(menu->geometry().top(), anchor().bottom() + 1 + 4);
  EXPECT_EQ(menu->geometry().right(), anchor().right());
  EXPECT_EQ(menu->width(), 220);
  auto* rows = menu->findChild<QkMenu*>(QStringLiteral("history-export-menu"));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->items().size(), 1);
  EXPECT_EQ(rows->items()[0].label, "Export CSV");

  // Escape and a press outside close it without exporting.
  QTest::keyClick(menu, Qt::Key_Escape);
  // The closed menu may be deleted or only hidden; the QPointer allows for both.
  EXPECT_TRUE(!menu || !menu->isVisible());
  menu = open();
  ASSERT_TRUE(menu);
  // The click goes to the window and not to a widget, so it takes the same way as a real press and
  // meets the open popup first.
  QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(12, host->height() - 12));
  EXPECT_TRUE(!menu || !menu->isVisible());
  EXPECT_EQ(exports, 0);

  // Choosing the row closes the menu and exports.
  menu = open();
  ASSERT_TRUE(menu);
  rows = menu->findChild<QkMenu*>(QStringLiteral("history-export-menu"));
  QTest::mouseClick(rows->rows()[0], Qt::LeftButton, {}, rows->rows()[0]->rect().center());
  EXPECT_EQ(exports, 1);
  EXPECT_TRUE(!menu || !menu->isVisible());

  // A window running past the screen's right and bottom edges: the menu goes
  // above the button and stays on the screen.
  host->move(screen.right() - 300, screen.bottom() - 130);
  // Lets the move take effect before the button's place on the screen is used.
  QTest::qWait(1);
  menu = open();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(screen.contains(menu->geometry())) << menu->geometry().x() << "," << menu->geometry().y();
  EXPECT_LE(menu->geometry().bottom(), anchor().top());
  QTest::keyClick(menu, Qt::Key_Escape);
}

}  // namespace
}  // namespace qk
