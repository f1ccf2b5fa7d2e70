/*
 * Exercises the Market Watch panel and the symbol specification dialog as widgets, with a test
 * gateway behind them. Most tests bring the connection up, build the panel, then act through
 * events or the panel's own methods and read the result from the panel, the stored watchlist or
 * callbacks that record into local variables. Symbols are put on the fixture's list before the
 * connection starts. Holds, animations and request intervals run on the fixture's clock and move
 * by advancing it, while settling lets the event loop deliver what is pending. A few plain tests
 * check text formatting and width measuring without a panel.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "market/quote_subscriptions.h"
#include "l10n/texts_at.h"
#include "qk_ui/theme/qk_style_context.h"
#include "market/price_origin.h"
#include "market/view/columns_picker.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/list_toast.h"
#include "market/view/market_watch_fixture.h"
#include "market/view/menu_line.h"
#include "market/view/symbol_info_block.h"
#include "market/view/symbol_spec_screen.h"
#include "market/view/watchlist_parts.h"
#include "qk_ui/components/display_rate_gate.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_empty_state.h"
#include "shell/desktop_layout.h"
#include "shell/panel_divider.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_text_view.h"

using namespace std::chrono_literals;

namespace qk {
namespace {

using test::brief;
using test::waitFor;

// Clicks the centre of a widget. A null widget is reported as a failure, but the assertion leaves
// only this helper, so the calling test goes on.
void click(QWidget* w) {
  ASSERT_TRUE(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Takes the order from the stored list, which a search in the panel does not filter, so hiding,
// sorting and dragging can be checked apart from what is shown.
std::vector<QString> rowNames(Watchlist& w) {
  std::vector<QString> out;
  for (const auto& r : w.rows()) out.push_back(QString::fromStdString(r.name()));
  return out;
}

class MarketWatchScreenTest : public test::MarketWatchFixture {
 protected:
  // The usual start of a panel test: connect, build with the given callbacks, wait until ready.
  // Anything added to the fixture's list must be added before this call. Tests that need another
  // order of steps, size or language call the parts themselves.
  void open(MarketWatchScreenInputs extra = {}) {
    online();
    build(std::move(extra));
    ASSERT_TRUE(ready());
    settle(30);
  }
  // The entries of the pop-up on show, by key.
  MenuLineWidget* entry(const QString& key) {
    // Gives null both without an open menu and for a key the menu lacks, so a test for a missing
    // entry also has to show that the menu is open.
    if (!screen->openMenu()) return nullptr;
    return screen->openMenu()->findChild<MenuLineWidget*>(key);
  }
  // Runs the entry's action directly instead of clicking it. An entry without an action fails here
  // and is not skipped silently.
  void choose(const QString& key) {
    MenuLineWidget* e = entry(key);
    ASSERT_TRUE(e) << key.toStdString();
    ASSERT_TRUE(e->onTap) << key.toStdString();
    e->onTap();
    settle(20);
  }
  // Presses the toast's own button, so undo is tested along the path a user takes. It needs a
  // toast on show.
  void undoToast() {
    ASSERT_TRUE(screen->listToast()->toast());
    click(screen->listToast()->toast()->actionButton());
    settle(20);
  }
};

TEST_F(MarketWatchScreenTest, KeysOfTheTable) {
  QStringList tickets;
  // The callback records names, so the tests below can count how many tickets were opened and not
  // only whether one was.
  open({.showTicket = [&](const v0::SymbolBrief& b, auto, auto) { tickets << QString::fromStdString(b.name()); }});
  QWidget* table = screen->table();
  table->setFocus();
  // The cases form one sequence: each starts from the selection the previous one left, and the
  // ticket count runs on. Inserting or moving a case changes what the later ones must expect.
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    bool repeat;
    QString selected;  // after the key
    int tickets;       // opened so far
    bool searchFocus;
  } cases[] = {
      {Qt::Key_Down, {}, false, "GBPUSD", 0, false},
      {Qt::Key_Down, {}, true, "USDJPY", 0, false},  // held arrows repeat
      {Qt::Key_Up, Qt::ShiftModifier, false, "GBPUSD", 0, false},
      {Qt::Key_Up, {}, false, "EURUSD", 0, false},
      {Qt::Key_Up, {}, false, "EURUSD", 0, false},  // the first row keeps it
      {Qt::Key_Return, Qt::ControlModifier, false, "EURUSD", 0, false},
      {Qt::Key_Return, {}, true, "EURUSD", 0, false},
      {Qt::Key_Enter, {}, false, "EURUSD", 1, false},
      {Qt::Key_F9, {}, false, "EURUSD", 2, false},
      {Qt::Key_Slash, Qt::ShiftModifier, false, "EURUSD", 2, false},
      {Qt::Key_Slash, {}, false, "EURUSD", 2, true},
  };
  for (const Case& c : cases) {
    // The focus is put back before each key, because the plain slash moves it to the search field.
    table->setFocus();
    // The two Return cases must leave the ticket count at 0: one has Control held, the other is a
    // key repeat. The plain Enter after them raises it to 1 and F9 to 2.
    key(table, c.key, c.mods, c.repeat);
    EXPECT_EQ(screen->state().selected(), c.selected) << c.key;
    EXPECT_EQ(tickets.size(), c.tickets) << c.key;
    EXPECT_EQ(screen->searchField()->edit()->hasFocus(), c.searchFocus) << c.key;
  }
  // Shift+F10 opens the row menu under the selected row, 40 px in.
  table->setFocus();
  key(table, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(screen->openMenu());
  EXPECT_EQ(screen->rowMenuSymbol(), QStringLiteral("EURUSD"));
  const QPoint at = screen->keyboardMenuPoint();
  // Only x is compared here: 40 px from the panel's left edge, in global coordinates.
  EXPECT_EQ(at.x(), screen->mapToGlobal(QPoint(40, 0)).x());
  screen->openMenu()->close();
  settle(20);
  // Closing the menu must also clear the symbol it was opened for.
  EXPECT_FALSE(screen->rowMenuSymbol());
  // Escape without a drag is passed on.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, {});
  // Sent by hand so that the event object is still at hand afterwards and can tell whether any
  // widget took it.
  QApplication::sendEvent(table, &esc);
  EXPECT_FALSE(esc.isAccepted());
}

TEST_F(MarketWatchScreenTest, PointerOnRowsSelectsTogglesTheStarAndOpensTheMenu) {
  QStringList charts;
  open({.showChart = [&](const QString& s) { charts << s; }});
  DesktopQuoteRow* row = screen->rowOf(QStringLiteral("GBPUSD"));
  ASSERT_TRUE(row);
  const QPoint mid(120, 14);
  // Press, move 7 px, release: no selection.
  QTest::mousePress(row, Qt::LeftButton, {}, mid);
  // The release is 7 px from the press, too far to count as a click, so EURUSD stays selected.
  QTest::mouseRelease(row, Qt::LeftButton, {}, mid + QPoint(7, 0));
  EXPECT_EQ(screen->state().selected(), QStringLiteral("EURUSD"));
  // Held for 400 ms (virtual time), released in place: no selection.
  QTest::mousePress(row, Qt::LeftButton, {}, mid);
  // 400 ms is past the 350 ms hold that starts a drag, so this press is no longer a click even
  // though the pointer did not move.
  clock.advance(400ms);
  QTest::mouseRelease(row, Qt::LeftButton, {}, mid);
  EXPECT_EQ(screen->state().selected(), QStringLiteral("EURUSD"));
  // Clears any drag the hold left behind, without applying a move, so that the click below starts
  // from a resting row.
  screen->endDrag(false);
  // A click selects and shows the chart.
  QTest::mouseClick(row, Qt::LeftButton, {}, mid);
  settle(20);
  EXPECT_EQ(screen->state().selected(), QStringLiteral("GBPUSD"));
  // Exactly one entry: neither the press that moved nor the long hold may have shown a chart.
  EXPECT_EQ(charts, QStringList{QStringLiteral("GBPUSD")});
  // The star toggles the favourite without selecting the row.
  DesktopQuoteRow* usd = screen->rowOf(QStringLiteral("USDJPY"));
  // The pointer is brought over the star before the click, as it would arrive there by hand.
  QTest::mouseMove(usd, QPoint(8, 14));
  QTest::mouseClick(usd, Qt::LeftButton, {}, QPoint(8, 14));
  settle(20);
  EXPECT_TRUE(watchlist->isFavourite(QStringLiteral("USDJPY")));
  EXPECT_EQ(screen->state().selected(), QStringLiteral("GBPUSD"));
  // A favourite moves ahead of the other rows, so the star changes the stored order as well as the
  // mark.
  EXPECT_EQ(rowNames(*watchlist).front(), QStringLiteral("USDJPY"));
  // A right-button press opens the row menu and does not select.
  QTest::mousePress(screen->rowOf(QStringLiteral("XAUUSD")), Qt::RightButton, {}, mid);
  settle(20);
  EXPECT_EQ(screen->rowMenuSymbol(), QStringLiteral("XAUUSD"));
  EXPECT_EQ(screen->state().selected(), QStringLiteral("GBPUSD"));
  // Finding the title shows that the menu is open, so the missing quick entry below means absent
  // and not merely that no menu exists.
  EXPECT_TRUE(entry(QStringLiteral("quote-menu-title")));
  EXPECT_FALSE(entry(QStringLiteral("quote-menu-quick-buy"))) << "no quick entries without order entry";
  EXPECT_EQ(entry(QStringLiteral("quote-menu-favourite"))->entry().label, QStringLiteral("Add to favourites"));
}

// Ticks that move the newest time leave the header's widgets in place: a
// press on the menu button before a tick and its release after open the menu.
TEST_F(MarketWatchScreenTest, APressOnTheMenuButtonSpanningTicksOpensTheMenu) {
  open();
  // Held in QPointers, because a header rebuilt by a tick would delete the button that took the
  // press, and the release would then go nowhere.
  QPointer<QkIconButton> menu = find<QkIconButton>(QStringLiteral("market-watch-menu"));
  ASSERT_TRUE(menu);
  QPointer<QWidget> title = find<QWidget>(QStringLiteral("market-watch-title"));
  const QPoint at = menu->rect().center();
  QTest::mousePress(menu, Qt::LeftButton, {}, at);
  // The clock moves before each tick so that the newest quote time really changes. Ticks at an
  // unchanged time would give the header nothing to update.
  clock.advance(2s);
  tick("EURUSD", 110000, 110012);
  clock.advance(2s);
  tick("GBPUSD", 120000, 120012);
  ASSERT_TRUE(menu) << "the menu button outlived the ticks";
  EXPECT_TRUE(title);
  // The press alone must not open the menu. Only the release below does.
  EXPECT_FALSE(screen->openMenu());
  QTest::mouseRelease(menu, Qt::LeftButton, {}, at);
  settle(20);
  EXPECT_TRUE(screen->openMenu());
  EXPECT_TRUE(entry(QStringLiteral("panel-menu-columns")));
}

TEST_F(MarketWatchScreenTest, ResetAndSortWithUndoAndTheirLifetimes) {
  QStringList journal;
  open({.journalListChange = [&](const QString& k, const QString& t) { journal << k + ":" + t; }});
  // The four quotes give spreads of 20, 5, 10 and 1 points, so an ascending sort must give XAUUSD,
  // GBPUSD, USDJPY, EURUSD.
  tick("EURUSD", 100000, 100020);
  tick("GBPUSD", 100000, 100005);
  tick("USDJPY", 100000, 100010);
  tick("XAUUSD", 100000, 100001);
  screen->showSortMenu(QPoint(10, 10));
  choose(QStringLiteral("sort-spread"));
  EXPECT_EQ(rowNames(*watchlist),
            (std::vector<QString>{"XAUUSD", "GBPUSD", "USDJPY", "EURUSD"}));
  EXPECT_EQ(journal.last(), QStringLiteral("listSorted:spread"));
  ASSERT_TRUE(screen->listToast()->shown());
  EXPECT_TRUE(find<QWidget>(QStringLiteral("list-toast")));
  // The same sort again gives a second toast even though nothing moves.
  screen->sortList(WatchlistSort::spreadAsc);
  // Repeating a sort leaves the order as it is but still offers an undo. That undo returns to the
  // order before the second sort, which is the sorted one, not the order before the first.
  ASSERT_TRUE(screen->listToast()->shown());
  undoToast();
  EXPECT_EQ(rowNames(*watchlist), (std::vector<QString>{"XAUUSD", "GBPUSD", "USDJPY", "EURUSD"}))
      << "undo brings back the order before the last sort";
  // A drag-like move after a sort dismisses its toast.
  screen->sortList(WatchlistSort::symbol);
  ASSERT_TRUE(screen->listToast()->shown());
  // The move is made on the watchlist itself, not through the panel, so the toast has to notice
  // that the list changed under it. Undoing the sort would otherwise discard this newer move.
  watchlist->move(0, 2);
  settle(30);
  EXPECT_FALSE(screen->listToast()->shown());
  // Reset that also changes the columns: undo restores both.
  screen->state().columnsStore().save({MwColumn::spread, MwColumn::time});
  // The move above left an order that differs from the default one, and the columns saved just
  // before differ from {day}. The reset therefore changes both, and the undo has both to bring
  // back.
  const auto before = rowNames(*watchlist);
  settle(10);
  screen->showPanelMenu(QPoint(10, 10));
  ASSERT_TRUE(entry(QStringLiteral("panel-menu-hidden")));
  // With nothing hidden the entry stays in the menu but is disabled, and its detail text says why.
  EXPECT_FALSE(entry(QStringLiteral("panel-menu-hidden"))->entry().enabled);
  EXPECT_EQ(entry(QStringLiteral("panel-menu-hidden"))->entry().detail, QStringLiteral("None hidden"));
  choose(QStringLiteral("panel-menu-reset"));
  // A reset gives the single column day, the stock set that a later change of columns is judged
  // against.
  EXPECT_EQ(screen->state().columnsStore().columns().value(), MwColumns{MwColumn::day});
  EXPECT_EQ(rowNames(*watchlist), (std::vector<QString>{"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"}));
  EXPECT_EQ(journal.last(), QStringLiteral("listReset:"));
  undoToast();
  EXPECT_EQ(rowNames(*watchlist), before);
  // Order and columns come back together from one undo, in the sequence the columns were saved in.
  EXPECT_EQ(screen->state().columnsStore().columns().value(), (MwColumns{MwColumn::spread, MwColumn::time}));
  // After a reset only a change of the columns away from {day} ends the toast.
  screen->resetList();
  ASSERT_TRUE(screen->listToast()->shown());
  // Making a favourite reorders the list, which would end a sort's toast, but a reset's toast
  // survives it.
  watchlist->toggleFavourite(QStringLiteral("XAUUSD"));
  settle(20);
  EXPECT_TRUE(screen->listToast()->shown());
  // This makes the columns {day, time} and so leaves the set the reset gave, which ends the toast.
  screen->toggleColumn(MwColumn::time);
  settle(20);
  EXPECT_FALSE(screen->listToast()->shown());
}

TEST_F(MarketWatchScreenTest, ColumnsPickerStaysOpenSwapsAndWidensOnce) {
  // Each call adds its width, so the size of the list tells how often the panel asked for more
  // room.
  QList<double> widened;
  open({.widen = [&](double w) { widened << w; }});
  screen->showColumnsMenu(QPoint(10, 10));
  settle(20);
  EXPECT_TRUE(screen->columnsMenuOpen());
  auto* picker = screen->openMenu()->findChild<ColumnsPickerEntry*>(QStringLiteral("columns-menu"));
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->checked(MwColumn::day));
  QTest::mouseClick(picker->lineOf(MwColumn::spread), Qt::LeftButton);
  settle(30);
  EXPECT_TRUE(screen->openMenu()) << "the menu stays open while ticking";
  // The tick is read from the picker that was open before the click, so the open menu must have
  // followed the change.
  EXPECT_TRUE(picker->checked(MwColumn::spread));
  EXPECT_EQ(widened.size(), 1);
  // A swap from elsewhere with both chosen does nothing; untick down to one and swap.
  screen->swapDayAndSpread();
  // A swap exchanges day for spread or the reverse, so it needs exactly one of the two. With both
  // chosen the set must come back unchanged.
  EXPECT_EQ(screen->state().columnsStore().columns().value(), (MwColumns{MwColumn::day, MwColumn::spread}));
  // Unticking day leaves {spread}, and the swap that follows turns this into {day}.
  QTest::mouseClick(picker->lineOf(MwColumn::day), Qt::LeftButton);
  settle(20);
  screen->swapDayAndSpread();
  settle(20);
  EXPECT_EQ(screen->state().columnsStore().columns().value(), MwColumns{MwColumn::day});
  EXPECT_TRUE(picker->checked(MwColumn::day)) << "the ticks follow a change from elsewhere";
  // Still the one request from adding spread. Giving up a column or exchanging one for the other
  // needs no wider panel.
  EXPECT_EQ(widened.size(), 1) << "removing and swapping never widen";
  // Unticking the last leaves the set empty; Reset columns gives {day} and closes.
  QTest::mouseClick(picker->lineOf(MwColumn::day), Qt::LeftButton);
  settle(20);
  // An empty set is a valid state: the last column can be removed, and the default does not come
  // back by itself.
  EXPECT_TRUE(screen->state().columnsStore().columns().value().empty());
  QTest::mouseClick(picker->findChild<QWidget*>(QStringLiteral("columns-reset")), Qt::LeftButton);
  settle(40);
  EXPECT_EQ(screen->state().columnsStore().columns().value(), MwColumns{MwColumn::day});
  // Unlike ticking a column, the reset entry counts as a choice and closes the menu.
  EXPECT_FALSE(screen->openMenu());
  EXPECT_FALSE(screen->columnsMenuOpen());
}

TEST_F(MarketWatchScreenTest, HideReasonsHidingWithUndoAndShowingAgain) {
  // The sets cover each combination: GBPUSD is in both, USDJPY only has a position, XAUUSD only a
  // pending order, and EURUSD is in neither.
  std::set<QString> positions{"GBPUSD", "USDJPY"}, pending{"GBPUSD", "XAUUSD"};
  // The callbacks read the sets each time they are asked, so the panel does not depend on a copy
  // taken when it was built.
  open({.positionSymbols = [&] { return positions; }, .pendingOrderSymbols = [&] { return pending; }});
  // An empty reason means that the symbol may be hidden.
  struct Case {
    const char* symbol;
    std::optional<QString> reason;
  } cases[] = {
      {"GBPUSD", QStringLiteral("GBPUSD has a position and pending order. Close them first.")},
      {"USDJPY", QStringLiteral("You have an open position in USDJPY. Close it first.")},
      {"XAUUSD", QStringLiteral("You have a pending order in XAUUSD. Delete it first.")},
      {"EURUSD", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(screen->hideReason(QString::fromLatin1(c.symbol)), c.reason) << c.symbol;
  screen->showRowMenu(QPoint(10, 10), QStringLiteral("USDJPY"));
  // The menu has to agree with hideReason(): the entry is disabled and carries the same sentence
  // as its detail.
  EXPECT_FALSE(entry(QStringLiteral("quote-menu-hide"))->entry().enabled);
  EXPECT_EQ(entry(QStringLiteral("quote-menu-hide"))->entry().detail, *cases[1].reason);
  screen->openMenu()->close();
  settle(20);
  screen->showRowMenu(QPoint(10, 10), QStringLiteral("EURUSD"));
  choose(QStringLiteral("quote-menu-hide"));
  EXPECT_EQ(rowNames(*watchlist), (std::vector<QString>{"GBPUSD", "USDJPY", "XAUUSD"}));
  ASSERT_TRUE(screen->listToast()->toast());
  // EURUSD was selected when it was hidden. The selection may not stay on a symbol that has left
  // the list, so it goes to the row that is now first.
  EXPECT_EQ(screen->state().selected(), QStringLiteral("GBPUSD")) << "the selection moves to the first row";
  undoToast();
  // Undo puts the symbol back at its old place at the front, not at the end of the list.
  EXPECT_EQ(rowNames(*watchlist).front(), QStringLiteral("EURUSD"));
  // Hidden again, then shown from the hidden-symbols menu.
  screen->hideSymbol(QStringLiteral("EURUSD"));
  screen->showPanelMenu(QPoint(10, 10));
  // One hidden symbol is enough to enable the entry that was disabled while none was.
  EXPECT_TRUE(entry(QStringLiteral("panel-menu-hidden"))->entry().enabled);
  screen->openMenu()->close();
  settle(20);
  screen->showHiddenMenu(QPoint(10, 10));
  choose(QStringLiteral("hidden-show-EURUSD"));
  // The symbol comes back through the menu this time, so the list has its four rows again.
  EXPECT_EQ(rowNames(*watchlist).size(), 4u);
}

TEST_F(MarketWatchScreenTest, SearchAndAdding) {
  // The two additions make six symbols in all. The Enter step further down relies on this total.
  list.push_back(brief("AUDUSD", 5, "Aussie"));
  list.push_back(brief("EURGBP", 5, "Euro vs Pound"));
  online();
  makeStores();
  build();
  ASSERT_TRUE(ready());
  // Keep a short list: hide AUDUSD and EURGBP is not on the list yet.
  screen->hideSymbol(QStringLiteral("EURGBP"));
  // EURGBP is now known but hidden, which gives the searches below one match in the list and one
  // outside it.
  settle(20);
  auto* edit = screen->searchField()->edit();
  // Blanks only count as no search: the full list stays draggable.
  edit->setText(QStringLiteral("   "));
  settle(20);
  // Dragging is allowed only while the whole list is shown, because a position among search
  // results says nothing about a place in the full list.
  EXPECT_TRUE(screen->listView().reorderable);
  // "eur" matches names and descriptions; the hidden match is offered under its heading.
  edit->setText(QStringLiteral("eur"));
  settle(30);
  auto view = screen->listView();
  EXPECT_FALSE(view.reorderable);
  // EURUSD is the one listed match for "eur". EURGBP matches as well but goes to the hidden part
  // of the view.
  ASSERT_EQ(view.rows.size(), 1u);
  ASSERT_EQ(view.hidden.size(), 1u);
  auto offers = screen->offers(view);
  // The first entry is the heading and the offers follow it, so one hidden match gives at least
  // two entries.
  ASSERT_GE(offers.size(), 2u);
  EXPECT_EQ(offers[0].heading, QStringLiteral("Hidden from your list"));
  ASSERT_TRUE(find<QWidget>(QStringLiteral("watchlist-add-EURGBP")));
  // A click on the offer shows it, even when the panel rebuilds between press and release.
  {
    QPointer<QWidget> offer = find<QWidget>(QStringLiteral("watchlist-add-EURGBP"));
    QTest::mousePress(offer, Qt::LeftButton, {}, offer->rect().center());
    // Moving the focus to the table and back makes the panel rebuild while the button is still
    // down. If that replaced the offer row, the release would reach a widget that never saw the
    // press.
    screen->table()->setFocus();
    settle(30);
    edit->setFocus();
    settle(30);
    ASSERT_TRUE(offer) << "the offer row outlives a rebuild";
    QTest::mouseRelease(offer, Qt::LeftButton, {}, offer->rect().center());
    settle(30);
    EXPECT_TRUE(watchlist->hiddenRows().empty());
    // The click has just shown EURGBP, so it is hidden again to leave a match for the Enter key.
    screen->hideSymbol(QStringLiteral("EURGBP"));
    settle(30);
    ASSERT_EQ(watchlist->hiddenRows().size(), 1u);
  }
  // Enter adds the first hidden match.
  key(edit, Qt::Key_Return);
  // The six are the fixture's four symbols and the two added here, with none left hidden.
  EXPECT_EQ(watchlist->rows().size(), 6u);
  EXPECT_TRUE(watchlist->hiddenRows().empty());
  // No match.
  edit->setText(QStringLiteral("zzz"));
  settle(30);
  auto* message = find<WatchlistMessage>(QStringLiteral("watchlist-message"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), QStringLiteral("No symbol matches \"zzz\"."));
  // Escape clears, leaves adding and puts the focus on the table.
  key(edit, Qt::Key_Escape);
  // A single Escape undoes the whole search: the text goes, and the table gets the focus so that
  // arrow keys work again.
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(screen->table()->hasFocus());
  // Adding: every symbol already listed.
  screen->startAdding();
  settle(30);
  EXPECT_TRUE(screen->adding());
  // The add mode shows offers and no quote rows, so the column heads have nothing to stand above.
  EXPECT_FALSE(screen->header()->isVisible());
  message = find<WatchlistMessage>(QStringLiteral("watchlist-message"));
  ASSERT_TRUE(message);
  // Nothing is hidden by now, so there is nothing to offer, and this message takes the place of an
  // empty list.
  EXPECT_EQ(message->text(), QStringLiteral("Every symbol you can trade is already on your list."));
  // Enter in an empty field outside adding does nothing; Arrow Down moves the focus to the table.
  screen->cancelSearch();
  settle(20);
  edit->setFocus();
  // From the field, Arrow Down leads into the table without selecting anything first.
  key(edit, Qt::Key_Down);
  EXPECT_TRUE(screen->table()->hasFocus());
}

// A long list replacing the skeleton: at every turn of the loop either the
// skeleton or the table's rows show (never an empty panel between them), and
// the rows, made while the table was hidden, span the list's width.
TEST_F(MarketWatchScreenTest, ALongListTakesTheSkeletonsPlaceWithoutAnEmptyTurn) {
  // The connection is brought up by hand here, because the panel must be built and show its
  // skeleton before any symbols arrive.
  answerLogins({.accountId = 1});
  make().start();
  ASSERT_TRUE(waitKind(SessionState::Kind::connected));
  build();
  // Several skeletons may exist in the panel. One visible one is enough.
  auto skeletonShown = [&] {
    for (auto* s : screen->findChildren<QkSkeletonRows*>())
      if (s->isVisible()) return true;
    return false;
  };
  ASSERT_TRUE(skeletonShown());
  std::vector<v0::SymbolBrief> many;
  std::vector<std::string> names;
  // Names run from S0000 to S1999, padded to four digits. They stay in their own vector so that
  // the character pointers passed to brief() below remain valid.
  for (int i = 0; i < 2'000; ++i) names.push_back(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
  for (const auto& n : names) many.push_back(brief(n.c_str()));
  int empty = 0, turns = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  // The probe reads the panel between the other events. A turn counts as empty if there is no
  // visible skeleton and the first row is missing or still hidden.
  QObject::connect(&probe, &QTimer::timeout, [&] {
    ++turns;
    DesktopQuoteRow* first = screen->rowOf(QStringLiteral("S0000"));
    if (!skeletonShown() && !(first && first->isVisible())) ++empty;
  });
  // A timer with interval 0 fires as often as the event loop gets round to it. It starts before
  // the symbols are sent so that the whole changeover is sampled.
  probe.start(0);
  sendSymbols(many);
  ASSERT_TRUE(waitFor([&] {
    DesktopQuoteRow* first = screen->rowOf(QStringLiteral("S0000"));
    return first && first->isVisible() && !skeletonShown();
  }));
  settle(30);
  probe.stop();
  // Guards the check below: with hardly any samples, a count of zero empty turns would prove
  // nothing.
  EXPECT_GT(turns, 3);
  EXPECT_EQ(empty, 0) << "turns with neither the skeleton nor the rows";
  for (const QString& name : {QStringLiteral("S0000"), QStringLiteral("S0005")}) {
    DesktopQuoteRow* row = screen->rowOf(name);
    ASSERT_TRUE(row) << name.toStdString();
    // Rows made while their table is hidden have not been through a normal layout, so their width
    // is compared with the viewport they must fill.
    EXPECT_EQ(row->width(), screen->list()->viewport()->width()) << name.toStdString();
  }
}

// A list of thousands: only the rows in view (and a few around them) exist
// as widgets, a search typed and cleared keeps it so, the end of the list
// scrolls into view at its place; the rows' symbol spec requests go out a few at a
// time, and an order sent meanwhile goes ahead of the ones still waiting.
TEST_F(MarketWatchScreenTest, ALongListHasWidgetsOnlyForTheRowsInViewAndPacesItsSymbolSpecRequests) {
  constexpr int kCount = 2'000;
  // The default symbols are dropped so that the count, the first name and the last name are
  // exactly those made here.
  list.clear();
  std::vector<std::string> names;
  for (int i = 0; i < kCount; ++i) names.push_back(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
  for (const auto& n : names) list.push_back(brief(n.c_str()));
  open();
  ASSERT_EQ(watchlist->rows().size(), size_t(kCount));
  const double h = screen->rowHeight();
  const int inView = int(std::ceil(screen->list()->viewport()->height() / h));
  // Allows the rows in view, eight more on either side and two to spare. A view 280 px high with
  // rows of 28 px gives 10 + 16 + 2 = 28 widgets for 2,000 symbols.
  const int most = inView + 2 * 8 + 2;
  // Rows given up with deleteLater() remain children until their deletion event is handled, so
  // these events are delivered before counting.
  auto rows = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(window->findChildren<DesktopQuoteRow*>().size());
  };
  EXPECT_GE(rows(), inView);
  EXPECT_LE(rows(), most);
  ASSERT_TRUE(screen->rowOf("S0000"));
  // The scroll bar must cover the whole list although few rows exist, so the body has the height
  // that 2,000 rows would take.
  EXPECT_EQ(screen->list()->widget()->height(), int(kCount * h)) << "the body is the whole list's height";

  auto* edit = screen->searchField()->edit();
  edit->setText(QStringLiteral("S1999"));
  settle(30);
  // One match means one widget. Rows the search filtered out may not linger.
  EXPECT_EQ(rows(), 1);
  edit->clear();
  settle(30);
  EXPECT_LE(rows(), most);
  EXPECT_TRUE(screen->rowOf("S0000"));

  QScrollBar* bar = screen->list()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settle(20);
  DesktopQuoteRow* last = screen->rowOf("S1999");
  ASSERT_TRUE(last);
  // The last row has index 1,999, so its top is 1,999 row heights down, as if all the rows above
  // it existed.
  EXPECT_EQ(last->geometry().top(), int((kCount - 1) * h));
  EXPECT_TRUE(last->isVisible());
  // Scrolling to the end must also release the rows at the start, or the widgets would pile up
  // over a long scroll.
  EXPECT_FALSE(screen->rowOf("S0000"));
  EXPECT_LE(rows(), most);

  // Symbol spec requests: a batch at once, the next after the interval.
  const int first = market->specRequests().size();
  // A full batch goes out without waiting, and one more is allowed because the selected symbol is
  // asked for separately.
  EXPECT_GE(first, QuoteSubscriptions::kSpecBatch);
  EXPECT_LE(first, QuoteSubscriptions::kSpecBatch + 1) << "the selected symbol's may go besides";
  v0::ClientMessage order;
  order.mutable_new_order()->set_symbol("S0001");
  order.mutable_new_order()->set_client_order_id("paced-1");
  // The order is sent while requests are still queued and before the clock moves, so any request
  // of the next batch must come after it.
  ASSERT_TRUE(conn->sendCommand(order));
  clock.advance(QuoteSubscriptions::kSpecInterval);
  ASSERT_TRUE(waitFor([&] { return market->specRequests().size() >= first + QuoteSubscriptions::kSpecBatch; }));
  settle(20);
  // The wait above ends once the batch is reached. After settling, the exact count shows that one
  // interval releases one batch and no more.
  EXPECT_EQ(market->specRequests().size(), first + QuoteSubscriptions::kSpecBatch);
  // Walks the gateway's messages in the order received and notes how many requests came before the
  // order. It stays -1 if no order arrived, which fails the check.
  int specsBefore = -1, seen = 0;
  for (const auto& m : gateway.received()) {
    if (m.has_symbol_spec_request()) ++seen;
    if (m.has_new_order()) specsBefore = seen;
  }
  EXPECT_EQ(specsBefore, first) << "the order went ahead of the requests still waiting";
  // Ten further intervals and the one before them make eleven batches on top of the first
  // requests.
  for (int i = 0; i < 10; ++i) clock.advance(QuoteSubscriptions::kSpecInterval);
  ASSERT_TRUE(waitFor([&] { return market->specRequests().size() >= first + 11 * QuoteSubscriptions::kSpecBatch; }));
}

TEST_F(MarketWatchScreenTest, TheDropIndexStaysInsideTheDraggedRowsGroup) {
  open();
  // Two favourites form the first group, at indexes 0 and 1, and the other two symbols form the
  // second, at 2 and 3. A drag may not cross from one group into the other.
  watchlist->toggleFavourite(QStringLiteral("EURUSD"));
  watchlist->toggleFavourite(QStringLiteral("GBPUSD"));
  settle(30);
  // Rows: EURUSD, GBPUSD (favourites), USDJPY, XAUUSD.
  const double h = screen->rowHeight();
  struct Case {
    int origin;
    double y;  // pointer y in the list, grab offset 10
    int drop;
  } cases[] = {
      {0, 10 + 3.2 * h, 1},  // a favourite dragged low stops at the last favourite slot
      {0, 10 + 1.6 * h, 1},
      {0, 10 + 1 * h, 0},  // not past the next row's middle: no move
      {3, 10 + 0 * h, 2},  // another row dragged high stops at the first non-favourite slot
      {2, 10 + 2.7 * h, 3},
  };
  // The drag is cancelled and not dropped after each case, so each one starts from the same four
  // rows.
  for (const Case& c : cases) {
    screen->beginDrag(c.origin, 10);
    screen->trackDrag(c.y, h);
    EXPECT_EQ(screen->dropIndex(), c.drop) << c.origin << " " << c.y;
    // The line shows as soon as the drag is tracked, including where the drop index equals the
    // origin and nothing would move.
    ASSERT_TRUE(screen->dropLine()->isVisible());
    screen->cancelDrag();
    EXPECT_FALSE(screen->dropLine()->isVisible());
  }
  // Escape cancels a drag.
  screen->beginDrag(2, 10);
  screen->trackDrag(10 + 3 * h, h);
  // Escape reaches the drag through the table's key handling, so the table needs the focus.
  screen->table()->setFocus();
  key(screen->table(), Qt::Key_Escape);
  EXPECT_FALSE(screen->dragOrigin());
  // The pointer was well below its start, yet the row must still be in its old place after Escape.
  EXPECT_EQ(rowNames(*watchlist)[2], QStringLiteral("USDJPY"));
  // Held 350 ms then released: the row moves (index after removal).
  DesktopQuoteRow* row = screen->rowOf(QStringLiteral("USDJPY"));
  // Sent by hand: QTest could make it the second press of a double click.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 10), row->mapToGlobal(QPointF(100, 10)), Qt::LeftButton,
                    Qt::LeftButton, {});
  QkMotion::setReduceMotion(false);  // the lift animates
  QApplication::sendEvent(row, &press);
  // One millisecond short of the hold nothing may have started. The next one completes the 350 ms
  // and starts the drag.
  clock.advance(349ms);
  EXPECT_FALSE(screen->dragOrigin());
  clock.advance(1ms);
  ASSERT_TRUE(screen->dragOrigin());
  // What moves is a separate proxy of the row. The original stays in place and goes on receiving
  // the mouse events below.
  ASSERT_TRUE(screen->dragProxy());
  // The lifted row: its rounded edge and the overlay shadow.
  EXPECT_TRUE(static_cast<DesktopQuoteRow*>(screen->dragProxy())->inputs().lifted);
  auto* shadow = qobject_cast<QkOverlayShadowEffect*>(screen->dragProxy()->graphicsEffect());
  ASSERT_TRUE(shadow);
  // It rises over 200 ms: the shadow grows from nothing to the overlay shadow.
  const QkShadow full = QkStyleContext::qk(screen).overlayShadow().first();
  // The rise starts at nothing, so the shadow must be wholly transparent in the first moment.
  EXPECT_EQ(shadow->color().alpha(), 0);
  clock.advance(100ms);
  // Halfway through the 200 ms the opacity and the blur should be about half of the final shadow.
  // The tolerances leave room for the frame at which the value was taken.
  EXPECT_NEAR(shadow->color().alphaF(), QColor::fromRgba(full.color).alphaF() / 2, 0.1);
  EXPECT_NEAR(shadow->blurRadius(), full.blurRadius / 2, full.blurRadius * 0.2);
  clock.advance(120ms);  // the frame after the 200 ms
  // Reduced motion is on again once the animation is over, so that the rest of the test does not
  // wait for one.
  QkMotion::setReduceMotion(true);
  EXPECT_EQ(shadow->color().rgba(), full.color);
  EXPECT_DOUBLE_EQ(shadow->blurRadius(), full.blurRadius);
  EXPECT_EQ(shadow->offset(), full.offset);
  // The point is relative to the row, which sits at index 2, so in the list it is at 10 + 2.7
  // rows. That is the last case of the table above and gives the same index 3.
  const QPointF to(100, 10 + 0.7 * h);
  QMouseEvent move(QEvent::MouseMove, to, row->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(row, &move);
  EXPECT_EQ(screen->dropIndex(), 3);
  QTest::mouseRelease(row, Qt::LeftButton, {}, to.toPoint());
  settle(30);
  // The index counts after the row has been taken out: XAUUSD moves up to 2 and USDJPY takes 3.
  // The favourites are untouched.
  EXPECT_EQ(rowNames(*watchlist), (std::vector<QString>{"EURUSD", "GBPUSD", "XAUUSD", "USDJPY"}));
}

TEST_F(MarketWatchScreenTest, TheInformationBlockAndItsDivider) {
  std::optional<bool> infoOpen = true;
  std::optional<double> infoHeight;
  int commits = 0;
  // The callbacks store what the panel asks to have saved, so open state, height and commits can
  // be checked one by one.
  open({.infoOpen = true,
        .setInfoOpen = [&](bool o) { infoOpen = o; },
        .setInfoHeight = [&](std::optional<double> h) { infoHeight = h; },
        .commitLayout = [&] { ++commits; }});
  tick("EURUSD", 110500, 110512);
  market->sendDayStats(QStringLiteral("EURUSD"), 110000, 111000, 110000);
  settle(30);
  // The quotes are shown with a frame, so one is run by hand between the two settling steps before
  // the fields are read.
  frames->runFrame();
  settle(30);
  SymbolInfoBlock* block = screen->infoBlock();
  ASSERT_TRUE(block);
  const auto& f = block->panel()->fields();
  EXPECT_EQ(f.title, QStringLiteral("Symbol info · EURUSD"));
  ASSERT_TRUE(f.dayPosition);
  // The bid of 110500 lies halfway between the day's 110000 and 111000: 500 / 1000 = 0.5.
  EXPECT_DOUBLE_EQ(*f.dayPosition, 0.5);
  EXPECT_EQ(f.lines[2].value, QStringLiteral("0.10–100, step 0.10"));
  ASSERT_TRUE(waitFor([&] { return screen->infoDivider() != nullptr; }));
  // The limits keep at least three rows above the block and 96 for the block.
  const PanelLimits lim = screen->infoLimits();
  // The block is never squeezed below 96 px, the same figure the minimum panel height counts for
  // it below.
  EXPECT_GE(lim.min, 96);
  // Dragging to at least the default stores none; below the threshold collapses.
  screen->infoDivider()->params().onResize({.size = lim.preferred + 10});
  // A height at or above the preferred one is not stored. With nothing stored, the block keeps
  // following its content.
  EXPECT_EQ(infoHeight, std::nullopt);
  screen->infoDivider()->params().onResize({.size = 120});
  // A height below the preferred one is the reader's own choice and is stored as it is.
  EXPECT_EQ(infoHeight, 120);
  // Collapsing is signalled by the flag, and the size of 10 that comes with it is not stored as a
  // height.
  screen->infoDivider()->params().onResize({.size = 10, .collapse = true});
  EXPECT_TRUE(screen->state().infoCollapsed().value());
  EXPECT_EQ(infoOpen, false);
  // Reset through the divider opens it at its natural height and commits.
  screen->infoDivider()->params().onReset();
  EXPECT_FALSE(screen->state().infoCollapsed().value());
  // The 120 stored by the earlier resize must be gone, or the block would reopen at that height.
  EXPECT_EQ(infoHeight, std::nullopt);
  // One commit in all: the resizes before it reported their values without committing the layout.
  EXPECT_EQ(commits, 1);
  // The minimum height counts 96 for the open block.
  EXPECT_EQ(screen->minimumPanelHeight(),
            screen->topHeight() + screen->headerHeight() + 3 * screen->rowHeight() +
                screen->findChild<QWidget*>(QStringLiteral("add-symbol-footer"))->height() + 96);
}

TEST_F(MarketWatchScreenTest, ALowPanelScrollsAsAWholeAndATallBlockGetsTheMaximum) {
  online();
  // At 200 px the window is lower than the panel's minimum height, which forces the outer scroll
  // area to work.
  build({.infoOpen = true}, QStringLiteral("en"), QkThemeMode::dark, QSize(420, 200));
  ASSERT_TRUE(ready());
  tick("EURUSD", 110500, 110512);
  screen->select(QStringLiteral("EURUSD"));
  settle(40);
  ASSERT_TRUE(screen->infoBlock());
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("market-watch-panel-scroll"));
  ASSERT_TRUE(scroll);
  const double minH = screen->minimumPanelHeight();
  ASSERT_GT(minH, 200);
  // Laid out at the minimum height and scrolled as a whole.
  EXPECT_EQ(scroll->widget()->height(), int(minH));
  // The range is the part that does not fit: content height less the height of the viewport.
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), int(minH) - scroll->viewport()->height());
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // Nothing stored, yet the block's content is taller than its maximum: it gets the maximum.
  SymbolInfoBlock* block = screen->infoBlock();
  // The height settles over several layout passes, so it is awaited and not read once.
  ASSERT_TRUE(waitFor([&] { return block->height() == int(screen->infoLimits().max); }));
  // The cap is a matter of room. It must not be saved as if the reader had chosen this height.
  EXPECT_FALSE(screen->infoHeightStored());
  EXPECT_GE(block->height(), 96);
  const int capped = block->height();
  // Three rows stay visible above it.
  EXPECT_GE(block->mapTo(scroll->widget(), QPoint()).y() - screen->topHeight() - screen->headerHeight(),
            3 * screen->rowHeight());

  // Tall enough: no scrolling, the panel fills the window, the block its natural height.
  window->resize(420, 900);
  settle(40);
  // Once there is room, the content grows from the minimum height to the panel's own height.
  ASSERT_TRUE(waitFor([&] { return scroll->widget()->height() == screen->height(); }));
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  // The cap was not kept, so with enough room the same block goes to the full height of its
  // content.
  ASSERT_TRUE(waitFor([&] { return block->height() == int(block->naturalHeight()); }));
  EXPECT_GT(block->height(), capped) << "the content was taller than the low panel's maximum";
}

// A list longer than the panel: the rows lie beside the list's scroll bar,
// so the width the columns ask for counts it, and at that width every cell
// gets its measured width and sits under its head.
TEST_F(MarketWatchScreenTest, AtItsFitWidthEveryColumnFitsBesideTheListsScrollBar) {
  static const char* more[] = {"AUDUSD", "USDCHF", "USDCAD", "NZDUSD", "EURGBP", "EURJPY", "GBPJPY",
                               "XAGUSD", "EURCHF", "AUDJPY", "CADJPY", "CHFJPY", "EURAUD", "GBPCHF"};
  // Fourteen symbols on top of the fixture's own make the list overflow, so that its scroll bar
  // takes some of the width.
  for (const char* name : more) list.push_back(brief(name));
  open();
  screen->state().columnsStore().save({MwColumn::day, MwColumn::time});
  tick("EURUSD", 110500, 110512);
  settle(40);
  ASSERT_TRUE(screen->list()->verticalScrollBar()->isVisible()) << "the rows overflow the list";
  ASSERT_TRUE(screen->fitWidth().value());
  // Rounded up, because a window width is a whole number and rounding down could make the columns
  // up to one pixel too narrow.
  window->resize(int(std::ceil(*screen->fitWidth().value())), window->height());
  settle(40);
  EXPECT_EQ(screen->table()->width(), screen->width()) << "no sideways scroll at the fit width";
  DesktopQuoteRow* row = screen->rowOf(QStringLiteral("EURUSD"));
  ASSERT_TRUE(row);
  const DesktopQuoteColumns& c = screen->columns();
  // One pixel of slack allows for measured widths with fractions, while a cell's width is a whole
  // number.
  EXPECT_GE(row->bidCell()->width() + 1, int(c.priceWidth));
  EXPECT_GE(row->askCell()->width() + 1, int(c.priceWidth));
  for (MwColumn m : {MwColumn::day, MwColumn::time}) {
    QuoteFigureCell* cell = row->figureCell(m);
    ASSERT_TRUE(cell);
    EXPECT_GE(cell->width() + 1, int(c.widthOf(m))) << mwColumnName(m).toStdString();
    // The cells must end at least 10 px before the row's right edge, so that none runs under the
    // scroll bar or past the row.
    EXPECT_LE(cell->geometry().right(), row->width() - 10) << mwColumnName(m).toStdString();
    const QString key = QStringLiteral("mw-col-") + mwColumnName(m);
    for (const auto& head : screen->header()->heads()) {
      if (head.key != key) continue;
      // The header and the rows have different parents, so both left edges are mapped to the panel
      // before they are compared.
      const QPoint headLeft = screen->header()->mapTo(screen, head.box.topLeft().toPoint());
      const QPoint cellLeft = cell->mapTo(screen, QPoint(0, 0));
      EXPECT_NEAR(headLeft.x(), cellLeft.x(), 1) << key.toStdString();
    }
  }
  shoot(QStringLiteral("market-watch-fit-width"));
}

// The information block shows the quotes the display rate lets through,
// as the rows do, so a calm display calms it too.
TEST_F(MarketWatchScreenTest, TheInformationBlockFollowsTheDisplayRate) {
  open();
  DisplayRateValue calmer(DisplayRate::calmer);
  // Installed on the window, so that the panel and its information block come under the same rate.
  DisplayRateScope::install(window.get(), &calmer);
  screen->select(QStringLiteral("GBPUSD"));
  settle(20);
  // Gives 0 when the block or its quote is missing, a value none of the ticks here has.
  const auto shownBid = [&]() -> int64_t {
    SymbolInfoBlock* info = screen->infoBlock();
    return info && info->inputs().quote ? info->inputs().quote->bid : 0;
  };
  tick("GBPUSD", 126500, 126520);  // after none: at once
  EXPECT_EQ(shownBid(), 126500);
  tick("GBPUSD", 126510, 126530);  // the first change after a quiet spell: at once
  EXPECT_EQ(shownBid(), 126510);
  tick("GBPUSD", 126490, 126510);  // waits for the interval's end
  // The third quote has arrived but is held back, so the block still shows the second.
  EXPECT_EQ(shownBid(), 126510);
  // One second is enough for the interval to end. The quote held back then appears without another
  // tick arriving.
  clock.advance(std::chrono::seconds(1));
  settle(10);
  EXPECT_EQ(shownBid(), 126490);
}

// A click beside the sort menu's closing tip, or on the columns picker's
// title, is no choice: the menu stays open.
TEST_F(MarketWatchScreenTest, PanelEntriesOfAMenuDoNotCloseIt) {
  open();
  screen->showSortMenu(screen->mapToGlobal(QPoint(40, 60)));
  settle(30);
  ASSERT_TRUE(screen->openMenu() && screen->openMenu()->isVisible());
  auto* tip = screen->openMenu()->findChild<AppTip*>();
  ASSERT_TRUE(tip);
  // The tip sits two levels inside its menu entry. The click must land on the entry itself,
  // outside the tip.
  QWidget* entry = tip->parentWidget()->parentWidget();
  ASSERT_TRUE(entry);
  // Eight pixels from the right edge and at half height, a point within the entry but beside the
  // tip.
  const QPoint beside(entry->width() - 8, entry->height() / 2);
  QTest::mouseClick(entry, Qt::LeftButton, {}, beside);
  settle(30);
  ASSERT_TRUE(screen->openMenu());
  EXPECT_TRUE(screen->openMenu()->isVisible()) << "the tip is not a choice";
  screen->openMenu()->close();
  settle(30);
  screen->showColumnsMenu(screen->mapToGlobal(QPoint(40, 60)));
  settle(30);
  auto* picker = screen->openMenu()->findChild<ColumnsPickerEntry*>(QStringLiteral("columns-menu"));
  ASSERT_TRUE(picker);
  // The point lies at the top of the picker, in its title and above the column lines.
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 8, 8));
  settle(30);
  ASSERT_TRUE(screen->openMenu());
  EXPECT_TRUE(screen->openMenu()->isVisible()) << "the picker's title is not a choice";
  auto* divider = picker->findChild<QWidget*>(QStringLiteral("columns-divider"));
  ASSERT_TRUE(divider);
  const QImage line = divider->grab().toImage();
  // Compares a pixel at the divider's middle with one near its top. If no line were painted, both
  // would show the same background.
  EXPECT_NE(line.pixelColor(line.width() / 2, line.height() / 2), line.pixelColor(line.width() / 2, 2))
      << "the divider draws its line";
  screen->openMenu()->close();
  settle(30);
}

TEST_F(MarketWatchScreenTest, TheFocusRingAndMenuOutlineLieOverTheCells) {
  open();
  tick("EURUSD", 110500, 110512);
  screen->select(QStringLiteral("EURUSD"));
  // Used from the keyboard: the ring shows in keyboard highlight mode
  // (Arrow Up on the first row keeps it selected).
  screen->table()->setFocus();
  // A real key press is needed: selecting by call leaves the highlight in its pointer mode and
  // shows no ring. Arrow Up has nowhere to go from the first row, so only the mode changes.
  key(screen->table(), Qt::Key_Up);
  settle(30);
  DesktopQuoteRow* row = screen->rowOf(QStringLiteral("EURUSD"));
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->inputs().focusHighlight && row->inputs().selected);
  // The outline is a widget of its own above the cells. Painted by the row itself, it would be
  // covered by the price cells.
  ASSERT_TRUE(row->outline() && row->outline()->isVisible());
  const QColor accent = QkStyleContext::qk(row).color(QkColorRole::accentText);
  // Scans one line of pixels and gives the x of the first that differs from the accent by more
  // than 8 in some channel, or -1 for an unbroken line. Three pixels at either end are left out.
  auto unbroken = [&](const QImage& img, int y) {
    for (int x = 3; x < img.width() - 3; ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - accent.red()) > 8 || std::abs(c.green() - accent.green()) > 8 ||
          std::abs(c.blue() - accent.blue()) > 8)
        return x;
    }
    return -1;
  };
  // The ring's top and bottom edges run unbroken over the price cells.
  QImage img = row->grab().toImage();
  EXPECT_EQ(unbroken(img, 1), -1);
  EXPECT_EQ(unbroken(img, img.height() - 2), -1);
  // Without the focus the ring goes; the row menu's outline lies over the cells too.
  screen->searchField()->edit()->setFocus();
  settle(20);
  // The outline is removed and not just hidden, so rows that need none carry no extra widget.
  EXPECT_FALSE(row->outline());
  screen->showRowMenu(screen->mapToGlobal(QPoint(40, 80)), QStringLiteral("EURUSD"));
  settle(30);
  ASSERT_TRUE(row->outline());
  img = row->grab().toImage();
  // The menu's outline lies on the row's outermost pixels, one further out than the focus ring.
  EXPECT_EQ(unbroken(img, 0), -1);
  screen->openMenu()->close();
  settle(30);
  EXPECT_FALSE(row->outline());
}

TEST_F(MarketWatchScreenTest, RowsHeadsAndSectionsAsAssistiveTechnologySeesThem) {
  QStringList tickets;
  open({.showTicket = [&](const v0::SymbolBrief& b, auto, auto) { tickets << QString::fromStdString(b.name()); }});
  tick("EURUSD", 110500, 110512);
  screen->select(QStringLiteral("EURUSD"));
  settle(20);
  DesktopQuoteRow* row = screen->rowOf(QStringLiteral("EURUSD"));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_TRUE(a->state().selected);
  // The label already speaks the prices, so cells offered as children would be read a second time.
  EXPECT_EQ(a->childCount(), 0) << "its cells are not nodes of their own";
  // Prices have five decimals, and the spread is counted in points: 110512 - 110500 = 12.
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("EURUSD, bid 1.10500, ask 1.10512, spread 12"));
  EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Trade"));
  ASSERT_TRUE(a->actionInterface());
  // Pressing through assistive technology opens the ticket, as the description "Trade" promises,
  // while a mouse click on the row selects it.
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(tickets, QStringList{QStringLiteral("EURUSD")});
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(screen->rowOf(QStringLiteral("GBPUSD")))->state().selected);

  // One node per column head, each with the Columns action; the swap head is a button.
  screen->toggleColumn(MwColumn::day);
  settle(30);
  DesktopQuoteHeader* header = screen->header();
  QAccessibleInterface* h = QAccessible::queryAccessibleInterface(header);
  ASSERT_TRUE(h);
  const auto heads = header->heads();
  // The heads are painted parts of one header and not widgets, so the header's interface has to
  // provide the child nodes itself.
  ASSERT_EQ(h->childCount(), int(heads.size()));
  int swaps = 0;
  for (int i = 0; i < h->childCount(); ++i) {
    QAccessibleInterface* c = h->child(i);
    ASSERT_TRUE(c);
    // Child and parent must agree in both directions, or a screen reader cannot move between the
    // heads.
    EXPECT_EQ(h->indexOfChild(c), i);
    EXPECT_EQ(c->parent(), h);
    ASSERT_TRUE(c->actionInterface());
    EXPECT_TRUE(c->actionInterface()->actionNames().contains(QStringLiteral("Columns")));
    if (heads[size_t(i)].swap) {
      ++swaps;
      EXPECT_EQ(c->role(), QAccessible::Button);
      // The swap head's name adds its tooltip, because the title alone would not say what pressing
      // it does.
      EXPECT_EQ(c->text(QAccessible::Name), heads[size_t(i)].title + QStringLiteral(", ") +
                                                header->tooltipOf(heads[size_t(i)].key));
    } else {
      EXPECT_EQ(c->text(QAccessible::Name), heads[size_t(i)].title);
    }
  }
  // The flag becomes 0 or 1, so there is one swap head if the columns can be swapped and none if
  // they cannot.
  EXPECT_EQ(swaps, int(header->inputs().columns.swappable()));
  EXPECT_EQ(h->child(0)->text(QAccessible::Name), QStringLiteral("Symbol"));
  // The action of an ordinary head opens the same picker as the panel's own menu.
  h->child(1)->actionInterface()->doAction(QStringLiteral("Columns"));
  settle(20);
  EXPECT_TRUE(screen->columnsMenuOpen());
  screen->openMenu()->close();
  settle(20);

  WatchlistSectionHeader section(QStringLiteral("Hidden from your list"), 29);
  QAccessibleInterface* sa = QAccessible::queryAccessibleInterface(&section);
  ASSERT_TRUE(sa);
  EXPECT_EQ(sa->role(), QAccessible::Heading);
  EXPECT_EQ(sa->text(QAccessible::Name), QStringLiteral("Hidden from your list"));
}

TEST(SymbolInfoFields, SwapsLotsAndRanges) {
  struct Case {
    // The values have eight implied decimals: -250'000'000 stands for -2.50.
    int64_t value;
    const char* text;
  } swaps[] = {{-250'000'000, "\u22122.50"}, {0, "0.00"}, {5'000'000, "+0.05"}, {12'500'000, "+0.12"}};
  // Gains carry a plus sign, zero has none, and a loss has the true minus sign U+2212 and not a
  // hyphen. 12'500'000 is 0.125 and is shown as +0.12, not +0.13.
  for (const auto& c : swaps) EXPECT_EQ(signedE8(c.value), QString::fromUtf8(c.text)) << c.value;
  // 10'000 units make one lot. Whole lots are shown without decimals, and 1000 units, a tenth of a
  // lot, with two.
  EXPECT_EQ(infoLots(1'000'000), QStringLiteral("100"));
  EXPECT_EQ(infoLots(1000), QStringLiteral("0.10"));
}

// ---- the specification dialog ----

class SymbolSpecScreenTest : public test::MarketWatchFixture {
 protected:
  // One load in progress. The screen waits on the signal until the test fills in a specification
  // or a failure and fires it, so the test decides in which order answers arrive.
  struct Pending {
    QString symbol;
    std::shared_ptr<AsyncSignal> done = std::make_shared<AsyncSignal>();
    std::optional<v0::SymbolSpec> spec;
    std::optional<SymbolSpecFailure> failure;
  };
  SymbolSpecLoader loader() {
    // The symbol comes in by reference, so it is copied into the shared record before the
    // coroutine suspends. After the wait only that record is used, which the coroutine's frame
    // keeps alive even if the screen is gone.
    return [this](const QString& symbol) -> QCoro::Task<v0::SymbolSpec> {
      auto p = std::make_shared<Pending>();
      p->symbol = symbol;
      pending << p;
      co_await qCoro(p->done.get(), &AsyncSignal::fired);
      // A failure takes precedence. Without one, the specification must have been set, since it is
      // dereferenced next.
      if (p->failure) throw SymbolSpecException(*p->failure);
      co_return *p->spec;
    };
  }
  // The index is the order in which the loads were started. The answer is stored before the signal
  // fires, because firing resumes the coroutine that reads it.
  void answer(int i, std::optional<v0::SymbolSpec> spec, std::optional<SymbolSpecFailure> failure = {}) {
    pending[i]->spec = std::move(spec);
    pending[i]->failure = failure;
    pending[i]->done->fire();
    settle(20);
  }
  QList<std::shared_ptr<Pending>> pending;
};

TEST_F(SymbolSpecScreenTest, LoadingFailuresRetryAndLateAnswers) {
  window = std::make_unique<QWidget>();
  // The screen is built without the panel, so the window gets a language scope of its own. The
  // window owns it.
  new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
  SymbolSpecDialogInputs in{.symbol = QStringLiteral("EURUSD"), .loader = loader(), .serverNowUs = clock.nowUs()};
  auto* s = new SymbolSpecScreen(in, {}, window.get());
  // Building the screen without a specification starts the first load at once.
  ASSERT_EQ(pending.size(), 1);
  EXPECT_TRUE(s->findChild<QkSkeletonRows*>());
  answer(0, std::nullopt, SymbolSpecFailure::offline);
  ASSERT_EQ(s->failure(), SymbolSpecFailure::offline);
  auto* failed = s->findChild<QkLoadFailed*>();
  ASSERT_TRUE(failed);
  // Two quick retries: only the second load's answer counts, whichever comes first.
  click(failed->retryButton());
  settle(10);
  // Retrying clears the failure straight away, before any answer has come.
  EXPECT_FALSE(s->failure());
  s->load();
  // Load 0 failed, load 1 came from the button and load 2 from the direct call. Loads 1 and 2 are
  // both open now.
  ASSERT_EQ(pending.size(), 3);
  auto spec = test::symbolSpecOf(QStringLiteral("EURUSD"));
  spec.set_execution_mode("market");
  // The newest load is answered first, then the older one with a failure. If the older answer
  // counted, it would replace a good specification with an error.
  answer(2, spec);
  EXPECT_TRUE(s->shownSpec());
  answer(1, std::nullopt, SymbolSpecFailure::noAnswer);
  EXPECT_FALSE(s->failure()) << "the older load's answer is dropped";
  // Closing while loading: the late answer changes nothing.
  s->load();
  // Load 3 is still waiting when the screen goes. Its answer resumes a coroutine whose screen has
  // been deleted, which must do no harm.
  delete s;
  answer(3, spec);
  // Handed a specification: nothing is loaded.
  in.spec = spec;
  auto* given = new SymbolSpecScreen(in, {}, window.get());
  // Still four loads: a specification handed in is shown as it is.
  EXPECT_EQ(pending.size(), 4);
  EXPECT_TRUE(given->shownSpec());

  // For assistive technology the title and every group title are headings.
  const AppLocalizations& texts = textsAt(given);
  QStringList headings;
  for (auto* w : given->findChildren<QWidget*>()) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
    if (node && node->role() == QAccessible::Heading) headings << node->text(QAccessible::Name);
    // A heading has to be expressed as a role. The word "heading" in the description would be read
    // out as ordinary text.
    EXPECT_NE(w->accessibleDescription(), QStringLiteral("heading")) << w->objectName().toStdString();
  }
  for (const QString& title : {QStringLiteral("EURUSD"), texts.specMarginSwap(), texts.specOrders(), texts.specSessions()})
    EXPECT_TRUE(headings.contains(title)) << title.toStdString() << " not in " << headings.join('|').toStdString();
}

// Ticks change the price notes in place: the sections stay the same widgets
// and the scroll position stays where the reader left it.
TEST_F(SymbolSpecScreenTest, TicksChangeOnlyThePriceNotesAndKeepTheScrollPosition) {
  auto btc = brief("BTCUSD", 2);
  btc.set_price_origin(v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL);
  // Added before going online, so that the connection knows the symbol and its price origin when
  // the feed is made.
  list.push_back(btc);
  online();
  build();
  ASSERT_TRUE(ready());
  settle(30);
  const QString symbol = QStringLiteral("BTCUSD");
  std::vector<test::SessionWindowFields> sessions;
  for (uint32_t day = 1; day <= 5; ++day) sessions.push_back({.weekday = day, .openMinute = 0, .closeMinute = 1439});
  SymbolSpecDialogInputs in{.symbol = symbol,
                            .spec = test::symbolSpecOf(symbol, 2, sessions, v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL),
                            .serverNowUs = clock.nowUs()};
  // The feed is made from the panel's tick cache and the connection, so ticks sent through the
  // gateway reach the dialog as well. The symbol is captured by value, since the function can be
  // called later.
  in.makeFeed = [this, symbol] {
    return priceSourceFeed(conn->pricesDelayed(), v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL,
                           screen->state().tickCache().notifierFor(symbol), conn->state(), symbol, conn->symbols());
  };
  QWidget dialog;
  // The dialog is a window of its own, outside the panel's tree, so it needs its own theme and
  // language.
  QkThemeHost::install(&dialog, AppTheme::dark(test::kTestAccent));
  new LocalizationScope(&dialog, LocaleId::fromTag(u"en"));
  auto* l = new QVBoxLayout(&dialog);
  auto* spec = new SymbolSpecScreen(in, {}, &dialog);
  l->addWidget(spec);
  // Kept small on purpose: the sections must overflow for there to be a scroll position to keep.
  dialog.resize(400, 360);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  tick("BTCUSD", 4200000, 4200100);
  const AppLocalizations& texts = textsAt(spec);
  // The note is looked up anew on each call, so a replaced note would be found too. Comparing it
  // with the first pointer at the end tells the two apart.
  auto note0 = [&] { return spec->findChild<QkTextView*>(QStringLiteral("symbol-spec-price-note-0")); };
  ASSERT_TRUE(waitFor([&] { return note0() && note0()->plainText() == texts.priceOriginHyperliquidLive(); }));
  QPointer<QkTextView> firstNote = note0();
  auto* scroll = spec->findChild<QScrollArea*>(QStringLiteral("symbol-spec-scroll"));
  ASSERT_TRUE(scroll);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100) << "the sections need more room than the dialog has";
  // The sections fade towards the edge beyond which more lies.
  auto* fades = spec->findChild<QkScrollEdgeFades*>(QStringLiteral("symbol-spec"));
  ASSERT_TRUE(fades);
  EXPECT_EQ(fades->controller(), scroll);
  // At the top there is nothing above to hint at, so only the lower fade shows.
  EXPECT_FALSE(fades->startFadeShown());
  EXPECT_TRUE(fades->endFadeShown());
  EXPECT_TRUE(spec->findChild<QWidget*>(QStringLiteral("symbol-spec-fade-end"))->isVisibleTo(fades));
  const int middle = bar->maximum() / 2;
  bar->setValue(middle);
  // Takes the widget at the middle of what is visible: the scroll offset plus half the viewport's
  // height, in the content's coordinates. It stands for the line being read while ticks arrive.
  QWidget* line = scroll->widget()->childAt(scroll->widget()->width() / 2, middle + scroll->viewport()->height() / 2);
  ASSERT_TRUE(line);
  QPointer<QWidget> shownLine(line);

  // A stale tick turns the live note into the plain one; live again after.
  tick("BTCUSD", 4200100, 4200200, true);
  // The last argument of the tick marks it as stale, so the note may no longer claim a live price.
  ASSERT_TRUE(waitFor([&] { return note0() && note0()->plainText() == texts.priceOriginHyperliquid(); }));
  tick("BTCUSD", 4200200, 4200300);
  ASSERT_TRUE(waitFor([&] { return note0() && note0()->plainText() == texts.priceOriginHyperliquidLive(); }));
  settle(20);
  // The note changed its text twice by now. A rebuild of the sections would have put the scroll
  // bar back or deleted the line held above.
  EXPECT_EQ(bar->value(), middle);
  EXPECT_TRUE(shownLine) << "the section lines are kept";
  EXPECT_EQ(firstNote.data(), note0()) << "the note is the same text view";
  EXPECT_TRUE(spec->findChild<QkTextView*>(QStringLiteral("symbol-spec-price-note-1")));
}

TEST(SymbolSpecSections, LinesFollowTheSpecification) {
  // No widget is involved, so the texts are the ones given without a scope. The labels below are
  // their English wording.
  const AppLocalizations& l = textsAt(nullptr);
  auto spec = test::symbolSpecOf(QStringLiteral("EURUSD"));
  spec.set_contract_size(100000);
  spec.set_base_ccy("EUR");
  spec.set_swap_mode("points");
  // Weekdays count from Monday as 0 here, so 2 is Wednesday. The 5 set later is a Saturday and is
  // shown as a dash.
  spec.set_swap3day_weekday(2);
  spec.set_execution_mode("instant");
  spec.set_max_deviation_points(0);
  spec.clear_sessions();
  auto find = [](const std::vector<SpecGroupText>& groups, const QString& label) -> QString {
    for (const auto& g : groups)
      for (const auto& line : g.lines)
        if (line.label == label) return line.value;
    return QStringLiteral("<none>");
  };
  auto g = specSections(l, spec, 1'767'225'600'000'000LL);
  EXPECT_EQ(find(g, QStringLiteral("Contract size")), QStringLiteral("100,000 EUR"));
  EXPECT_EQ(find(g, QStringLiteral("3-day swap")), QStringLiteral("Wednesday"));
  // A deviation of 0 is a real setting under instant execution and is written out, not treated as
  // unset.
  EXPECT_EQ(find(g, QStringLiteral("Maximum deviation")), QStringLiteral("0 points"));
  // Without any sessions the line stays and shows a dash.
  EXPECT_EQ(find(g, QStringLiteral("Hours")), QStringLiteral("\u2014"));
  // Without a base currency the contract size is shown as the bare number, with no trailing space.
  spec.set_base_ccy("");
  spec.set_swap3day_weekday(5);
  spec.set_execution_mode("market");
  g = specSections(l, spec, 1'767'225'600'000'000LL);
  EXPECT_EQ(find(g, QStringLiteral("Contract size")), QStringLiteral("100,000"));
  EXPECT_EQ(find(g, QStringLiteral("3-day swap")), QStringLiteral("\u2014"));
  // Under market execution the whole line is left out, not shown as 0 or with a dash.
  EXPECT_EQ(find(g, QStringLiteral("Maximum deviation")), QStringLiteral("<none>"));
}

// ---- outside text and screenshots ----

TEST_F(MarketWatchScreenTest, MarkupInNamesAndDescriptionsIsShownLiterally) {
  // The name and the description hold tags and an ampersand, which a label that guesses its text
  // format would render as markup.
  list = {brief("<b>X&Y</b>", 2, "<i>Desc & co</i>"), brief("EURUSD")};
  online();
  build();
  ASSERT_TRUE(ready());
  screen->startAdding();
  // Hidden while adding, the symbol turns into an offer, so its name passes through the offer row
  // and then through the hidden-symbols menu.
  screen->hideSymbol(QStringLiteral("<b>X&Y</b>"));
  settle(30);
  auto* row = find<QWidget>(QStringLiteral("watchlist-add-<b>X&Y</b>"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->accessibleName(), QStringLiteral("Show <b>X&Y</b>"));
  screen->showHiddenMenu(QPoint(10, 10));
  ASSERT_TRUE(entry(QStringLiteral("hidden-show-<b>X&Y</b>")));
  // A menu label may treat "&" as the mark of a shortcut key. Here it has to arrive unchanged.
  EXPECT_EQ(entry(QStringLiteral("hidden-show-<b>X&Y</b>"))->entry().label, QStringLiteral("<b>X&Y</b>"));
}

TEST_F(MarketWatchScreenTest, BidirectionalControlsInNamesAndDescriptionsAreNeutralised) {
  // U+202E would make "DSUROUE" read as "EUORUSD", close to a real symbol.
  const QString spoof = QChar(0x202E) + QStringLiteral("DSUROUE");
  // The control is replaced by the visible replacement character and not dropped, so the name does
  // not pass for a plain one.
  const QString shown = QChar(QChar::ReplacementCharacter) + QStringLiteral("DSUROUE");
  // U+2067 and U+2069 open and close a right-to-left isolate, so the description tests a pair of
  // controls in the middle of a text.
  const std::string description = (QStringLiteral("Euro ") + QChar(0x2067) + QStringLiteral("vs") + QChar(0x2069))
                                      .toStdString();
  list = {brief(spoof.toUtf8().constData(), 5, description.c_str()), brief("EURUSD")};
  online();
  build();
  ASSERT_TRUE(ready());
  // The name stays the wire's key; only what is shown changes.
  DesktopQuoteRow* row = screen->rowOf(spoof);
  ASSERT_TRUE(row);
  // The spoken label is checked, since it holds the name as the row presents it.
  const QString label = QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
  EXPECT_TRUE(label.startsWith(shown)) << label.toStdString();
  EXPECT_FALSE(label.contains(QChar(0x202E)));
  const auto& listed = *conn->symbols().value();
  ASSERT_EQ(listed.size(), 2u);
  // The list keeps the name byte for byte, because lookups and requests use it as the key. The
  // description is no key, so in the same list its controls are already replaced.
  EXPECT_EQ(listed[0].name(), spoof.toStdString());
  EXPECT_EQ(QString::fromStdString(listed[0].description()),
            QStringLiteral("Euro ") + QChar(QChar::ReplacementCharacter) + QStringLiteral("vs") +
                QChar(QChar::ReplacementCharacter));
}

TEST_F(MarketWatchScreenTest, ALanguageChangeKeepsThePanelsWidgetsAndWhatWasTyped) {
  open();
  tick("EURUSD", 110500, 110512);
  screen->select(QStringLiteral("GBPUSD"));
  screen->searchField()->edit()->setText(QStringLiteral("usd"));
  settle(20);
  // One symbol is hidden after the search text is set, so the switch happens with a search, a
  // selection and a hidden symbol all in place.
  screen->hideSymbol(QStringLiteral("XAUUSD"));
  settle(20);
  QPointer<QWidget> edit = screen->searchField()->edit();
  QPointer<DesktopQuoteRow> row = screen->rowOf(QStringLiteral("EURUSD"));
  QPointer<QWidget> footer = find<QWidget>(QStringLiteral("add-symbol-footer"));
  // The QPointers are checked before the switch, so a null one afterwards can only mean that the
  // widget was deleted.
  ASSERT_TRUE(edit && row && footer);
  auto* scope = window->findChild<LocalizationScope*>();
  ASSERT_TRUE(scope);
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  settle(50);
  EXPECT_EQ(find<QkTextView>(QStringLiteral("market-watch-title"))->plainText(), QStringLiteral("市場報價"));
  EXPECT_EQ(screen->searchField()->edit()->text(), QStringLiteral("usd"));
  EXPECT_EQ(screen->state().selected(), QStringLiteral("GBPUSD"));
  ASSERT_TRUE(screen->rowOf(QStringLiteral("EURUSD")));
  // The last quote has to stay on the row. No new tick is sent after the switch that could bring
  // it back.
  EXPECT_EQ(screen->rowOf(QStringLiteral("EURUSD"))->shownQuote()->bid, 110500);
  EXPECT_TRUE(screen->rowOf(QStringLiteral("EURUSD"))->semanticLabel().contains(QStringLiteral("賣價")));
  // The same widgets, given their new texts.
  EXPECT_EQ(screen->searchField()->edit(), edit.data());
  EXPECT_EQ(screen->rowOf(QStringLiteral("EURUSD")), row.data());
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->accessibleName(), QStringLiteral("加入產品"));
  EXPECT_EQ(edit->accessibleName(), QStringLiteral("搜尋產品"));
}

TEST(SymbolColumnWidth, EndsWhereMeasuringEveryNameEnds) {
  // Builds a shared list from plain names, the form in which start() takes it.
  const auto list = [](std::vector<std::string> names) {
    auto out = std::make_shared<std::vector<v0::SymbolBrief>>();
    for (const auto& n : names) {
      v0::SymbolBrief b;
      b.set_name(n);
      out->push_back(b);
    }
    return out;
  };
  std::vector<std::string> plain;
  for (int i = 0; i < 3'000; ++i) plain.push_back(QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')).toStdString());
  // A wide name in the very last place would be missed by measuring only the start of the list.
  auto wideLast = plain;
  wideLast.back() = "WWWWMMMM.cash";
  auto narrowLong = plain;  // many narrow letters: long, yet not the widest
  // Sixteen narrow letters are the longest text but not the widest, so picking candidates by
  // length alone would not do.
  narrowLong[1'500] = "iiiiiiiiiiiiiiii";
  auto wideFirst = plain;
  wideFirst.front() = "USTEC.m";
  // The empty list is included: it too must finish and agree with the full measurement.
  for (const auto& names : {plain, wideLast, narrowLong, wideFirst, std::vector<std::string>{}}) {
    const auto rows = list(names);
    // The reference measures the entire list in one go. The stepwise object has to arrive at the
    // same number.
    const double every = DesktopQuoteColumns::measure({}, {}, *rows, 0).symbolWidth;
    SymbolColumnWidth w;
    w.start(rows);
    const double first = w.width();
    EXPECT_LE(first, every);
    // The first width is already the final one, so the column does not jump while the remaining
    // names are measured.
    EXPECT_EQ(first, every) << "the widest name is among those measured at once";
    double last = first;
    while (!w.done()) {
      // Each step gets a budget of 500 microseconds, so a long list is worked off in slices.
      w.step(std::chrono::microseconds(500));
      EXPECT_GE(w.width(), last) << "the width only grows";
      last = w.width();
    }
    EXPECT_EQ(w.width(), every);
  }
}

TEST_F(MarketWatchScreenTest, ScreenshotsInBothThemesAndLanguages) {
  // Added before going online, so the gateway can answer with it when the dialog asks.
  market->addSpec(test::symbolSpecOf(QStringLiteral("XAUUSD"), 2, {{0, 0, 1}}));
  online();
  for (const auto& [locale, mode, name] :
       {std::tuple{QStringLiteral("en"), QkThemeMode::dark, "market-watch-en-dark"},
        std::tuple{QStringLiteral("zh-Hant"), QkThemeMode::light, "market-watch-zh-light"}}) {
    // The old window goes before the next one is built, and the panel pointer is cleared because
    // the panel was deleted along with it.
    window.reset();
    screen = nullptr;
    build({}, locale, mode, QSize(460, 620));
    ASSERT_TRUE(ready());
    tick("EURUSD", 110500, 110512);
    tick("GBPUSD", 126500, 126520, true);
    tick("USDJPY", 157210, 157225);
    // The second quote is higher than the first, 157230 after 157210, which gives the row its
    // upward mark.
    tick("USDJPY", 157230, 157245);
    settle(50);
    EXPECT_TRUE(screen->rowOf(QStringLiteral("USDJPY"))->tick() == QkTick::up);
    shoot(QString::fromLatin1(name));
    // The symbol spec dialog: its header lies on its card.
    screen->openSpecification(QStringLiteral("XAUUSD"));
    // Long enough for the dialog's opening to finish, so that the geometry and the picture show it
    // at rest.
    settle(400);
    auto* spec = window->findChild<SymbolSpecScreen*>();
    ASSERT_TRUE(spec);
    auto* close = spec->findChild<QWidget*>(QStringLiteral("symbol-spec-close"));
    ASSERT_TRUE(close);
    // The button is mapped to the dialog first, as it may lie several parents deep. Its whole
    // rectangle must be on the card.
    EXPECT_TRUE(spec->rect().contains(QRect(close->mapTo(spec, QPoint(0, 0)), close->size())));
    EXPECT_TRUE(spec->graphicsEffect()) << "lifted off the backdrop";
    shoot(QString::fromLatin1(name) + QStringLiteral("-spec"));
    // The dialog is closed again before the next round, which builds a new window.
    popOwnRoute(spec);
    settle(400);
  }
}

// The field lays its parts out before it is first shown: the "/" key cap
// starts at the right end, not over the search icon.
TEST(WatchlistSearchFieldTest, TheKeyCapSitsAtTheRightEndFromTheFirstShow) {
  QWidget host;
  host.resize(300, 80);
  auto* first = new QLineEdit(&host);  // takes the focus, so the cap shows
  first->setGeometry(0, 40, 100, 30);
  auto* field = new WatchlistSearchField({.hint = QStringLiteral("Search symbols"), .keyCap = QStringLiteral("/")},
                                         &host);
  // The size is set while the field is still hidden, so the parts must be placed without waiting
  // for a resize after showing.
  field->setGeometry(0, 0, 280, 32);
  host.show();
  QApplication::processEvents();
  ASSERT_TRUE(field->keyCap()->isVisible());
  const QRect cap = field->keyCap()->geometry();
  // QRect::right() is the last pixel inside the rectangle, one less than the edge: 280 - 10 - 1 =
  // 269.
  EXPECT_EQ(cap.right(), 280 - 10 - 1) << "the cap ends 10 px inside the field";
  EXPECT_LE(field->edit()->geometry().right(), cap.left()) << "the text stops before the cap";
  // The text starts no earlier than 32 px: a 10 px margin, a 14 px icon and a gap of 8.
  EXPECT_GE(field->edit()->geometry().left(), 10 + 14 + 8) << "the text starts after the icon";
}

}  // namespace
}  // namespace qk
