/*
 * Checks the strip of drawing tools and the prompt that asks for a text drawing's words. Strips
 * are built from a fixed state, and their callbacks write short words to one log, so a test can
 * compare a whole series of clicks in order. The strip does not change state by itself: after a
 * click it still shows what make() gave it. The prompt is tested apart from the strip, through the
 * window's route stack.
 */
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "chart/tile/drawing_strip.h"
#include "chart/tile/tile_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/qt_wait.h"

namespace qk::test {
namespace {

class DrawingStripTest : public TileWindow {
 protected:
  // Deletes the previous strip but keeps the log, so one expectation can cover several strips.
  // With scriptedText the text prompt replies at once with answer; otherwise askText is left
  // unset.
  DrawingStrip* make(int width, ChartToolsState state = {}, bool scriptedText = true) {
    delete strip;
    DrawingStripActions a;
    a.draw = [this](const QString& tool, const std::optional<QString>& text) {
      // The quotes tell an empty text from no text at all.
      calls << "draw " + tool + (text ? " '" + *text + "'" : QString());
    };
    a.cancelDrawing = [this] { calls << "cancel"; };
    a.removeDrawing = [this](const QString& id) { calls << "remove " + id; };
    a.setDrawingsHidden = [this](bool h) { calls << (h ? "hide" : "show"); };
    a.undoDrawing = [this] { calls << "undo"; };
    a.hideDrawingStrip = [this] { calls << "close"; };
    if (scriptedText)
      a.askText = [this](QWidget*, std::function<void(std::optional<QString>)> done) { done(answer); };
    // The window stays at least 200 px wide, while the strip takes exactly the width asked for,
    // which decides its layout.
    window->resize(std::max(width, 200), 300);
    strip = new DrawingStrip(std::move(state), a, window.get());
    strip->setGeometry(0, 0, width, 44);
    strip->show();
    QTest::qWait(5);
    return strip;
  }
  DrawingStripButton* button(const QString& key) { return strip->findChild<DrawingStripButton*>(key); }
  // Sorted by position, because findChildren follows the object tree and not the screen. The
  // shared prefix is dropped: "chart-drawing-undo" becomes "undo".
  QStringList order() {
    QStringList keys;
    QList<DrawingStripButton*> all = strip->findChildren<DrawingStripButton*>();
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (auto* b : all) keys << b->objectName().replace("chart-drawing-", "");
    return keys;
  }
  DrawingStrip* strip = nullptr;
  QStringList calls;
  std::optional<QString> answer;
};

TEST_F(DrawingStripTest, LayoutAt559And560) {
  QkMotion::setReduceMotion(true);  // the theme switches at once
  // 560 px is the narrowest width with the pointer layout, and one pixel less gives the touch
  // layout.
  make(560);
  EXPECT_FALSE(strip->touch());
  EXPECT_EQ(order().first(), "tool-straightLine");
  // Eleven tools come first, so the actions start at index 11. In the touch layout undo, clear and
  // eye stand before the tools, and only close stays at the end.
  EXPECT_EQ(order().mid(11), QStringList({"undo", "clear", "eye", "close"}));
  EXPECT_EQ(button("chart-drawing-undo")->size(), QSize(40, 40));
  checkedGrab(window.get()).save(screenshotDir() + "/chart-drawing-strip-dark-en.png");
  make(559);
  EXPECT_TRUE(strip->touch());
  EXPECT_EQ(order().mid(0, 4), QStringList({"undo", "clear", "eye", "tool-straightLine"}));
  EXPECT_EQ(order().last(), "close");
  EXPECT_EQ(button("chart-drawing-undo")->size(), QSize(44, 43));
  // Narrower than its row: the end fade shows, the start fade after scrolling.
  EXPECT_FALSE(strip->fades()->startShown());
  EXPECT_TRUE(strip->fades()->endShown());
  // At the far end there is nothing more to reveal, so the two fades swap.
  strip->fades()->row()->horizontalScrollBar()->setValue(strip->fades()->row()->horizontalScrollBar()->maximum());
  EXPECT_TRUE(strip->fades()->startShown());
  EXPECT_FALSE(strip->fades()->endShown());
  chinese();
  light();
  QTest::qWait(5);
  EXPECT_EQ(button("chart-drawing-close")->toolTip(), QString::fromUtf8("關閉繪圖工具"));
  // Dividers follow the theme.
  auto* line = strip->findChild<QWidget*>("chart-drawing-divider");
  ASSERT_TRUE(line);
  // Alpha is forced to full on the expected side, because the grabbed pixel is opaque.
  EXPECT_EQ(grabImage(line).pixel(0, 12), tokens().divider | 0xFF000000u);
  checkedGrab(window.get()).save(screenshotDir() + "/chart-drawing-strip-touch-light-zh.png");
}

TEST_F(DrawingStripTest, BinEyeAndUndoFollowTheState) {
  struct Case {
    const char* name;
    ChartToolsState state;
    QString binTip;
    bool binEnabled;
    bool eyeEnabled;
  };
  ChartToolsState none;
  ChartToolsState hiddenEmpty;
  // With nothing drawn the eye still works while drawings are hidden, or the user could not turn
  // hiding off.
  hiddenEmpty.drawingsHidden = true;
  ChartToolsState selected;
  selected.drawings = {{.id = "d1", .name = "segment"}};
  selected.selectedDrawingId = "d1";
  selected.canUndo = true;
  ChartToolsState placing = selected;
  // Keeps the selection from above: while a tool is being placed the bin cancels it instead of
  // deleting d1.
  placing.placing = "rayLine";
  ChartToolsState stale = selected;
  // The id matches no drawing in the list, which counts as no selection, so the bin is disabled.
  stale.selectedDrawingId = "gone";
  const Case cases[] = {
      {"empty", none, "Select a drawing on the chart to remove it.", false, false},
      {"hidden, none exist", hiddenEmpty, "Select a drawing on the chart to remove it.", false, true},
      {"selected", selected, "Delete", true, true},
      {"placing", placing, "Cancel drawing", true, true},
      {"stale selection", stale, "Select a drawing on the chart to remove it.", false, true},
  };
  for (const Case& c : cases) {
    make(700, c.state);
    EXPECT_EQ(button("chart-drawing-clear")->toolTip(), c.binTip) << c.name;
    EXPECT_EQ(button("chart-drawing-clear")->isEnabled(), c.binEnabled) << c.name;
    EXPECT_EQ(button("chart-drawing-eye")->isEnabled(), c.eyeEnabled) << c.name;
    EXPECT_EQ(button("chart-drawing-undo")->isEnabled(), c.state.canUndo) << c.name;
  }
  // The state stays "placing rayLine" through all six clicks. The bin and the active tool both
  // cancel, while another tool starts drawing straight away.
  make(700, placing);
  EXPECT_TRUE(button(DrawingStrip::toolKey("rayLine"))->selected());
  QTest::mouseClick(button("chart-drawing-clear"), Qt::LeftButton);
  QTest::mouseClick(button(DrawingStrip::toolKey("rayLine")), Qt::LeftButton);
  QTest::mouseClick(button(DrawingStrip::toolKey("segment")), Qt::LeftButton);
  QTest::mouseClick(button("chart-drawing-undo"), Qt::LeftButton);
  QTest::mouseClick(button("chart-drawing-eye"), Qt::LeftButton);
  QTest::mouseClick(button("chart-drawing-close"), Qt::LeftButton);
  make(700, selected);
  QTest::mouseClick(button("chart-drawing-clear"), Qt::LeftButton);
  make(700, hiddenEmpty);
  // With drawings hidden the same button offers the opposite action, logged as "show".
  EXPECT_EQ(button("chart-drawing-eye")->toolTip(), "Show all drawings");
  QTest::mouseClick(button("chart-drawing-eye"), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList({"cancel", "cancel", "draw segment", "undo", "hide", "close", "remove d1", "show"}));
}

TEST_F(DrawingStripTest, TextToolPlacesTheTrimmedAnswerOnly) {
  make(700);
  for (const std::optional<QString>& a :
       {std::optional<QString>("  Hello <b>there</b>  "), std::optional<QString>(), std::optional<QString>()}) {
    // Trimmed here, in place of the real prompt; the strip must pass the answer on as it is,
    // markup included. With no answer it must not start drawing, so three clicks give one call.
    answer = a ? std::optional<QString>(a->trimmed()) : std::nullopt;
    QTest::mouseClick(button(DrawingStrip::toolKey("qkText")), Qt::LeftButton);
  }
  EXPECT_EQ(calls, QStringList({"draw qkText 'Hello <b>there</b>'"}));
}

TEST_F(DrawingStripTest, TextPromptTrimsAndDropsBlankOrCancelled) {
  QkMotion::setReduceMotion(true);
  window->resize(640, 480);
  QStringList got;
  // Opens a prompt and returns the route now on top of the window's stack. The two pumps let it
  // get there first. The save flag picks the button's label, "Save" or "Place".
  auto ask = [&](const std::optional<QString>& initial, bool save) {
    askDrawingText(window.get(), initial, save, [&](std::optional<QString> t) { got << (t ? *t : "<none>"); });
    pump();
    pump();
    return QkRouteStack::of(window.get())->top();
  };
  QkRoute* r = ask(std::nullopt, false);
  ASSERT_TRUE(r);
  auto* ok = r->findChild<QkButton*>("chart-drawing-text-ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->label(), "Place");
  auto* field = r->findChild<QLineEdit*>("chart-drawing-text-field");
  ASSERT_TRUE(field);
  QTest::keyClicks(field, "  note  ");
  // Return in the field confirms just as the button does, and the spaces around "note" are
  // removed.
  QTest::keyClick(field, Qt::Key_Return);
  pump();
  // A new prompt is a new route, so its button and field must be looked up again.
  r = ask(QStringLiteral("old"), true);
  ok = r->findChild<QkButton*>("chart-drawing-text-ok");
  EXPECT_EQ(ok->label(), "Save");
  field = r->findChild<QLineEdit*>("chart-drawing-text-field");
  EXPECT_EQ(field->text(), "old");
  // Only spaces remain after "old" is replaced. Confirming that gives no value, the same result as
  // cancelling.
  field->setText("   ");
  QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  pump();
  r = ask(std::nullopt, false);
  auto* cancel = r->findChild<QkButton*>("chart-drawing-text-cancel");
  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  pump();
  EXPECT_EQ(got, QStringList({"note", "<none>", "<none>"}));
}

}  // namespace
}  // namespace qk::test
