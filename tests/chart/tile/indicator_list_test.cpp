/*
 * Checks the indicator list, the templates menu and the symbol picker. Most of it runs on a Tools
 * record whose state the test sets by hand; its callbacks only log what was asked, so an "add"
 * does not alter the chart's indicators until the test sets a new state. Some tests build the list
 * directly, others open it in a window as a dialog or a sheet to measure focus and size. After a
 * new state or search text the event loop must run before rows are checked.
 */
#include "chart/templates/templates_menu.h"
#include "chart/tile/chart_tile.h"
#include "chart/tile/indicator_list.h"
#include "chart/tile/symbol_picker.h"
#include "chart/chart_catalogues.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/qt_wait.h"

using qk::test::waitFor;

namespace qk {
namespace {

QStringList idsOf(const QList<KlineChartItem>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.id;
  return out;
}

// The first instance of a type has the type as its id and later ones a number: instance("QK_RSI",
// 2) gives "QK_RSI#2". Removal uses this id, so two of a type can be told apart.
ChartIndicator instance(const QString& type, int n = 1) {
  const QString id = n == 1 ? type : type + "#" + QString::number(n);
  return ChartIndicator{type, false, IndicatorSettings::standardOf(type, id), false};
}

// A tile's tools record over a state the test sets, noting what is asked.
struct Tools {
  Observable<ChartToolsState> state;
  ChartTileTools tools;
  QStringList calls;
  // The record points at this object's own state and the callbacks capture this, so a Tools must
  // stay where it was made and outlive any list using it.
  Tools() {
    tools.state = &state;
    tools.addIndicator = [this](const KlineChartItem& r) { calls << "add " + r.id; };
    tools.removeIndicatorInstance = [this](const QString& id) { calls << "remove " + id; };
    tools.removeIndicators = [this] { calls << "remove all"; };
    tools.openIndicatorSettings = [this](const QString& id) { calls << "settings " + id; };
  }
};

TEST(IndicatorListTest, SearchFindsLabelsAndTypeIdsInTheLanguageShown) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  // An empty search gives the whole catalogue.
  EXPECT_EQ(filterIndicatorCatalogue(*en, "").size(), 20);
  // Lower-case text finds the upper-case type id.
  EXPECT_EQ(idsOf(filterIndicatorCatalogue(*en, "rsi")), QStringList({"QK_RSI"}));
  EXPECT_EQ(idsOf(filterIndicatorCatalogue(*en, "boll")), QStringList({"QK_BOLL"}));
  EXPECT_EQ(idsOf(filterIndicatorCatalogue(*zh, "布林")), QStringList({"QK_BOLL"}));
  // Labels are searched only in the language given, so Chinese text finds nothing in English.
  EXPECT_TRUE(filterIndicatorCatalogue(*en, "布林").isEmpty());
  EXPECT_TRUE(filterIndicatorCatalogue(*en, "nothing-like-this").isEmpty());
}

TEST(IndicatorListTest, FiveIndicatorsDisableAddingButNotTheInstanceButtons) {
  Tools t;
  // Five instances reach the limit. Two of them are RSI, which is the number its catalogue row
  // ends with.
  t.state.set(ChartToolsState{.indicators = {instance("QK_RSI"), instance("QK_RSI", 2), instance("QK_MA"),
                                             instance("QK_MACD"), instance("ATR")}});
  IndicatorList list(t.tools, false);
  list.show();
  QCoreApplication::processEvents();
  ASSERT_NE(list.findChild<QLabel*>("chart-indicators-limit"), nullptr);
  EXPECT_FALSE(list.findChild<QLabel*>("chart-indicators-limit")->isHidden());
  auto* rsiRow = list.findChild<QToolButton*>("chart-indicator-QK_RSI");
  ASSERT_NE(rsiRow, nullptr);
  EXPECT_FALSE(rsiRow->isEnabled());
  EXPECT_TRUE(rsiRow->text().endsWith("2"));
  QTest::keyClicks(list.searchField(), "rsi");
  QTest::keyClick(list.searchField(), Qt::Key_Return);
  // Enter obeys the limit as well: the search has a match, but nothing is added.
  EXPECT_TRUE(t.calls.isEmpty());
  list.findChild<QToolButton*>("chart-indicator-remove-QK_RSI#2")->click();
  EXPECT_EQ(t.calls, QStringList({"remove QK_RSI#2"}));
  // One fewer: rows work again, Enter adds the first match.
  t.state.set(ChartToolsState{.indicators = {instance("QK_RSI"), instance("QK_MA")}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(list.findChild<QLabel*>("chart-indicators-limit")->isHidden());
  EXPECT_TRUE(list.findChild<QToolButton*>("chart-indicator-QK_RSI")->isEnabled());
  // The field still holds "rsi" from before, so the first match is the RSI row.
  QTest::keyClick(list.searchField(), Qt::Key_Return);
  EXPECT_EQ(t.calls.last(), "add QK_RSI");
}

TEST(IndicatorListTest, OpensWithItsFieldFocusedAndEnterAddsTheFirstMatch) {
  Tools t;
  QWidget window;
  window.resize(900, 700);
  window.show();
  // Focus can only be given to a window that is shown and active, so this must come before the
  // list is opened.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  showIndicatorList(&window, t.tools, false);
  IndicatorList* list = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // The list is looked for among all of the application's widgets, and only a visible one
    // counts.
    for (QWidget* w : QApplication::allWidgets())
      if (auto* l = qobject_cast<IndicatorList*>(w); l && l->isVisible()) list = l;
    return list != nullptr;
  }));
  // Typed straight away, without a click into the field.
  ASSERT_TRUE(waitFor([&] { return list->searchField()->hasFocus(); }));
  // Sent to whichever widget has the focus, not to the field by name, so the test depends on the
  // focus really being there.
  QTest::keyClicks(QApplication::focusWidget(), "mom");
  // The line on what is kept carries its tip.
  auto* kept = list->findChild<TextWithTip*>("chart-indicators-kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->textView()->plainText(), "First-tab indicators kept. Drawings need a template.");
  EXPECT_TRUE(kept->tip()->label().endsWith("Add indicator")) << kept->tip()->label().toStdString();
  EXPECT_TRUE(kept->tip()->message().startsWith("Indicators you change on the first chart tab are kept"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(t.calls, QStringList({"add QK_MOMENTUM"}));
}

TEST(IndicatorListTest, RowsKeepTheirWidgetsWhileTheChartsIndicatorsChange) {
  Tools t;
  t.state.set(ChartToolsState{.indicators = {instance("QK_MA")}});
  IndicatorList list(t.tools, false);
  list.show();
  QCoreApplication::processEvents();
  // A QPointer turns null when its widget is deleted, which makes a rebuilt row show up even if a
  // new one has the same name.
  QPointer<QToolButton> rsi = list.findChild<QToolButton*>("chart-indicator-QK_RSI");
  QPointer<QWidget> ma = list.findChild<QWidget*>("chart-indicator-instance-QK_MA");
  ASSERT_TRUE(rsi && ma);
  EXPECT_FALSE(rsi->isChecked());
  // Another indicator arrives: the same rows, set anew.
  t.state.set(ChartToolsState{.indicators = {instance("QK_MA"), instance("QK_RSI")}});
  QCoreApplication::processEvents();
  ASSERT_TRUE(rsi && ma);
  EXPECT_EQ(list.findChild<QToolButton*>("chart-indicator-QK_RSI"), rsi.data());
  EXPECT_TRUE(rsi->isChecked());
  EXPECT_TRUE(rsi->text().endsWith("1"));
  EXPECT_NE(list.findChild<QWidget*>("chart-indicator-instance-QK_RSI"), nullptr);
  // The field and its text are untouched by the change.
  EXPECT_EQ(list.searchField()->text(), QString());
}

// As a dialog the list is as high as its rows, never above its 480 px box:
// a search with one result leaves no tall empty area under the row, and the
// box keeps its top while the user types. "Remove all indicators" is
// offered with or without indicators on the chart.
TEST(IndicatorListTest, TheDialogIsAsHighAsItsRowsAndRemovesOnlyWhatIsThere) {
  Tools t;
  QWidget window;
  window.resize(900, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  showIndicatorList(&window, t.tools, false);
  IndicatorList* list = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* l = qobject_cast<IndicatorList*>(w); l && l->isVisible()) list = l;
    return list != nullptr;
  }));
  auto* scroll = list->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  auto* removeAll = list->findChild<QWidget*>("chart-indicators-remove-all");
  ASSERT_NE(removeAll, nullptr);
  EXPECT_TRUE(removeAll->isEnabled());
  // The whole catalogue needs more than the box: the box's full height, centred.
  EXPECT_EQ(list->size(), QSize(360, 480));
  const QRect window480 = list->geometry();
  EXPECT_EQ(window480.top(), (700 - 480) / 2);
  // The height left over under the rows. Below 0 some rows would need scrolling; 12 px or more
  // would be an empty area.
  const auto room = [&] { return scroll->viewport()->height() - scroll->widget()->sizeHint().height(); };
  struct Case {
    const char* search;
    int rows;
  };
  int lastHeight = 480;
  // The order matters: "zzz" follows "rsi", so a list without results is compared with a list of
  // one row and must be lower.
  for (const Case& c : {Case{"rsi", 1}, Case{"zzz", 0}, Case{"ma", 3}}) {
    list->searchField()->setText(QString::fromLatin1(c.search));
    QCoreApplication::processEvents();
    int shown = 0;
    for (auto* b : scroll->widget()->findChildren<QToolButton*>())
      shown += b->isVisible() && b->objectName().startsWith("chart-indicator-");
    EXPECT_EQ(shown, c.rows) << c.search;
    EXPECT_LT(list->height(), 480) << c.search;
    EXPECT_GE(room(), 0) << c.search << ": every row is shown";
    EXPECT_LT(room(), 12) << c.search << ": no empty area under the rows";
    EXPECT_EQ(list->width(), 360);
    // The top was fixed at (700 - 480) / 2 = 110 px by the full list and must not be centred anew
    // for a lower one.
    EXPECT_EQ(list->geometry().top(), window480.top()) << c.search << ": the field stays put";
    if (c.rows == 0) EXPECT_LT(list->height(), lastHeight);
    lastHeight = list->height();
  }
  // An indicator on the chart: its row and the heading join.
  t.state.set(ChartToolsState{.indicators = {instance("QK_RSI")}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(removeAll->isEnabled());
  EXPECT_GE(room(), 0);
  EXPECT_LT(room(), 12);
  list->searchField()->clear();
  QCoreApplication::processEvents();
  EXPECT_EQ(list->height(), 480);
  QTest::mouseClick(removeAll, Qt::LeftButton);
  EXPECT_EQ(t.calls, QStringList({"remove all"}));
}

// As a sheet the list is as high as its rows too, up to 70 % of the
// window's height, and stays at the window's bottom edge.
TEST(IndicatorListTest, TheSheetIsAsHighAsItsRowsUpTo70PercentOfTheWindow) {
  Tools t;
  QWidget window;
  window.resize(600, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  showIndicatorList(&window, t.tools, true);
  IndicatorList* list = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* l = qobject_cast<IndicatorList*>(w); l && l->isVisible()) list = l;
    return list != nullptr;
  }));
  QkRoute* route = qkEnclosingRoute(list);
  ASSERT_NE(route, nullptr);
  // While the sheet is opening its position is still moving, so measuring waits until it is open.
  ASSERT_TRUE(waitFor([&] { return route->motion() == QkRoute::Motion::open; }));
  auto* scroll = list->findChild<QScrollArea*>();
  const auto room = [&] { return scroll->viewport()->height() - scroll->widget()->sizeHint().height(); };
  // 70 % of the window's 700 px, reached with the whole catalogue shown.
  EXPECT_EQ(list->height(), 490);
  EXPECT_TRUE(waitFor([&] { return list->geometry().bottom() == route->rect().bottom(); })) << list->geometry().bottom();
  for (const char* search : {"rsi", "zzz", "ma"}) {
    list->searchField()->setText(QString::fromLatin1(search));
    QCoreApplication::processEvents();
    EXPECT_LT(list->height(), 490) << search;
    EXPECT_GE(room(), 0) << search;
    EXPECT_LT(room(), 12) << search;
    // A lower sheet keeps its bottom edge and moves its top, the reverse of the dialog.
    EXPECT_EQ(list->geometry().bottom(), route->rect().bottom()) << search;
  }
}

