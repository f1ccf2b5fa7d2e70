// The shell's journal view, status bar, menu data and title row, each on
// its own in a real window.

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QListView>
#include <QMenuBar>
#include <QScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/connection/server_clock.h"
#include "core/connection/session_state.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "support/screen_check.h"
#include "shell/journal_log.h"
#include "shell/journal_view.h"
#include "shell/shell_menus.h"
#include "shell/shell_status_bar.h"
#include "shell/shell_title_row.h"
#include "shell/shell_toolbar.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "support/qt_wait.h"

using namespace std::chrono_literals;

namespace qk::test {
namespace {

// Looks a language up once per tag and keeps it in a static cache for the whole run. The returned
// reference therefore stays valid after the call, and bars and views built from it may be used in
// later lines of a test.
const AppLocalizations& texts(const char* tag) {
  static std::map<std::string, std::shared_ptr<const AppLocalizations>> cache;
  auto& l = cache[tag];
  if (!l) l = lookupAppLocalizations(LocaleId::fromTag(QString::fromLatin1(tag)));
  return *l;
}

// A shown window with a language and a theme.
class ShellBarsTest : public ::testing::Test {
 protected:
  // Runs before the fixture's own members are destroyed, so the widgets go while clock still
  // exists.
  void TearDown() override {
    delete root;
    root = nullptr;
  }
  // Starts a fresh window and deletes the one before, so a test can call it in a loop; pointers
  // into the earlier window are dead afterwards. Theme and language are installed before the test
  // adds its widgets, which then find both in place.
  QWidget* makeRoot(QSize size, const char* locale = "en", bool dark = true) {
    delete root;
    root = new QWidget;
    root->resize(size);
    QkThemeHost::install(root, dark ? AppTheme::dark(kTestAccent) : AppTheme::light(kTestAccent));
    new LocalizationScope(root, LocaleId::fromTag(QString::fromLatin1(locale)));
    auto* layout = new QVBoxLayout(root);
    // Without margins or spacing the added widget gets the window's exact width, which the 639 and
    // 640 cases of the journal depend on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return root;
  }
  // A failed ASSERT leaves just this helper, not the calling test, so a window that is never
  // exposed is recorded as a failure while the test's later lines still run.
  void showRoot() {
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    pump();
  }
  // Searches the whole tree below root by object name. The result is null when no such object
  // exists or when it has another type than T.
  template <typename T = QWidget>
  T* find(const QString& key) const {
    return root->findChild<T*>(key);
  }
  JournalView* journal() const { return find<JournalView>(QStringLiteral("journal-view")); }
  // Clicks the line with this journal id, which flips its selection. The flush comes first because
  // a line noted a moment ago may have no row yet, and rowRect() would then have nothing to
  // return. The rectangle is used in viewport coordinates, so the click must go to the viewport
  // and not to the list.
  void clickRow(int64_t id) {
    JournalView* view = journal();
    ASSERT_NE(view, nullptr);
    view->flush();
    const QRect r = view->rowRect(id);
    ASSERT_FALSE(r.isEmpty()) << id;
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, r.center());
    pump();
  }
  // The line's text as assistive technology reads it.
  QString rowLabel(int64_t id) const {
    JournalModel* m = journal()->model();
    return m->data(m->index(m->rowOf(id)), Qt::AccessibleTextRole).toString();
  }
  // Asks whether the widget would be seen if root were, so hidden parents in between count as
  // well. A missing widget also gives false: a negative result does not tell hidden from absent.
  bool shown(const QString& key) const {
    QWidget* w = find(key);
    return w && w->isVisibleTo(root);
  }
  QString hint() const { return find<QkTextView>(QStringLiteral("journal-hint"))->plainText(); }

  // The status bar test passes this same number to sync() as midnight, so keep the two equal when
  // changing either.
  VirtualClock clock{1'767'225'600'000'000LL};
  QWidget* root = nullptr;
};

// ---- journal ----

TEST_F(ShellBarsTest, JournalTextsOfEveryKindOfEntry) {
  // One entry is reused for all cases. That works because the loop overwrites event, account,
  // attempt, command and target every time, so nothing is carried over from the case before; only
  // the time stays.
  JournalEntry e;
  e.time = QDateTime(QDate(2026, 1, 1), QTime(9, 41, 7));
  struct Case {
    JournalEvent event;
    std::optional<int64_t> account, attempt;
    std::optional<JournalCommand> command;
    QString target;
    const char* locale;
    const char* line;
  };
  // The optional parts show up in the line just when they are set: account 1001 adds "Account
  // 1001", attempt 3 adds the attempt text. A target is worded by its context, so 77 becomes
  // "Close position 77" and day-desc becomes "Day %, high to low", while a command of kind other
  // drops its target x.
  const Case cases[] = {
      {JournalEvent::connected, std::nullopt, {}, {}, {}, "en", "09:41:07  Connected"},
      {JournalEvent::connected, 1001, {}, {}, {}, "en", "09:41:07  Connected  Account 1001"},
      {JournalEvent::connectionLost, {}, 3, {}, {}, "zh-Hant", "09:41:07  連線中斷  第 3 次嘗試"},
      {JournalEvent::orderSent, {}, {}, JournalCommand::buy, "0.10 EURUSD", "en", "09:41:07  Sent  Buy 0.10 EURUSD"},
      {JournalEvent::orderRejected, {}, {}, JournalCommand::close, "77", "en", "09:41:07  Rejected  Close position 77"},
      {JournalEvent::orderNoAnswer, {}, {}, JournalCommand::other, "x", "en", "09:41:07  No answer yet  Command"},
      {JournalEvent::listSorted, {}, {}, {}, "day-desc", "en", "09:41:07  List sorted  Day %, high to low"},
      {JournalEvent::listSorted, {}, {}, {}, "name", "zh-Hant", "09:41:07  清單已排序  產品，A 至 Z"},
      {JournalEvent::listHidden, {}, {}, {}, "XAUUSD", "en", "09:41:07  Symbol hidden  XAUUSD"},
      {JournalEvent::unknownBrand, {}, {}, {}, {}, "en", "09:41:07  App not set up for this server"},
  };
  for (const Case& c : cases) {
    e.event = c.event;
    e.account = c.account;
    e.attempt = c.attempt;
    e.command = c.command;
    e.target = c.target;
    // The expected lines hold Chinese text and a typographic comma, so they must be read as UTF-8;
    // fromLatin1 would garble them.
    EXPECT_EQ(journalLineText(texts(c.locale), e), QString::fromUtf8(c.line));
  }
  // The clock prints the time as the value holds it, without a shift to the local zone, and pads
  // with zeros. Midnight in UTC must read 00:00:00 wherever the test runs.
  EXPECT_EQ(journalClock(QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0), Qt::UTC)), QStringLiteral("00:00:00"));
}

