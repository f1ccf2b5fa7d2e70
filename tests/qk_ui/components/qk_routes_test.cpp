/*
 * Opens dialogs, action sheets and plain sheets over a test window and checks how they stack, take
 * focus, dim the screen and report their result. Each one is a route on the window's stack, and a
 * widget inside it can close it through popOwnRoute only while that route is topmost. Escape or a
 * tap on the barrier closes a dismissible route with an empty value. Menus are tested at the end
 * as ordinary child widgets, without a route.
 */
#include "qk_ui/components/qk_routes.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "qk_ui/components/qk_action_sheet.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_menu.h"

namespace qk {
namespace {

// Its hint of 300 is taller than a sheet may be by default in a window 360 high, so the sheet's
// limit decides the height and not the content.
class TallContent : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {200, 300}; }
};

// Two fields, because a dismissed route also reports: done is then true while value stays empty.
// Looking at value alone could not tell that from a route still open.
struct Outcome {
  bool done = false;
  std::optional<QVariant> value;
};

class QkRoutesTest : public test::KitWindow {
 protected:
  void SetUp() override {
    KitWindow::SetUp();
    QkMotion::setReduceMotion(true);  // no transitions: deterministic geometry
    opener = new QkButton("Open", QkButtonVariant::primary, window.get());
    opener->setOnPressed([] {});
    opener->move(10, 10);
    opener->show();
  }
  // A dialog holding one button; returns the button.
  QkButton* openDialog(Outcome& out, bool dismissible = true) {
    // Filled in by the builder through a reference, so showQkDialog has to run the builder before
    // it returns; otherwise the caller would get null.
    QkButton* inner = nullptr;
    QkRoute* r = showQkDialog(
        opener,
        [&inner](QWidget* parent) {
          auto* box = new QWidget(parent);
          box->setObjectName("dialog-box");
          box->setFixedSize(200, 120);
          inner = new QkButton("OK", QkButtonVariant::primary, box);
          inner->setOnPressed([] {});
          inner->move(20, 40);
          return box;
        },
        dismissible);
    r->onClosed([&out](std::optional<QVariant> v) {
      out.done = true;
      out.value = v;
    });
    return inner;
  }
  QkRouteStack* stack() { return QkRouteStack::of(window.get()); }
  QkButton* opener = nullptr;
};

TEST_F(QkRoutesTest, PopOwnRouteClosesOnlyTheTopmostOnce) {
  Outcome out;
  QkButton* inner = openDialog(out);
  ASSERT_EQ(stack()->routes().size(), 1);
  QkRoute* route = stack()->top();
  EXPECT_EQ(route->geometry(), window->rect());
  // The 200 x 120 box is centred in the 480 x 360 window: (480 - 200) / 2 = 140 and (360 - 120) /
  // 2 = 120.
  EXPECT_EQ(route->content()->geometry(), QRect(140, 120, 200, 120));
  // The opener lies in the window itself and not in a route, so there is nothing for it to close,
  // even with a dialog open above it.
  EXPECT_FALSE(popOwnRoute(opener));  // the window's own screen
  EXPECT_TRUE(popOwnRoute(inner, QVariant(42)));
  // The route has already closed, so this call is refused and 43 cannot replace the 42 that was
  // reported.
  EXPECT_FALSE(popOwnRoute(inner, QVariant(43)));
  EXPECT_TRUE(out.done);
  ASSERT_TRUE(out.value.has_value());
  EXPECT_EQ(out.value->toInt(), 42);
  EXPECT_TRUE(stack()->routes().isEmpty());
  EXPECT_FALSE(popOwnRoute(nullptr));
}

TEST_F(QkRoutesTest, LowerRouteCannotPopWhileCovered) {
  Outcome first, second;
  QkButton* lower = openDialog(first);
  QkButton* upper = openDialog(second);
  EXPECT_FALSE(popOwnRoute(lower));
  EXPECT_FALSE(first.done);
  EXPECT_TRUE(popOwnRoute(upper));
  EXPECT_TRUE(popOwnRoute(lower));
  // Popping without a value reports an empty one, the same as a dismissal.
  EXPECT_FALSE(second.value.has_value());
}

