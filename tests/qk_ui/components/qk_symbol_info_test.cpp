/*
 * Exercises the symbol information block when collapsed, expanded, limited in height, updated in
 * place and operated by mouse or keyboard. The tests start from the fixture's filled fields,
 * change some, hand them over with setFields() and read back geometry, named child widgets,
 * accessibility data or painted pixels. The block answers through callbacks that count into the
 * fixture. Height reports are waited for in the event loop, and a change to the local fields
 * reaches the block only through another setFields() call.
 */
#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "kit_fixture.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_symbol_info.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

class QkSymbolInfoTest : public test::KitWindow {
 protected:
  // Returned by value, so a test can alter its own copy, while the callbacks in every copy still
  // count into the same fixture members.
  QkSymbolInfoFields fields() {
    QkSymbolInfoFields f;
    f.title = "EURUSD · Euro vs US Dollar";
    f.lowText = "1.08012";
    f.highText = "1.09345";
    f.dayPosition = 0.5;
    f.rangeLabel = "Day range 1.08012 to 1.09345";
    f.lines = {{"Spread", false, {}, true, "1.2"},
               {"Contract", false, {}, false, "100,000 EUR"},
               {"Swap", true, "Swap long −6.1, short 1.2", true, "−6.1 / 1.2"}};
    f.notes = {"Trading closes Friday 21:55 server time.", "Prices are indicative."};
    f.specLabel = "Specification";
    f.toggleLabel = "Symbol information";
    f.onToggle = [this] { ++toggles; };
    f.onSpec = [this] { ++specs; };
    f.onHeight = [this](double h) { heights << h; };
    return f;
  }
  QkSymbolInfo* block(QkSymbolInfoFields f, int width = 260) {
    auto* b = new QkSymbolInfo(window.get());
    // The fields come before the geometry because the height hint is computed from them.
    b->setFields(std::move(f));
    b->setGeometry(0, 0, width, b->sizeHint().height());
    b->show();
    return b;
  }
  int toggles = 0;
  int specs = 0;
  QList<double> heights;
};

TEST_F(QkSymbolInfoTest, CollapsedIsTheTitleBarAndReportsExpandedHeightOnOpen) {
  QkSymbolInfoFields f = fields();
  f.collapsed = true;
  auto* b = block(f);
  // 29 px is the title's share in both states: the whole height when collapsed, and the part added
  // to the body's height when expanded.
  EXPECT_EQ(b->sizeHint().height(), 29);
  EXPECT_EQ(b->body(), nullptr);
  // The interface is read again after the block has been expanded, so the title bar widget must
  // survive that change; Qt drops an interface together with its widget.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b->titleBar());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), "Symbol information");
  EXPECT_TRUE(a->state().expandable);
  EXPECT_TRUE(a->state().collapsed);
  EXPECT_FALSE(a->state().expanded);
  QTest::mouseClick(b->titleBar(), Qt::LeftButton, {}, b->titleBar()->rect().center());
  // The click reaches the owner through onToggle. The block is opened below by new fields with
  // collapsed set to false.
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(heights.isEmpty());

  f.collapsed = false;
  b->setFields(f);
  // The test sets the geometry by hand, so it must apply the larger hint itself after expanding.
  b->resize(260, b->sizeHint().height());
  ASSERT_TRUE(test::waitFor([&] { return !heights.isEmpty(); }));
  EXPECT_EQ(heights.last(), b->body()->height() + 29);
  EXPECT_TRUE(a->state().expanded);
  EXPECT_NE(b->findChild<QWidget*>("symbol-info-note-0"), nullptr);
  EXPECT_NE(b->findChild<QWidget*>("symbol-info-note-1"), nullptr);
  EXPECT_NE(b->findChild<QWidget*>("day-range-bar"), nullptr);
}

TEST_F(QkSymbolInfoTest, MarkerClampsToTheBar) {
  struct Case {
    std::optional<double> position;
    std::optional<double> left;  // as a share of (bar width − 2)
  };
  // Positions outside 0 to 1 are clamped and a missing one hides the marker. The bar is 236 px
  // wide and the marker 2 px, so its left edge runs from 0 to 234; 0.25 gives 58.5.
  const Case cases[] = {{-0.4, 0.0}, {0.25, 0.25}, {1.7, 1.0}, {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    QkSymbolInfoFields f = fields();
    f.dayPosition = c.position;
    auto* b = block(f);
    auto* bar = b->findChild<QWidget*>("day-range-bar");
    auto* marker = b->findChild<QWidget*>("day-range-marker");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 10);
    EXPECT_EQ(bar->width(), 260 - 24);
    if (!c.left) {
      EXPECT_FALSE(b->markerLeft().has_value());
      // Without a position the marker widget still exists and is only hidden.
      EXPECT_FALSE(marker->isVisible());
    } else {
      ASSERT_TRUE(b->markerLeft().has_value());
      EXPECT_DOUBLE_EQ(*b->markerLeft(), (bar->width() - 2) * *c.left);
      EXPECT_EQ(marker->size(), QSize(2, 10));
    }
    // Removes this case's block from the window, so the blocks do not pile up on each other.
    delete b;
  }
}

