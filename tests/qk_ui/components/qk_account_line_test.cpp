// Account line: the wrap point of the two-part line, the trailing group and
// the figure colours; lists and tags.
#include "qk_ui/components/qk_account_line.h"

#include <QTest>
#include <cmath>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "qk_ui/components/primitives.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {
namespace {

// Tests share the sample line built here: three leading and two trailing figures, owned by the
// fixture's window.
class QkAccountLineTest : public test::KitWindow {
 protected:
  QkAccountLine* line(const QString& currency = "USD") {
    auto* l = new QkAccountLine({{"Balance", "10,000.00"}, {"Equity", "10,120.40"}, {"Margin", "320.00"}},
                                {{"Free margin", "9,800.40"}, {"Level", "3,162 %", false, false, false, {}, "%"}},
                                currency, true, QkMarginState::normal, window.get());
    l->show();
    return l;
  }
};

TEST_F(QkAccountLineTest, WrapPointIsExactlyOnePixel) {
  QkAccountLine* l = line();
  QkLineWithTrailing* two = l->line();
  ASSERT_NE(two, nullptr);
  const int leadW = two->leading()->sizeHint().width();
  const int trailW = two->trailing()->sizeHint().width();
  // The expected width is built from the size hints of the two groups, so the test holds for
  // whatever font is in use; only the gap of 22 is a fixed number.
  const int fits = leadW + 22 + trailW;
  EXPECT_EQ(two->unboundedWidth(), fits) << "unbounded: leading + 22 + trailing";
  EXPECT_EQ(two->sizeHint().width(), fits);

  // The limit is inclusive: a width of exactly leading + 22 + trailing still holds one line, and
  // one pixel less wraps.
  EXPECT_FALSE(two->wrapsAt(fits));
  EXPECT_TRUE(two->wrapsAt(fits - 1));

  // Wide: one line, trailing against the right edge, both centred.
  QRectF lead, trail;
  QSizeF s = two->layoutFor(fits + 100, &lead, &trail);
  EXPECT_EQ(lead.left(), 0);
  // These are QRectF values, whose right() is the true edge, left plus width. With QRect the same
  // check would be off by one.
  EXPECT_EQ(trail.right(), fits + 100);
  EXPECT_NEAR(lead.center().y(), s.height() / 2, 0.01);
  EXPECT_NEAR(trail.center().y(), s.height() / 2, 0.01);

  // One pixel short: the trailing group moves under, 6 below, right-aligned,
  // and the leading figures wrap within the full width.
  const double W = fits - 1;
  s = two->layoutFor(W, &lead, &trail);
  // Since the trailing top equals the leading height plus 6, the leading group has to start at the
  // very top in the wrapped form.
  EXPECT_EQ(trail.top(), lead.height() + 6);
  EXPECT_EQ(trail.right(), W);
  EXPECT_EQ(s.width(), W);
  EXPECT_EQ(s.height(), lead.height() + 6 + trail.height());
  EXPECT_EQ(l->leadingGroup()->lineCountFor(W), 1) << "leading still fits on its own line";

  // Real widget geometry follows the rule.
  l->resize(fits + 24, l->heightForWidth(fits + 24));
  // The resize reaches the inner groups through the layout, so events have to run before their
  // positions are read.
  test::pump();
  EXPECT_EQ(two->trailing()->geometry().top(), two->leading()->geometry().top());
  // The account line takes 24 pixels of width for itself. At fits + 24 the two-part line inside
  // gets exactly its limit and stays on one line; at fits + 23 it is one pixel short and wraps.
  l->resize(fits + 23, l->heightForWidth(fits + 23));
  test::pump();
  EXPECT_GT(two->trailing()->geometry().top(), two->leading()->geometry().bottom());

  // Very narrow: the leading figures wrap into several lines.
  EXPECT_GT(l->leadingGroup()->lineCountFor(200), 1);
  // 224 outside leaves 200 inside, the width at which the check above expects several lines. The
  // 34 is a lower bound, not the exact height.
  EXPECT_GE(l->heightForWidth(224), 34);
}

// In every numbers font a figure is as wide as its text, and values that
// differ only in their digits measure the same.
TEST_F(QkAccountLineTest, FiguresAreAsWideAsTheirTextInEveryNumbersFont) {
  // The numbers font is shared by the whole process, so the current family and height are kept
  // here and put back at the end. The body uses EXPECT and not ASSERT, so a mismatch does not
  // leave early and skip the restore.
  const QString family = QkText::numberFamily();
  const double height = QkText::numberHeight();
  for (const char* f : {"Inter", "JetBrains Mono", "IBM Plex Mono", "Roboto Mono", "Source Code Pro"}) {
    QkText::setNumberFont(QString::fromLatin1(f), 1.3);
    for (const bool emphasis : {false, true}) {
      const QkAccountValue ones{"Equity", "11,111.11", false, false, emphasis};
      // Lives on the stack although the window is its parent. That works because it is destroyed
      // at the end of each pass, before the window, and takes itself off the parent's child list.
      QkAccountFigure figure(ones, "USD", window.get());
      // An emphasised figure is larger and heavier than a plain one, so each form is measured with
      // its own style.
      const QkTextStyle value = emphasis ? QkText::num(13, {.weight = 600}) : QkText::num(12);
      // The parts in order: label, a gap of 6, value, a gap of 4, currency. Changing either gap or
      // a text style in the figure means changing this sum.
      const double text = QkText::ui(12).width("Equity") + 6 + value.width("11,111.11") + 4 +
                          QkText::ui(9.36, {.weight = 500}).width("USD");
      // Text widths are fractions while a size hint is in whole pixels, so the sum is rounded up
      // once at the end: 100.2 gives 101, and the text is not cut.
      EXPECT_EQ(figure.sizeHint().width(), int(std::ceil(text))) << f << " emphasis " << emphasis;
      const QSize hint = figure.sizeHint();
      // In many proportional fonts a 1 is narrower than a 4, so going from all ones to all fours
      // would show at once if the digits were not of equal width.
      figure.setFigure({"Equity", "44,444.44", false, false, emphasis}, "USD");
      EXPECT_EQ(figure.sizeHint(), hint) << f << ": tabular figures";
      figure.setFigure({"Equity", "10,987.65", false, false, emphasis}, "USD");
      EXPECT_EQ(figure.sizeHint(), hint) << f;
    }
  }
  QkText::setNumberFont(family, height);
}

TEST_F(QkAccountLineTest, TrailingGroupAndUnits) {
  QkAccountLine* l = line();
  // Children are found in the order they were added, so index 1 is the last trailing figure.
  const auto figures = l->trailingGroup()->findChildren<QkAccountFigure*>();
  ASSERT_EQ(figures.size(), 2);
  EXPECT_EQ(figures[0]->unit(), "");
  EXPECT_EQ(figures[1]->unit(), "USD") << "the last trailing figure shows the account currency";

  // With no trailing figures but a currency, the trailing group is a plain text view holding the
  // code. That is why the cast is expected to succeed.
  auto* codeOnly = new QkAccountLine({{"Balance", "1.00"}}, {}, "EUR", true, QkMarginState::normal,
                                     window.get());
  auto* code = qobject_cast<QkTextView*>(codeOnly->trailingGroup());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->plainText(), "EUR");
  // With neither trailing figures nor a currency there is nothing to set against the right edge,
  // and both trailingGroup() and line() are null. Callers have to check before using them.
  auto* none = new QkAccountLine({{"Balance", "1.00"}}, {}, {}, true, QkMarginState::normal, window.get());
  EXPECT_EQ(none->trailingGroup(), nullptr);
  EXPECT_EQ(none->line(), nullptr);
  EXPECT_EQ(qkToString(QkMarginState::normal), "QkMarginState.normal");
}

