/*
 * Drives the chart's info bar without a chart page: a bar is built from a hand-written plan, its
 * legend listens to a readout the tests fill in, and the results are read back as line text,
 * heights, geometry and paint counts. The bars of one test share the fixture's readout, so one
 * set() reaches those already built, and a bar built later starts from the value already there.
 * The last test covers the text helpers for menus and tooltips, which need no window.
 */
#include <QTextDocument>
#include <QVBoxLayout>

#include "chart/tile/chart_info_bar.h"
#include "chart/tile/plain_text.h"
#include "chart/tile/tile_fixture.h"
#include "support/qt_wait.h"

namespace qk::test {
namespace {

class ChartInfoBarTest : public TileWindow {
 protected:
  // The height comes from the bar's own sizeHint, so the 40 and 70 the tests expect are the bar's
  // choice, not the fixture's. The window is resized too, so a second call in one test changes the
  // width around the earlier bar.
  ChartInfoBar* bar(const ChartBarPlan& plan, const QString& description, QWidget* tag, QWidget* strip,
                    int width = 900) {
    auto* legend = new ChartBarLegend(description, &readout, plan);
    auto* b = new ChartInfoBar(plan, legend, tag, strip, window.get());
    window->resize(width, 200);
    b->setGeometry(0, 0, width, b->sizeHint().height());
    b->show();
    return b;
  }
  static ChartReadout bars() {
    ChartReadout r;
    r.bar = ChartBarReadout{"1.10", "1.20", "1.00", "1.15"};
    return r;
  }
  ChartReadoutValue readout;
};

TEST_F(ChartInfoBarTest, LegendFollowsPlanAndReadout) {
  auto* b = bar({true, true, ChartBarStrip::full, false}, "Euro & <b>Dollar</b>", new ChartBarTag("Simulated"),
                nullptr);
  auto* legend = b->findChild<ChartBarLegend*>("chart-bar-legend");
  ASSERT_TRUE(legend);
  // With no readout yet the line is the description plus its three-space separator; the markup
  // stays as typed.
  EXPECT_EQ(legend->lineText(), "Euro & <b>Dollar</b>   ");
  readout.set(bars());
  EXPECT_EQ(legend->lineText(), "Euro & <b>Dollar</b>   O 1.10  H 1.20  L 1.00  C 1.15  ");
  EXPECT_EQ(b->height(), 40);
  const QImage shot = checkedGrab(window.get());
  shot.save(screenshotDir() + "/chart-info-bar-dark-en.png");

  // Built after the readout was set, so the close must show without another set(). With both
  // leading flags false the plan drops the description and O, H and L, although "Euro" was passed.
  ChartInfoBar* closeOnly = bar({false, false, ChartBarStrip::full, false}, "Euro", nullptr, nullptr);
  EXPECT_EQ(closeOnly->findChild<ChartBarLegend*>()->lineText(), "C 1.15  ");
  // An empty description takes its separator along, so the line starts directly at O.
  ChartInfoBar* noDescription = bar({true, true, ChartBarStrip::full, false}, "", nullptr, nullptr);
  EXPECT_EQ(noDescription->findChild<ChartBarLegend*>()->lineText(), "O 1.10  H 1.20  L 1.00  C 1.15  ");
  chinese();
  EXPECT_EQ(noDescription->findChild<ChartBarLegend*>()->lineText(), "開 1.10  高 1.20  低 1.00  收 1.15  ");
}

// Readouts come many times a second; the legend repaints only when the bar
// values it draws change.
TEST_F(ChartInfoBarTest, LegendRepaintsOnlyForNewBarValues) {
  auto* b = bar({true, true, ChartBarStrip::full, false}, "Euro", nullptr, nullptr);
  auto* legend = b->findChild<ChartBarLegend*>("chart-bar-legend");
  ASSERT_TRUE(legend);
  readout.set(bars());
  const QImage before = checkedGrab(window.get());
  struct Paints : QObject {
    int n = 0;
    // Returning false lets the event go on to the legend, so counting doesn't suppress the
    // painting.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++n;
      return false;
    }
  } paints;
  legend->installEventFilter(&paints);
  // Paints still pending from the first readout and the grab run out here, before the count starts
  // at zero.
  pump(50);
  paints.n = 0;
  // Only the chips and the crosshair flag change: nothing to paint here.
  ChartReadout sameBar = bars();
  sameBar.crosshair = true;
  sameBar.chips.append({QStringLiteral("QK_MA"), ChartChipReadout{QStringLiteral("MA"), std::nullopt, {}}});
  readout.set(sameBar);
  pump(50);
  EXPECT_EQ(paints.n, 0);
  // A new close: painted, and drawn.
  ChartReadout moved = sameBar;
  moved.bar->c = QStringLiteral("1.16");
  readout.set(moved);
  pump(50);
  // At least one, because Qt may split or repeat a repaint.
  EXPECT_GE(paints.n, 1);
  EXPECT_EQ(legend->lineText(), "Euro   O 1.10  H 1.20  L 1.00  C 1.16  ");
  EXPECT_NE(checkedGrab(window.get()), before);
}

TEST_F(ChartInfoBarTest, TwoRowsOnlyWithAStrip) {
  const ChartBarPlan two{false, true, ChartBarStrip::full, true};
  EXPECT_EQ(bar(two, "Euro", nullptr, nullptr)->height(), 40);
  struct Strip : QWidget {
    // 500 is more than the 400 - 2 * 12 = 376 between the paddings, so the strip can't fit
    // unscaled.
    QSize sizeHint() const override { return {500, 36}; }
  };
  auto* strip = new Strip;
  ChartInfoBar* b = bar(two, "Euro", new ChartBarTag("Live"), strip, 400);
  EXPECT_EQ(b->height(), 70);
  // The strip sits on the second row, scaled down to the width between the paddings.
  EXPECT_GE(strip->geometry().top(), 30);
  // QRect::right() is the last pixel inside: a strip at 12 that is 376 wide ends at 387, within
  // 388.
  EXPECT_LE(strip->geometry().right(), 400 - 12);
  EXPECT_GE(strip->geometry().left(), 12);
}

TEST_F(ChartInfoBarTest, LongTagIsCutAndShowsItsWholeTextAsTooltip) {
  light();
  const QString text = "Indicative prices <i>from</i> the simulated feed of the demo server, not tradable";
  auto* tag = new ChartBarTag(text);
  ChartInfoBar* b = bar({false, false, ChartBarStrip::full, false}, "", tag, nullptr, 900);
  EXPECT_LE(tag->width(), 260);
  EXPECT_TRUE(tag->shownText().endsWith(QStringLiteral("…")));
  EXPECT_LT(tag->shownText().size(), text.size());
  // The tooltip reads as plain text, markup included.
  QTextDocument doc;
  doc.setHtml(tag->toolTip());
  // Parsing the tooltip as HTML and reading it back gives the original only if the markup was
  // escaped.
  EXPECT_EQ(doc.toPlainText(), text);
  EXPECT_LE(b->tagLimit(), 260);
  checkedGrab(window.get()).save(screenshotDir() + "/chart-info-bar-tag-light-en.png");
  ChartInfoBar* narrow = bar({false, false, ChartBarStrip::full, false}, "", new ChartBarTag(text), nullptr, 100);
  // In a narrow bar the limit follows the width, here 66, instead of the 260 cap.
  EXPECT_DOUBLE_EQ(narrow->tagLimit(), 100 - 34);
}

TEST(PlainText, MenusAndTooltipsShowTextAsIs) {
  // Qt menus take a single & as a mnemonic mark; doubled, it shows as one.
  EXPECT_EQ(plainMenuText("Rock & Roll"), "Rock && Roll");
  EXPECT_EQ(plainToolTip("plain words"), "plain words");
  for (const QString t : {QStringLiteral("<b>bold</b>"), QStringLiteral("a < b & <br> c")}) {
    QTextDocument doc;
    doc.setHtml(plainToolTip(t));
    EXPECT_EQ(doc.toPlainText(), t);
  }
}

}  // namespace
}  // namespace qk::test
