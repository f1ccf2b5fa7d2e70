/*
 * Checks parts of the desktop shell on their own, with small Qt widgets standing in for the whole
 * shell: the toolbox's fit height, the order ticket as it moves between panels, the layout toast
 * and two navigation guards. The fit tests feed row heights into a sink and count its change
 * signals. The ticket tests drive one controller through docked and floating panels and step a
 * virtual clock by hand. Results that arrive through the event loop are awaited with waitFor,
 * while pump gives unwanted effects time to show. Reduced motion and the floating ticket's
 * position are static state, so the ticket fixture resets them before each of its tests.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/routing/gate_routes.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "shell/desktop_layout.h"
#include "shell/layout_toast.h"
#include "shell/navigation_guards.h"
#include "shell/shell_toolbox_header.h"
#include "shell/ticket_dock.h"
#include "shell/toolbox_fit.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

using namespace std::chrono_literals;
using test::pump;
using test::waitFor;

TEST(ToolboxFitSinkTest, FitFollowsChromeAndRows) {
  ToolboxFitSink sink;
  int notes = 0;
  QObject::connect(&sink, &ToolboxFitSink::changed, [&] { ++notes; });
  // No fit exists until the chrome and the rows have reported, so the layout can tell "unknown"
  // from a height of zero.
  EXPECT_EQ(sink.fit(), std::nullopt);
  sink.setChrome(70);
  // Each call names the row, the total row count and the row's height. The fit is chrome plus
  // rows: 70 + 3 * 30 = 160.
  for (int i = 0; i < 3; ++i) sink.setItem(i, 3, 30);
  EXPECT_EQ(sink.fit(), 160);
  // 160 is below the usual minimum: no fit snap point.
  EXPECT_EQ(toolboxLimits(700, toolboxFitHeight(sink.fit(), toolboxLimits(700))).fitSize, std::nullopt);
  // Reporting a height the sink already holds must stay silent, or a repaint that changes nothing
  // would still signal.
  const int before = notes;
  sink.setItem(1, 3, 30);
  EXPECT_EQ(notes, before);
  // The count grows from 3 to 10 here, and the old 30 px rows are overwritten with 20. Row 5 then
  // becomes 25, which gives 70 + 180 + 25 = 275.
  for (int i = 0; i < 10; ++i) sink.setItem(i, 10, 20);
  sink.setItem(5, 10, 25);
  EXPECT_EQ(sink.fit(), 70 + 9 * 20 + 25);
  sink.setItem(0, 4, 20);  // rows 4..9 dropped at once; rows 0..3 have reported
  EXPECT_EQ(sink.fit(), 150);
  // Rows 4 and 5 had heights before the count fell to 4. Those must be forgotten, not revived, so
  // the fit is unknown until both report again.
  sink.setItem(0, 6, 20);  // two more rows not reported yet
  EXPECT_EQ(sink.fit(), std::nullopt);
  sink.clear();
  EXPECT_EQ(sink.fit(), std::nullopt);
  EXPECT_EQ(sink.count(), 0);
  // Clearing an already empty sink is no change, hence the count taken after the first clear.
  const int cleared = notes;
  sink.clear();
  EXPECT_EQ(notes, cleared);
  // After dispose a late report may still arrive; it must not signal listeners.
  sink.dispose();
  sink.setChrome(10);
  EXPECT_EQ(notes, cleared);
}

// A painted list reports all its rows at once: one notification for the
// whole list (each one relays the shell out), none when nothing changed.
TEST(ToolboxFitSinkTest, WholeListReportNotifiesOnce) {
  ToolboxFitSink sink;
  int notes = 0;
  QObject::connect(&sink, &ToolboxFitSink::changed, [&] { ++notes; });
  QList<double> heights(5'000, 24.0);
  sink.setAll(40, heights);
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(sink.fit(), 40 + 5'000 * 24.0);
  sink.setAll(40, heights);
  EXPECT_EQ(notes, 1);
  // A single changed row in a long list is still found, and costs one signal: 40 + 4'999 * 24 + 30
  // = 120'046.
  heights[4'321] = 30;
  sink.setAll(40, heights);
  EXPECT_EQ(notes, 2);
  EXPECT_EQ(sink.fit(), 40 + 4'999 * 24.0 + 30);
  // A shorter list drops the surplus rows in the same report, leaving 40 + 72 = 112.
  heights.resize(3);
  sink.setAll(40, heights);
  EXPECT_EQ(notes, 3);
  EXPECT_EQ(sink.count(), 3);
  EXPECT_EQ(sink.fit(), 40 + 3 * 24.0);
  // The chrome alone changes here, which also counts as one change.
  sink.setAll(52, heights);
  EXPECT_EQ(notes, 4);
  EXPECT_EQ(sink.fit(), 52 + 3 * 24.0);
}

TEST(ToolboxFitSinkTest, FitListAndItemsReportThroughTheScope) {
  QWidget host;
  host.resize(400, 250);
  ToolboxFitSink sink;
  new ToolboxFitScope(&host, &sink, 250);
  auto* rows = new QWidget;
  auto* layout = new QVBoxLayout(rows);
  // Without margins and spacing the three rows take exactly 90 px, so the expected fit needs no
  // correction for the layout.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < 3; ++i) {
    auto* row = new QWidget;
    row->setFixedHeight(30);
    layout->addWidget(new FitItem(i, 3, row));
  }
  // The stretch takes up the space left in the 180 px list. It must not count as content, or the
  // fit would be 250 and not 160.
  layout->addStretch(1);
  auto* list = new FitList(rows, &host);
  // The list starts 70 px down and ends at the host's bottom edge, so 70 px of the 250 lie outside
  // it. That is the chrome part of 160 = 70 + 90.
  list->setGeometry(0, 70, 400, 180);
  host.show();
  ASSERT_TRUE(waitFor([&] { return sink.fit().has_value(); }));
  EXPECT_EQ(sink.fit(), 160);
  // A tab that no longer shows its list offers no fit height.
  list->hide();
  ASSERT_TRUE(waitFor([&] { return !sink.fit().has_value(); }));
}

// Shared state for the ticket tests. The fixture outlives the locals of a test body, so builders
// may keep pointing at it while docks and panels are destroyed.
class TicketDockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These settings are static and would otherwise carry over from the test that ran before.
    QkMotion::setReduceMotion(false);
    FloatingTicketSpot::fromRight() = 8;
    FloatingTicketSpot::fromTop() = 8;
  }
  // Returns a factory that counts its calls in `built`, which is how the tests tell a ticket that
  // was moved from one that was built again. The line edit stands for the ticket because typed
  // text shows whether its state survived.
  TicketDockController::Builder builder() {
    return [this](QWidget* parent, TicketDockController&) -> QWidget* {
      ++built;
      auto* field = new QLineEdit(parent);
      field->setObjectName(QStringLiteral("ticket-volume"));
      return field;
    };
  }
  // Slides advance only when a test calls advance, so widths halfway through can be checked
  // without timing luck.
  VirtualClock clock;
  int built = 0;
};

TEST_F(TicketDockTest, ShowCloseReleaseAndTheSameTicketAcrossHosts) {
  // Declared before the window, so the window and the panels parented to it are destroyed first,
  // while the controller they refer to still exists.
  TicketDockController dock({});
  int notes = 0;
  QObject::connect(&dock, &TicketDockController::changed, [&] { ++notes; });
  QWidget window;
  window.resize(1000, 700);
  auto* pane = new QWidget(&window);
  pane->setGeometry(0, 0, 600, 700);
  window.show();
  dock.show(QStringLiteral("EURUSD"), builder());
  auto* docked = new DockedTicketPanel(dock, &clock, &window);
  QWidget* ticket = dock.currentTicket();
  ASSERT_NE(ticket, nullptr);
  // Typed text is the witness: a rebuilt field would come back empty.
  QTest::keyClicks(qobject_cast<QLineEdit*>(ticket), QStringLiteral("0.25"));
  // The same symbol again keeps the ticket and what was typed.
  dock.show(QStringLiteral("EURUSD"), builder());
  EXPECT_EQ(dock.currentTicket(), ticket);
  // Into the floating window and back: moved, never rebuilt.
  auto* floating = new FloatingTicketPanel(dock, pane);
  // Deleting a widget deletes its children, so the ticket must already have left the docked panel
  // when that goes. The new panel is therefore created first, here and on the way back.
  delete docked;
  EXPECT_EQ(dock.currentTicket(), ticket);
  EXPECT_TRUE(floating->isAncestorOf(ticket));
  docked = new DockedTicketPanel(dock, &clock, &window);
  delete floating;
  EXPECT_TRUE(docked->isAncestorOf(ticket));
  EXPECT_EQ(qobject_cast<QLineEdit*>(ticket)->text(), QStringLiteral("0.25"));
  EXPECT_EQ(built, 1);

  // The docked panel slides in over 240 ms and out over 200 ms, then empties the dock.
  clock.advance(300ms);
  EXPECT_EQ(docked->shownWidth(), 344);
  // Closing only starts the slide. The ticket stays held until the panel has left, so it remains
  // visible on its way out.
  dock.close();
  EXPECT_TRUE(dock.holdsTicket());
  // 100 of 200 ms puts the width strictly between the ends; the next 120 ms pass the end, at 220
  // ms.
  clock.advance(100ms);
  EXPECT_GT(docked->shownWidth(), 0);
  EXPECT_LT(docked->shownWidth(), 344);
  clock.advance(120ms);
  EXPECT_EQ(docked->shownWidth(), 0);
  // The dock empties through the event loop after the slide has ended, not inside the clock step,
  // so this has to wait.
  ASSERT_TRUE(waitFor([&] { return !dock.holdsTicket(); }));
  EXPECT_EQ(dock.symbol(), std::nullopt);

  // Another symbol is a fresh ticket.
  dock.show(QStringLiteral("EURUSD"), builder());
  dock.show(QStringLiteral("GBPUSD"), builder());
  // One build for the first EURUSD, one for EURUSD after the close and one for GBPUSD.
  EXPECT_EQ(built, 3);
  EXPECT_EQ(dock.symbol(), QStringLiteral("GBPUSD"));
  // A lower bound only, so extra notifications do not fail the test.
  EXPECT_GE(notes, 4);
}

TEST_F(TicketDockTest, ReducedMotionClosesTheDockedTicketAtOnce) {
  QkMotion::setReduceMotion(true);
  TicketDockController dock({});
  QWidget window;
  dock.show(QStringLiteral("EURUSD"), builder());
  DockedTicketPanel docked(dock, &clock, &window);
  // Full width without a single clock step: the opening slide is skipped as well as the closing
  // one.
  EXPECT_EQ(docked.shownWidth(), 344);
  dock.close();
  EXPECT_EQ(docked.shownWidth(), 0);
  EXPECT_TRUE(waitFor([&] { return !dock.holdsTicket(); }));
  QkMotion::setReduceMotion(false);
}

TEST_F(TicketDockTest, FloatingWindowClamps) {
  struct Case {
    const char* name;
    QSize area;
    double right, top;
    QRect want;
  };
  // The size is at most 344 by 640 and leaves 16 px of the area free; the offsets are then clamped
  // to keep the window inside. Roomy: x = 900 - 344 - 8 = 548. Dragged: -50 becomes 0, so x = 556.
  // Short: height 300 - 16 = 284, and top 30 is cut to 300 - 284 = 16. Narrow: width 200 - 16 =
  // 184, right 40 is cut to 16, so x = 0.
  const Case cases[] = {
      {"roomy", {900, 800}, 8, 8, {548, 8, 344, 640}},
      {"dragged far right", {900, 800}, -50, 8, {556, 8, 344, 640}},
      {"short chart", {900, 300}, 8, 30, {548, 16, 344, 284}},
      {"narrow chart", {200, 500}, 40, 400, {0, 16, 184, 484}},
  };
  for (const Case& c : cases) {
    FloatingTicketSpot::fromRight() = c.right;
    FloatingTicketSpot::fromTop() = c.top;
    EXPECT_EQ(FloatingTicketPanel::windowRect(c.area), c.want) << c.name;
  }
  // A short chart area scrolls a ticket given at least 360 px.
  FloatingTicketSpot::fromRight() = 8;
  // The table above left its last case in the static position, so it is put back before a real
  // panel is built.
  FloatingTicketSpot::fromTop() = 8;
  TicketDockController dock({});
  QWidget pane;
  pane.resize(900, 300);
  dock.show(QStringLiteral("EURUSD"), builder());
  FloatingTicketPanel floating(dock, &pane);
  EXPECT_EQ(floating.height(), 284);
  EXPECT_GE(floating.scroll()->widget()->minimumHeight(), 360);
  floating.dragBy(1000, 0);  // to the far right: stops at 0
  EXPECT_EQ(FloatingTicketSpot::fromRight(), 0);
  // QRect::right() is left + width - 1, so touching the pane's edge means width - 1.
  EXPECT_EQ(floating.geometry().right(), pane.width() - 1);
  // The ticket under the grip is clipped to the window's rounded corners,
  // and stays so as the window's size changes.
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  // The two heights cover both outcomes: 300 leaves a 284 px window, too short for the 360 px
  // ticket, while 700 leaves 640 px and needs no scrolling.
  for (const QSize area : {QSize(900, 300), QSize(900, 700)}) {
    pane.resize(area);
    QTest::qWait(10);
    auto* body = floating.findChild<QkScrollEdgeFades*>(QStringLiteral("ticket-floating-body"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->controller(), floating.scroll());
    const QRegion clip = body->mask();
    // A widget without a mask returns an empty region, which would let the corner checks below
    // pass for nothing.
    ASSERT_FALSE(clip.isEmpty()) << area.height();
    EXPECT_EQ(clip.boundingRect(), body->rect());
    // Only the bottom corners are cut. The top left one stays square, and the middle of the bottom
    // edge stays inside.
    EXPECT_FALSE(clip.contains(QPoint(0, body->height() - 1))) << area.height();
    EXPECT_FALSE(clip.contains(QPoint(body->width() - 1, body->height() - 1))) << area.height();
    EXPECT_TRUE(clip.contains(QPoint(0, 0)));
    EXPECT_TRUE(clip.contains(QPoint(body->width() / 2, body->height() - 1)));
    // Taller than the window, the ticket fades out at the bottom edge
    // instead of being cut there.
    const bool scrolls = floating.scroll()->verticalScrollBar()->maximum() > 0;
    EXPECT_EQ(scrolls, area.height() == 300);
    EXPECT_EQ(body->endFadeShown(), scrolls);
  }
}

TEST(LayoutToastTest, GeometryAndTwoStyleText) {
  struct Case {
    double w, e;
    LayoutToastGeometry want;
  };
  // The first wanted number is the smaller of 520 and w - 2 * (w - e); the next two are half of
  // what is left of w. For 1000 and 640: 1000 - 720 = 280, then (1000 - 280) / 2 = 360.
  const Case cases[] = {
      {1600, 1240, {520, 540, 540, 42}},
      {1000, 984, {520, 240, 240, 42}},
      {600, 584, {520, 40, 40, 42}},
      {1000, 640, {280, 360, 360, 42}},
      {400, 384, {368, 16, 16, 42}},
  };
  for (const Case& c : cases) EXPECT_EQ(layoutToastGeometry(c.w, c.e), c.want) << c.w << " " << c.e;

  using Split = std::optional<std::pair<QString, QString>>;
  EXPECT_EQ(splitLayoutToastText(QStringLiteral("Layout reset. Sizes are back to default.")),
            Split(std::pair{QStringLiteral("Layout reset."), QStringLiteral("Sizes are back to default.")}));
  // The full-width stop ends a sentence with no space after it.
  EXPECT_EQ(splitLayoutToastText(QStringLiteral("版面已重設。尺寸已恢復預設。")),
            Split(std::pair{QStringLiteral("版面已重設。"), QStringLiteral("尺寸已恢復預設。")}));
  // An empty result means the text has no two parts to style separately. A line break ahead of the
  // first stop gives the same, although a stop and a space follow later.
  EXPECT_EQ(splitLayoutToastText(QStringLiteral("No end here")), Split());
  EXPECT_EQ(splitLayoutToastText(QStringLiteral("First line\nSecond. line")), Split());
}

TEST(NavigationSafetyNetTest, RecordsTheLastTenEventsAndRestoresAnEmptiedNavigatorOnce) {
  QStringList logged;
  int restores = 0;
  Navigator nav([](const QString& name) -> std::optional<PageRoute> {
    return instantRoute(name, [](QWidget* parent) { return new QWidget(parent); });
  });
  // The restore callback changes the very navigator being watched, so the test also shows that a
  // restore does not set off another one.
  NavigationSafetyNet net([&] { ++restores, nav.replaceAll(QStringLiteral("/")); },
                          [&](const QString& l) { logged << l; });
  net.attach(&nav);
  // Twelve pushes into ten places drop /p0 and /p1. The query and fragment are left out of the
  // recorded names, so /p2?x=1#y is kept as /p2.
  for (int i = 0; i < 12; ++i) nav.push(QStringLiteral("/p%1?x=1#y").arg(i));
  pump();
  const QStringList events = net.events();
  ASSERT_EQ(events.size(), 10);
  EXPECT_TRUE(events.first().endsWith(QStringLiteral(" push /p2 over /p1")));
  EXPECT_TRUE(events.last().endsWith(QStringLiteral(" push /p11 over /p10")));
  EXPECT_EQ(events.last().mid(2, 1), QStringLiteral(":"));
  EXPECT_TRUE(logged.isEmpty());
  // Emptied in one burst: one check, one restore.
  while (nav.depth() > 0) nav.pop();
  pump();
  // A second turn of the event loop gives a repeated restore the chance to show.
  pump();
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(nav.routeNames(), QStringList{QStringLiteral("/")});
  // One heading plus ten events. The pops have pushed out the records of the pushes, so the last
  // line is the pop of /p0.
  ASSERT_EQ(logged.size(), 11);
  EXPECT_EQ(logged.first(),
            QStringLiteral("NAVIGATOR EMPTY: the app had no route; putting one back. The last 10 navigation events, "
                           "oldest first:"));
  EXPECT_TRUE(logged[10].startsWith(QStringLiteral("nav: ")));
  EXPECT_TRUE(logged[10].endsWith(QStringLiteral(" pop /p0 back to nothing")));
  EXPECT_EQ(NavigationSafetyNet::_name(nullptr), QStringLiteral("nothing"));
  const QString longName(70, u'a');
  EXPECT_EQ(NavigationSafetyNet::_name(&longName).size(), 60);
}

TEST(CloseMenusOnThemeTest, ALightDarkSwitchClosesAPopUpButNotADialog) {
  QWidget root;
  root.resize(800, 600);
  QkThemeHost* host = QkThemeHost::install(&root, AppTheme::dark(0xff3b82f6));
  auto* nav = new Navigator([](const QString& name) -> std::optional<PageRoute> {
    return instantRoute(name, [](QWidget* parent) { return new QWidget(parent); });
  });
  nav->replaceAll(QStringLiteral("/"));
  auto* guard = new CloseMenusOnTheme(nav, nav, &root);
  guard->setGeometry(root.rect());
  int switches = 0;
  // Counts brightness switches as the page sees them; a new accent alone must leave it at 0.
  QObject::connect(ThemeChangeScope::maybeOf(nav->currentPage()), &ThemeChanges::changed, [&] { ++switches; });
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

  // The same brightness with another accent closes nothing.
  QMenu menu;
  menu.addAction(QStringLiteral("One"));
  menu.popup(root.mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
  host->setTheme(AppTheme::dark(0xffef4444));
  // Nothing can be awaited when nothing should happen, so the loop simply runs for a while before
  // the check.
  pump(20);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(switches, 0);
  // The accent stays as it was, leaving brightness as the difference that closes the menu.
  host->setTheme(AppTheme::light(0xffef4444));
  ASSERT_TRUE(waitFor([&] { return !menu.isVisible(); }));
  EXPECT_EQ(switches, 1);

  QkRoute* dialog = showQkDialog(nav->currentPage(), [](QWidget* parent) { return new QWidget(parent); });
  ASSERT_NE(dialog, nullptr);
  host->setTheme(AppTheme::dark(0xffef4444));
  // Waiting for the second switch proves that the change has reached the page before the dialog is
  // found still open.
  ASSERT_TRUE(waitFor([&] { return switches == 2; }));
  EXPECT_FALSE(dialog->isClosing());
  EXPECT_EQ(QkRouteStack::of(root.window())->top(), dialog);
}

}  // namespace
}  // namespace qk
