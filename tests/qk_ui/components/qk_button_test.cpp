/*
 * Checks how a button's state follows from its action and its busy flag, and how that state shows
 * in opacity, cursor, focus and size. Buttons are made inside the fixture's window and start
 * without an action, so they are disabled until a test gives them one. Presses are sent as real
 * mouse and key events and counted in the action. Colours are read from a grab of the whole window
 * and compared with the current theme's tokens, so they include whatever lies beneath a
 * translucent button.
 */
#include "qk_ui/components/qk_button.h"

#include <QSignalSpy>
#include <QTest>

#include "kit_fixture.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk {
namespace {

using test::KitWindow;

class QkButtonTest : public KitWindow {
 protected:
  // Each button is put at the same spot, so a test that looks at or clicks several has to move the
  // others away. The size is taken from the hint once; a later change that alters the hint, such
  // as a key cap, needs another resize.
  QkButton* make(QkButtonVariant v, const QString& label = "Place order") {
    auto* b = new QkButton(label, v, window.get());
    b->move(40, 40);
    b->resize(b->sizeHint());
    b->show();
    return b;
  }
  // The point is given in the button's own coordinates and mapped to the window's, because the
  // image is of the window.
  QRgb pixelAt(QWidget* w, QPoint p) {
    return test::grabImage(window.get()).pixel(w->mapTo(window.get(), p));
  }
};

TEST_F(QkButtonTest, DisabledButtonIsDimmedAndInert) {
  QkButton* b = make(QkButtonVariant::primary);
  EXPECT_EQ(b->drawOpacity(), 0.45);
  EXPECT_FALSE(b->isActionEnabled());
  EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
  // The fill is the accent at 45 % over the window background.
  EXPECT_TRUE(test::near(pixelAt(b, {4, b->height() / 2}),
                         test::over(tokens().bg, tokens().accent, 0.45)));

  int calls = 0;
  QkButton* enabled = make(QkButtonVariant::primary, "Enabled");
  enabled->move(40, 100);
  enabled->setOnPressed([&] { ++calls; });
  EXPECT_EQ(enabled->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(enabled->drawOpacity(), 1.0);
  EXPECT_TRUE(test::near(pixelAt(enabled, {4, enabled->height() / 2}), tokens().accent));

  // A disabled button ignores taps and Enter.
  QTest::mouseClick(b, Qt::LeftButton);
  // Without this a disabled button has no focus policy and the keys below would not reach it. With
  // it, the button can hold focus and must still ignore them.
  b->setFocusableWhenDisabled(true);
  EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Return);
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);

  QTest::mouseClick(enabled, Qt::LeftButton);
  enabled->setFocus();
  QTest::keyClick(enabled, Qt::Key_Return);
  QTest::keyClick(enabled, Qt::Key_Enter);
  QTest::keyClick(enabled, Qt::Key_Space);
  // One click plus Return, Enter and Space make four. The earlier presses on the disabled button
  // added nothing.
  EXPECT_EQ(calls, 4);

  // Losing the action while focused gives up focus.
  enabled->setOnPressed({});
  EXPECT_FALSE(enabled->hasFocus());
}

TEST_F(QkButtonTest, BusyButtonKeepsFocusAndIgnoresPresses) {
  int calls = 0;
  QkButton* b = make(QkButtonVariant::secondary);
  b->setOnPressed([&] { ++calls; });
  b->setIcon(QkGlyph::check);
  // Focus is taken before the button turns busy, since the point is that turning busy does not
  // drop it.
  b->setFocus();
  ASSERT_TRUE(b->hasFocus());
  b->setBusy(true);
  EXPECT_TRUE(b->hasFocus());
  EXPECT_EQ(b->drawOpacity(), 1.0);
  EXPECT_TRUE(b->spinner()->isVisible());
  EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(b, Qt::LeftButton);
  QTest::keyClick(b, Qt::Key_Return);
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(b->hasFocus());
  EXPECT_TRUE(b->showFocus());
  EXPECT_TRUE(b->focusRing()->isVisible());

  // A busy button without an action stays at full opacity and focusable.
  b->setOnPressed({});
  EXPECT_EQ(b->drawOpacity(), 1.0);
  EXPECT_TRUE(b->hasFocus());
  b->setBusy(false);
  // While busy, the missing action had no effect. Once busy ends, the button counts as disabled
  // and has to give up focus.
  EXPECT_FALSE(b->hasFocus());
  EXPECT_FALSE(b->spinner()->isVisible());
}

TEST_F(QkButtonTest, BusyButtonWithoutIconShowsSpinnerBesideLabel) {
  QkButton* b = make(QkButtonVariant::primary);
  b->setOnPressed([] {});
  // The idle hint is kept for comparison: if the size changed with the spinner, a press would
  // shift the controls beside it.
  const QSize idle = b->sizeHint();
  b->setBusy(true);
  // Size is measured over both forms: no jump when the spinner appears.
  EXPECT_EQ(b->sizeHint(), idle);
  const QRect spin = b->spinner()->geometry();
  EXPECT_GT(spin.left(), b->horizontalPadding() - 1);
  EXPECT_EQ(b->spinner()->size(), 14.0);  // text size 13 + 1
  b->setIconOnly(true);
  EXPECT_EQ(b->spinner()->size(), 17.0);  // text size 13 + 4
  EXPECT_EQ(b->sizeHint(), QSize(36, 36));
}