TEST_F(ShellBarsTest, JournalIsATableFrom640AndTwoLineRowsBelow) {
  JournalLog log(&clock);
  log.note(QStringLiteral("first"));
  // The two widths sit on either side of the switch: at 639 the title shows and rows are at least
  // 56 high, at 640 the header shows and rows are exactly 28. The log outlives both windows, so
  // the second view has to pick up an entry that was noted before it was made.
  for (int width : {639, 640}) {
    makeRoot({width, 300});
    auto* view = new JournalView(&log, root);
    root->layout()->addWidget(view);
    showRoot();
    pump();
    EXPECT_EQ(view->wide(), width >= 640);
    EXPECT_EQ(shown(QStringLiteral("journal-title")), width < 640) << width;
    EXPECT_EQ(shown(QStringLiteral("journal-header")), width >= 640) << width;
    const QRect row = view->rowRect(1);
    ASSERT_FALSE(row.isEmpty());
    if (width >= 640) {
      EXPECT_EQ(row.height(), 28);
    } else {
      EXPECT_GE(row.height(), 56);
    }
  }
}

TEST_F(ShellBarsTest, JournalSelectsCopiesOldestFirstAndFollowsTheLog) {
  JournalLog log(&clock);
  makeRoot({900, 400});
  auto* view = new JournalView(&log, root);
  root->layout()->addWidget(view);
  showRoot();
  // Empty: the message, both buttons off.
  EXPECT_TRUE(shown(QStringLiteral("journal-empty")));
  EXPECT_FALSE(find<QkButton>(QStringLiteral("journal-select-all"))->isEnabled());
  EXPECT_FALSE(find<QkButton>(QStringLiteral("journal-copy"))->isEnabled());
  EXPECT_EQ(hint(), QStringLiteral("Connections and orders from this session. Passwords and tokens are never written here."));

  // The lines get ids 1 to 4. The second between them gives each its own clock text, so the copied
  // text also proves that every line kept its own time and not just its own words.
  for (const char* n : {"one", "two", "three", "four"}) {
    log.note(QString::fromLatin1(n));
    clock.advance(1s);
  }
  view->flush();
  EXPECT_FALSE(shown(QStringLiteral("journal-empty")));
  // Clicked out of order on purpose: the copy below must still come out as 1, 2, 3.
  for (int64_t id : {3, 1, 2}) clickRow(id);
  EXPECT_EQ(hint(), QStringLiteral("3 lines selected"));
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(find<QkButton>(QStringLiteral("journal-copy")), Qt::LeftButton);
  pump();
  // Oldest first, whatever the order of the clicks; no line feed at the end.
  const auto entries = log.entries();
  // Kept for the check after the copy, which guards the test itself: if the times were equal,
  // swapped times in the clipboard would go unnoticed.
  const QString clockOf0 = journalClock(entries[0].time);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            journalClock(entries[0].time) + QStringLiteral("  Note  one\n") + journalClock(entries[1].time) +
                QStringLiteral("  Note  two\n") + journalClock(entries[2].time) + QStringLiteral("  Note  three"));
  EXPECT_NE(journalClock(entries[1].time), clockOf0);
  EXPECT_EQ(hint(), QStringLiteral("Copied 3 lines"));
  EXPECT_EQ(view->selection().size(), 3);
  clickRow(2);
  EXPECT_EQ(hint(), QStringLiteral("2 lines selected"));
  clickRow(1);
  EXPECT_EQ(hint(), QStringLiteral("1 line selected"));

  // Entries dropped past the limit leave the selection at the next change.
  QTest::mouseClick(find<QkButton>(QStringLiteral("journal-select-all")), Qt::LeftButton);
  pump();
  EXPECT_EQ(view->selection().size(), 4);
  for (size_t i = 0; i < JournalLog::kMaxEntries - 2; ++i) log.note(QStringLiteral("more"));
  // Applied at the next frame.
  EXPECT_TRUE(waitFor([&] { return view->selection() == QSet<int64_t>{3, 4}; }));
}