// Counts paints of a widget and layout requests of its parent.
class EventCount : public QObject {
 public:
  // The figure must already have a parent widget, since the parent is used here without a check.
  // The counter owns neither of them.
  EventCount(QWidget* figure) : _figure(figure) {
    figure->installEventFilter(this);
    figure->parentWidget()->installEventFilter(this);
  }
  int paints = 0, layouts = 0;

 protected:
  // Two objects are watched, so one that is not the figure is its parent. Returning false passes
  // the event on, so counting does not change what the widgets do.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == _figure && e->type() == QEvent::Paint) ++paints;
    if (o != _figure && e->type() == QEvent::LayoutRequest) ++layouts;
    return false;
  }

 private:
  QWidget* _figure;
};

TEST_F(QkAccountLineTest, NewFiguresGoIntoTheLineInPlace) {
  QkAccountLine* l = line();
  window->resize(900, 80);
  l->setGeometry(0, 0, 900, l->heightForWidth(900));
  // Lets the first layout and paint finish. The geometry and hint read below are the baseline, and
  // the counter must not see that first round.
  test::pump(30);
  const auto lead = l->leadingGroup()->findChildren<QkAccountFigure*>();
  ASSERT_EQ(lead.size(), 3);
  QkAccountFigure* equity = lead[1];
  const QRect at = equity->geometry();
  const QSize hint = equity->sizeHint();
  EventCount count(equity);

  // The same digits count: a repaint of that figure, no new layout.
  QList<QkAccountValue> values{{"Balance", "10,000.00"}, {"Equity", "10,987.65"}, {"Margin", "320.00"}};
  const QList<QkAccountValue> trailing{{"Free margin", "9,800.40"}, {"Level", "3,162 %", false, false, false, {}, "%"}};
  ASSERT_TRUE(l->setValues(values, trailing, "USD"));
  test::pump(30);
  EXPECT_EQ(equity->figure().value, "10,987.65");
  EXPECT_EQ(equity->sizeHint(), hint) << "tabular figures: the same width";
  EXPECT_EQ(equity->geometry(), at);
  EXPECT_GE(count.paints, 1);
  // A child that calls updateGeometry() makes its parent receive a layout request. None may arrive
  // here, because the new value has the same number of digits and so the same hint.
  EXPECT_EQ(count.layouts, 0);
  // This compares pointers: setValues() has to update the existing figure widgets, not replace
  // them with new ones.
  EXPECT_EQ(l->leadingGroup()->findChildren<QkAccountFigure*>(), lead) << "the same figures";

  // Nothing changed: nothing repainted.
  count.paints = 0;
  ASSERT_TRUE(l->setValues(values, trailing, "USD"));
  test::pump(30);
  // Exactly zero is required, so setValues() has to compare old and new values and leave an equal
  // figure alone.
  EXPECT_EQ(count.paints, 0);

  // One more digit: the figure grows and the line lays out again.
  values[1].value = "110,987.65";
  // Going from 10,987.65 to 110,987.65 adds a digit, which equal digit widths cannot hide, so the
  // parent must be asked for a new layout.
  ASSERT_TRUE(l->setValues(values, trailing, "USD"));
  test::pump(30);
  EXPECT_GT(equity->sizeHint().width(), hint.width());
  EXPECT_EQ(equity->width(), equity->sizeHint().width());
  EXPECT_GE(count.layouts, 1);

  // Another shape is refused and changes nothing.
  EXPECT_FALSE(l->setValues(values.mid(0, 2), trailing, "USD"));
  // The shape is the number of figures on each side. The call above gives two leading figures
  // where there are three, and this one gives one trailing figure where there are two. A refusal
  // must come before any value is written, which the next two checks confirm.
  EXPECT_FALSE(l->setValues(values, trailing.mid(0, 1), "USD"));
  EXPECT_EQ(equity->figure().value, "110,987.65");
  EXPECT_EQ(l->trailingGroup()->findChildren<QkAccountFigure*>()[1]->unit(), "USD");

  // A new currency is the last figure's unit, taken in place.
  const auto trailingFigures = l->trailingGroup()->findChildren<QkAccountFigure*>();
  ASSERT_TRUE(l->setValues(values, trailing, "EUR"));
  EXPECT_EQ(l->trailingGroup()->findChildren<QkAccountFigure*>(), trailingFigures);
  EXPECT_EQ(trailingFigures[1]->unit(), "EUR");
  EXPECT_EQ(l->leadingGroup()->findChildren<QkAccountFigure*>(), lead);
}

