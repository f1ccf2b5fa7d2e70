/*
 * Checks the chart toolbar, its More menu, the chart's context menu and the question asked before
 * all drawings are removed. The toolbar tests build the widget through make, which wires the
 * actions to append a line of text to calls, so a test compares one list to see what ran and in
 * which order. The same actions are kept in a member, and the context menu tests pass them on,
 * which is why they call make first even though they ignore the toolbar. Menu choices are
 * triggered in code and need a short event loop run before their effect is checked.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <QPointer>

#include "chart/tile/chart_tile_toolbar.h"
#include "chart/tile/tile_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/qt_wait.h"

namespace qk::test {
namespace {

class ChartTileToolbarTest : public TileWindow {
 protected:
  // Width decides between the wide and the compact layout. The window becomes the parent and owns
  // the toolbar, and an empty symbol is replaced by EURUSD. The short wait at the end lets pending
  // events run before a test looks at the controls.
  ChartTileToolbar* make(int width, ChartToolbarInputs in = {}) {
    if (in.symbol.isEmpty()) in.symbol = "EURUSD";
    ChartToolbarActions a;
    a.timeframe = [this](v0::Timeframe tf) { calls << QStringLiteral("tf %1").arg(int(tf)); };
    a.style = [this](ChartStyle s) { calls << "style " + chartStyleName(s); };
    a.magnet = [this](bool on) { calls << (on ? "magnet on" : "magnet off"); };
    a.indicators = [this](bool compact) { calls << (compact ? "indicators sheet" : "indicators dialog"); };
    a.showDrawingStrip = [this] { calls << "strip show"; };
    a.hideDrawingStrip = [this] { calls << "strip hide"; };
    a.removeIndicators = [this] { calls << "remove indicators"; };
    a.setDrawingsHidden = [this](bool h) { calls << (h ? "hide all" : "show all"); };
    a.updateDrawing = [this](const ChartDrawing& d) { calls << "update " + d.id; };
    a.removeDrawings = [this] { calls << "remove drawings"; };
    actions = a;
    auto* t = new ChartTileToolbar(in, a, window.get());
    window->resize(std::max(width, 100), 200);
    t->setGeometry(0, 0, width, 68);
    t->show();
    QTest::qWait(5);
    return t;
  }
  QStringList chipLabels(ChartTileToolbar* t) {
    QStringList out;
    for (auto* b : t->findChild<QWidget*>("chart-tools-timeframes")->findChildren<QAbstractButton*>())
      out << b->text();
    return out;
  }
  // Triggers the entry without closing the menu, so callers close it themselves. Triggering a
  // disabled action does nothing, hence the check for enabled first. A failure here ends only this
  // helper; the calling test goes on.
  static void choose(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        ASSERT_TRUE(a->isEnabled()) << text.toStdString();
        a->trigger();
        return;
      }
    FAIL() << "no entry " << text.toStdString();
  }
  // Turns a menu into text that can be compared: "Line [x]" is a checked entry, "Remove all
  // drawings (off)" a disabled one. Separators are left out, so positions in the list count
  // entries only.
  static QStringList entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out << a->text() + (a->isEnabled() ? "" : " (off)") + (a->isChecked() ? " [x]" : "");
    return out;
  }
  QStringList calls;
  ChartToolbarActions actions;
};

// Pins the boundary from both sides: 560 is still wide and 559 is compact. The last timeframe
// reads MN when wide and MN1 when compact, while its object name ends in MN1 in both.
TEST_F(ChartTileToolbarTest, WideFromExactly560WithMNAndCompactBelowWithMN1) {
  ChartTileToolbar* wide = make(560);
  EXPECT_FALSE(wide->compact());
  EXPECT_EQ(chipLabels(wide).last(), "MN");
  EXPECT_FALSE(wide->findChild<QWidget*>("chart-tools-more"));
  checkedGrab(window.get()).save(screenshotDir() + "/chart-tile-toolbar-wide-dark-en.png");
  // The window would keep the first toolbar as a child next to the second and show it in the next
  // screenshot.
  delete wide;
  ChartTileToolbar* narrow = make(559);
  EXPECT_TRUE(narrow->compact());
  EXPECT_EQ(chipLabels(narrow).last(), "MN1");
  auto* mn1 = narrow->findChild<QAbstractButton*>("chart-tools-timeframe-MN1");
  ASSERT_TRUE(mn1);
  EXPECT_EQ(mn1->toolTip(), "Timeframe MN1");
  ASSERT_TRUE(narrow->findChild<QWidget*>("chart-tools-more"));
  light();
  checkedGrab(window.get()).save(screenshotDir() + "/chart-tile-toolbar-compact-light-en.png");
}

TEST_F(ChartTileToolbarTest, ControlsActOnTheirValues) {
  ChartToolbarInputs in;
  // Both start switched on, so a click has to report the opposite: "magnet off" and "strip hide".
  // At 800 px the indicators button asks for the dialog, not the sheet.
  in.magnet = true;
  in.stripShown = true;
  ChartTileToolbar* t = make(800, in);
  QTest::mouseClick(t->findChild<QAbstractButton*>("chart-tools-timeframe-D1"), Qt::LeftButton);
  QTest::mouseClick(t->findChild<QAbstractButton*>("chart-tools-style-bars"), Qt::LeftButton);
  QTest::mouseClick(t->findChild<QAbstractButton*>("chart-tools-magnet"), Qt::LeftButton);
  QTest::mouseClick(t->findChild<QAbstractButton*>("chart-tools-indicators"), Qt::LeftButton);
  QTest::mouseClick(t->findChild<QAbstractButton*>("chart-tools-drawings"), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList({QStringLiteral("tf %1").arg(int(v0::TIMEFRAME_D1)), "style bars", "magnet off",
                                "indicators dialog", "strip hide"}));
}

// Selected as assistive technology reads it.
bool isMarkedSelected(const QAbstractButton* b) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QAbstractButton*>(b));
  return a && a->state().selected;
}

// New inputs must update the existing buttons rather than rebuild them. A button replaced between
// press and release would never get its click.
TEST_F(ChartTileToolbarTest, NewInputsSetTheSameControlsSoAPressSpanningThemLands) {
  ChartTileToolbar* t = make(800);
  QPointer<QAbstractButton> mn = t->findChild<QAbstractButton*>("chart-tools-timeframe-MN1");
  QPointer<QAbstractButton> magnet = t->findChild<QAbstractButton*>("chart-tools-magnet");
  ASSERT_TRUE(mn && magnet);
  // A press on the magnet, the tab and tools change, then the release.
  QTest::mousePress(magnet, Qt::LeftButton);
  ChartToolbarInputs in;
  in.symbol = "GBPUSD";
  in.timeframe = v0::TIMEFRAME_MN1;
  in.magnet = true;
  in.tools.indicators = {{.name = "QK_RSI"}};
  t->setInputs(in);
  QTest::qWait(5);
  // A QPointer turns null when its object is destroyed, so this fails if setInputs or the events
  // after it rebuilt either button.
  ASSERT_TRUE(mn && magnet);
  QTest::mouseRelease(magnet, Qt::LeftButton);
  // The release acts on the values shown now: the magnet goes off.
  EXPECT_EQ(calls, QStringList({"magnet off"}));
  // Finding the same pointer again also shows that no second button with this name was put in
  // front of it.
  EXPECT_EQ(t->findChild<QAbstractButton*>("chart-tools-timeframe-MN1"), mn.data());
  EXPECT_EQ(t->findChild<QAbstractButton*>("chart-tools-symbol")->text(), "GBPUSD");
  EXPECT_TRUE(isMarkedSelected(mn));
  // The indicators button is marked because the new tools contain one indicator.
  EXPECT_TRUE(isMarkedSelected(t->findChild<QAbstractButton*>("chart-tools-indicators")));
  EXPECT_FALSE(isMarkedSelected(t->findChild<QAbstractButton*>("chart-tools-timeframe-M1")));
}

// With no drawings the menu has no show or hide entry and removal is off. Once one of two drawings
// is hidden, it offers to show them all.
TEST_F(ChartTileToolbarTest, MoreMenuOffersHiddenDrawingsAndAsksBeforeRemoving) {
  ChartToolbarInputs in;
  in.style = ChartStyle::line;
  ChartTileToolbar* t = make(400, in);
  std::unique_ptr<QMenu> menu(t->buildMoreMenu(window.get()));
  EXPECT_EQ(entries(menu.get()),
            QStringList({"Candles", "Bars", "Line [x]", "Magnet", "Remove all drawings (off)"}));
  in.tools.drawings = {{.id = "a", .name = "segment"}, {.id = "b", .name = "qkText", .hidden = true}};
  t->setInputs(in);
  // A fresh menu is built after setInputs, as the entries are compared for the new drawings. The
  // four entries skipped by mid(4) are the three styles and the magnet.
  menu.reset(t->buildMoreMenu(window.get()));
  EXPECT_EQ(entries(menu.get()).mid(4), QStringList({"Show all drawings", "Remove all drawings"}));
  choose(menu.get(), "Show all drawings");
  EXPECT_TRUE(calls.isEmpty());  // runs after the menu has closed
  QTest::qWait(5);
  // Only b was hidden, so only b is updated; a gets no call.
  EXPECT_EQ(calls, QStringList({"update b"}));
}

// Walks one menu through three states: no tools, one indicator, then a drawing with everything
// hidden plus the strip option. Removing indicators is offered even when there are none, while
// removing drawings is off until there is one.
TEST_F(ChartTileToolbarTest, ContextMenuEntriesAndStripOption) {
  make(600);
  ChartToolsState tools;
  bool strip = false;
  QMenu* menu = showChartContextMenu(window.get(), window->mapToGlobal(QPoint(10, 10)), tools, actions, std::nullopt);
  EXPECT_EQ(entries(menu), QStringList({"Indicators", "Drawing tools", "Remove all indicators",
                                        "Remove all drawings (off)"}));
  // Entries are 48 px high; a separator is not an entry.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) EXPECT_EQ(menu->actionGeometry(a).height(), 48) << a->text().toStdString();
  menu->close();
  QTest::qWait(5);
  tools.indicators = {ChartIndicator{"QK_RSI", false, IndicatorSettings::standardOf("QK_RSI", "QK_RSI"), false}};
  menu = showChartContextMenu(window.get(), window->mapToGlobal(QPoint(10, 10)), tools, actions, std::nullopt);
  EXPECT_EQ(entries(menu), QStringList({"Indicators", "Drawing tools", "Remove all indicators",
                                        "Remove all drawings (off)"}));
  choose(menu, "Remove all indicators");
  menu->close();
  // Lets the chosen action run before tools is changed for the next menu.
  QTest::qWait(5);
  // The show entry comes from this flag here: the drawing added below is not hidden itself.
  tools.drawingsHidden = true;
  tools.drawings = {{.id = "a", .name = "segment"}};
  // Passing a strip option adds the last entry, which nullopt leaves out. The false says the strip
  // is not shown, so the entry reads "Show" and choosing it calls back with true.
  menu = showChartContextMenu(window.get(), window->mapToGlobal(QPoint(10, 10)), tools, actions,
                              ChartStripOption{[&](bool on) { strip = on; }, false});
  EXPECT_EQ(entries(menu), QStringList({"Indicators", "Drawing tools", "Remove all indicators", "Show all drawings",
                                        "Remove all drawings", "Show Sell/Buy strip"}));
  choose(menu, "Show Sell/Buy strip");
  menu->close();
  QTest::qWait(5);
  EXPECT_TRUE(strip);
  // The strip choice goes through its own callback, so it leaves no line in calls.
  EXPECT_EQ(calls, QStringList({"remove indicators"}));
}

// The rightmost pixel of a menu row that differs from the row's own colour.
int rightmostInk(const QImage& image, const QRect& row) {
  const QColor bg = image.pixelColor(row.right() - 2, row.center().y());
  for (int x = row.right() - 3; x >= row.left(); --x)
    for (int y = row.top() + 2; y < row.bottom() - 1; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) > 90)
        return x;
    }
  return -1;
}

// Measures the painted text in a picture of the menu, since an action's text stays complete even
// when the row draws it shortened.
TEST_F(ChartTileToolbarTest, ContextMenuRowsOf48PxShowTheirWholeTexts) {
  make(600);
  ChartToolsState tools;
  tools.drawings = {{.id = "a", .name = "segment"}};
  QMenu* menu = showChartContextMenu(window.get(), window->mapToGlobal(QPoint(10, 10)), tools, actions,
                                     ChartStripOption{[](bool) {}, true});
  ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }));
  const QImage shot = menu->grab().toImage();
  shot.save(test::screenshotDir() + QStringLiteral("/chart-context-menu.png"));
  // Every text starts where the short first one does and ends its whole
  // width later: none is cut down to an ellipsis.
  const QFontMetrics fm(menu->font());
  QAction* first = menu->actions().first();
  const int firstEnd = rightmostInk(shot, menu->actionGeometry(first));
  // A result of -1 would make each comparison with the first row meaningless.
  ASSERT_GT(firstEnd, 0);
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    SCOPED_TRACE(a->text().toStdString());
    EXPECT_EQ(menu->actionGeometry(a).height(), 48);
    const int end = rightmostInk(shot, menu->actionGeometry(a));
    // All texts start at the same x, so their ends must differ by as much as their widths. If the
    // first is 70 px wide and ends at 110, a text of 150 px has to end near 190; a shortened one
    // ends earlier. The 3 px allow for glyph edges and rounding.
    EXPECT_NEAR(end - firstEnd, fm.horizontalAdvance(a->text()) - fm.horizontalAdvance(first->text()), 3);
    EXPECT_LT(end, menu->width() - 4);
  }
  menu->close();
}

// With no drawings no dialog opens. Otherwise Escape must leave the callback uncalled, and only
// the confirm button may run it.
TEST_F(ChartTileToolbarTest, RemovingAllDrawingsAsksFirst) {
  QkMotion::setReduceMotion(true);
  window->resize(640, 480);
  ChartToolsState tools;
  removeAllDrawingsAfterAsking(window.get(), tools, actions.removeDrawings);
  pump();
  EXPECT_EQ(QkRouteStack::of(window.get())->routes().size(), 0);  // nothing to ask about
  tools.drawings = {{.id = "a", .name = "segment"}};
  bool removed = false;
  // Opens the question and returns the route on top. It is called twice, because Escape closes the
  // first one.
  auto ask = [&] {
    removeAllDrawingsAfterAsking(window.get(), tools, [&] { removed = true; });
    pump();
    pump();
    return QkRouteStack::of(window.get())->top();
  };
  QkRoute* r = ask();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->findChild<QWidget*>() != nullptr);
  // Keys go to whatever has the focus; the route itself takes them if nothing does.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : r, Qt::Key_Escape);
  pump();
  EXPECT_FALSE(removed);
  r = ask();
  auto* ok = r->findChild<QkButton*>("confirm-ok");
  ASSERT_TRUE(ok);
  QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  pump();
  EXPECT_TRUE(removed);
}

TEST_F(ChartTileToolbarTest, ChineseTexts) {
  // Switched before the toolbar and menu are built, so both are created with the Chinese texts.
  chinese();
  ChartTileToolbar* t = make(400);
  std::unique_ptr<QMenu> menu(t->buildMoreMenu(window.get()));
  // The check mark shows that candles are the style when the inputs name none.
  EXPECT_EQ(entries(menu.get()).first(), QString::fromUtf8("蠟燭圖 [x]"));
  checkedGrab(window.get()).save(screenshotDir() + "/chart-tile-toolbar-compact-dark-zh.png");
}

}  // namespace
}  // namespace qk::test
