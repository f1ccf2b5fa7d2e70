// A language change reaches the chart's widgets in place: the same widgets
// take the other language's texts, keeping what is typed and the focus.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "chart/templates/templates_menu.h"
#include "chart/tile/chart_tile.h"
#include "chart/tile/chart_tile_toolbar.h"
#include "chart/tile/drawing_strip.h"
#include "chart/tile/indicator_list.h"
#include "chart/tile/tile_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/qt_wait.h"

namespace qk::test {
namespace {

// Runs with reduced motion, a static switch: it is set before the base builds the window and
// cleared after the base has torn it down, so the next test starts with motion on.
class ChartTextsFollow : public TileWindow {
 protected:
  void SetUp() override {
    QkMotion::setReduceMotion(true);
    TileWindow::SetUp();
    window->resize(900, 600);
  }
  void TearDown() override {
    TileWindow::TearDown();
    QkMotion::setReduceMotion(false);
  }
  // Finds a visible widget by type and object name anywhere below the window, or null. Hidden
  // matches are passed over, so it can be polled with waitFor while a dialog is still opening.
  template <class W>
  W* shown(const char* key) {
    for (W* w : window->findChildren<W*>(QString::fromLatin1(key)))
      if (w->isVisible()) return w;
    return nullptr;
  }
};

TEST_F(ChartTextsFollow, SaveTemplateDialogKeepsTheTypedNameAndFocusAndTakesTheNewTexts) {
  promptSaveTemplate(window.get(), TemplatesMenuInputs{});
  QLineEdit* field = nullptr;
  ASSERT_TRUE(waitFor([&] { return (field = shown<QLineEdit>("chart-template-name")) != nullptr; }));
  // A widget has keyboard focus only in an active window, and hasFocus() is asserted below.
  window->activateWindow();
  field->setFocus();
  QTest::keyClicks(field, "Scalp M5");
  // Typing leaves the cursor at 8, the end. Moved to 5, after "Scalp", it would give away a field
  // whose text was set again, since QLineEdit::setText puts the cursor at the end.
  field->setCursorPosition(5);
  auto* title = shown<QLabel>("chart-template-save-title");
  auto* save = shown<QkButton>("chart-template-save");
  ASSERT_TRUE(title && save);
  EXPECT_EQ(title->text(), "Save template");
  EXPECT_EQ(save->label(), "Save");
  // A QPointer turns null when its object is deleted, so it tells a relabelled field from one that
  // was rebuilt.
  QPointer<QLineEdit> same(field);

  chinese();
  // Lets events posted by the language change run before the texts are read.
  QApplication::processEvents();

  ASSERT_TRUE(same);
  // Looking the field up again by its key must give the same object, not a replacement shown
  // beside it.
  EXPECT_EQ(shown<QLineEdit>("chart-template-name"), field);
  EXPECT_EQ(field->text(), "Scalp M5");
  EXPECT_EQ(field->cursorPosition(), 5);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(title->text(), QString::fromUtf8("儲存範本"));
  EXPECT_EQ(shown<QLabel>("chart-template-name-label")->text(), QString::fromUtf8("範本名稱"));
  EXPECT_EQ(save->label(), QString::fromUtf8("儲存"));
  EXPECT_EQ(shown<QkButton>("chart-template-cancel")->label(), QString::fromUtf8("取消"));
}

TEST_F(ChartTextsFollow, TheTileToolbarAndDrawingStripRelabelTheSameButtons) {
  ChartToolbarInputs in;
  in.symbol = "EURUSD";
  auto* toolbar = new ChartTileToolbar(in, {}, window.get());
  // No tile lays these two out here, so they are placed by hand: the toolbar takes y 0 to 33 and
  // the strip starts at 40, without overlap.
  toolbar->setGeometry(0, 0, 900, 34);
  auto* strip = new DrawingStrip({}, {}, window.get());
  strip->setGeometry(0, 40, 900, 44);
  toolbar->show();
  strip->show();
  QApplication::processEvents();
  // Held as QPointers so that the second ASSERT_TRUE fails if a button was replaced during the
  // switch.
  QPointer<QAbstractButton> magnet = toolbar->findChild<QAbstractButton*>("chart-tools-magnet");
  QPointer<QAbstractButton> tf = toolbar->findChild<QAbstractButton*>("chart-tools-timeframe-H1");
  QPointer<QAbstractButton> fibonacci = strip->findChild<QAbstractButton*>("chart-drawing-tool-fibonacciLine");
  ASSERT_TRUE(magnet && tf && fibonacci);
  EXPECT_EQ(magnet->toolTip(), "Magnet");
  EXPECT_EQ(tf->toolTip(), "Timeframe H1");
  EXPECT_EQ(fibonacci->toolTip(), "Fibonacci retracement");

  chinese();
  QApplication::processEvents();

  ASSERT_TRUE(magnet && tf && fibonacci);  // not built again
  EXPECT_EQ(magnet->toolTip(), QString::fromUtf8("磁吸"));
  EXPECT_EQ(magnet->accessibleName(), QString::fromUtf8("磁吸"));
  // Only the word is translated; the timeframe code H1 stays in both languages.
  EXPECT_EQ(tf->toolTip(), QString::fromUtf8("時間框架 H1"));
  EXPECT_EQ(fibonacci->toolTip(), QString::fromUtf8("斐波那契回調"));
  EXPECT_EQ(strip->accessibleName(), QString::fromUtf8("繪圖工具"));
}

TEST_F(ChartTextsFollow, TheOpenIndicatorListShowsTheCatalogueNamesOfTheNewLanguage) {
  // The list reads its state through this pointer; a default state is enough, as no chart is
  // behind it.
  Observable<ChartToolsState> state;
  ChartTileTools tools;
  tools.state = &state;
  showIndicatorList(window.get(), tools, false);
  QToolButton* boll = nullptr;
  ASSERT_TRUE(waitFor([&] { return (boll = shown<QToolButton>("chart-indicator-QK_BOLL")) != nullptr; }));
  auto* search = shown<QLineEdit>("chart-indicator-search");
  ASSERT_TRUE(search);
  // The typed letter is the user's input that has to outlive the switch, while the names around it
  // change.
  QTest::keyClicks(search, "b");
  EXPECT_EQ(boll->accessibleName(), "Bollinger bands");
  EXPECT_EQ(search->accessibleName(), "Search");
  QPointer<QToolButton> same(boll);

  chinese();
  QApplication::processEvents();

  ASSERT_TRUE(same);
  EXPECT_EQ(boll->accessibleName(), QString::fromUtf8("布林帶"));
  // The search text stays as typed even though the Chinese name of the entry no longer contains a
  // "b".
  EXPECT_EQ(search->text(), "b");
  EXPECT_EQ(search->accessibleName(), QString::fromUtf8("搜尋"));
  EXPECT_EQ(shown<QkButton>("chart-indicators-close")->label(), QString::fromUtf8("關閉"));
}

}  // namespace
}  // namespace qk::test