// Without trailing figures the currency code is the trailing group: a new
// code is its text; a code that appears or goes is another shape.
TEST_F(QkAccountLineTest, CurrencyCodeAloneTakesANewCodeInPlace) {
  const QList<QkAccountValue> values{{"Balance", "10,000.00"}, {"Equity", "10,987.65"}};
  auto* l = new QkAccountLine(values, {}, "USD", true, QkMarginState::normal, window.get());
  auto* code = qobject_cast<QkTextView*>(l->trailingGroup());
  ASSERT_NE(code, nullptr);
  ASSERT_TRUE(l->setValues(values, {}, "EUR"));
  EXPECT_EQ(l->trailingGroup(), code);
  EXPECT_EQ(code->plainText(), "EUR");
  // An empty code would mean taking the trailing group away, so it is refused and the old text
  // stays.
  EXPECT_FALSE(l->setValues(values, {}, ""));
  EXPECT_EQ(code->plainText(), "EUR");

  auto* bare = new QkAccountLine(values, {}, "", true, QkMarginState::normal, window.get());
  EXPECT_EQ(bare->trailingGroup(), nullptr);
  EXPECT_FALSE(bare->setValues(values, {}, "USD"));
  // The opposite case of the refusal above: still no code is the same shape, so the call succeeds.
  EXPECT_TRUE(bare->setValues(values, {}, ""));
}

