/*
 * Types, steps and moves focus in a number field and checks its text, the values it hands up and
 * its look. FieldHarness records changes and submits but does not feed a change back, so the field
 * keeps the caller's last value until a test calls setValue(). Text that is no number is handed up
 * as a string.
 */
#include "chart/indicator_settings/indicator_number_field.h"

#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qk {
namespace {

// A field in a real window with a second focus target beside it.
struct FieldHarness {
  explicit FieldHarness(IndicatorNumberSpec number, IndicatorValue value) {
    window = std::make_unique<QWidget>();
    IndicatorNumberFieldSpec spec;
    spec.number = number;
    spec.label = "Period";
    spec.increaseLabel = "Increase Period";
    spec.decreaseLabel = "Decrease Period";
    spec.onChanged = [this](const IndicatorValue& v) { changes << v; };
    spec.onSubmit = [this] { ++submits; };
    field = new IndicatorNumberField(spec, value, window.get());
    other = new QLineEdit(window.get());
    other->move(0, 60);
    window->show();
    QApplication::setActiveWindow(window.get());
    // Starts with focus in the field, so that moving it to `other` later counts as leaving.
    field->edit()->setFocus();
  }
  void key(Qt::Key k) { QTest::keyClick(field->edit(), k); }

  std::unique_ptr<QWidget> window;
  IndicatorNumberField* field;
  QLineEdit* other;
  QList<IndicatorValue> changes;
  int submits = 0;
};

TEST(IndicatorNumberFieldWidget, ArrowsStepWithinBoundsAndReport) {
  FieldHarness h({.integer = true, .step = 1, .min = 1, .max = 1000}, int64_t(14));
  EXPECT_EQ(h.field->text(), "14");
  h.key(Qt::Key_Up);
  EXPECT_EQ(h.field->text(), "15");
  ASSERT_EQ(h.changes.size(), 1);
  EXPECT_EQ(h.changes[0], IndicatorValue(int64_t(15)));
  // Sets the text to the upper bound directly. The arrow key and the increase button must both
  // stay at 1000, and one decrease then gives 999.
  h.field->edit()->setText("1000");
  h.key(Qt::Key_Up);
  EXPECT_EQ(h.field->text(), "1000");
  h.field->increase()->click();
  h.field->decrease()->click();
  EXPECT_EQ(h.field->text(), "999");
  h.key(Qt::Key_Return);
  EXPECT_EQ(h.submits, 1);
  EXPECT_EQ(h.field->accessibleName(), "Period");
  EXPECT_EQ(h.field->increase()->accessibleName(), "Increase Period");
}

TEST(IndicatorNumberFieldWidget, TypingKeepsTheTextAndLeavingReformats) {
  FieldHarness h({.integer = false, .step = 0.1, .min = 0.1, .max = 20, .decimals = 2}, 2.0);
  EXPECT_EQ(h.field->text(), "2.00");
  h.field->edit()->selectAll();
  // The first key replaces the selected text and the "a" is refused, which leaves "2.5".
  QTest::keyClicks(h.field->edit(), "2a.5");
  EXPECT_EQ(h.field->text(), "2.5");
  ASSERT_FALSE(h.changes.isEmpty());
  EXPECT_EQ(h.changes.last(), IndicatorValue(2.5));
  // The caller hands the same value back: the typed text stays.
  h.field->setValue(2.5);
  EXPECT_EQ(h.field->text(), "2.5");
  // Leaving turns "2.5" into "2.50", the same value with two decimals, so it must not count as a
  // change.
  const int reported = int(h.changes.size());
  h.other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(h.field->text(), "2.50");
  EXPECT_EQ(h.changes.size(), reported);
  // Another value from outside replaces the text.
  h.field->setValue(3.0);
  EXPECT_EQ(h.field->text(), "3.00");
}

TEST(IndicatorNumberFieldWidget, UnreadableTextIsHandedUpAndInvalidShows) {
  FieldHarness h({.integer = true, .step = 1, .min = 1, .max = 1000}, int64_t(30));
  h.field->edit()->selectAll();
  // The second point is accepted although the field is for whole numbers. Judging the text is left
  // to the caller, who marks it through setInvalid().
  QTest::keyClicks(h.field->edit(), "1.2.3");
  ASSERT_FALSE(h.changes.isEmpty());
  EXPECT_EQ(h.changes.last(), IndicatorValue(QString("1.2.3")));
  const QkColorTokens& t = QkStyleContext::qk(h.field);
  EXPECT_EQ(h.field->look().border, t.accentText);
  // The field still has focus here, so the invalid look has to win over the focused one.
  h.field->setInvalid(true);
  EXPECT_EQ(h.field->look().border, t.textPrimary);
  EXPECT_FALSE(h.field->look().glow);
  // Stepping starts from the caller's value.
  h.key(Qt::Key_Up);
  // The caller's value is still 30, as "1.2.3" was not handed back, so one step up gives 31.
  EXPECT_EQ(h.field->text(), "31");
  // Leaving with text that is no number leaves it alone.
  h.field->edit()->setText("x");
  h.other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(h.field->text(), "x");
}

}  // namespace
}  // namespace qk