// New lines come in above: scrolled into the list, the lines on screen stay
// where they were; at the top, the newest show. A press and its release
// around new lines toggle the line pressed.
TEST_F(ShellBarsTest, JournalKeepsTheLinesInViewAndThePressAcrossNewEntries) {
  JournalLog log(&clock);
  for (int i = 0; i < 100; ++i) log.note(QStringLiteral("line %1").arg(i));
  makeRoot({900, 300});
  auto* view = new JournalView(&log, root);
  root->layout()->addWidget(view);
  showRoot();
  view->flush();
  // A guarded pointer, which turns null if the view replaces its list. The check near the end uses
  // this to prove that one list lived through all the changes.
  QPointer<QListView> list = view->list();
  QScrollBar* bar = list->verticalScrollBar();
  // A hundred rows of 28 px are 2800 px in a window of 300, so there is ample room to scroll; the
  // middle position below would mean little without it.
  ASSERT_GT(bar->maximum(), 1000);
  const int rowHeight = view->rowRect(1).height();
  ASSERT_EQ(rowHeight, 28);

  // At the top: the newest line is the first one shown.
  log.note(QStringLiteral("newest"));
  view->flush();
  EXPECT_EQ(bar->value(), 0);
  // The first hundred notes took ids 1 to 100, so the newest is 101. Scrolled to the top, the view
  // must not hold on to the line that was first before.
  EXPECT_EQ(list->indexAt(QPoint(1, 1)).data(JournalModel::idRole).toLongLong(), 101);

  // In the middle: the same line stays at the top of the view.
  bar->setValue(bar->maximum() / 2);
  const int middle = bar->value();
  const QModelIndex topIndex = list->indexAt(QPoint(1, 1));
  const int64_t top = topIndex.data(JournalModel::idRole).toLongLong();
  // The line at the top may be cut off by the edge, so its exact offset is noted too. Comparing
  // the id alone would miss a jump of a few pixels.
  const int topY = list->visualRect(topIndex).top();
  for (int i = 0; i < 3; ++i) log.note(QStringLiteral("more %1").arg(i));
  view->flush();
  // Three rows came in above, so the bar has to move on by 3 * 28 = 84 for the picture to stand
  // still.
  EXPECT_EQ(bar->value(), middle + 3 * rowHeight);
  const QModelIndex after = list->indexAt(QPoint(1, 1));
  EXPECT_EQ(after.data(JournalModel::idRole).toLongLong(), top);
  EXPECT_EQ(list->visualRect(after).top(), topY);

  // Press on a line, new lines, release: that line is selected.
  const QPoint at = view->rowRect(top).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
  log.note(QStringLiteral("while pressed"));
  view->flush();
  // The rectangle is asked for again, since a row's place may change when a line arrives between
  // press and release. What counts is that the line pressed is the one released on, by id and not
  // by row number.
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, view->rowRect(top).center());
  pump();
  EXPECT_EQ(view->selection(), QSet<int64_t>{top});
  EXPECT_EQ(hint(), QStringLiteral("1 line selected"));

  // Past the cap the oldest leave at the bottom; the view and its list stay.
  for (size_t i = 0; i < JournalLog::kMaxEntries; ++i) log.note(QStringLiteral("flood"));
  view->flush();
  EXPECT_TRUE(list);
  EXPECT_EQ(view->model()->rowCount(), int(JournalLog::kMaxEntries));
  EXPECT_TRUE(view->selection().isEmpty()) << "the selected line left the log";
}

TEST_F(ShellBarsTest, JournalScreensInBothThemesAndLanguages) {
  Observable<SessionStatePtr> session(SessionState::connecting());
  JournalLog log(&clock);
  // Watching logs the present state at once as entry 1. The note that follows is therefore entry
  // 2, the id that clickRow() and rowLabel() use below; a change in this order would point them at
  // another line.
  log.watchConnection(session);
  log.note(QStringLiteral("Market Watch narrowed <b>not bold</b>"));
  log.listChange(JournalEvent::listSorted, QStringLiteral("spread"));
  for (const char* locale : {"en", "zh-Hant"}) {
    for (bool dark : {true, false}) {
      for (int width : {900, 480}) {
        // Both layouts are drawn, since 900 is above the table width of 640 and 480 is below it.
        // With two languages and two themes that makes eight images, named like
        // journal-en-dark-900.png.
        makeRoot({width, 320}, locale, dark);
        auto* view = new JournalView(&log, root);
        root->layout()->addWidget(view);
        showRoot();
        clickRow(2);
        const QImage image = checkedGrab(root);
        image.save(screenshotDir() + QStringLiteral("/journal-%1-%2-%3.png")
                                         .arg(QString::fromLatin1(locale), dark ? "dark" : "light")
                                         .arg(width));
        // The tags must come through as typed characters: journal text is plain text and must not
        // be read as markup.
        EXPECT_TRUE(rowLabel(2).contains(QStringLiteral("<b>not bold</b>")));
      }
    }
  }
}

