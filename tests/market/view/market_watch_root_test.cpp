// The Market Watch as the app root builds it in the smallest window: its row
// menu stays inside the window, a downward drag lands where its line was
// drawn, Escape in the empty add field gives the table back, and the focus
// ring shows only after keys.

#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "market/market_watch_state.h"
#include "market/view/desktop_quote_columns.h"
#include "market/view/list_toast.h"
#include "market/view/market_watch_screen.h"
#include "market/view/symbol_spec_screen.h"
#include "market/view/watchlist_parts.h"
#include "market/watchlist.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "support/root_app_fixture.h"
#include "test_gateway/gateway_market.h"

namespace qk::test {
namespace {

// Runs the app root against the gateway of the fixture. The same list of names is sent at login
// and used as the expected row count, so a subclass that wants other symbols must change it before
// SetUp runs.
class MarketWatchRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    // The list has to be in place before startPanel() calls start(), because it is what the login
    // is answered with.
    listSymbolsAtLogin(names);
  }

  // The window at the runner's smallest size, the Market Watch listing
  // every symbol.
  MarketWatchScreen* startPanel() {
    // Starts the app and waits stage by stage: the app, an active window, the laid-out shell with
    // its panel, then the full list. It gives null at the first stage that fails, which is why the
    // tests assert the pointer before using it.
    start();
    if (!waitFor([&] { return app() != nullptr; })) return nullptr;
    QWidget* top = app()->window();
    top->move(0, 0);
    top->resize(1024, 640);
    top->show();
    top->activateWindow();
    // Qt gives widgets keyboard focus only in an active window, so the tests that read hasFocus()
    // depend on this wait.
    if (!QTest::qWaitForWindowActive(top)) return nullptr;
    AppShell* shell = nullptr;
    // The shell is looked up again at each poll and kept in the outer variable, so it is set once
    // the wait succeeds.
    if (!waitFor([&] {
          shell = app()->findChild<AppShell*>();
          return shell && shell->layoutReady() && shell->marketWatch();
        }))
      return nullptr;
    MarketWatchScreen* mw = shell->marketWatch();
    // Both sides must agree: the panel's view has as many rows as there are names, and the
    // watchlist behind it reports itself ready. Waiting for only one could hand a test a
    // half-filled panel.
    if (!waitFor([&] { return mw->listView().rows.size() == size_t(names.size()) && app()->watchlist().ready(); }))
      return nullptr;
    pump(50);
    return mw;
  }

  // Reads the stored order from the watchlist, not the rows on screen, so a drag is judged by what
  // it saved.
  std::vector<QString> order() const {
    std::vector<QString> out;
    for (const auto& b : app()->watchlist().rows()) out.push_back(QString::fromStdString(b.name()));
    return out;
  }

  // Fourteen symbols are more than the smallest window shows at once, which the keyboard menu test
  // needs to scroll the list.
  QStringList names{"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "USDCHF", "USDCAD", "NZDUSD", "EURGBP",
                    "EURJPY", "GBPJPY", "XAUUSD", "XAGUSD", "EURCHF", "AUDJPY"};
};