TEST_F(QkRoutesTest, EscapeAndBarrierTapsDismissWhenAllowed) {
  Outcome out;
  openDialog(out);
  QkRoute* route = stack()->top();
  EXPECT_TRUE(route->hasFocus());
  // A tap inside the content does not close it; a tap outside does.
  test::clickAt(window.get(), QPoint(150, 130));
  // The box spans x 140 to 339 and y 120 to 239, so the tap at (150, 130) hits it but misses the
  // button, which starts at (160, 160).
  EXPECT_FALSE(out.done);
  test::clickAt(window.get(), QPoint(20, 20));
  EXPECT_TRUE(out.done);
  EXPECT_FALSE(out.value.has_value());
  // Focus may return to the opener or to nothing; it must not stay on a widget of the closed
  // route.
  EXPECT_TRUE(opener->hasFocus() || !window->focusWidget());

  Outcome esc;
  QkButton* inner = openDialog(esc);
  inner->setFocus();
  // Sent to the button and not to the route, so Escape has to work while a child holds the focus.
  QTest::keyClick(inner, Qt::Key_Escape);
  EXPECT_TRUE(esc.done);
  EXPECT_FALSE(esc.value.has_value());

  Outcome sticky;
  // A route that is not dismissible ignores Escape and barrier taps, but its own content can still
  // close it.
  QkButton* stuck = openDialog(sticky, /*dismissible=*/false);
  QTest::keyClick(stack()->top(), Qt::Key_Escape);
  test::clickAt(window.get(), QPoint(20, 20));
  EXPECT_FALSE(sticky.done);
  EXPECT_TRUE(popOwnRoute(stuck));
}

TEST_F(QkRoutesTest, TabStaysInsideTheRoute) {
  Outcome out;
  QkButton* inner = openDialog(out);
  // Added to the box after the dialog has opened, so the Tab order has to take in late children.
  // The second Tab wraps from here back to the first button instead of reaching the opener.
  auto* second = new QkButton("Cancel", QkButtonVariant::secondary, inner->parentWidget());
  second->setOnPressed([] {});
  second->move(110, 40);
  second->show();
  inner->setFocus(Qt::TabFocusReason);
  QTest::keyClick(inner, Qt::Key_Tab);
  EXPECT_TRUE(second->hasFocus());
  QTest::keyClick(second, Qt::Key_Tab);
  EXPECT_TRUE(inner->hasFocus());
  EXPECT_FALSE(opener->hasFocus());
}

TEST_F(QkRoutesTest, DialogScrimFollowsTheTheme) {
  Outcome out;
  openDialog(out);
  QkRoute* route = stack()->top();
  auto* scrim = route->findChild<QWidget*>("qk-live-scrim");
  ASSERT_NE(scrim, nullptr);
  // The scrim must let the mouse through, or it would swallow the taps meant for the barrier.
  EXPECT_TRUE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(route->barrierColor(), tokens().scrim);
  // Barrier and live scrim both dim the screen.
  const QRgb darkPx = test::grabImage(window.get()).pixel(460, 340);
  // The pixel at (460, 340) is outside the box, so it shows the background under two equal layers.
  // The colour is blended once for the barrier and again for the scrim, with the alpha taken from
  // the token's top byte.
  const QRgb once = test::over(tokens().bg, tokens().scrim & 0xFFFFFF, qAlpha(tokens().scrim) / 255.0);
  EXPECT_TRUE(test::near(darkPx, test::over(once, tokens().scrim & 0xFFFFFF, qAlpha(tokens().scrim) / 255.0), 3));
  controller.set(QkThemeMode::light);
  EXPECT_EQ(route->barrierColor(), 0x61101418u);
  const QRgb lightPx = test::grabImage(window.get()).pixel(460, 340);
  const QRgb l1 = test::over(tokens().bg, 0x101418, 0x61 / 255.0);
  EXPECT_TRUE(test::near(lightPx, test::over(l1, 0x101418, 0x61 / 255.0), 3));
}

