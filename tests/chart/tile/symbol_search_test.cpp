/*
 * Checks the symbol picker on three levels: the filter matchSymbols, the key test typedLetter, and
 * the SymbolSearch widget driven by simulated keys and clicks in a shown window. The widget tests
 * share a fixture whose open() builds the picker and whose picked and closed record its two
 * callbacks, so open() has to run before a test touches search. Input goes to the picker's field
 * or rows, and the tests then read back results, selection, scroll position, message text or the
 * recorded calls.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "chart/tile/symbol_search.h"
#include "chart/tile/tile_fixture.h"
#include "qk_ui/components/qk_field_parts.h"

namespace qk::test {
namespace {

v0::SymbolBrief brief(const char* name, const char* description = "") {
  v0::SymbolBrief b;
  b.set_name(name);
  b.set_description(description);
  return b;
}

QStringList names(const std::vector<v0::SymbolBrief>& list) {
  QStringList out;
  for (const auto& s : list) out << QString::fromStdString(s.name());
  return out;
}

TEST(MatchSymbols, GroupsInListOrder) {
  const std::vector<v0::SymbolBrief> symbols{brief("EURUSD"), brief("USDJPY"), brief("XAUUSD", "Gold")};
  struct Case { const char* query; QStringList expected; };
  // Names that start with the query come before names that only contain it, and list order holds
  // inside each group: for "usd", USDJPY moves ahead of EURUSD and XAUUSD. Matching ignores case,
  // trims the query and also looks at the description; a blank query gives the whole list in its
  // own order.
  const Case cases[] = {
      {"usd", {"USDJPY", "EURUSD", "XAUUSD"}},
      {"gold", {"XAUUSD"}},
      {"  ", {"EURUSD", "USDJPY", "XAUUSD"}},
      {" JPY ", {"USDJPY"}},
      {"silver", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(matchSymbols(c.query, symbols)), c.expected) << c.query;
}

TEST(TypedLetter, Table) {
  struct Case { QEvent::Type type; int key; Qt::KeyboardModifiers mods; QString text; bool repeat;
                std::optional<QString> expected; };
  // Shift passes, but Control, Meta and Alt turn the key down, as do a release, an auto-repeat and
  // a digit. When the event has no text, as in the Key_Q row, the letter comes from the key code
  // in lower case.
  const Case cases[] = {
      {QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, "e", false, "e"},
      {QEvent::KeyPress, Qt::Key_E, Qt::ShiftModifier, "E", false, "E"},
      {QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, "e", false, std::nullopt},
      {QEvent::KeyPress, Qt::Key_E, Qt::MetaModifier, "e", false, std::nullopt},
      {QEvent::KeyPress, Qt::Key_E, Qt::AltModifier, "e", false, std::nullopt},
      {QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1", false, std::nullopt},
      {QEvent::KeyRelease, Qt::Key_E, Qt::NoModifier, "e", false, std::nullopt},
      {QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, "e", true, std::nullopt},
      {QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, "", false, std::nullopt},
      {QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "", false, "q"},
      {QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("é"), false, std::nullopt},
  };
  for (const Case& c : cases) {
    QKeyEvent e(c.type, c.key, c.mods, c.text, c.repeat);
    EXPECT_EQ(typedLetter(&e), c.expected) << c.key << " " << c.text.toStdString();
  }
}

class SymbolSearchTest : public TileWindow {
 protected:
  SymbolSearch* open(std::vector<v0::SymbolBrief> symbols, const QString& initial = {}) {
    // A second open() in one test replaces the first picker; on the first call the pointer is null
    // and delete does nothing.
    delete search;
    search = new SymbolSearch(std::move(symbols), [this](const QString& n) { picked << n; },
                              [this] { ++closed; }, initial, window.get());
    search->move(20, 20);
    search->show();
    window->resize(420, 480);
    // Runs the event loop briefly so that queued events are handled before a test types or reads
    // geometry.
    QTest::qWait(1);
    return search;
  }
  SymbolSearch* search = nullptr;
  QStringList picked;
  int closed = 0;
};

TEST_F(SymbolSearchTest, StartsFromTheTypedLetterAndPicksWithEnter) {
  open({brief("EURUSD", "Euro vs Dollar"), brief("USDJPY"), brief("XAUUSD", "Gold")}, "e");
  EXPECT_TRUE(search->field()->hasFocus());
  // The cursor sits after the "e" with nothing selected, so the next key extends the query to "eu"
  // and does not replace it.
  EXPECT_EQ(search->field()->cursorPosition(), 1);
  EXPECT_FALSE(search->field()->hasSelectedText());
  QTest::keyClicks(search->field(), "u");
  EXPECT_EQ(names(search->results()), QStringList({"EURUSD"}));
  QTest::keyClick(search->field(), Qt::Key_Return);
  EXPECT_EQ(picked, QStringList({"EURUSD"}));
  QTest::keyClick(search->field(), Qt::Key_Escape);
  // One close after both keys: Enter reported its pick without closing.
  EXPECT_EQ(closed, 1);
}

TEST_F(SymbolSearchTest, SelectionStaysWithinResultsAndResetsOnTyping) {
  open({brief("EURUSD"), brief("USDJPY"), brief("XAUUSD", "Gold")});
  QTest::keyClick(search->field(), Qt::Key_Up);
  EXPECT_EQ(search->selectedIndex(), 0);
  for (int i = 0; i < 5; ++i) QTest::keyClick(search->field(), Qt::Key_Down);
  // Three rows end at index 2, so the last three of the five presses change nothing.
  EXPECT_EQ(search->selectedIndex(), 2);
  QTest::keyClick(search->field(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(picked, QStringList({"XAUUSD"}));
  // All three names contain "us", so index 2 would still be valid; the reset comes from typing,
  // not from a shorter list.
  QTest::keyClicks(search->field(), "us");
  EXPECT_EQ(search->selectedIndex(), 0);
}

TEST_F(SymbolSearchTest, NoMatchEchoesTheQueryAsPlainTextAndEnterDoesNothing) {
  open({brief("EURUSD")}, "");
  QTest::keyClicks(search->field(), " <b>x&y</b> ");
  EXPECT_TRUE(search->results().empty());
  auto* none = search->findChild<QLabel*>("symbol-search-none-text");
  ASSERT_TRUE(none);
  // With rich text the typed tags would be rendered as markup and not shown as typed.
  EXPECT_EQ(none->textFormat(), Qt::PlainText);
  EXPECT_EQ(none->text(), "No symbol matches \"<b>x&y</b>\".");
  QTest::keyClick(search->field(), Qt::Key_Return);
  EXPECT_TRUE(picked.isEmpty());
  checkedGrab(window.get()).save(screenshotDir() + "/symbol-search-none-dark-en.png");
  chinese();
  EXPECT_EQ(search->noneText(), QString::fromUtf8("沒有符合「<b>x&y</b>」的產品。"));
}

TEST_F(SymbolSearchTest, EmptyListSaysNoSymbolsYet) {
  // An empty list has its own message even with a query, in place of the no-match sentence.
  open({}, "e");
  EXPECT_EQ(search->noneText(), "No symbols yet");
  EXPECT_TRUE(search->findChild<QWidget*>("symbol-search-none")->isVisible());
}

TEST_F(SymbolSearchTest, ShowsSevenRowsAndScrollsTheSelectionIntoView) {
  light();
  std::vector<v0::SymbolBrief> many;
  for (int i = 0; i < 20; ++i) {
    const std::string n = "SYM" + std::to_string(10 + i);
    many.push_back(brief(n.c_str(), "A <i>described</i> & long symbol description that is cut"));
  }
  open(many);
  EXPECT_EQ(search->list()->height(), 7 * 36);
  for (int i = 0; i < 9; ++i) QTest::keyClick(search->field(), Qt::Key_Down);
  EXPECT_EQ(search->selectedIndex(), 9);
  // The selected row 9 ends at 10 * 36 = 360 px and the view is 252 px high, so 108 is the
  // smallest scroll that shows it whole.
  EXPECT_EQ(search->list()->verticalScrollBar()->value(), 10 * 36 - 7 * 36);
  for (int i = 0; i < 9; ++i) QTest::keyClick(search->field(), Qt::Key_Up);
  EXPECT_EQ(search->list()->verticalScrollBar()->value(), 0);
  checkedGrab(window.get()).save(screenshotDir() + "/symbol-search-light-en.png");
}

TEST_F(SymbolSearchTest, ClickingARowPicksIt) {
  open({brief("EURUSD"), brief("USDJPY")});
  QWidget* rows = search->findChild<QWidget*>("symbol-search-results");
  ASSERT_TRUE(rows);
  // Rows are 36 px high, so y = 54 is the middle of the second one.
  QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(30, 36 + 18));
  EXPECT_EQ(picked, QStringList({"USDJPY"}));
}

}  // namespace
}  // namespace qk::test