TEST_F(MarketWatchRootTest, TheLastVisibleRowsMenuLiesInsideTheWindow) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  QWidget* top = app()->window();
  // In global coordinates, because the menu is a window of its own and its geometry is global too.
  const QRect window(top->mapToGlobal(QPoint(0, 0)), top->size());
  // The lowest row wholly in view.
  QWidget* viewport = mw->list()->viewport();
  DesktopQuoteRow* last = nullptr;
  // A later match overwrites an earlier one, so the loop ends with the lowest row. Names without a
  // row widget are skipped.
  for (const QString& name : names) {
    DesktopQuoteRow* row = mw->rowOf(name);
    if (!row) continue;
    // Measured against the viewport, so a row cut off by the lower edge does not count. The lowest
    // whole row leaves the menu the least room below it.
    const QRect inView(row->mapTo(viewport, QPoint(0, 0)), row->size());
    if (viewport->rect().contains(inView)) last = row;
  }
  ASSERT_TRUE(last);
  const QPoint at(60, last->height() / 2);
  QTest::mousePress(last, Qt::RightButton, {}, at);
  QTest::mouseRelease(last, Qt::RightButton, {}, at);
  ASSERT_TRUE(waitFor([&] { return mw->openMenu() && mw->openMenu()->isVisible(); }));
  QMenu* menu = mw->openMenu();
  pump(20);
  const QRect box = menu->geometry();
  EXPECT_TRUE(window.contains(box)) << "menu " << box.x() << "," << box.y() << " " << box.width() << "×"
                                    << box.height() << " in " << window.width() << "×" << window.height();
  menu->close();
  pump(20);
}

TEST_F(MarketWatchRootTest, ADownwardDragLandsWhereTheLineWasDrawn) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  const std::vector<QString> before = order();
  // The second row has a neighbour above it as well as rows below, so a landing one place too high
  // or too low would show.
  DesktopQuoteRow* row = mw->rowOf(before[1]);
  ASSERT_TRUE(row);
  const double h = mw->rowHeight();
  // Pressed, held past 350 ms, then moved down by 2.6 rows.
  const QPointF from(100, h / 2);
  QMouseEvent press(QEvent::MouseButtonPress, from, row->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(row, &press);
  // The drag begins from the hold alone. Moving before it has begun would not test a drag, so the
  // wait comes before the move event.
  ASSERT_TRUE(waitFor([&] { return mw->dragOrigin().has_value(); }));
  // The point is in the pressed row's own coordinates: half a row plus 2.6 rows is 3.1 rows below
  // that row's top, or 4.1 rows below the top of the list.
  const QPointF to(100, h / 2 + 2.6 * h);
  // A move has no button that caused it, so the first argument is NoButton while the held left
  // button goes in the second.
  QMouseEvent move(QEvent::MouseMove, to, row->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(row, &move);
  ASSERT_TRUE(mw->dropLine()->isVisible());
  // The line's slot: the gap between two rows of the list as it is now.
  const double lineY = mw->dropLine()->geometry().center().y() + mw->list()->verticalScrollBar()->value();
  // The line is drawn at a boundary between rows, so its centre divided by the row height is close
  // to a whole number and rounding gives the gap. A centre at 3.98 rows gives slot 4.
  const int slot = int(std::lround(lineY / h));
  std::vector<QString> above(before.begin(), before.begin() + slot);
  // The dragged row is itself above the line after a downward drag and must not count. With slot
  // 4, the rows left are before[0], before[2] and before[3], and the dragged row is expected at
  // index 3.
  std::erase(above, before[1]);
  QMouseEvent release(QEvent::MouseButtonRelease, to, row->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(row, &release);
  // A release that moved nothing would leave the order as it was, and the test ends here.
  ASSERT_TRUE(waitFor([&] { return order() != before; }));
  const std::vector<QString> after = order();
  const std::vector<QString> landedAbove(after.begin(), after.begin() + above.size());
  EXPECT_EQ(landedAbove, above) << "the row lands just below the rows above the line";
  EXPECT_EQ(after[above.size()], before[1]);
}

TEST_F(MarketWatchRootTest, EscapeInTheEmptyAddFieldGivesTheTableBack) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  mw->startAdding();
  pump(20);
  ASSERT_TRUE(mw->adding());
  ASSERT_TRUE(mw->listView().rows.empty()) << "adding lists offers only";
  QWidget* edit = mw->searchField()->edit();
  // Escape below is sent to whichever widget has the focus, so the field must have it first.
  ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }));
  // Through the window, as a key press goes: the shell's own Escape does not
  // take it from the field.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  pump(20);
  EXPECT_FALSE(mw->adding());
  // Leaving the add mode must also take away the message that stands in for an empty list.
  EXPECT_FALSE(mw->listView().none.has_value());
  EXPECT_TRUE(mw->table()->hasFocus());
  EXPECT_EQ(mw->listView().rows.size(), size_t(names.size()));
}