TEST(TemplatesMenuTest, CurrentChartAndApplyingWithTheOtherSymbolNotice) {
  Tools t;
  ChartDrawing d;
  d.id = "d1";
  d.name = "segment";
  d.points = {{1, 2}, {3, 4}};
  ChartTabState tab;
  tab.symbol = "EURUSD";
  tab.style = ChartStyle::bars;
  tab.magnet = true;
  QStringList applied;
  // Answers as the tile's tools do: true when the template's drawings belong to a symbol other
  // than the one shown. A template that names no symbol gives false.
  t.tools.applyTemplateTools = [&](const ChartTemplate& tpl, const QString& symbol) {
    applied << tpl.name + " on " + symbol;
    return tpl.drawingsSymbol && *tpl.drawingsSymbol != symbol;
  };
  const TemplatesMenuInputs in = chartTemplatesMenu(
      [&](bool on) { applied << QString("magnet %1").arg(on); },
      [&](ChartStyle s) { applied << "style " + chartStyleName(s); }, nullptr, [&] { return tab; }, &t.tools, nullptr);
  // Built from the tab at the moment of the call and named after its symbol. Without drawings the
  // list is empty and no symbol is recorded.
  ChartTemplate empty = in.currentTemplate();
  EXPECT_EQ(empty.name, "EURUSD");
  EXPECT_EQ(empty.style, ChartStyle::bars);
  EXPECT_TRUE(empty.magnet);
  EXPECT_EQ(empty.drawings, QList<ChartDrawing>{});
  EXPECT_FALSE(empty.drawingsSymbol);
  t.state.set(ChartToolsState{.indicators = {instance("QK_MA")}, .drawings = {d}});
  // The same menu inputs see the new state, because it is read again on each call. Now that there
  // is a drawing, the tab's symbol is stored with it.
  EXPECT_EQ(in.currentTemplate().drawingsSymbol, QString("EURUSD"));
  ChartTemplate other{"Other", ChartStyle::line, false, std::nullopt, QList<ChartDrawing>{d}, QString("GBPUSD")};
  in.onApply(other);
  // Style and magnet are set before the tools are applied, and the tools get the tab's symbol, not
  // the template's. Drawings of GBPUSD do not stop the rest from being applied.
  EXPECT_EQ(applied, QStringList({"style line", "magnet 0", "Other on EURUSD"}));
  EXPECT_EQ(templateDrawingsNotice(englishTexts(), "GBPUSD"), "This template's drawings belong to GBPUSD, so they were not applied.");
  EXPECT_EQ(templateDrawingsNotice(zhHantTexts(), "GBPUSD"), "此範本的繪圖屬於 GBPUSD，因此沒有套用。");
}

}  // namespace
}  // namespace qk

