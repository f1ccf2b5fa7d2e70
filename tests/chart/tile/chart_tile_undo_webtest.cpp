/*
 * Drives a chart tile's drawing history through the two ways an undo chord can reach it: a key
 * event handed to the tile's handler and a key message the chart page sends over the bridge.
 * Drawings are added as the page would report them, then the tests check the ids the tile shows
 * and the steps it keeps. Time is the fixture's virtual clock, which a test must advance to get
 * past the 50 ms in which both ways count as one press.
 */
#include "chart/templates/templates_db.h"
#include "chart_tile_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_toast_host.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace qk {
namespace {

ChartDrawing segment(const QString& id, int points = 2) {
  ChartDrawing d;
  d.id = id;
  d.name = "segment";
  for (int i = 0; i < points; ++i) d.points << ChartDrawingPoint{1'767'225'600'000'000LL + i * 60'000'000, 108'000 + i};
  return d;
}

// Keeps the list's order, so a comparison checks each drawing's place as well as its presence.
QStringList idsOf(const QList<ChartDrawing>& list) {
  QStringList out;
  for (const auto& d : list) out << d.id;
  return out;
}

class ChartTileUndoTest : public test::ChartTileFixture {
 protected:
  // The toast host gets the same clock that later() advances, so a snack's time passes virtually
  // too.
  void SetUp() override {
    ChartTileFixture::SetUp();
    QkToastHost::install(window.get(), &clock);
    makeSubscriptions(connected());
    tile = &addTile();
  }

 public:
  ChartBridge& bridge() { return tile->host().bridge(); }
  QStringList drawn() { return idsOf(tile->toolsState().value().drawings); }
  // The page reports a drawing it added.
  void add(const QString& id) {
    // The list is set before the action is emitted, so the drawing is already there when its
    // report is handled.
    QList<ChartDrawing> list = bridge().tools().value().drawings;
    list << segment(id);
    bridge().setDrawings(list);
    emit bridge().userAction(ChartDrawingAdded{segment(id), tile->tab().symbol});
  }
  // True means the tile took the chord, false that it is left to others.
  bool key(Qt::Key k, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, k, mods);
    return tile->_onHistoryKey(&e);
  }
  void pageKey(const QString& k, bool ctrl, bool meta = false, bool shift = false) {
    emit bridge().userAction(ChartHistoryKey{k, ctrl, meta, shift});
  }
  // Just past the 50 ms window, so a chord from the other source counts as a press of its own.
  void later() { clock.advance(std::chrono::milliseconds(60)); }

  ChartTile* tile = nullptr;
};