TEST_F(MarketWatchRootTest, TheFocusRingShowsAfterKeysAndNotAfterAClick) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  DesktopQuoteRow* row = mw->rowOf(QStringLiteral("GBPUSD"));
  ASSERT_TRUE(row);
  // The click gives the table the focus without showing the ring, which proves that focus alone is
  // not enough for it.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, row->height() / 2));
  pump(30);
  ASSERT_TRUE(mw->table()->hasFocus());
  EXPECT_FALSE(mw->focusRingShown());
  EXPECT_FALSE(mw->rowOf(QStringLiteral("GBPUSD"))->inputs().focusHighlight);
  QTest::keyClick(mw->table(), Qt::Key_Down);
  pump(30);
  EXPECT_TRUE(mw->focusRingShown());
  // The selection is read back after the key press, so the check follows whichever row Arrow Down
  // chose.
  const auto selected = mw->state().selected();
  ASSERT_TRUE(selected);
  EXPECT_TRUE(mw->rowOf(*selected)->inputs().focusHighlight);
  // A click again: no ring.
  QTest::mouseClick(mw->rowOf(QStringLiteral("EURUSD")), Qt::LeftButton, {}, QPoint(120, row->height() / 2));
  pump(30);
  EXPECT_FALSE(mw->focusRingShown());
}