namespace qk {
namespace {

TEST(SymbolPickerTest, SearchIgnoresCaseAndARowPicksItsName) {
  std::vector<v0::SymbolBrief> list;
  for (const char* n : {"EURUSD", "GBPUSD", "EURJPY", "XAUUSD"}) {
    v0::SymbolBrief b;
    b.set_name(n);
    list.push_back(b);
  }
  // Matches keep the order of the list passed in; an empty search keeps all four.
  EXPECT_EQ(pickableSymbols(list, "eur"), QStringList({"EURUSD", "EURJPY"}));
  EXPECT_EQ(pickableSymbols(list, "").size(), 4);
  EXPECT_TRUE(pickableSymbols(list, "zzz").isEmpty());
  // Declared before the dialog because its callback writes here.
  QString picked;
  SymbolPickerDialog dialog(list, [&](const QString& n) { picked = n; });
  dialog.show();
  QPointer<QToolButton> xau = dialog.findChild<QToolButton*>("chart-symbol-pick-XAUUSD");
  QTest::keyClicks(dialog.searchField(), "xau");
  QCoreApplication::processEvents();
  QToolButton* gone = dialog.findChild<QToolButton*>("chart-symbol-pick-EURUSD");
  // A row that no longer matches may be either deleted or hidden; both count as gone.
  EXPECT_TRUE(!gone || gone->isHidden());
  auto* row = dialog.findChild<QToolButton*>("chart-symbol-pick-XAUUSD");
  // The row that still matches is the same widget as before the search.
  EXPECT_EQ(row, xau.data());
  ASSERT_NE(row, nullptr);
  row->click();
  EXPECT_EQ(picked, "XAUUSD");
}

}  // namespace
}  // namespace qk