TEST_F(QkButtonTest, BorderComesOutOfThePadding) {
  struct Row {
    QkButtonVariant variant;
    double border;
    double padding;
  };
  // In each row border and padding add up to 13: 0 + 13, 1 + 12 and 2 + 11. A thicker border
  // therefore does not widen the button or move its label, and a new variant has to keep the same
  // sum.
  const Row rows[] = {{QkButtonVariant::primary, 0, 13},         {QkButtonVariant::secondary, 0, 13},
                      {QkButtonVariant::outlined, 1, 12},        {QkButtonVariant::warningOutlined, 2, 11},
                      {QkButtonVariant::ghost, 0, 13},           {QkButtonVariant::quiet, 0, 13}};
  QkButton* secondary = make(QkButtonVariant::secondary);
  for (const Row& r : rows) {
    QkButton* b = make(r.variant);
    for (double h : {26.0, 32.0, 44.0}) {
      b->setSizes(h, 13, 8);
      secondary->setSizes(h, 13, 8);
      EXPECT_EQ(b->borderWidth(), r.border);
      EXPECT_EQ(b->horizontalPadding(), r.padding);
      // Sizes are compared with a borderless button given the same height and label, so the check
      // does not depend on the font.
      EXPECT_EQ(b->sizeHint(), secondary->sizeHint()) << int(r.variant) << " at " << h;
      EXPECT_EQ(b->sizeHint().height(), int(h));
    }
    EXPECT_EQ(b->focusRing()->gap(), r.variant == QkButtonVariant::warningOutlined ? 3 : 2);
  }
}

TEST_F(QkButtonTest, OutlinedBorderAndKeyCapColours) {
  QkButton* b = make(QkButtonVariant::outlined);
  b->setOnPressed([] {});
  // Column 0 lies on the 1 pixel border, while column 3 is already past it and shows the fill.
  EXPECT_TRUE(test::near(pixelAt(b, {0, b->height() / 2}), tokens().divider, 3));
  EXPECT_TRUE(test::near(pixelAt(b, {3, b->height() / 2}), tokens().surface));

  QkButton* w = make(QkButtonVariant::warningOutlined);
  w->move(40, 100);
  w->setOnPressed([] {});
  // The border of this variant is 2 pixels wide, so column 1 is still inside it.
  EXPECT_TRUE(test::near(pixelAt(w, {1, w->height() / 2}), tokens().warning, 3));

  // A key cap on a primary button: no fill, translucent onAccent border.
  QkButton* p = make(QkButtonVariant::primary, "Buy");
  p->move(40, 160);
  p->setKeyCap("F9");
  p->setOnPressed([] {});
  p->resize(p->sizeHint());
  const QSizeF cap = QkKeyCap::measure("F9");
  // The cap ends where the right padding begins, so its left edge is the button width less the
  // padding and the cap's own width. The sample point is 2 pixels in from the cap's top left
  // corner, past the border; finding the accent there shows the cap has no fill.
  const int capLeft = int(p->width() - p->horizontalPadding() - cap.width());
  const QPoint inside(capLeft + 2, p->height() / 2 - int(cap.height() / 2) + 2);
  EXPECT_TRUE(test::near(pixelAt(p, inside), tokens().accent, 3));
}

TEST_F(QkButtonTest, FocusRingFollowsKeyboardFocus) {
  QkButton* a = make(QkButtonVariant::primary, "A");
  QkButton* c = make(QkButtonVariant::secondary, "B");
  c->move(200, 40);
  a->setOnPressed([] {});
  c->setOnPressed([] {});
  a->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(a->focusRing()->isVisible());
  // The ring belongs to the window and not to the button, as a child widget would be clipped to
  // the button's own area.
  EXPECT_EQ(a->focusRing()->parentWidget(), window.get());
  // The ring lies outside the button; the button's size is unchanged.
  EXPECT_EQ(a->focusRing()->geometry(), a->geometry().adjusted(-4, -4, 4, 4));
  EXPECT_EQ(a->size(), a->sizeHint());
  // Tab follows the order in which the buttons were created, so focus goes from the first to the
  // second.
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_TRUE(c->hasFocus());
  EXPECT_FALSE(a->focusRing()->isVisible());
  EXPECT_TRUE(c->focusRing()->isVisible());
  // The ring reaches 4 pixels out and leaves a gap of 2, so 3 pixels above the top edge is on the
  // ring itself.
  const QRgb ring = test::grabImage(window.get()).pixel(c->geometry().center().x(), c->geometry().top() - 3);
  EXPECT_TRUE(test::near(ring, tokens().accentText, 40));
}

TEST_F(QkButtonTest, ThemeSwitchRepaintsWithoutRebuilding) {
  QkButton* b = make(QkButtonVariant::secondary);
  b->setOnPressed([] {});
  const QPoint p(4, b->height() / 2);
  EXPECT_TRUE(test::near(pixelAt(b, p), tokens().surfaceRaised));
  controller.set(QkThemeMode::light);
  EXPECT_EQ(tokens().brightness, QkBrightness::light);
  // The tokens are read again here, so this compares with the light colour. The button is the same
  // object as before and has to repaint without being told.
  EXPECT_TRUE(test::near(pixelAt(b, p), tokens().surfaceRaised));
}

}  // namespace
}  // namespace qk