TEST_F(QkSymbolInfoTest, LongValueShrinksInsteadOfOverflowing) {
  QkSymbolInfoFields f = fields();
  // Eighty wide letters cannot fit in a 200 px block at normal size.
  f.lines = {{"Session", false, {}, false, QString(80, QChar('W'))}};
  f.notes = {};
  auto* b = block(f, 200);
  auto* line = b->findChild<QWidget*>("symbol-info-line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->height(), 20);
  // Nothing is drawn past the line's right end or over the label.
  const QImage img = test::grabImage(b);
  // Moves the line's rectangle into the block's coordinates, which match the image's pixels as
  // long as one widget pixel is one image pixel.
  const QRect r(line->mapTo(b, QPoint(0, 0)), line->size());
  const QRgb surface = tokens().surface;
  int ink = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    // QRect::right() is the last column inside, so the one after it is the first that must stay
    // blank.
    EXPECT_TRUE(test::near(img.pixel(r.right() + 1, y), surface, 12)) << y;
    for (int x = r.right() - 30; x <= r.right(); ++x) ink += !test::near(img.pixel(x, y), surface, 12);
  }
  EXPECT_GT(ink, 0);  // the value is drawn, right-aligned
}

TEST_F(QkSymbolInfoTest, SmallMaxHeightScrollsTheBodyUnderTheTitle) {
  QkSymbolInfoFields f = fields();
  f.maxHeight = 90;
  auto* b = block(f);
  ASSERT_NE(b->scrollArea(), nullptr);
  EXPECT_LE(b->sizeHint().height(), 90);
  // The limit covers the title too, which leaves 61 px for the scroll area.
  EXPECT_EQ(b->scrollArea()->height(), 90 - 29);
  QScrollBar* bar = b->scrollArea()->verticalScrollBar();
  ASSERT_TRUE(test::waitFor([&] { return bar->maximum() > 0; }));
  ASSERT_TRUE(test::waitFor([&] { return !heights.isEmpty(); }));
  EXPECT_GT(heights.last(), 90);  // the full expanded height, not the limited one
  bar->setValue(bar->maximum());
  // The title lies outside the scroll area, so it stays in place with the body scrolled to its
  // end.
  EXPECT_EQ(b->titleBar()->y(), 1);
  // The scrolled-to link still takes clicks.
  test::pump();
  QkInfoHit* spec = b->specLink();
  QTest::mouseClick(spec, Qt::LeftButton, {}, spec->rect().center());
  EXPECT_EQ(specs, 1);

  // A roomy limit takes only the height the body needs.
  f.maxHeight = 2000;
  b->setFields(f);
  // The 2000 px limit is not reached, so the area shrinks to the body's own height at this width,
  // with nothing left to scroll.
  EXPECT_EQ(b->scrollArea()->height(), b->body()->layout()->totalHeightForWidth(260));
}

TEST_F(QkSymbolInfoTest, NewValuesKeepTheWidgetsNewStructureRebuilds) {
  QkSymbolInfoFields f = fields();
  auto* b = block(f);
  ASSERT_TRUE(test::waitFor([&] { return !heights.isEmpty(); }));
  // Kept for identity checks: the same pointers after setFields() mean the widgets were updated in
  // place, which keeps state such as focus and scroll position.
  QWidget* body = b->body();
  QWidget* line = b->findChild<QWidget*>("symbol-info-line");
  f.lines[0].value = "1.4";
  f.dayPosition = 0.9;
  b->setFields(f);
  EXPECT_EQ(b->body(), body);
  EXPECT_EQ(b->findChild<QWidget*>("symbol-info-line"), line);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), "Spread 1.4");
  // The marker's range is 260 - 24 - 2 = 234 px, so 0.9 puts it at 210.6.
  EXPECT_DOUBLE_EQ(*b->markerLeft(), (260 - 24 - 2) * 0.9);
  // A different number of notes changes the structure, so a new body is built. The old pointer is
  // only compared after that, never followed, and lookups start at the new body so that they
  // cannot match a note in the old one.
  f.notes.removeLast();
  b->setFields(f);
  EXPECT_NE(b->body(), body);
  EXPECT_EQ(b->body()->findChild<QWidget*>("symbol-info-note-1"), nullptr);
  EXPECT_NE(b->body()->findChild<QWidget*>("symbol-info-note-0"), nullptr);
}

TEST_F(QkSymbolInfoTest, SpecLinkHoverAndKeyboardRing) {
  auto* b = block(fields());
  QkInfoHit* spec = b->specLink();
  ASSERT_NE(spec, nullptr);
  test::pump();
  const QImage rest = test::grabImage(spec);
  EXPECT_TRUE(test::near(rest.pixel(2, rest.height() / 2), tokens().surface));
  // Hover is sent as an event, so the result does not depend on where the real cursor is.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), spec->mapToGlobal(QPointF(4, 4)));
  QApplication::sendEvent(spec, &enter);
  EXPECT_TRUE(spec->isHovered());
  const QImage hovered = test::grabImage(spec);
  EXPECT_TRUE(test::near(hovered.pixel(2, hovered.height() / 2), tokens().surfaceRaised));

  // The highlight mode belongs to one shared instance, so it is set here and not left to whatever
  // input came before.
  QkFocusHighlight::instance().setTraditional(true);
  spec->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(test::waitFor([&] { return spec->ringShown(); }));
  QTest::keyClick(spec, Qt::Key_Space);
  EXPECT_EQ(specs, 1);
  QTest::keyClick(spec, Qt::Key_Return);
  EXPECT_EQ(specs, 2);
  // The ring lies inside the box: its edge pixels keep the fill.
  const QImage ring = test::grabImage(spec);
  const QRgb accent = tokens().accentText;
  // Read one pixel in from the left edge. The wide tolerance of 40 leaves room for blending where
  // the ring meets the fill.
  EXPECT_TRUE(test::near(ring.pixel(1, ring.height() / 2), accent, 40));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(spec);
  EXPECT_EQ(a->text(QAccessible::Name), "Specification");
}

}  // namespace
}  // namespace qk
