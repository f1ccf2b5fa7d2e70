/*
 * Checks the helpers for drawing names, hidden drawings and the removal title, all called directly
 * without a widget.
 */
#include <gtest/gtest.h>

#include "chart/tile/drawing_labels.h"
#include "chart/chart_catalogues.h"

namespace qk {
namespace {

TEST(DrawingLabel, KnownToolsInBothLanguagesUnknownAsIs) {
  EXPECT_EQ(drawingLabel(englishTexts(), "fibonacciLine"), "Fibonacci retracement");
  EXPECT_EQ(drawingLabel(zhHantTexts(), "fibonacciLine"), QString::fromUtf8("斐波那契回調"));
  EXPECT_EQ(drawingLabel(englishTexts(), "qkArrow"), "Arrow");
  EXPECT_EQ(drawingLabel(zhHantTexts(), "horizontalStraightLine"), QString::fromUtf8("水平線"));
  EXPECT_EQ(drawingLabel(englishTexts(), "gannBox"), "gannBox");
  EXPECT_EQ(drawingLabel(zhHantTexts(), "gannBox"), "gannBox");
}

TEST(HiddenDrawings, AsAWholeOrOneByOneAndShownAgain) {
  ChartToolsState state;
  state.drawings = {{.id = "a", .name = "segment"}, {.id = "b", .name = "qkText", .text = "hi", .hidden = true}};
  EXPECT_TRUE(anyDrawingHidden(state));
  state.drawings[1].hidden = false;
  EXPECT_FALSE(anyDrawingHidden(state));
  state.drawingsHidden = true;
  EXPECT_TRUE(anyDrawingHidden(state));
  // Both kinds of hiding now apply at once: the flag for the whole chart and the one on b.
  state.drawings[1].hidden = true;

  QList<bool> wholes;
  QList<ChartDrawing> updated;
  // Showing everything lifts the whole-chart flag once and sends an update for b alone, since a
  // was never hidden itself. The state passed in is not changed, so the expected drawing can be
  // built from it.
  showAllDrawings(state, [&](bool h) { wholes << h; }, [&](const ChartDrawing& d) { updated << d; });
  EXPECT_EQ(wholes, QList<bool>({false}));
  ASSERT_EQ(updated.size(), 1);
  ChartDrawing expected = state.drawings[1];
  expected.hidden = false;
  EXPECT_EQ(updated[0], expected);
}

TEST(RemoveAllDrawingsTitle, OneAndMany) {
  // One drawing has its own wording in both languages, without "all".
  EXPECT_EQ(removeAllDrawingsTitle(englishTexts(), 1), "Remove 1 drawing?");
  EXPECT_EQ(removeAllDrawingsTitle(englishTexts(), 3), "Remove all 3 drawings?");
  EXPECT_EQ(removeAllDrawingsTitle(zhHantTexts(), 1), QString::fromUtf8("移除 1 個繪圖？"));
  EXPECT_EQ(removeAllDrawingsTitle(zhHantTexts(), 3), QString::fromUtf8("移除全部 3 個繪圖？"));
}

}  // namespace
}  // namespace qk