TEST_F(QkRoutesTest, SheetBarrierIsLive) {
  QkSheetOptions opts;
  opts.backgroundColor = QColor(Qt::transparent);
  opts.isScrollControlled = true;
  QkRoute* r = showQkSheet(
      opener,
      [](QWidget* parent) {
        auto* w = new QWidget(parent);
        w->setFixedHeight(100);
        return w;
      },
      opts);
  // Nothing painted yet: black at 54 %.
  EXPECT_FALSE(r->liveBarrierColor().has_value());
  EXPECT_EQ(r->barrierColor(), 0x8A000000u);
  // Painting is what gives the barrier its theme colour, so a grab comes before each check, after
  // the theme change as well.
  test::grabImage(window.get());
  EXPECT_EQ(r->barrierColor(), 0x9E030508u);
  controller.set(QkThemeMode::light);
  test::grabImage(window.get());
  EXPECT_EQ(r->barrierColor(), 0x61101418u);
  // The sheet sits at the bottom, 480 wide (under the 640 limit).
  EXPECT_EQ(r->content()->geometry(), QRect(0, 260, 480, 100));
  EXPECT_EQ(r->findChild<QWidget*>("qk-sheet-handle"), nullptr);
  QTest::keyClick(r, Qt::Key_Escape);
  EXPECT_TRUE(stack()->routes().isEmpty());
}

TEST_F(QkRoutesTest, SheetWithHandleAndOwnSurface) {
  QkSheetOptions opts;
  opts.showDragHandle = true;
  QkRoute* r = showQkSheet(
      opener,
      [](QWidget* parent) { return new TallContent(parent); },
      opts);
  // Not scroll-controlled: at most 9/16 of the height.
  EXPECT_EQ(r->content()->height(), 360 * 9 / 16);
  auto* handle = r->findChild<QWidget*>("qk-sheet-handle");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->y(), r->content()->y());
  const QImage img = test::grabImage(window.get());
  // The handle bar (38 x 5, 8 below the top) in borderStrong, on the overlay surface.
  EXPECT_TRUE(test::near(img.pixel(240, r->content()->y() + 10), tokens().borderStrong, 3));
  EXPECT_TRUE(test::near(img.pixel(240, r->content()->y() + 40), tokens().overlay, 3));
  test::clickAt(window.get(), QPoint(240, 20));
  EXPECT_TRUE(stack()->routes().isEmpty());
}

TEST_F(QkRoutesTest, AnimatedDialogClosesAndGoesAway) {
  // Turned back on before the dialog opens, since SetUp switched transitions off.
  QkMotion::setReduceMotion(false);
  Outcome out;
  QkButton* inner = openDialog(out);
  // Becomes null when the route is deleted, which lets the last wait see it go without touching
  // freed memory.
  QPointer<QkRoute> route = stack()->top();
  // The content carries a graphics effect while it opens; its removal marks the end of the opening
  // transition.
  ASSERT_TRUE(test::waitFor([&] { return route->content()->graphicsEffect() == nullptr; }));
  EXPECT_TRUE(popOwnRoute(inner, QVariant("x")));
  // The result arrives at the pop itself, before the closing transition has ended.
  EXPECT_TRUE(out.done);
  // Closing routes are no longer topmost, so a late tap does nothing.
  EXPECT_FALSE(popOwnRoute(inner));
  EXPECT_TRUE(test::waitFor([&] { return route.isNull(); }));
}

