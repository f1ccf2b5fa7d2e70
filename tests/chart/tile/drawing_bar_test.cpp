/*
 * Checks the floating bar that edits the selected drawing, using states built by hand and real
 * mouse clicks. The bar's callbacks write to two logs, updates for changed drawings and calls for
 * everything else, and nothing feeds a change back into the bar's state. It therefore goes on
 * showing the drawing it was made with until a test calls make() or setState(). The last test
 * covers the colour palette and its names without a bar.
 */
#include <QAbstractButton>

#include "chart/tile/drawing_bar.h"
#include "chart/tile/tile_fixture.h"
#include "chart/chart_catalogues.h"

namespace qk::test {
namespace {

class DrawingBarTest : public TileWindow {
 protected:
  void SetUp() override {
    TileWindow::SetUp();
    window->resize(500, 400);
  }
  // Replaces any earlier bar, and with it the open popover, but keeps both logs. askText replies
  // at once with answer, and logs "-" when there is no initial text.
  DrawingBar* make(ChartToolsState state) {
    delete bar;
    DrawingBarActions a;
    a.updateDrawing = [this](const ChartDrawing& d) { updates << d; };
    a.removeDrawing = [this](const QString& id) { calls << "remove " + id; };
    a.copyDrawing = [this](const QString& id) { calls << "copy " + id; };
    a.askText = [this](QWidget*, const std::optional<QString>& initial, std::function<void(std::optional<QString>)> done) {
      calls << "ask " + initial.value_or("-");
      done(answer);
    };
    bar = new DrawingBar(std::move(state), a, window.get());
    bar->move(10, 10);
    settle();
    return bar;
  }
  // The bar rebuilds after the event that changed it; wait until it is laid out again.
  void settle() {
    // The short wait lets a pending rebuild begin; otherwise the old layout could already meet the
    // condition below. A hidden bar counts as settled, since it need not reach 40 px.
    QTest::qWait(2);
    QTest::qWaitFor([this] { return !bar->isVisible() || bar->height() >= 40; }, 1000);
  }
  // Looks the widget up anew on each call, because a rebuild may have replaced it. Null means no
  // such button exists at the moment.
  QAbstractButton* button(const QString& key) { return bar->findChild<QAbstractButton*>(key); }
  // Returns nothing because ASSERT_TRUE can only be used in a void function.
  void press(const QString& key) {
    QAbstractButton* b = button(key);
    ASSERT_TRUE(b) << key.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();

  }
  static ChartToolsState selected(ChartDrawing d) {
    ChartToolsState s;
    s.drawings = {d};
    s.selectedDrawingId = d.id;
    return s;
  }
  DrawingBar* bar = nullptr;
  QList<ChartDrawing> updates;
  QStringList calls;
  // What the scripted text prompt gives back; no value stands for a cancelled prompt.
  std::optional<QString> answer;
};

TEST_F(DrawingBarTest, ShowsOnlyForAVisibleSelectedDrawing) {
  const ChartDrawing d{.id = "d1", .name = "segment"};
  // Four states that differ from the visible one in a single respect each: no selection, all
  // drawings hidden, a drag in progress, or the selected drawing itself hidden.
  ChartToolsState none = selected(d);
  none.selectedDrawingId.reset();
  ChartToolsState allHidden = selected(d);
  allHidden.drawingsHidden = true;
  ChartToolsState dragging = selected(d);
  dragging.draggingDrawing = true;
  ChartDrawing h = d;
  h.hidden = true;
  for (const ChartToolsState& s : {none, allHidden, dragging, selected(h)}) {
    make(s);
    EXPECT_FALSE(bar->drawing());
    EXPECT_FALSE(bar->isVisible());
  }
  make(selected(d));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(button("chart-drawing-bar-edit-text"));
}

TEST_F(DrawingBarTest, PopoversToggleReplaceAndFollowTheDrawing) {
  make(selected({.id = "d1", .name = "segment"}));
  press("chart-drawing-bar-colour");
  EXPECT_EQ(bar->shownPopover(), DrawingBar::Popover::colour);
  // A drawing without a colour has the theme colour marked.
  EXPECT_TRUE(button("chart-drawing-bar-colour-accent")->isChecked());
  EXPECT_EQ(button("chart-drawing-bar-colour-accent")->toolTip(), "Theme colour");
  checkedGrab(window.get()).save(screenshotDir() + "/chart-drawing-bar-colour-dark-en.png");
  press("chart-drawing-bar-colour");
  EXPECT_FALSE(bar->shownPopover());
  press("chart-drawing-bar-colour");
  // Pressed while the colour popover is open: the width popover takes its place, with no press
  // needed to close the first.
  press("chart-drawing-bar-width");
  EXPECT_EQ(bar->shownPopover(), DrawingBar::Popover::width);
  // No width: a 1.5 px line and no row marked.
  EXPECT_DOUBLE_EQ(button("chart-drawing-bar-width")->property("lineThickness").toDouble(), 1.5);
  for (int w = 1; w <= 4; ++w) EXPECT_FALSE(button(QStringLiteral("chart-drawing-bar-width-%1").arg(w))->isChecked());
  // Another selection shows no popover; coming back shows it again.
  ChartToolsState other = selected({.id = "d2", .name = "segment"});
  // d1 stays in the list beside d2, so only the selection changes. The bar remembers that d1 had
  // the width popover open.
  other.drawings.prepend({.id = "d1", .name = "segment"});
  bar->setState(other);
  EXPECT_FALSE(bar->shownPopover());
  other.selectedDrawingId = "d1";
  bar->setState(other);
  EXPECT_EQ(bar->shownPopover(), DrawingBar::Popover::width);
  press("chart-drawing-bar-width-3");
  // Choosing a value closes the popover and sends exactly one update.
  EXPECT_FALSE(bar->shownPopover());
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(updates[0].width, 3);
}

// The parts the cells paint carry their element keys, placed on what is drawn.
TEST_F(DrawingBarTest, PaintedPartsCarryTheirKeys) {
  make(selected({.id = "d1", .name = "segment", .color = "red", .width = 3}));
  auto part = [this](const QString& key) { return bar->findChild<QWidget*>(key); };
  QWidget* glyph = part("chart-drawing-bar-width-glyph");
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->parentWidget(), button("chart-drawing-bar-width"));
  // Measured inside the button; the height of 3 comes from the drawing's width of 3.
  EXPECT_EQ(glyph->geometry(), QRect(11, 15, 18, 3)) << "the 18 px line, 3 px thick, in the button's centre";
  // The painted part must let the mouse through to the button beneath it.
  EXPECT_TRUE(glyph->testAttribute(Qt::WA_TransparentForMouseEvents));

