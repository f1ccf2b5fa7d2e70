#include "history/history_filter_bar.h"

#include <QCalendarWidget>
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
  auto* picker = b->pickerRoute()->content()->findChild<HistoryDateRangePicker*>();
  if (!picker) picker = qobject_cast<HistoryDateRangePicker*>(b->pickerRoute()->content());
  ASSERT_TRUE(picker);
  EXPECT_LE(picker->width(), 420);
  EXPECT_LE(picker->height(), 640);
  EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2021, 1, 1));
  EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2026, 6, 15));
  EXPECT_FALSE(picker->applyButton()->isEnabled());
  b->pickerRoute()->dismiss();
  EXPECT_EQ(filters.size(), 1);

  // Two days chosen (in either order) and applied.
  b->choosePeriod(HistoryPeriod::custom);
  picker = qobject_cast<HistoryDateRangePicker*>(b->pickerRoute()->content());
  ASSERT_TRUE(picker);
  picker->choose(QDate(2026, 6, 9));
  picker->choose(QDate(2026, 6, 3));
  ASSERT_TRUE(picker->applyButton()->isEnabled());
  QTest::mouseClick(picker->applyButton(), Qt::LeftButton);
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(filters.back(), start.withCustom(QDate(2026, 6, 3), QDate(2026, 6, 9)));

  // Back on another period, Custom proposes the earlier dates again.
  bar(filters.back().withPeriod(HistoryPeriod::today));
  EXPECT_FALSE(find(QStringLiteral("history-custom-range")));
  shown->choosePeriod(HistoryPeriod::custom);
  picker = qobject_cast<HistoryDateRangePicker*>(shown->pickerRoute()->content());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->start(), QDate(2026, 6, 3));
  EXPECT_EQ(picker->end(), QDate(2026, 6, 9));
  shown->pickerRoute()->dismiss();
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
  EXPECT_EQ(menu->selectedIndex(), 2);
  menu->items()[2].onTap();  // the symbol in force: no change
  EXPECT_TRUE(filters.isEmpty());
  route = b->openSymbolChoice();
  route->content()->findChild<QkMenu*>()->items()[0].onTap();
  ASSERT_EQ(filters.size(), 1);
  EXPECT_EQ(filters.back().symbol, "");

  // Money has no symbol filter; while exporting the view switch and Export do nothing.
  bar(HistoryFilter{}, HistoryView::money);
  EXPECT_TRUE(shown->findChild<QWidget*>(QStringLiteral("history-money-no-symbol")));
  EXPECT_FALSE(find(QStringLiteral("history-symbol")));
  ASSERT_TRUE(press(QStringLiteral("history-export")));
  EXPECT_EQ(exports, 1);
  find<QkSegmented>(QStringLiteral("history-view"))->setFocus();
  HistoryFilterBarInputs busy = shown->inputs();
  busy.exporting = true;
  busy.onView = nullptr;
  delete shown;
  shown = place(new HistoryFilterBar(busy, host.get()));
  EXPECT_EQ(button(QStringLiteral("history-export"))->label(), "Exporting…");
  press(QStringLiteral("history-export"));
  EXPECT_EQ(exports, 1);

  // Narrow: the period select opens the sheet of the five periods.
  bar(HistoryFilter{}, HistoryView::deals, false);
  EXPECT_TRUE(find(QStringLiteral("history-period-select")));
  EXPECT_EQ(find(QStringLiteral("history-period-select"))->accessibleName(), "Period: Last month");
  EXPECT_TRUE(button(QStringLiteral("history-export")));
}

}  // namespace
}  // namespace qk