TEST_F(QkAccountLineTest, FigureColours) {
  const QkColorTokens& t = tokens();
  // Both flags are set to pin down their order: the warning colour wins over the muted one. With
  // neither flag, a colour of the value's own is used, and without that the primary text colour.
  QkAccountValue both{"Level", "80 %", true, true};
  EXPECT_EQ(qkAccountValueColour(window.get(), both), t.warning);
  QkAccountValue muted{"Credit", "0.00", false, true};
  EXPECT_EQ(qkAccountValueColour(window.get(), muted), t.textSecondary);
  QkAccountValue coloured{"P/L", "+5.00", false, false, false, t.buy};
  EXPECT_EQ(qkAccountValueColour(window.get(), coloured), t.buy);
  EXPECT_EQ(qkAccountValueColour(window.get(), QkAccountValue{"A", "1"}), t.textPrimary);
}

TEST_F(QkAccountLineTest, ListGroupDividersAndTags) {
  auto* one = new QkListGroup({new QkListRow("Only", nullptr)}, window.get());
  // Dividers lie between rows and not around them, so n rows have n - 1: one row has none, three
  // rows have two.
  EXPECT_EQ(one->dividerCount(), 0);
  auto* three = new QkListGroup({new QkListRow("A", nullptr), new QkListRow("B", nullptr),
                                 new QkListRow("C", nullptr)},
                                window.get());
  EXPECT_EQ(three->dividerCount(), 2);
  // A long label wraps and the row grows with it.
  auto* longRow = new QkListRow("A long label that needs more than one line in a narrow group", nullptr);
  EXPECT_GT(longRow->heightForWidth(160), 48);
  auto* row = new QkListRow("Row", nullptr, 48, window.get());
  row->adjustSize();
  EXPECT_GE(row->height(), 48);

  const QkColorTokens& t = tokens();
  QkTag warn({.text = "Delayed", .tone = QkTagTone::warning}, window.get());
  EXPECT_EQ(warn.contentColor(), t.warning);
  EXPECT_EQ(warn.fillColor(), t.tint(t.warning));
  QkTag neutral({.text = "Demo", .tone = QkTagTone::neutral}, window.get());
  EXPECT_EQ(neutral.contentColor(), t.textSecondary);
  QkTag strong({.text = "Demo", .tone = QkTagTone::neutral, .strong = true}, window.get());
  EXPECT_EQ(strong.contentColor(), t.textPrimary);
  QkTag spanned({.text = "3 alerts", .span = qkPlainSpans("3")}, window.get());
  // A span replaces what is drawn, while the accessible name keeps the full text. A shortened tag
  // thus still reads as "3 alerts" to a screen reader.
  EXPECT_EQ(spanned.shownText(), "3");
  EXPECT_EQ(spanned.accessibleName(), "3 alerts");
  EXPECT_EQ(qkToString(QkTagTone::accent), "QkTagTone.accent");
  EXPECT_GE(QkTag({.text = "x", .height = 24}).sizeHint().height(), 24);
}

TEST_F(QkAccountLineTest, SubScreenBackClosesItsRouteByPointerOrKeyboard) {
  QkMotion::setReduceMotion(true);
  // Both ways of pressing must end in the same closed route, so each pass opens a sheet of its own
  // and starts with fresh variables.
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "keyboard" : "pointer");
    QkSubScreen* screen = nullptr;
    bool closed = false;
    QkRoute* route = showQkSheet(window.get(), [&](QWidget* parent) {
      // Keeps the pointer and returns it in one step, because the route builds the screen and the
      // test has no other handle on its back button.
      return screen = new QkSubScreen("Funding", "Back", "funding-back", new QWidget(), parent);
    });
    route->onClosed([&](std::optional<QVariant>) { closed = true; });
    test::pump();
    ASSERT_NE(screen, nullptr);
    QkPressable* back = screen->backButton();
    EXPECT_EQ(back->objectName(), "funding-back");
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(back->size(), QSize(48, 48));
    if (byKey) {
      back->setFocus(Qt::TabFocusReason);
      QTest::keyClick(back, Qt::Key_Space);
    } else {
      QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    }
    // Lets the close finish while the variables captured by reference still exist. After this only
    // the flag is read, as the screen and its button may be gone with the route.
    test::pump();
    EXPECT_TRUE(closed);
  }
}

}  // namespace
}  // namespace qk
