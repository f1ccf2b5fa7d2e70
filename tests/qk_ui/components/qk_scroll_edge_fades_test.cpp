/*
 * Checks that fades at the edges of a scroll area follow its scroll position and let clicks
 * through, and that a wrapper reports its child area's size once per change. The fade tests put a
 * real scroll area in the fixture's window, move its scroll bar through the controller, then read
 * the fade flags, marker widgets and mask gradient. The first end fade is waited for after show(),
 * while later scroll changes are checked at once. The reporter tests rely on the callback being
 * deferred, so they pump the event loop before counting reports.
 */
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "kit_fixture.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

class QkScrollEdgeFadesTest : public test::KitWindow {
 protected:
  // A vertical list `contentHeight` tall in an area `areaHeight` tall.
  QkScrollEdgeFades* fades(int contentHeight, int areaHeight) {
    auto* f = new QkScrollEdgeFades(Qt::Vertical, "ticket-body", window.get());
    f->build([&](QWidget*, QScrollArea*) {
      auto* content = new QWidget();
      // The minimum height forces overflow: 1000 in an area of 200 leaves content to scroll to,
      // while 100 leaves none.
      content->setMinimumHeight(contentHeight);
      return content;
    });
    f->setGeometry(0, 0, 200, areaHeight);
    f->show();
    test::pump();
    return f;
  }
  static bool markerShown(QkScrollEdgeFades* f, const char* suffix) {
    // Markers are named after the scroll area's own name plus a suffix. A missing marker and a
    // hidden one both give false, and isVisible() also needs every ancestor to be shown.
    auto* m = f->findChild<QWidget*>(QString("ticket-body") + suffix);
    return m && m->isVisible();
  }
};