// A change of the row's parameters between the press and the release keeps
// the pressed widget: the pill opens the switcher, the bell toggles once.
TEST_F(ShellBarsTest, TitleRowKeepsItsWidgetsAcrossChangesBetweenPressAndRelease) {
  makeRoot({1000, 38});
  auto* row = new ShellTitleRow(root);
  root->layout()->addWidget(row);
  showRoot();
  int toggles = 0;
  // The test keeps one parameter object, changes a field or two and hands it in again, as an owner
  // does on each update. The account id has to be set, because the row shows no pill without one.
  ShellTitleRowParams p;
  p.brandName = QStringLiteral("Tessaly");
  p.connection = *ShellConnection::of(*SessionState::reconnecting(1, std::nullopt, 0), texts("en"));
  p.accountId = 1001;
  p.login = QStringLiteral("demo");
  AccountSwitcher sw;
  sw.entries = {{.id = 1001, .label = QStringLiteral("Account demo"), .current = true}};
  p.switcher = sw;
  p.bell = ShellTitleRowParams::Bell{.unread = 1, .open = false, .onToggle = [&] { ++toggles; }};
  row->setParams(p);
  pump();
  // Guarded pointers, so a row that rebuilt its widgets in setParams() would show up as null here.
  // A press on a widget that is then destroyed would never get its release.
  QPointer<QWidget> bell = find(QStringLiteral("shell-bell"));
  QPointer<QWidget> pill = find(QStringLiteral("shell-account"));
  ASSERT_TRUE(bell && pill);

  // Press, update, release: the count goes from 1 to 12 while the button is down. The handler must
  // run once, and the badge and the spoken label must already show the new count.
  QTest::mousePress(bell, Qt::LeftButton, {}, bell->rect().center());
  p.bell->unread = 12;
  row->setParams(p);
  pump();
  ASSERT_TRUE(bell);
  QTest::mouseRelease(bell, Qt::LeftButton, {}, bell->rect().center());
  pump();
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(find(QStringLiteral("shell-bell-badge"))->accessibleName(), QStringLiteral("12"));
  EXPECT_EQ(bell->accessibleName(), shellBellLabel(texts("en"), 12));

  QTest::mousePress(pill, Qt::LeftButton, {}, pill->rect().center());
  p.connection = *ShellConnection::of(*SessionState::connecting(), texts("en"));
  // Zero unread hides the badge. It is done during the press on the pill, so a change elsewhere in
  // the row is shown not to disturb that press.
  p.bell->unread = 0;
  row->setParams(p);
  pump();
  ASSERT_TRUE(pill);
  EXPECT_FALSE(shown(QStringLiteral("shell-bell-badge")));
  QTest::mouseRelease(pill, Qt::LeftButton, {}, pill->rect().center());
  // Waits instead of checking at once, as nothing has run the event loop since the release and the
  // menu may need a few turns to appear.
  EXPECT_TRUE(waitFor([&] { return row->switcherMenu() && row->switcherMenu()->isVisible(); }));
  row->switcherMenu()->close();
  EXPECT_EQ(bell.data(), find(QStringLiteral("shell-bell")));
}

// ---- status bar ----