// A new symbol list arrives between the press on a row and its release:
// the row under the pointer stays, and the click selects it once; a row
// the new list drops goes only after its release, which then does nothing.
TEST_F(MarketWatchRootTest, APressOnARowSpansANewSymbolList) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  // Press and release go to the native window and Qt finds the widget below the point. Sent
  // straight to the row, they would not show what happens when rows change under the pointer.
  QWindow* window = app()->window()->windowHandle();
  ASSERT_TRUE(window);
  struct Case {
    const char* name;
    QString pressed;
    QStringList next;  // the list the gateway sends while the button is down
    bool selects;
  };
  QStringList withMore = names;
  withMore << QStringLiteral("EURNZD");
  QStringList without = names;
  without.removeAll(QStringLiteral("USDJPY"));
  const Case cases[] = {
      {"still listed", QStringLiteral("GBPUSD"), withMore, true},
      {"no longer listed", QStringLiteral("USDJPY"), without, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same selection, so a release that does nothing can be told from
    // one that selects.
    mw->select(QStringLiteral("EURUSD"));
    pump(30);
    DesktopQuoteRow* row = mw->rowOf(c.pressed);
    ASSERT_TRUE(row);
    // A QPointer turns null when its widget is deleted, so it can tell a kept row from a released
    // one.
    QPointer<DesktopQuoteRow> pressed(row);
    const QPoint at = row->mapTo(app()->window(), QPoint(120, row->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    pump(10);
    // The arrival of the new list is recognised by its length. It goes from 14 to 15 in the first
    // case and from 15 to 13 in the second, so the two lengths differ each time.
    const size_t listed = app()->connection().symbols().value()->size();
    gateway.lastPeer()->send(fxSymbolList(c.next));
    ASSERT_TRUE(waitFor([&] { return app()->connection().symbols().value()->size() != listed; }));
    pump(30);  // the panel shows the new list
    if (c.selects) {
      EXPECT_EQ(mw->rowOf(c.pressed), pressed.data()) << "the pressed row is the same widget";
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    pump(30);
    // The dropped symbol's row took the press, yet the selection must still be EURUSD.
    EXPECT_EQ(mw->state().selected(), c.selects ? c.pressed : QStringLiteral("EURUSD"));
    if (!c.selects) {
      EXPECT_EQ(mw->rowOf(c.pressed), nullptr);
      EXPECT_FALSE(pressed) << "released after the event";
    }
  }
}

// Shift+F10 opens the menu under the selected row as it shows: among the
// rows a search leaves, and with the list scrolled.
TEST_F(MarketWatchRootTest, TheKeyboardMenuOpensUnderTheSelectedRowAsShown) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  // Gives the global y of a row's lower edge, or -1 if the symbol has no row widget, which then
  // fails the comparison with the menu point.
  const auto rowBottom = [&](const QString& symbol) {
    DesktopQuoteRow* row = mw->rowOf(symbol);
    return row ? row->mapToGlobal(QPoint(0, row->height())).y() : -1;
  };
  // The last row, scrolled into view.
  mw->select(names.last());
  mw->reveal(int(names.size()) - 1);
  pump(30);
  // Without a scrolled list the next check could not tell a point that counts the scroll offset
  // from one that ignores it.
  ASSERT_GT(mw->list()->verticalScrollBar()->value(), 0);
  EXPECT_NEAR(mw->keyboardMenuPoint().y(), rowBottom(names.last()), 1);
  // Only the rows with "JPY": GBPJPY is the third of them.
  mw->list()->verticalScrollBar()->setValue(0);
  // GBPJPY is at index 9 of the full list but at index 2 among the matches USDJPY, EURJPY, GBPJPY
  // and AUDJPY. A menu placed by the full list's index would open seven rows too low.
  mw->searchField()->edit()->setText(QStringLiteral("JPY"));
  pump(30);
  mw->select(QStringLiteral("GBPJPY"));
  pump(30);
  ASSERT_TRUE(mw->rowOf(QStringLiteral("GBPJPY")));
  EXPECT_NEAR(mw->keyboardMenuPoint().y(), rowBottom(QStringLiteral("GBPJPY")), 1);
  QTest::keyClick(mw->table(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitFor([&] { return mw->openMenu() && mw->openMenu()->isVisible(); }));
  EXPECT_EQ(mw->rowMenuSymbol(), QStringLiteral("GBPJPY"));
  mw->openMenu()->close();
  pump(20);
}

// A list toast keeps above the open toolbox, whose lowest row's buttons
// stay in reach while it shows.
TEST_F(MarketWatchRootTest, AListToastKeepsAboveTheToolbox) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  AppShell* shell = app()->findChild<AppShell*>();
  // The toast is compared with the toolbox's top edge, which means something only while the
  // toolbox is open.
  ASSERT_TRUE(shell->currentLayout().toolboxOpen);
  mw->hideSymbol(QStringLiteral("GBPUSD"));
  pump(30);
  QWidget* toast = mw->listToast()->shown();
  ASSERT_TRUE(toast && toast->isVisible());
  QWidget* top = app()->window();
  QWidget* toolbox = shell->regions()->toolboxPanel();
  // Toast and toolbox have different parents, so both edges are mapped to the window before they
  // are compared.
  const int toastBottom = toast->mapTo(top, QPoint(0, toast->height())).y();
  const int toolboxTop = toolbox->mapTo(top, QPoint(0, 0)).y();
  // At least 16 px must stay free between the toast and the toolbox.
  EXPECT_LE(toastBottom, toolboxTop - 16);
  EXPECT_GE(toast->mapTo(top, QPoint(0, 0)).y(), 0);
}

TEST_F(MarketWatchRootTest, HeaderTooltipsWaitHalfASecond) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  DesktopQuoteHeader* header = mw->header();
  ASSERT_TRUE(header && header->isVisible());
  QRectF bid;
  for (const auto& h : header->heads())
    if (h.key == u"mw-col-bid") bid = h.box;
  const QPointF over = bid.center();
  // A plain hover: no button is pressed or held.
  QMouseEvent move(QEvent::MouseMove, over, header->mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(header, &move);
  pump(5);
  EXPECT_EQ(header->tipKey(), QStringLiteral("mw-col-bid"));
  EXPECT_TRUE(header->tipWaiting());
  // The two real waits bracket the delay: the tip is still pending after about 300 ms and must be
  // out after about 600 ms.
  QTest::qWait(300);
  EXPECT_TRUE(header->tipWaiting()) << "still waiting at 300 ms";
  QTest::qWait(300);
  EXPECT_FALSE(header->tipWaiting()) << "shown by 600 ms";
}


// A long list, so that a search still leaves more rows than the view holds.
class MarketWatchLanguageRootTest : public MarketWatchRootTest {
 protected:
  // GoogleTest constructs the fixture before it calls SetUp, so the login list is made from these
  // 61 names: SYM00 to SYM59, then EURUSD.
  MarketWatchLanguageRootTest() {
    names.clear();
    for (int i = 0; i < 60; ++i) names << QStringLiteral("SYM%1").arg(i, 2, 10, QLatin1Char('0'));
    names << QStringLiteral("EURUSD");
  }
  void SetUp() override {
    MarketWatchRootTest::SetUp();
    // Every symbol's spec, open around the clock.
    gateway.on(v0::ClientMessage::kSymbolSpecRequest, [](GatewayPeer& peer, const v0::ClientMessage& m) {
      // The answer carries the symbol that was asked for, and its windows run from minute 0 to
      // 1440 on weekdays 0 to 6.
      peer.send(symbolSpecMessage(symbolSpecOf(QString::fromStdString(m.symbol_spec_request().symbol()), 5,
                                               {{0, 0, 1440}, {1, 0, 1440}, {2, 0, 1440}, {3, 0, 1440},
                                                {4, 0, 1440}, {5, 0, 1440}, {6, 0, 1440}})));
    });
  }
  // The root's own language scope, as the settings apply a new language.
  void switchLanguage(const char16_t* tag) {
    // Only a direct child of the app is taken, so a scope installed deeper in the tree cannot be
    // switched by mistake.
    app()->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)->setLocale(LocaleId::fromTag(tag));
    pump(30);
  }
  // Both languages are looked up apart from the app, so expected texts do not come from the
  // widgets under test.
  std::unique_ptr<AppLocalizations> zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
};

TEST_F(MarketWatchLanguageRootTest, ALanguageSwitchKeepsTheTypedSearchItsFocusAndTheScroll) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  QPointer<QkBareLineEdit> edit = mw->searchField()->edit();
  edit->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(edit, QStringLiteral("sym"));
  // Typing leaves the cursor at 3. Putting it at 1 makes a cursor that was reset during the switch
  // show.
  edit->setCursorPosition(1);
  pump(30);
  // EURUSD does not match, so 60 of the 61 symbols remain.
  ASSERT_EQ(mw->listView().rows.size(), size_t(60));
  QScrollBar* bar = mw->list()->verticalScrollBar();
  // Ten rows down, SYM10 is at the top of the view and SYM12 two rows below it, so SYM12 has a
  // widget to follow through the switch.
  const int scrolled = int(10 * mw->rowHeight());
  ASSERT_GT(bar->maximum(), scrolled);
  bar->setValue(scrolled);
  pump(30);
  const QString shownSymbol = QStringLiteral("SYM12");
  QPointer<DesktopQuoteRow> row = mw->rowOf(shownSymbol);
  ASSERT_TRUE(row);
  QPointer<DesktopQuoteHeader> header = mw->header();
  QPointer<QWidget> table = mw->table();
  auto* title = mw->findChild<QkTextView*>(QStringLiteral("market-watch-title"));
  ASSERT_TRUE(title);
  ASSERT_EQ(title->plainText(), en->mwTitle());
  const QString englishRow = row->semanticLabel();
  // No tick was sent, so the row's label is the one for a symbol without a price.
  ASSERT_EQ(englishRow, en->mwRowNoPrice(shownSymbol));

  switchLanguage(u"zh-Hant");

  // The same field with its text, cursor and focus; the same list, scrolled
  // as it was, and the same header and row, in the new language.
  ASSERT_TRUE(edit && header && table && row);
  EXPECT_EQ(mw->searchField()->edit(), edit.data());
  EXPECT_EQ(edit->text(), QStringLiteral("sym"));
  EXPECT_EQ(edit->cursorPosition(), 1);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->accessibleName(), zh->mwSearchHint());
  EXPECT_EQ(bar->value(), scrolled);
  EXPECT_EQ(mw->rowOf(shownSymbol), row.data());
  EXPECT_EQ(mw->header(), header.data());
  EXPECT_EQ(mw->table(), table.data());
  EXPECT_EQ(title->plainText(), zh->mwTitle());
  EXPECT_EQ(row->semanticLabel(), zh->mwRowNoPrice(shownSymbol));
  std::vector<QString> heads;
  for (const auto& h : header->heads()) heads.push_back(h.title);
  EXPECT_EQ(heads.front(), zh->mwColSymbol());
  EXPECT_NE(std::find(heads.begin(), heads.end(), zh->mwColBid()), heads.end());
  EXPECT_EQ(mw->listView().rows.size(), size_t(60));
}