TEST_F(ChartTileUndoTest, ChordsFromAppAndPage) {
  for (const char* id : {"a", "b", "c", "d", "e"}) add(id);
  ASSERT_TRUE(tile->toolsState().value().canUndo);
  struct Case {
    const char* what;
    std::function<void(ChartTileUndoTest&)> press;
    QStringList after;
  };
  // The cases share one tile and run in order, each starting from what the one before left: e, d
  // and c go one by one, and the last case brings c back.
  const std::vector<Case> cases{
      {"app and page within 50 ms: one undo",
       [](ChartTileUndoTest& t) {
         EXPECT_TRUE(t.key(Qt::Key_Z, Qt::ControlModifier));
         t.pageKey("z", true);
       },
       {"a", "b", "c", "d"}},
      {"a repeat from the same source undoes again",
       [](ChartTileUndoTest& t) { EXPECT_TRUE(t.key(Qt::Key_Z, Qt::ControlModifier)); },
       {"a", "b", "c"}},
      {"the page after 50 ms undoes",
       [](ChartTileUndoTest& t) {
         // The last chord came from the app; without this wait the page's would pass for its echo.
         t.later();
         t.pageKey("Z", true);
       },
       {"a", "b"}},
      {"Ctrl+Y, Super+Z and Ctrl+Super+Z do nothing",
       [](ChartTileUndoTest& t) {
         EXPECT_FALSE(t.key(Qt::Key_Y, Qt::ControlModifier));
         EXPECT_FALSE(t.key(Qt::Key_Z, Qt::MetaModifier));
         EXPECT_FALSE(t.key(Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier));
         t.pageKey("y", true);
         t.pageKey("z", false, true);
       },
       {"a", "b"}},
      {"Alt+Ctrl+Z from the keyboard is passed on",
       [](ChartTileUndoTest& t) { EXPECT_FALSE(t.key(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier)); },
       {"a", "b"}},
      {"Ctrl+Shift+Z redoes at the former index",
       [](ChartTileUndoTest& t) {
         t.later();
         EXPECT_TRUE(t.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
       },
       {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    c.press(*this);
    EXPECT_EQ(drawn(), c.after) << c.what;
  }
  // Typing in a text field inside the tile does not undo.
  auto* field = new QLineEdit(tile);
  field->show();
  field->setFocus();
  QCoreApplication::processEvents();
  // Past the 50 ms window, so only the focused field can explain why nothing is undone.
  later();
  EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier));
  pageKey("z", true);
  EXPECT_EQ(drawn(), QStringList({"a", "b", "c"}));
}

TEST_F(ChartTileUndoTest, FiftyStepsOverAllSymbolsAndASymbolChangeEmptiesTheHistory) {
  // The history holds 50 steps, so the 51st addition pushes out the step of drawing 0. Fifty undos
  // then remove 50 down to 1 and leave 0, which no step can take away.
  for (int i = 0; i < 51; ++i) add(QString::number(i));
  EXPECT_EQ(tile->history().undoSteps().size(), 50);
  for (int i = 0; i < 50; ++i) {
    later();
    key(Qt::Key_Z, Qt::ControlModifier);
  }
  EXPECT_EQ(drawn(), QStringList({"0"}));
  EXPECT_FALSE(tile->toolsState().value().canUndo);
  // Steps of another symbol are not taken; a symbol change empties it all.
  later();
  // Moves one of the 50 undone steps back and leaves 49 to redo, so both lists have something for
  // the symbol change to empty.
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  emit bridge().userAction(ChartDrawingAdded{segment("x"), "GBPUSD"});
  EXPECT_EQ(tile->history().undoSteps().size(), 1);
  ChartTabState tab = tile->tab();
  tab.symbol = "GBPUSD";
  tile->setTab(tab);
  tab.symbol = "EURUSD";
  tile->setTab(tab);
  EXPECT_TRUE(tile->history().undoSteps().isEmpty());
  EXPECT_TRUE(tile->history().redoSteps().isEmpty());
}

TEST_F(ChartTileUndoTest, DeletionSnackAndStaleSteps) {
  for (const char* id : {"a", "b", "c"}) add(id);
  tile->tools().removeDrawing("b");
  EXPECT_EQ(drawn(), QStringList({"a", "c"}));
  ASSERT_NE(tile->currentSnack(), nullptr);
  EXPECT_EQ(tile->currentSnack()->toast()->objectName(), "chart-drawing-deleted-snack");
  QkButton* snackUndo = tile->currentSnack()->toast()->findChild<QkButton*>();
  ASSERT_NE(snackUndo, nullptr);
  // Turns null if closing the snack deletes its button; the click below is then left out.
  QPointer<QkButton> action(snackUndo);
  // Undo by key: the snack closes, the drawing returns at its place.
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(drawn(), QStringList({"a", "b", "c"}));
  ASSERT_TRUE(test::waitFor([&] { return tile->currentSnack() == nullptr; }));
  const auto redoBefore = tile->history().redoSteps().size();
  if (action) QTest::mouseClick(action, Qt::LeftButton);  // the snack's Undo after the key: nothing more
  EXPECT_EQ(tile->history().redoSteps().size(), redoBefore);
  EXPECT_EQ(drawn(), QStringList({"a", "b", "c"}));

  // A step whose drawing is gone is skipped in the same press.
  QList<ChartDrawing> without = bridge().tools().value().drawings;
  without.removeAt(2);  // "c" vanished without a step
  bridge().setDrawings(without);
  later();
  key(Qt::Key_Z, Qt::ControlModifier);  // adding "c" no longer applies: adding "b" is undone instead
  EXPECT_EQ(drawn(), QStringList({"a"}));

  // The snack of a new deletion closes by itself after 5 s, in virtual time.
  tile->tools().removeDrawing("a");
  ASSERT_NE(tile->currentSnack(), nullptr);
  clock.advance(std::chrono::milliseconds(5400));
  ASSERT_TRUE(test::waitFor([&] { return tile->currentSnack() == nullptr; }));
}

TEST_F(ChartTileUndoTest, StyleStepsAndTemplatesOfAnotherSymbol) {
  add("a");
  ChartDrawing d = bridge().tools().value().drawings[0];
  const auto steps = tile->history().undoSteps().size();
  d.text = QString("label only");
  tile->tools().updateDrawing(d);
  EXPECT_EQ(tile->history().undoSteps().size(), steps);
  d.color = QString("#ff0000ff");
  tile->tools().updateDrawing(d);
  EXPECT_EQ(tile->history().undoSteps().size(), steps + 1);
  EXPECT_EQ(tile->toolsState().value().drawings[0].color, QString("#ff0000ff"));
  later();
  key(Qt::Key_Z, Qt::ControlModifier);
  // The colour was unset before the step, so undo must bring back no value at all.
  EXPECT_FALSE(tile->toolsState().value().drawings[0].color);

  ChartTemplate other{"T", ChartStyle::line, true, QList<ChartIndicator>{}, QList<ChartDrawing>{segment("z")},
                      QString("GBPUSD")};
  // A copy of the steps themselves, so a replaced step would be noticed even if the count stayed
  // the same.
  const auto undoBefore = tile->history().undoSteps();
  // True reports that the template's drawings were left out, since they belong to GBPUSD and not
  // EURUSD.
  EXPECT_TRUE(tile->tools().applyTemplateTools(other, "EURUSD"));
  EXPECT_EQ(drawn(), QStringList({"a"}));
  EXPECT_EQ(tile->history().undoSteps(), undoBefore);
  // An empty drawing list with no symbol does apply: it clears the chart's drawings and the
  // history with them.
  ChartTemplate empty{"E", ChartStyle::line, true, std::nullopt, QList<ChartDrawing>{}, std::nullopt};
  EXPECT_FALSE(tile->tools().applyTemplateTools(empty, "EURUSD"));
  EXPECT_TRUE(drawn().isEmpty());
  EXPECT_TRUE(tile->history().undoSteps().isEmpty());
}

}  // namespace
}  // namespace qk