TEST_F(QkScrollEdgeFadesTest, FadesFollowTheScrollPosition) {
  QkScrollEdgeFades* f = fades(1000, 200);
  QScrollBar* bar = f->controller()->verticalScrollBar();
  ASSERT_TRUE(test::waitFor([&] { return f->endFadeShown(); }));
  EXPECT_FALSE(f->startFadeShown());
  EXPECT_TRUE(markerShown(f, "-fade-end"));
  EXPECT_FALSE(markerShown(f, "-fade-start"));
  EXPECT_EQ(f->findChild<QWidget*>("ticket-body-fade-end")->geometry(), QRect(0, 200 - 28, 200, 28));

  // 400 is neither end of the range, so both edges hide content. No pump follows, so the flags
  // must be updated while setValue() runs.
  bar->setValue(400);
  EXPECT_TRUE(f->startFadeShown());
  EXPECT_TRUE(f->endFadeShown());
  bar->setValue(bar->maximum());
  EXPECT_TRUE(f->startFadeShown());
  EXPECT_FALSE(f->endFadeShown());
  EXPECT_TRUE(markerShown(f, "-fade-start"));
  EXPECT_FALSE(markerShown(f, "-fade-end"));
  // The markers let the pointer through.
  EXPECT_TRUE(f->startMarker()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // The mask: transparent at the faded edge, opaque 28 px in.
  const QLinearGradient g = f->maskGradient();
  // At the bottom only the start fade is on, yet the gradient keeps four stops. The second lies at
  // 28 / 200 = 0.14 and the last is opaque because the end edge is not faded.
  const QGradientStops stops = g.stops();
  ASSERT_EQ(stops.size(), 4);
  EXPECT_EQ(stops[0].second.alpha(), 0);
  EXPECT_NEAR(stops[1].first, 28.0 / 200, 1e-9);
  EXPECT_EQ(stops[3].second.alpha(), 255);
}

TEST_F(QkScrollEdgeFadesTest, ShortContentShowsNoFadeAndSmallAreasFadeHalf) {
  QkScrollEdgeFades* f = fades(100, 200);
  // Absence cannot be waited for, so this gives a late update the chance to turn a fade on first.
  test::pump(10);
  EXPECT_FALSE(f->startFadeShown());
  EXPECT_FALSE(f->endFadeShown());
  // The fraction is 28 px over the extent, capped at one half so that two fades never overlap: 28
  // / 40 = 0.7 becomes 0.5, and 28 / 280 is 0.1. A zero extent gives 0 instead of a division by
  // zero.
  EXPECT_DOUBLE_EQ(QkScrollEdgeFades::fadeFraction(40), 0.5);
  EXPECT_DOUBLE_EQ(QkScrollEdgeFades::fadeFraction(56), 0.5);
  EXPECT_DOUBLE_EQ(QkScrollEdgeFades::fadeFraction(280), 0.1);
  EXPECT_DOUBLE_EQ(QkScrollEdgeFades::fadeFraction(0), 0);
}

TEST_F(QkScrollEdgeFadesTest, NestedScrollingChangesNoFade) {
  auto* f = new QkScrollEdgeFades(Qt::Vertical, "ticket-body", window.get());
  // Set inside the build callback, so it can be used only after that has run.
  QScrollArea* inner = nullptr;
  f->build([&](QWidget*, QScrollArea*) {
    auto* content = new QWidget();
    content->setMinimumHeight(1000);
    inner = new QScrollArea(content);
    auto* innerContent = new QWidget();
    innerContent->setMinimumHeight(800);
    inner->setWidget(innerContent);
    inner->setGeometry(0, 0, 180, 100);
    return content;
  });
  f->setGeometry(0, 0, 200, 200);
  f->show();
  ASSERT_TRUE(test::waitFor([&] { return f->endFadeShown(); }));
  // Only the inner area moves; the outer one is still at its top, so its start fade must stay off.
  inner->verticalScrollBar()->setValue(300);
  test::pump();
  EXPECT_FALSE(f->startFadeShown());
  EXPECT_TRUE(f->endFadeShown());
}

TEST_F(QkScrollEdgeFadesTest, ContentUnderTheFadesTakesClicks) {
  auto* f = new QkScrollEdgeFades(Qt::Vertical, "ticket-body", window.get());
  int clicks = 0;
  f->build([&](QWidget*, QScrollArea*) {
    auto* content = new QWidget();
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    auto* b = new QPushButton("Wide");
    b->setObjectName("wide-button");
    // With no margins the 600 px button fills the content, so the click count tells whether a
    // press got through at any point of the area.
    b->setMinimumHeight(600);
    QObject::connect(b, &QPushButton::clicked, [&] { ++clicks; });
    l->addWidget(b);
    return content;
  });
  f->setGeometry(0, 0, 200, 200);
  f->show();
  test::pump();
  // A click well inside the area, and one just left of the thumb's band.
  test::clickAt(window.get(), QPoint(100, 100));
  test::clickAt(window.get(), QPoint(200 - 12, 100));
  EXPECT_EQ(clicks, 2);
  // Inside the thumb's band but below the thumb (scrolled to the top).
  ASSERT_LT(f->thumb()->thumbRect().bottom(), 150);
  test::clickAt(window.get(), QPoint(200 - 4, 190));
  EXPECT_EQ(clicks, 3);
  // On the thumb: a drag scrolls instead.
  QScrollBar* bar = f->controller()->verticalScrollBar();
  // thumbRect() is in the thumb widget's own coordinates, as the mouse calls below need.
  const QPoint on = f->thumb()->thumbRect().center().toPoint();
  QTest::mousePress(f->thumb(), Qt::LeftButton, {}, on);
  QTest::mouseMove(f->thumb(), on + QPoint(0, 40));
  QTest::mouseRelease(f->thumb(), Qt::LeftButton, {}, on + QPoint(0, 40));
  EXPECT_GT(bar->value(), 0);
  EXPECT_EQ(clicks, 3);
  // The widget covers the whole 200 px track, from x 192; only the rectangle drawn in it moves.
  EXPECT_EQ(f->thumb()->geometry(), QRect(200 - 8, 0, 8, 200));
}

class SizeReporterTest : public test::KitWindow {};

TEST_F(SizeReporterTest, ReportsOncePerChangeAfterTheFrame) {
  QList<QSizeF> sizes;
  auto* r = new SizeReporter([&](QSizeF s) { sizes << s; }, window.get());
  auto* child = new QWidget();
  r->setChild(child);
  r->setGeometry(0, 0, 100, 40);
  r->show();
  EXPECT_TRUE(sizes.isEmpty());  // not during layout
  ASSERT_TRUE(test::waitFor([&] { return sizes.size() == 1; }));
  EXPECT_EQ(sizes[0], QSizeF(100, 40));
  // Layout requests and resizes to the same size must not count as changes.
  for (int i = 0; i < 5; ++i) {
    r->updateGeometry();
    r->resize(100, 40);
    test::pump();
  }
  EXPECT_EQ(sizes.size(), 1);
  r->resize(100, 41);
  ASSERT_TRUE(test::waitFor([&] { return sizes.size() == 2; }));
  EXPECT_EQ(sizes[1], QSizeF(100, 41));

  // A new action is used for the next change only.
  QList<QSizeF> other;
  // Swapping the action must not replay the last size, and the old action must hear nothing more:
  // sizes stays at 2 below.
  r->setOnSize([&](QSizeF s) { other << s; });
  test::pump(10);
  EXPECT_TRUE(other.isEmpty());
  r->resize(120, 41);
  ASSERT_TRUE(test::waitFor([&] { return other.size() == 1; }));
  EXPECT_EQ(sizes.size(), 2);
}

TEST_F(SizeReporterTest, RemovedBeforeTheFrameEndsReportsNothing) {
  int calls = 0;
  auto* r = new SizeReporter([&](QSizeF) { ++calls; }, window.get());
  r->setChild(new QWidget());
  r->setGeometry(0, 0, 80, 30);
  r->show();
  r->hide();
  // deleteLater() takes effect only in the event loop, so the pending report and the deletion meet
  // in the pump.
  r->deleteLater();
  test::pump(20);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qk