  press("chart-drawing-bar-colour");
  for (const char* name : {"accent", "red", "teal"}) {
    QWidget* dot = part(QStringLiteral("chart-drawing-bar-colour-dot-") + name);
    ASSERT_TRUE(dot) << name;
    EXPECT_EQ(dot->parentWidget(), button(QStringLiteral("chart-drawing-bar-colour-") + name)) << name;
    EXPECT_EQ(dot->geometry(), QRect(6, 6, 24, 24)) << name;
  }
  press("chart-drawing-bar-colour");
  press("chart-drawing-bar-width");
  for (int w = 1; w <= 4; ++w) {
    QWidget* line = part(QStringLiteral("chart-drawing-bar-width-line-%1").arg(w));
    ASSERT_TRUE(line) << w;
    EXPECT_EQ(line->parentWidget(), button(QStringLiteral("chart-drawing-bar-width-%1").arg(w)));
    EXPECT_EQ(line->width(), 64);
    // Row w shows its own thickness: row 1 is 1 px high, row 4 is 4 px, all of them 64 px long.
    EXPECT_EQ(line->height(), w);
    // Only the chosen thickness has its tick.
    EXPECT_EQ(part(QStringLiteral("chart-drawing-bar-width-check-%1").arg(w)) != nullptr, w == 3) << w;
  }
  // A press on a part is the cell's press.
  QTest::mouseClick(part("chart-drawing-bar-width-line-2"), Qt::LeftButton);
  settle();
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(updates[0].width, 2);
}

TEST_F(DrawingBarTest, EditsGoThroughUpdateDrawing) {
  light();
  // A text drawing, because the test also edits its text. The markup in it must reach the prompt
  // unchanged.
  const ChartDrawing d{.id = "t1", .name = "qkText", .text = "<b>old</b>", .color = "red", .width = 2};
  make(selected(d));
  press("chart-drawing-bar-colour");
  checkedGrab(window.get()).save(screenshotDir() + "/chart-drawing-bar-colour-light-en.png");
  EXPECT_TRUE(button("chart-drawing-bar-colour-red")->isChecked());
  press("chart-drawing-bar-colour-teal");
  press("chart-drawing-bar-lock");
  // The removal is only logged, so the drawing stays selected and the presses after it still have
  // a target.
  press("chart-drawing-bar-delete");
  press("chart-drawing-bar-more");
  ASSERT_TRUE(bar->findChild<QWidget*>("chart-drawing-bar-more-popover"));
  press("chart-drawing-bar-copy");
  // Choosing an entry has closed the popover, so each further entry needs "more" pressed again.
  press("chart-drawing-bar-more");
  press("chart-drawing-bar-hide");
  answer = "new";
  press("chart-drawing-bar-more");
  press("chart-drawing-bar-edit-text");
  // From here the prompt is cancelled: the question is logged a second time, but no fifth update
  // follows.
  answer.reset();
  press("chart-drawing-bar-more");
  press("chart-drawing-bar-edit-text");
  EXPECT_EQ(calls, QStringList({"remove t1", "copy t1", "ask <b>old</b>", "ask <b>old</b>"}));
  ASSERT_EQ(updates.size(), 4);
  EXPECT_EQ(updates[0].color, "teal");
  EXPECT_TRUE(updates[1].locked);
  EXPECT_TRUE(updates[2].hidden);
  EXPECT_EQ(updates[3].text, "new");
  // Equal to the original plus the new text, without the teal colour, lock or hiding sent before:
  // each edit starts from the state the bar was given, not from earlier edits.
  ChartDrawing expected = d;
  expected.text = "new";
  EXPECT_EQ(updates[3], expected);
  ChartDrawing locked = d;
  locked.locked = true;
  make(selected(locked));
  EXPECT_EQ(button("chart-drawing-bar-lock")->toolTip(), "Unlock");
}

TEST(DrawingColours, PaletteAndNames) {
  const QkColorTokens dark = QkColorTokens::dark(kTestAccent), light = QkColorTokens::light(kTestAccent);
  // Green has one value per theme while red is shared. "text" and "accent" come from the theme's
  // tokens, and an unknown name falls back to the accent colour.
  EXPECT_EQ(drawingColourOf("green", dark), 0xFF30A46Cu);
  EXPECT_EQ(drawingColourOf("green", light), 0xFF1F8A57u);
  EXPECT_EQ(drawingColourOf("red", dark), drawingColourOf("red", light));
  EXPECT_EQ(drawingColourOf("purple", dark), 0xFF8E4EC6u);
  EXPECT_EQ(drawingColourOf("text", dark), dark.textPrimary);
  EXPECT_EQ(drawingColourOf("accent", light), light.accentText);
  EXPECT_EQ(drawingColourOf("chartreuse", light), light.accentText);
  EXPECT_EQ(drawingColourName(englishTexts(), "teal"), "Teal");
  EXPECT_EQ(drawingColourName(zhHantTexts(), "teal"), QString::fromUtf8("青綠色"));
  // A name missing from the catalogue is shown as it is.
  EXPECT_EQ(drawingColourName(zhHantTexts(), "chartreuse"), "chartreuse");
}

}  // namespace
}  // namespace qk::test
