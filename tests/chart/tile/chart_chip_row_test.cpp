/*
 * Runs the row of indicator chips in a real window and checks what each chip shows, how it is
 * pinned and released, and how the row scrolls. The tests feed it through two shared values, the
 * readout and the page action count, and through simulated mouse, wheel and key events. The row
 * answers through three callbacks, which the fixture records as text lines in the order they come.
 */
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "chart/tile/chart_chip_row.h"
#include "chart/tile/tile_fixture.h"
#include "qk_ui/theme/qk_text.h"

namespace qk::test {
namespace {

class ChartChipRowTest : public TileWindow {
 protected:
  void SetUp() override {
    // The base goes first, since the window resized next is its own.
    TileWindow::SetUp();
    window->resize(700, 120);
  }
  // Builds the row as a child of the window, which then owns it. The callbacks write lines such as
  // "hide MA on" or "settings MA". The row takes the window's width at this moment, so a test that
  // wants another width must resize before calling this.
  ChartChipRow* makeRow(QList<ChartIndicator> inds) {
    auto* r = new ChartChipRow(std::move(inds), &readout, &pageActs,
                               {[this](const QString& id, bool h) { calls << "hide " + id + (h ? " on" : " off"); },
                                [this](const QString& id) { calls << "settings " + id; },
                                [this](const QString& id) { calls << "remove " + id; }},
                               window.get());
    r->setGeometry(0, 0, window->width(), 30);
    r->show();
    // A focusable widget below the row, there to be clicked as a place outside the chips.
    other = new QWidget(window.get());
    other->setGeometry(0, 60, 100, 40);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    QTest::qWait(1);
    return r;
  }
  // One chip, MA, with one value. The title carries markup on purpose, to show that it is not
  // interpreted.
  static ChartReadout values(bool crosshair) {
    ChartReadout r;
    r.crosshair = crosshair;
    r.chips = {{"MA", {"MA <b>20</b>", "#ff0000", {{"rgba(0,0,255,1)", "1.2345"}}}}};
    return r;
  }
  ChartReadoutValue readout;
  Observable<int> pageActs{0};
  QStringList calls;
  QWidget* other = nullptr;
};

TEST_F(ChartChipRowTest, LabelsValuesAndHiddenChips) {
  ChartChipRow* row = makeRow({{.name = "MA"}, {.name = "RSI", .hidden = true}, {.name = "zzCustom"}});
  ChartChip* ma = row->chip("MA");
  ChartChip* rsi = row->chip("RSI");
  ASSERT_TRUE(ma && rsi && row->chip("zzCustom"));
  // A name without a label of its own is shown as it stands.
  EXPECT_EQ(row->chip("zzCustom")->label(), "zzCustom");
  EXPECT_TRUE(ma->shownValues().isEmpty());
  EXPECT_FALSE(ma->eyeButton()->isVisible());
  // A hidden indicator shows its eye without hover and offers "Show".
  EXPECT_TRUE(rsi->eyeButton()->isVisible());
  EXPECT_TRUE(rsi->eyeButton()->accessibleName().startsWith("Show "));
  readout.set(values(false));
  EXPECT_EQ(ma->label(), "MA <b>20</b>");  // drawn as plain text
  // Values have arrived, but they stay hidden while there is no crosshair and the chip is not
  // pinned.
  EXPECT_TRUE(ma->shownValues().isEmpty());
  auto* valuesMark = ma->findChild<QWidget*>("chart-chip-values");
  ASSERT_TRUE(valuesMark);
  EXPECT_FALSE(valuesMark->isVisibleTo(ma)) << "no values shown, no values element";
  readout.set(values(true));
  EXPECT_EQ(ma->shownValues(), QStringList({"1.2345"}));
  // The values element lies where the values are drawn, after a 6 px gap.
  ASSERT_TRUE(valuesMark->isVisibleTo(ma));
  EXPECT_NEAR(valuesMark->width(), QkText::num(11.5).width("1.2345"), 1.0);
  // 22 px come before the label and a gap of 6 after it; the 1 allows for rounding.
  EXPECT_GE(valuesMark->x(), 8 + 8 + 6 + int(QkText::ui(11.5).width(ma->label())) + 6 - 1);
  EXPECT_LE(valuesMark->geometry().right(), ma->width() - 8);
  // Clicks on the values must pass through to the chip beneath.
  EXPECT_TRUE(valuesMark->testAttribute(Qt::WA_TransparentForMouseEvents));
  QTest::mouseClick(rsi->eyeButton(), Qt::LeftButton);
  // The callback carries the state wanted next: the chip was hidden, so its eye asks for hidden
  // off.
  EXPECT_EQ(calls, QStringList({"hide RSI off"}));
  checkedGrab(window.get()).save(screenshotDir() + "/chart-chip-row-dark-en.png");
}

TEST_F(ChartChipRowTest, AChipKeepsItsWidgetPinAndPressAcrossReadoutsAndListChanges) {
  ChartChipRow* row = makeRow({{.name = "MA"}, {.name = "RSI"}});
  // These pointers turn null if a chip is destroyed, so a rebuilt chip is caught even under the
  // same name.
  QPointer<ChartChip> ma = row->chip("MA");
  QPointer<ChartChip> rsi = row->chip("RSI");
  ASSERT_TRUE(ma && rsi);
  QTest::mouseClick(ma, Qt::LeftButton, {}, QPoint(12, 11));
  ASSERT_TRUE(ma->pinned());
  // A press on the pinned chip's gear, then new values and a new indicator,
  // then the release.
  ASSERT_TRUE(ma->gearButton()->isVisible());
  QTest::mousePress(ma->gearButton(), Qt::LeftButton);
  readout.set(values(true));
  row->setIndicators({{.name = "MA"}, {.name = "RSI"}, {.name = "QK_MACD"}});
  QTest::qWait(5);
  ASSERT_TRUE(ma && rsi);
  EXPECT_EQ(row->chip("MA"), ma.data());
  EXPECT_EQ(row->chip("RSI"), rsi.data());
  EXPECT_TRUE(ma->pinned());
  EXPECT_EQ(ma->shownValues(), QStringList({"1.2345"}));
  // A button reports a click only if it also had the press, so this fails if the update replaced
  // the button or reset its state.
  QTest::mouseRelease(ma->gearButton(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList({"settings MA"}));
  // A removed indicator's chip goes; the others stay.
  row->setIndicators({{.name = "RSI"}});
  QTest::qWait(5);
  EXPECT_EQ(row->chip("MA"), nullptr);
  EXPECT_EQ(row->chip("RSI"), rsi.data());
}

TEST_F(ChartChipRowTest, PinClosesOnSecondClickEscapeOutsideClickAndPageActs) {
  ChartChipRow* row = makeRow({{.name = "MA"}});
  readout.set(values(false));
  ChartChip* ma = row->chip("MA");
  // Must start from an unpinned chip, because the same click on a pinned one closes it. Focus is
  // checked too, as the Escape key is handled by the focused chip.
  auto pin = [&] {
    QTest::mouseClick(ma, Qt::LeftButton, {}, QPoint(12, 11));
    QTest::qWait(1);
    ASSERT_TRUE(ma->pinned());
    ASSERT_TRUE(ma->hasFocus());
  };
  pin();
  // Pinning shows the values although the crosshair is off.
  EXPECT_EQ(ma->shownValues(), QStringList({"1.2345"}));
  EXPECT_TRUE(ma->gearButton()->isVisible());
  EXPECT_EQ(ma->gearButton()->toolTip().isEmpty(), false);
  QTest::mouseClick(ma->gearButton(), Qt::LeftButton);
  QTest::mouseClick(ma->removeButton(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList({"settings MA", "remove MA"}));
  // The gear and remove clicks left the chip pinned, so this click on its body is the one that
  // closes it.
  QTest::mouseClick(ma, Qt::LeftButton, {}, QPoint(12, 11));
  EXPECT_FALSE(ma->pinned());

  pin();
  QTest::keyClick(ma, Qt::Key_Escape);
  EXPECT_FALSE(ma->pinned());
  EXPECT_FALSE(ma->hasFocus());

  pin();
  QTest::mouseClick(other, Qt::LeftButton);
  QTest::qWait(1);
  EXPECT_FALSE(ma->pinned());

  pin();
  // The change of the count is the signal; the number itself is not looked at here.
  pageActs.set(1);
  EXPECT_FALSE(ma->pinned());

  ma->setFocus(Qt::TabFocusReason);
  QTest::keyClick(ma, Qt::Key_Space);
  EXPECT_TRUE(ma->pinned());
  checkedGrab(window.get()).save(screenshotDir() + "/chart-chip-row-pinned-dark-en.png");
}

TEST_F(ChartChipRowTest, WheelScrollsSideways) {
  QList<ChartIndicator> many;
  for (int i = 0; i < 20; ++i) many.append({.name = QStringLiteral("IND%1").arg(i)});
  // Set before the row is made, so that twenty chips overflow it.
  window->resize(300, 120);
  ChartChipRow* row = makeRow(many);
  QScrollBar* bar = row->scroller()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // Sent straight to the viewport with an angle and no pixel distance. The angle moves the bar one
  // to one, whether vertical or sideways.
  auto wheel = [&](QPoint angle) {
    QWheelEvent e(QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)), {}, angle, Qt::NoButton, {},
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->scroller()->viewport(), &e);
  };
  wheel({0, 120});
  EXPECT_EQ(bar->value(), 120);
  // 120 - 50 = 70. The larger steps after it stop at 0 and at the maximum.
  wheel({-50, 0});
  EXPECT_EQ(bar->value(), 70);
  wheel({0, -1000});
  EXPECT_EQ(bar->value(), 0);
  wheel({0, 100000});
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ChartChipRowTest, ChineseLabelsOfButtons) {
  // The language is set before the row is made, while the light theme below is applied to a row
  // already showing.
  chinese();
  ChartChipRow* row = makeRow({{.name = "MA", .hidden = true}});
  ChartChip* ma = row->chip("MA");
  EXPECT_TRUE(ma->eyeButton()->accessibleName().startsWith(QString::fromUtf8("顯示 ")));
  light();
  checkedGrab(window.get()).save(screenshotDir() + "/chart-chip-row-light-zh.png");
}

}  // namespace
}  // namespace qk::test