TEST_F(QkRoutesTest, ActionSheetReturnsTheChosenValue) {
  std::optional<QVariant> chosen;
  int results = 0;
  QList<ActionSheetItem> items = {
      {.label = "Today", .value = 1, .key = "period-today"},
      {.label = "Last week", .subtitle = "7 days", .value = 7, .key = "period-week", .selected = true},
  };
  QkRoute* r = showActionSheet(opener, "Cancel", items, "Period");
  r->onClosed([&](std::optional<QVariant> v) {
    chosen = v;
    ++results;
  });
  auto* week = r->findChild<QWidget*>("period-week");
  ASSERT_NE(week, nullptr);
  EXPECT_EQ(week->accessibleName(), "Last week. 7 days");
  EXPECT_EQ(week->height(), 56);
  QTest::mouseClick(week, Qt::LeftButton);
  // The row is used again after the click that closed the sheet, so the sheet must not be deleted
  // within that click.
  QTest::mouseClick(week, Qt::LeftButton);  // a second quick tap does nothing more
  EXPECT_EQ(results, 1);
  ASSERT_TRUE(chosen.has_value());
  // The result is the item's own value, 7, and not its index, 1.
  EXPECT_EQ(chosen->toInt(), 7);
}

TEST_F(QkRoutesTest, ActionSheetCancelsToNothing) {
  for (int way = 0; way < 3; ++way) {
    // Starts with a value, so an empty one at the end can only have come from the callback.
    std::optional<QVariant> chosen = QVariant(99);
    bool closed = false;
    QkRoute* r = showActionSheet(opener, "Cancel", {}, "Remove account");
    r->onClosed([&](std::optional<QVariant> v) {
      chosen = v;
      closed = true;
    });
    auto* cancel = r->findChild<QWidget*>("action-sheet-cancel");
    ASSERT_NE(cancel, nullptr);
    // No items: the title and the cancel row only.
    EXPECT_EQ(r->findChildren<QWidget*>("action-sheet-item").size(), 0);
    EXPECT_NE(r->findChild<QWidget*>("action-sheet-title"), nullptr);
    if (way == 0) QTest::mouseClick(cancel, Qt::LeftButton);
    if (way == 1) QTest::keyClick(r, Qt::Key_Escape);
    if (way == 2) test::clickAt(window.get(), QPoint(240, 10));
    EXPECT_TRUE(closed) << way;
    EXPECT_FALSE(chosen.has_value()) << way;
  }
}

TEST_F(QkRoutesTest, MenuRowsAndSelection) {
  int taps = 0;
  QList<QkMenuItem> items = {
      {.label = "Buy Limit", .hint = "2", .onTap = [&] { ++taps; }},
      {.label = "Sell Stop", .trailing = "−12.50", .trailingColor = tokens().sell,
       .onTap = [&] { ++taps; }, .enabled = false},
  };
  // The third argument is the index of the selected row, here the first.
  auto* menu = new QkMenu(44, items, 0, window.get());
  menu->move(100, 100);
  menu->resize(240, menu->sizeHint().height());
  menu->show();
  ASSERT_EQ(menu->rows().size(), 2);
  EXPECT_GE(menu->rows()[0]->height(), 44);
  EXPECT_EQ(menu->rows()[0]->x(), 6);
  QTest::mouseClick(menu->rows()[1], Qt::LeftButton);
  // Both rows raise the same counter, so a tap on the disabled one would show here.
  EXPECT_EQ(taps, 0);
  QTest::mouseClick(menu->rows()[0], Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(menu->isRowSelected(0));
  EXPECT_FALSE(menu->isRowSelected(1));
  // Index 5 is past the two rows, which selects none of them, just as leaving the index out does
  // below.
  QkMenu outside(34, items, 5);
  EXPECT_FALSE(outside.isRowSelected(0));
  EXPECT_FALSE(outside.isRowSelected(1));
  QkMenu none(34, items);
  EXPECT_FALSE(none.isRowSelected(0));
}

}  // namespace
}  // namespace qk