TEST_F(ShellBarsTest, PingRoundsHalvesAwayFromZero) {
  // The halves are the telling cases: 12'500 us is 12.5 ms and must give 13, where rounding to
  // even would give 12 and cutting off would too. 1'499 stays at 1.
  const std::pair<int64_t, long long> cases[] = {{400, 0}, {1'499, 1}, {1'500, 2}, {12'500, 13}, {0, 0}};
  for (const auto& [us, ms] : cases) EXPECT_EQ(pingMilliseconds(std::chrono::microseconds(us)), ms) << us;
}

TEST_F(ShellBarsTest, StatusBarClockTicksWhileTheOffsetIsKnown) {
  ServerClock server(clock);
  Observable<PingMeter::Ping> ping{std::nullopt};
  makeRoot({1000, 24});
  const AppLocalizations& l = texts("en");
  auto* bar = new ShellStatusBar(*ShellConnection::of(*SessionState::connecting(), l), shellShortcutHints(l), server,
                                 ping, clock, root);
  root->layout()->addWidget(bar);
  showRoot();
  // Before the first sync there is no server time to show, so the bar leaves the text empty and
  // runs no timer.
  EXPECT_FALSE(bar->ticking());
  EXPECT_EQ(bar->serverTimeText(), QString());
  EXPECT_EQ(bar->pingText(), QString());
  // Midnight UTC on the gateway.
  server.sync(1'767'225'600'000'000LL);
  pump();
  ASSERT_TRUE(bar->ticking());
  EXPECT_EQ(bar->serverTimeText(), QStringLiteral("00:00:00"));
  clock.advance(1s);
  // No pump is needed here: advancing the virtual clock by a second fires the bar's timer within
  // the call.
  EXPECT_EQ(bar->serverTimeText(), QStringLiteral("00:00:01"));
  ping.set(std::chrono::microseconds(12'500));
  pump();
  EXPECT_EQ(bar->pingText(), QStringLiteral("13"));
  const QImage image = checkedGrab(root);
  image.save(screenshotDir() + QStringLiteral("/status-bar-en.png"));
  // The connection drops: no time, the timer stops; the next estimate starts it again.
  server.clear();
  ping.set(std::nullopt);
  pump();
  EXPECT_FALSE(bar->ticking());
  EXPECT_EQ(bar->serverTimeText(), QString());
  EXPECT_EQ(bar->pingText(), QString());
  // Sixty seconds after the first value. Only the restart of the timer is checked, so the exact
  // number matters little.
  server.sync(1'767'225'660'000'000LL);
  pump();
  EXPECT_TRUE(bar->ticking());
}

TEST_F(ShellBarsTest, ConnectionSummaryAndHintsInBothLanguages) {
  struct Case {
    SessionStatePtr state;
    bool connected;
    const char* en;
    const char* zh;
  };
  const Case cases[] = {
      {SessionState::connected(QStringLiteral("s"), 7), true, "Connected", "已連線"},
      {SessionState::connecting(), false, "Connecting…", "正在連線…"},
      {SessionState::reconnecting(2, std::nullopt, 0), false, "Reconnecting…", "正在重新連線…"},
      {SessionState::unknownBrand(), false, "Not connected", "未連線"},
  };
  for (const Case& c : cases) {
    const auto en = ShellConnection::of(*c.state, texts("en"));
    const auto zh = ShellConnection::of(*c.state, texts("zh-Hant"));
    // The lookup gives an optional, so both results are checked before they are dereferenced
    // below.
    ASSERT_TRUE(en && zh);
    EXPECT_EQ(en->connected, c.connected);
    EXPECT_EQ(en->label, QString::fromUtf8(c.en));
    EXPECT_EQ(zh->label, QString::fromUtf8(c.zh));
  }
  // Keys and label are joined with a space and compared as one list, which fixes the order of the
  // hints as well as their wording.
  QStringList zh;
  for (const ShellShortcutHint& h : shellShortcutHints(texts("zh-Hant"))) zh << h.keys + QLatin1Char(' ') + h.label;
  EXPECT_EQ(zh, (QStringList{QStringLiteral("F9 新訂單"), QStringLiteral("Cmd+T 工具箱"), QStringLiteral("Cmd+F 尋找產品"),
                             QStringLiteral("Del 平倉")}));
}

// ---- menus ----

TEST_F(ShellBarsTest, ShortcutLabels) {
  // Modifiers are written in a fixed order, Ctrl, Cmd, Alt, Shift, whatever the order of the
  // fields; the last case has all four. Keys with long names are shortened, as with Esc and Del.
  const std::pair<ShellKey, const char*> cases[] = {
      {{.key = Qt::Key_M, .meta = true}, "Cmd+M"},
      {{.key = Qt::Key_M, .control = true}, "Ctrl+M"},
      {{.key = Qt::Key_Tab, .control = true}, "Ctrl+Tab"},
      {{.key = Qt::Key_F9}, "F9"},
      {{.key = Qt::Key_Comma, .meta = true}, "Cmd+,"},
      {{.key = Qt::Key_Escape}, "Esc"},
      {{.key = Qt::Key_Delete, .shift = true, .alt = true}, "Alt+Shift+Del"},
      {{.key = Qt::Key_T, .control = true, .shift = true, .alt = true, .meta = true}, "Ctrl+Cmd+Alt+Shift+T"},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(shortcutLabel(key), QString::fromLatin1(label));
#ifndef Q_OS_MACOS
  // Off macOS the primary modifier is Ctrl, so the label and the real key sequence are checked to
  // agree on it.
  EXPECT_EQ(shortcutLabel(shellPrimaryKey(Qt::Key_M)), QStringLiteral("Ctrl+M"));
  EXPECT_EQ(shellPrimaryKey(Qt::Key_T).sequence(), QKeySequence(Qt::CTRL | Qt::Key_T));
#endif
}

// Builds one menu that covers the awkward shapes: a divider at the start, two in a row, one at the
// end, and an item B that has no action. A gets an action only when withAction is set. The counter
// behind chosen may be null; otherwise it must outlive the menus, because the action writes to it.
QList<ShellMenu> sampleMenus(const QString& label, bool withAction, int* chosen = nullptr) {
  ShellMenu m{label, {}, QStringLiteral("menu-view")};
  std::function<void()> act;
  if (withAction) act = [chosen] {
    if (chosen) ++*chosen;
  };
  m.entries << ShellMenuDivider{} << ShellMenuAction{QStringLiteral("A"), act, ShellKey{.key = Qt::Key_F9}, QStringLiteral("a")}
            << ShellMenuDivider{} << ShellMenuDivider{}
            << ShellMenuAction{QStringLiteral("B"), nullptr, {}, QStringLiteral("b")} << ShellMenuDivider{};
  return {m};
}

TEST_F(ShellBarsTest, MenuHostPublishesOnlyChangesAndIgnoresOtherOwners) {
  ShellMenuHost host;
  // Counts the change signals. The totals below add up step by step, so a new publish in the
  // middle shifts every later number.
  int told = 0;
  QObject::connect(&host, &ShellMenuHost::changed, [&] { ++told; });
  // Bare objects that serve as owner identities; the host is given nothing else of them.
  QObject first, second;
  host.publish(&first, sampleMenus(QStringLiteral("View"), true), true);
  host.publish(&first, sampleMenus(QStringLiteral("View"), true), true);  // new functions, same texts
  EXPECT_EQ(told, 1);
  host.publish(&first, sampleMenus(QStringLiteral("檢視"), true), true);  // another language
  host.publish(&first, sampleMenus(QStringLiteral("檢視"), true), false);  // covered
  host.publish(&first, sampleMenus(QStringLiteral("檢視"), false), false);  // an item loses its action
  EXPECT_EQ(told, 4);
  // The signature is what a publish is compared by. Its first line is the enabled flag, then come
  // the menu label and one line per entry: label, shortcut and whether it has an action, or a dash
  // for a divider. Functions can't be compared, so just their presence is in it, which is why new
  // functions with the same texts told nobody.
  EXPECT_EQ(host.signature(), QStringLiteral("false\n檢視\n-\nA|F9|false\n-\n-\nB||false\n-"));
  host.withdraw(&second);  // not the owner
  pump();
  EXPECT_EQ(told, 4);
  EXPECT_FALSE(host.menus().isEmpty());
  host.publish(&second, sampleMenus(QStringLiteral("檢視"), false), false);  // same content, new owner
  EXPECT_EQ(told, 5);
  host.withdraw(&second);
  // The menus go at once but the signal waits for the end of the frame, so the count is still 5
  // here and reaches 6 after pump().
  EXPECT_TRUE(host.menus().isEmpty());
  EXPECT_EQ(told, 5);  // after the frame
  pump();
  EXPECT_EQ(told, 6);
  // A withdraw whose frame ends after disposal tells nobody.
  host.publish(&first, sampleMenus(QStringLiteral("View"), true), true);
  host.withdraw(&first);
  // The publish before made it 7. Disposing while the withdraw is still waiting must cancel its
  // signal, so the count does not reach 8.
  host.dispose();
  pump();
  EXPECT_EQ(told, 7);
}

TEST_F(ShellBarsTest, MenuBarGroupsItemsAndDisablesThemWhileCovered) {
  ShellMenuHost host;
  makeRoot({600, 400});
  auto* child = new QWidget;
  auto* bar = new ShellMenuBarHost(&host, QStringLiteral("Tessaly"), child, root);
  root->layout()->addWidget(bar);
  showRoot();
  // Nothing published: the default bar, the application menu alone.
  ASSERT_NE(bar->menuBar(), nullptr);
  pump();
  // Remembered to prove that the content keeps its place: the bar has its full height with the
  // application menu alone, so publishing or withdrawing menus must not push the window below up
  // or down.
  const int below = child->y();
  EXPECT_GT(below, 0);
  ASSERT_EQ(bar->menuBar()->actions().size(), 1);
  EXPECT_EQ(bar->menuBar()->actions()[0]->text(), QStringLiteral("Tessaly"));
  int chosen = 0;
  QObject owner;
  host.publish(&owner, sampleMenus(QStringLiteral("View"), true, &chosen), true);
  ASSERT_NE(bar->menuBar(), nullptr);
  pump();
  EXPECT_EQ(child->y(), below);  // the window below does not move
  const QList<QAction*> menus = bar->menuBar()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("Tessaly"));
  QMenu* view = menus[1]->menu();
  // Six entries are published, divider, A, two dividers, B, divider, and three are left: dividers
  // at either end go and neighbours merge into one. The tab in "A\tF9" puts the key in the menu's
  // shortcut column.
  QStringList shape;
  for (QAction* a : view->actions()) shape << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(shape, (QStringList{QStringLiteral("A\tF9"), QStringLiteral("-"), QStringLiteral("B")}));
  // The menu shows the key; only the window's own binding acts on it.
  EXPECT_TRUE(view->actions()[0]->shortcut().isEmpty());
  view->actions()[0]->trigger();
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(view->actions()[2]->isEnabled());
  host.publish(&owner, sampleMenus(QStringLiteral("View"), true, &chosen), false);
  // Looked up again through the bar, because a publish replaces the menu objects and the earlier
  // view pointer may be dead. A still has its action here; it is off because the window is
  // covered.
  EXPECT_FALSE(bar->menuBar()->actions()[1]->menu()->actions()[0]->isEnabled());
  // The quit item belongs to the application menu, which the host does not publish, so it stays
  // enabled while the window is covered.
  QAction* quit = bar->menuBar()->actions()[0]->menu()->actions().value(0);
  ASSERT_NE(quit, nullptr);
  EXPECT_TRUE(quit->isEnabled());
  EXPECT_EQ(quit->text(), QStringLiteral("Quit Tessaly"));
  // Republishing leaves one menu object per shown menu (the old ones go).
  for (int i = 0; i < 3; ++i) host.publish(&owner, sampleMenus(QStringLiteral("View"), true, &chosen), i % 2 == 0);
  pump();
  // Deletions put off with deleteLater() may still be waiting after pump(), so they are forced
  // through before counting. Two menus remain: the application's and View.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(bar->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 2);
  host.withdraw(&owner);
  pump();
  // Back to the default bar; the window below stays where it was.
  ASSERT_NE(bar->menuBar(), nullptr);
  ASSERT_EQ(bar->menuBar()->actions().size(), 1);
  EXPECT_EQ(bar->menuBar()->actions()[0]->text(), QStringLiteral("Tessaly"));
  EXPECT_EQ(child->y(), below);
  // The content also reaches the bottom edge, so it fills what the menu bar leaves and is not
  // merely kept at the same top.
  EXPECT_EQ(child->geometry().bottom(), bar->rect().bottom());
}

// ---- title row ----

TEST_F(ShellBarsTest, SwitcherChoicesAndBellTexts) {
  std::vector<QString> calls;
  AccountSwitcher sw;
  sw.entries = {{.id = 5, .label = QStringLiteral("Main"), .current = true},
                {.id = 6, .label = QStringLiteral("Other"), .removable = true}};
  sw.switchTo = [&](int64_t id) { calls.push_back(QStringLiteral("switch %1").arg(id)); };
  sw.addAccount = [&] { calls.push_back(QStringLiteral("add")); };
  sw.openAccount = [&] { calls.push_back(QStringLiteral("open")); };
  sw.remove = [&](int64_t id) { calls.push_back(QStringLiteral("remove %1").arg(id)); };
  // Menu values are plain numbers: positive ones are account ids, negative ones are commands, such
  // as -1 to add and -9 to remove account 6. The current account 5, the unknown 42 and 0 must do
  // nothing, which the empty string stands for.
  const std::pair<int64_t, const char*> cases[] = {
      {-1, "add"}, {-2, "open"}, {-9, "remove 6"}, {6, "switch 6"}, {5, ""}, {42, ""}, {0, ""}};
  for (const auto& [value, call] : cases) {
    calls.clear();
    sw.choose(value);
    EXPECT_EQ(calls.empty() ? QString() : calls.front(), QString::fromLatin1(call)) << value;
  }
  // The badge stops at "99+" from 100 on, while the spoken label keeps the true number. Zero gives
  // an empty badge and a label without a count.
  const std::tuple<int, const char*, const char*> bells[] = {
      {0, "", "Notifications"}, {1, "1", "Notifications, 1 unread"}, {99, "99", "Notifications, 99 unread"},
      {100, "99+", "Notifications, 100 unread"}};
  for (const auto& [n, badge, label] : bells) {
    EXPECT_EQ(shellBellBadge(n), QString::fromLatin1(badge));
    EXPECT_EQ(shellBellLabel(texts("en"), n), QString::fromLatin1(label));
  }
  EXPECT_EQ(shellBellLabel(texts("zh-Hant"), 3), QStringLiteral("通知，3 則未讀"));
}

TEST_F(ShellBarsTest, TitleRowShowsThePillOnlyForAnAccountAndOpensTheSwitcher) {
  makeRoot({1000, 38});
  auto* row = new ShellTitleRow(root);
  root->layout()->addWidget(row);
  showRoot();
  ShellTitleRowParams p;
  p.brandName = QStringLiteral("Tessaly <i>Markets</i>");
  // No image exists at this path; the row has to do without the logo and still show the brand
  // name.
  p.logoPath = QStringLiteral("/no/such/logo.png");
  p.connection = *ShellConnection::of(*SessionState::reconnecting(1, std::nullopt, 0), texts("en"));
  // No account and account 0 are treated alike: neither brings up the pill.
  for (std::optional<int64_t> id : {std::optional<int64_t>(), std::optional<int64_t>(0)}) {
    p.accountId = id;
    row->setParams(p);
    pump();
    EXPECT_FALSE(shown(QStringLiteral("shell-account")));
  }
  EXPECT_EQ(find<QkTextView>(QStringLiteral("shell-connection"))->plainText(), QStringLiteral("Reconnecting…"));
  EXPECT_NE(find(QStringLiteral("shell-connection-off")), nullptr);
  EXPECT_EQ(find<QkTextView>(QStringLiteral("shell-brand-name"))->plainText(), QStringLiteral("Tessaly <i>Markets</i>"));

  // A pill without a switcher has no menu.
  p.accountId = 1001;
  p.login = QStringLiteral("demo");
  p.currency = QStringLiteral("USD");
  p.demo = true;
  row->setParams(p);
  pump();
  ASSERT_TRUE(shown(QStringLiteral("shell-account")));
  EXPECT_FALSE(shown(QStringLiteral("shell-account-open-menu")));
  QTest::mouseClick(find(QStringLiteral("shell-account")), Qt::LeftButton);
  pump();
  EXPECT_EQ(row->switcherMenu(), nullptr);

  // With a switcher: entries, the current one marked, a removable one with its button.
  int64_t switched = 0;
  AccountSwitcher sw;
  sw.entries = {{.id = 1001, .label = QStringLiteral("Account demo"), .login = QStringLiteral("demo"),
                 .currency = QStringLiteral("USD"), .demo = true, .current = true},
                {.id = 1002, .label = QStringLiteral("Account"), .removable = true}};
  sw.switchTo = [&](int64_t id) { switched = id; };
  p.switcher = sw;
  p.bell = ShellTitleRowParams::Bell{.unread = 3, .open = false, .onToggle = [] {}};
  row->setParams(p);
  pump();
  EXPECT_EQ(find(QStringLiteral("shell-bell-badge"))->accessibleName(), QStringLiteral("3"));
  const QImage image = checkedGrab(root);
  image.save(screenshotDir() + QStringLiteral("/title-row-en-dark.png"));
  QTest::mouseClick(find(QStringLiteral("shell-account")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return row->switcherMenu() && row->switcherMenu()->isVisible(); }));
  QMenu* menu = row->switcherMenu();
  // Entry 1001 is current and not removable, so it has the mark but no button of its own. Entry
  // 1002 is removable and has one, named after its label for assistive technology.
  EXPECT_NE(menu->findChild<QWidget*>(QStringLiteral("switcher-current-mark")), nullptr);
  EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("switcher-menu-1001")), nullptr);
  ASSERT_NE(menu->findChild<QWidget*>(QStringLiteral("switcher-menu-1002")), nullptr);
  EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("switcher-menu-1002"))->accessibleName(),
            QStringLiteral("More for Account"));
  QTest::mouseClick(menu->findChild<QWidget*>(QStringLiteral("switcher-account-1002")), Qt::LeftButton);
  pump();
  EXPECT_EQ(switched, 1002);
  // Choosing an entry also closes the menu, and the row then gives null for it. This can come a
  // little later than the switch itself, hence the wait.
  EXPECT_TRUE(waitFor([&] { return !row->switcherMenu(); }));
}

TEST_F(ShellBarsTest, ALongAccountListScrollsUnderActionsThatStayInView) {
  QList<AccountSwitcherEntry> entries;
  for (int i = 1; i <= 40; ++i) entries << AccountSwitcherEntry{.id = i, .label = QStringLiteral("Account %1").arg(i)};
  makeRoot({320, 480});
  auto* body = new SwitcherMenuBody(entries, 480, [](int64_t) {}, root);
  root->layout()->addWidget(body);
  // At scale 2 a row is 18.2 * 2 + 12 = 48.4 high. At scale 1 the same sum would give 30.2, yet 40
  // a row is expected, so a row has a least height that the text has to outgrow.
  EXPECT_EQ(SwitcherMenuBody::estimatedActions(2, 1.0), 80);
  EXPECT_NEAR(SwitcherMenuBody::estimatedActions(2, 2.0), 2 * (18.2 * 2 + 12), 1e-9);
  // Read before the window is shown, so it rests on the estimate of 80 for two actions: 480 - 80 -
  // 80 = 320 is left for the accounts.
  EXPECT_EQ(body->accountsMaxHeight(), 480 - 80 - 80);
  showRoot();
  // Once laid out, the body replaces the estimate by the real height of its actions. The checks
  // below hold only after that, so the test waits for the two to agree.
  ASSERT_TRUE(waitFor([&] { return body->measuredActions() == double(body->actions()->height()); }));
  EXPECT_EQ(body->actions()->height(), 80);
  EXPECT_LE(body->accounts()->height(), int(body->accountsMaxHeight()));
  EXPECT_GT(body->accounts()->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(body->accounts()->verticalScrollBar()->isVisible());
  EXPECT_TRUE(body->actions()->isVisible());
  EXPECT_LE(body->actions()->geometry().bottom(), body->height());
}

}  // namespace
// Too narrow for the chart's tools, the toolbar's middle ends at the last
// tool it shows whole, with the kit's thin thumb instead of a bare scroll
// bar, and still does after a sideways scroll.
TEST_F(ShellBarsTest, TheToolbarMiddleEndsAtAWholeTool) {
  makeRoot({480, 100});
  auto* bar = new ShellToolbar([] {}, root);
  static_cast<QVBoxLayout*>(root->layout())->addWidget(bar);
  // The stretch takes the spare height, so the toolbar keeps its own. The cast is needed because
  // addStretch() belongs to the box layout, not to the general QLayout that layout() returns.
  static_cast<QVBoxLayout*>(root->layout())->addStretch(1);
  auto* tools = new QWidget(bar->chartSlot());
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  QList<QWidget*> items;
  for (int i = 0; i < 16; ++i) {
    auto* item = new QWidget(tools);
    // Mixed widths, so that a cut at a fixed step can't pass by luck. Six tools of 41, ten of 28
    // and fifteen gaps of 10 make 676 px, more than the 480 px window holds.
    item->setFixedSize(i % 3 == 0 ? 41 : 28, 28);
    row->addWidget(item);
    items << item;
  }
  bar->chartSlot()->layout()->addWidget(tools);
  bar->chartSlot()->show();
  showRoot();
  // Several turns of the event loop, because the middle can be trimmed only after the tools have
  // been laid out and measured.
  pump(10);
  QScrollArea* middle = bar->middle();
  QScrollBar* h = middle->horizontalScrollBar();
  ASSERT_GT(h->maximum(), 0) << "the tools need more room than the middle has";
  EXPECT_FALSE(h->isVisible()) << "no bare scroll bar";
  ASSERT_NE(middle->findChild<QkScrollThumb*>(), nullptr);
  EXPECT_TRUE(middle->findChild<QkScrollThumb*>()->isVisible());
  // Works in the coordinates of the scrolled content, where the visible part ends at scroll value
  // plus viewport width. The tools lie at 0 to 41, 51 to 79, 89 to 117 and so on: an end at 79 is
  // whole, one at 100 cuts the third tool.
  const auto endsAtAWholeTool = [&] {
    QWidget* view = middle->viewport();
    const int end = h->value() + view->width();
    bool atEdge = false, cut = false;
    for (QWidget* item : items) {
      const int left = item->mapTo(middle->widget(), QPoint(0, 0)).x();
      const int right = left + item->width();
      if (right == end) atEdge = true;
      if (left < end && right > end) cut = true;
    }
    // The last condition limits the space given up: 41 + 10 is the widest tool with its gap, and
    // if that much were left over, another tool would have fitted. It also stops a viewport shrunk
    // to a single tool from passing.
    return atEdge && !cut && view->width() <= middle->width() &&
           middle->width() - view->width() < 41 + 10;
  };
  EXPECT_TRUE(endsAtAWholeTool()) << middle->viewport()->width() << " of " << middle->width();
  // A wheel turn scrolls sideways; the end is whole again.
  QWheelEvent wheel(QPointF(20, 20), middle->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // Sent straight to the viewport as one notch of an ordinary vertical wheel, which the middle
  // must turn into a sideways scroll.
  QApplication::sendEvent(middle->viewport(), &wheel);
  pump(5);
  EXPECT_GT(h->value(), 0);
  EXPECT_TRUE(endsAtAWholeTool());
  // Wide enough: the middle shows everything at its full width.
  root->resize(1400, 100);
  pump(10);
  // With nothing to scroll, the trimming has to be undone as well: a viewport left at its earlier,
  // shorter width would fail the second check.
  EXPECT_EQ(h->maximum(), 0);
  EXPECT_EQ(middle->viewport()->width(), middle->width());
}

}  // namespace qk::test
