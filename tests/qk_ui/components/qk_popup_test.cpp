/*
 * Checks where qkPopupBelowRightOf puts a pop-up, using plain rectangles and no widgets. The right
 * edges line up first, then the window's margin is applied, and the screen has the last word.
 */
#include "qk_ui/components/qk_popup.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

// Second case: the anchor ends at 904, past 900 - 8 = 892, so x is 892 - 220 = 672. Fourth case:
// 998 + 56 passes 1000, so y is 950 - 4 - 56 = 890.
TEST(QkPopupTest, PlacedUnderTheRightEdgeInsideTheWindowAndOnTheScreen) {
  const QRect screen(0, 0, 1600, 1000);
  const QSize size(220, 56);
  struct Case {
    const char* what;
    QRect anchor, window;
    QPoint expected;
  } cases[] = {
      {"right edges line up, 4 under", QRect(500, 100, 44, 44), QRect(100, 50, 800, 600), QPoint(324, 148)},
      {"kept 8 inside the window's right edge", QRect(860, 100, 44, 44), QRect(100, 50, 800, 600), QPoint(672, 148)},
      {"a window narrower than the pop-up starts 8 in", QRect(150, 100, 44, 44), QRect(100, 50, 200, 600),
       QPoint(108, 148)},
      {"no room under the anchor on the screen: above it", QRect(500, 950, 44, 44), QRect(100, 400, 800, 600),
       QPoint(324, 890)},
      {"a window past the screen's right edge: on the screen", QRect(1640, 100, 44, 44), QRect(1000, 50, 800, 600),
       QPoint(1380, 148)},
      {"a window past the screen's left edge: on the screen", QRect(-300, 100, 44, 44), QRect(-600, 50, 800, 600),
       QPoint(0, 148)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qkPopupBelowRightOf(c.anchor, size, c.window, screen, 4, 8), c.expected) << c.what;
}

// Below would end at 154, past 120, and above would start at -44, so y becomes 120 - 60 = 60.
TEST(QkPopupTest, NoRoomAboveOrBelowKeepsItsBottomOnTheScreen) {
  const QPoint at = qkPopupBelowRightOf(QRect(500, 20, 44, 70), QSize(220, 60), QRect(0, 0, 800, 100),
                                        QRect(0, 0, 1600, 120), 4, 8);
  EXPECT_EQ(at, QPoint(324, 60));
}

}  // namespace
}  // namespace qk