TEST_F(MarketWatchLanguageRootTest, AnOpenSymbolSpecFollowsTheSwitchAndKeepsItsSectionsAndScroll) {
  MarketWatchScreen* mw = startPanel();
  ASSERT_TRUE(mw);
  const QString symbol = QStringLiteral("SYM03");
  // The specification is awaited first, so the dialog opens with its symbol's data already in the
  // panel's state.
  ASSERT_TRUE(waitFor([&] { return mw->state().specOf(symbol) != nullptr; }));
  mw->openSpecification(symbol);
  QWidget* window = app()->window();
  QPointer<SymbolSpecScreen> spec;
  ASSERT_TRUE(waitFor([&] {
    QkRoute* top = QkRouteStack::of(window)->top();
    spec = top ? top->findChild<SymbolSpecScreen*>() : nullptr;
    return spec && spec->shownSpec().has_value();
  }));
  pump(30);
  auto* scroll = spec->findChild<QScrollArea*>(QStringLiteral("symbol-spec-scroll"));
  ASSERT_TRUE(scroll);
  QScrollBar* bar = scroll->verticalScrollBar();
  // With less room to scroll, the value 40 set next would be clamped and the later comparison
  // would fail for another reason.
  ASSERT_GT(bar->maximum(), 40) << "the sections are taller than the dialog";
  bar->setValue(40);
  // The list holds the widgets' addresses. Comparing it with a fresh search after the switch shows
  // that no text view was replaced, added or reordered.
  const QList<QkTextView*> before = spec->findChildren<QkTextView*>();
  const auto shows = [&](const QString& text) {
    for (QkTextView* v : spec->findChildren<QkTextView*>())
      if (v->plainText() == text) return true;
    return false;
  };
  ASSERT_TRUE(shows(en->mwWeekdayMonday()));
  ASSERT_TRUE(shows(en->specInstrument()));

  switchLanguage(u"zh-Hant");

  ASSERT_TRUE(spec);
  EXPECT_EQ(QkRouteStack::of(window)->top()->findChild<SymbolSpecScreen*>(), spec.data());
  EXPECT_EQ(spec->findChildren<QkTextView*>(), before) << "the same sections, not new ones";
  EXPECT_EQ(bar->value(), 40);
  EXPECT_TRUE(shows(zh->mwWeekdayMonday()));
  EXPECT_TRUE(shows(zh->specInstrument()));
  EXPECT_TRUE(shows(zh->mwWeekdaySunday()));
  // The English name must be gone, which shows that the texts were exchanged and not merely added
  // to.
  EXPECT_FALSE(shows(en->mwWeekdayMonday()));
}

}  // namespace
}  // namespace qk::test
