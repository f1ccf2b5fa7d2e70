// Text input, stepper field, field message and the keyboard helper.
#include "qk_ui/components/qk_text_input.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/phone_keyboard_helper.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {
namespace {

// Stacks the tested widgets in a column under a plain line edit, so the window also holds a
// focusable widget that is not under test.
class QkTextInputTest : public test::KitWindow {
 protected:
  void SetUp() override {
    // Has to come first, since the column below is installed on the fixture's window.
    KitWindow::SetUp();
    column = new QVBoxLayout(window.get());
    other = new QLineEdit(window.get());
    column->addWidget(other);
  }
  // Adding to the column makes the window the widget's parent and owner. The pump then lets the
  // layout run, so geometry and visibility can be read straight after the call.
  template <typename T>
  T* add(T* w) {
    column->addWidget(w);
    test::pump();
    return w;
  }
  QVBoxLayout* column = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(QkTextInputTest, BorderAndGlowByState) {
  auto* input = add(new QkTextInput({.label = "Login", .hint = "Account number", .fieldKey = "login-field"}));
  const QkColorTokens& t = tokens();
  EXPECT_EQ(input->lineEdit()->objectName(), "login-field");
  // At rest the border is thin and has no accent. Focus changes colour, width and glow together,
  // so the three are checked as a set.
  EXPECT_EQ(input->box()->borderColor(), t.borderStrong);
  EXPECT_EQ(input->box()->borderWidth(), 1.0);
  input->lineEdit()->setFocus();
  test::pump();
  EXPECT_EQ(input->box()->borderColor(), t.accentText);
  EXPECT_EQ(input->box()->borderWidth(), 1.5);
  EXPECT_TRUE(input->box()->glowShown());
  auto* glow = window->findChild<QWidget*>("qk-field-glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_TRUE(glow->isVisible());
  // The glow's geometry is in the window's coordinates, not the input's: the box's rectangle moved
  // by the input's position and grown by 3 px on each side. An input that moves has to bring its
  // glow along.
  EXPECT_EQ(glow->geometry(), input->box()->geometry().translated(input->pos()).adjusted(-3, -3, 3, 3));

  // A message keeps the text-primary border and no glow even while focused.
  input->setMessage("Wrong password", QkSeverity::danger);
  test::pump();
  EXPECT_EQ(input->box()->borderColor(), t.textPrimary);
  EXPECT_EQ(input->box()->borderWidth(), 1.5);
  EXPECT_FALSE(input->box()->glowShown());
  EXPECT_FALSE(glow->isVisible());
  EXPECT_EQ(input->messageView()->color(), t.sell);
  // An empty text clears the message. The view is kept and hidden, so messageView() can still be
  // followed.
  input->setMessage("", QkSeverity::neutral);
  EXPECT_FALSE(input->messageView()->isVisible());
}

TEST_F(QkTextInputTest, TextColourFollowsTheThemeInForce) {
  // Made before it has a parent (under the default theme), then placed.
  auto* input = new QkTextInput({.label = "Login"});
  input->setText("1200345");
  add(input);
  // Both modes are tried, so at least one differs from the theme the field was created under; a
  // colour fixed at construction would fail.
  for (QkThemeMode m : {QkThemeMode::light, QkThemeMode::dark}) {
    controller.set(m);
    test::pump();
    // Painting the field now means the palette is read after any update made on the way to the
    // screen.
    input->lineEdit()->grab();
    EXPECT_EQ(input->lineEdit()->palette().color(QPalette::Text).rgba(), tokens().textPrimary);
  }
}

TEST_F(QkTextInputTest, SecretFieldToggle) {
  auto* input = add(new QkTextInput(
      {.label = "Password", .obscurable = true, .showLabel = "Show password", .hideLabel = "Hide password"}));
  input->setText("hunter2");
  EXPECT_TRUE(input->obscured());
  EXPECT_EQ(input->lineEdit()->echoMode(), QLineEdit::Password);
  // One bullet for each of the seven characters. QLineEdit asks the style for its mask character,
  // so this depends on a style that answers U+2022.
  EXPECT_EQ(input->lineEdit()->displayText(), QString(7, QChar(0x2022)));
  ASSERT_NE(input->toggle(), nullptr);
  // The name says what the next press will do, not the present state, so a hidden text goes with
  // the "show" label.
  EXPECT_EQ(input->toggle()->accessibleName(), "Show password");
  QTest::mouseClick(input->toggle(), Qt::LeftButton, {}, input->toggle()->rect().center());
  EXPECT_FALSE(input->obscured());
  EXPECT_EQ(input->lineEdit()->displayText(), "hunter2");
  EXPECT_EQ(input->toggle()->accessibleName(), "Hide password");
  // This second click hides the text again, the state from which the Space check below starts.
  QTest::mouseClick(input->toggle(), Qt::LeftButton, {}, input->toggle()->rect().center());
  EXPECT_EQ(input->toggle()->accessibleName(), "Show password");
  // Tab reaches the toggle after the text; Space flips it.
  input->lineEdit()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(input->lineEdit(), Qt::Key_Tab);
  test::pump();
  EXPECT_TRUE(input->toggle()->hasFocus());
  QTest::keyClick(input->toggle(), Qt::Key_Space);
  EXPECT_FALSE(input->obscured());
}

TEST_F(QkTextInputTest, ReadOnlyStillShowsTextAndTakesFocus) {
  // Switching enabled off makes the line edit read-only and does not disable the widget. A
  // disabled widget could not take focus, and its text could not be selected.
  auto* input = add(new QkTextInput({.label = "Server", .enabled = false}));
  input->setText("demo.example");
  input->lineEdit()->setFocus();
  test::pump();
  EXPECT_TRUE(input->lineEdit()->hasFocus());
  EXPECT_TRUE(input->lineEdit()->isReadOnly());
  QTest::keyClicks(input->lineEdit(), "x");
  EXPECT_EQ(input->text(), "demo.example");
}

TEST_F(QkTextInputTest, ChangedAndSubmitted) {
  QString changed, submitted;
  auto* input = add(new QkTextInput({.label = "Code",
                                     .onChanged = [&](const QString& s) { changed = s; },
                                     .onSubmitted = [&](const QString& s) { submitted = s; }}));
  input->lineEdit()->setFocus();
  // onChanged is called as the text grows, so only its last value is kept and compared;
  // onSubmitted waits for Return.
  QTest::keyClicks(input->lineEdit(), "123");
  QTest::keyClick(input->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(changed, "123");
  EXPECT_EQ(submitted, "123");
}

// A label with a help tip is no taller than a plain one, so two fields side
// by side in a grid row keep their boxes level and whole.
TEST_F(QkTextInputTest, TipLabelKeepsTheBoxLevelWithAPlainField) {
  auto* row = new QWidget;
  auto* grid = new QGridLayout(row);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* tipped = new QkTextInput({.label = "Password", .obscurable = true,
                                  .tip = AppTipSpec{"Password", "At least 8 characters."}});
  auto* plain = new QkTextInput({.label = "Password again", .obscurable = true});
  // Top alignment keeps each field at its own height. Stretched to the row's height, the two could
  // hide a difference between their labels.
  grid->addWidget(tipped, 0, 0, Qt::AlignTop);
  grid->addWidget(plain, 0, 1, Qt::AlignTop);
  // The row is laid out only once it is in the window, so nothing is measured before this.
  add(row);
  ASSERT_TRUE(tipped->tip());
  EXPECT_EQ(tipped->box()->y(), plain->box()->y());
  EXPECT_EQ(tipped->sizeHint().height(), plain->sizeHint().height());
  EXPECT_LE(tipped->box()->geometry().bottom(), tipped->rect().bottom());
  EXPECT_EQ(tipped->box()->height(), plain->box()->height());
  // The tip's glyph stays whole inside the field and beside the label.
  const QRect tip(tipped->tip()->mapTo(tipped, QPoint(0, 0)), tipped->tip()->size());
  // The centre must lie in the label's strip, between the field's top and the box. Only the centre
  // is tested, so the tip's own rectangle may be taller than that strip.
  EXPECT_GE(tip.center().y(), 0);
  EXPECT_LT(tip.center().y(), tipped->box()->y());
  EXPECT_GT(tipped->tip()->width(), 0);
}

TEST_F(QkTextInputTest, StepperButtonsAndDisabledState) {
  int down = 0, up = 0;
  auto* stepper = add(new QkStepperField({.decreaseLabel = "Less",
                                          .increaseLabel = "More",
                                          .onDecrease = [&] { ++down; },
                                          .onIncrease = [&] { ++up; },
                                          .fieldKey = "volume-field",
                                          .inputFormatter = new QRegularExpressionValidator(
                                              QRegularExpression("[0-9.]*"))}));
  // These are the sizes with no options set: a 44 px box, 36 px buttons and text size 17.
  EXPECT_EQ(stepper->box()->height(), 44);
  EXPECT_EQ(stepper->decreaseButton()->width(), 36);
  EXPECT_EQ(stepper->textSize(), 17);
  EXPECT_EQ(stepper->decreaseButton()->accessibleName(), "Less");
  QTest::mouseClick(stepper->increaseButton(), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(stepper->decreaseButton(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(up, 1);
  EXPECT_EQ(down, 1);
  stepper->lineEdit()->setFocus();
  // The validator judges the text each key would produce. "1a" does not match, so that key is
  // dropped and the rest still goes in, which leaves "1.5".
  QTest::keyClicks(stepper->lineEdit(), "1a.5");
  EXPECT_EQ(stepper->text(), "1.5");

  // Unlike the text input's enabled option, this really disables the line edit, and it also stops
  // the buttons from calling their actions.
  stepper->setEnabledState(false);
  QTest::mouseClick(stepper->increaseButton(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(up, 1) << "a disabled stepper ignores taps";
  EXPECT_FALSE(stepper->lineEdit()->isEnabled());

  // Large and compact are set together, so 56, 32 and 24 hold for the pair; the test does not tell
  // which option gives which number.
  auto* large = add(new QkStepperField({.size = QkFieldSize::large, .compact = true}));
  EXPECT_EQ(large->box()->height(), 56);
  EXPECT_EQ(large->increaseButton()->width(), 32);
  EXPECT_EQ(large->textSize(), 24);
  EXPECT_GT(large->decreaseButton()->x(), large->lineEdit()->x()) << "compact: buttons at the right";
}

TEST_F(QkTextInputTest, FieldMessageColours) {
  const QkColorTokens& t = tokens();
  auto* danger = add(new QkFieldMessage("Too small", QkSeverity::danger));
  // Danger shares the sell colour and neutral the normal text colour, while warning has a token of
  // its own.
  EXPECT_EQ(danger->color(), t.sell);
  auto* neutral = add(new QkFieldMessage("Fine", QkSeverity::neutral));
  EXPECT_EQ(neutral->color(), t.textPrimary);
  EXPECT_EQ(qkSeverityColor(window.get(), QkSeverity::warning), t.warning);

  // Glyph and text in the severity's colour, and a painted message stays
  // painted: drawing it schedules no further paint.
  auto* text = danger->findChild<QkTextView*>();
  ASSERT_NE(text, nullptr);
  QImage img = test::grabImage(danger);
  bool glyphInSell = false;
  // The glyph is looked for in the first 15 columns. Its edges blend with the background, so one
  // pixel close to the full colour is enough and both loops stop there.
  for (int x = 0; x < 15 && !glyphInSell; ++x)
    for (int y = 0; y < img.height() && !glyphInSell; ++y) glyphInSell = test::near(img.pixel(x, y), t.sell, 8);
  EXPECT_TRUE(glyphInSell);
  EXPECT_EQ(text->findChild<QWidget*>(), nullptr);
  // Counts paint events without changing them: returning false passes each event on to the widget,
  // while true would swallow the paint.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  // Paint events do not travel up to the parent, so the message and its text view each need the
  // filter.
  danger->installEventFilter(&counter);
  text->installEventFilter(&counter);
  danger->update();
  test::pump(30);
  // The baseline after the requested update. A paint handler that asked for another update would
  // keep the count climbing during the second, longer pump.
  const int first = counter.paints;
  EXPECT_GE(first, 1);
  test::pump(60);
  EXPECT_EQ(counter.paints, first);
  danger->removeEventFilter(&counter);
  text->removeEventFilter(&counter);
}

TEST_F(QkTextInputTest, KeyboardHelperOnDesktopAndAndroid) {
  auto* field = new QLineEdit();
  // The platform is passed in, so the desktop, Android and iOS behaviour can all be tested on one
  // host.
  auto* helper = new PhoneKeyboardHelper(field, window.get(), QkKeyboardPlatform::desktop);
  column->addWidget(helper);
  test::pump();
  EXPECT_EQ(helper->child(), field);
  field->setFocus();
  QTest::mouseClick(helper, Qt::LeftButton, {}, QPoint(helper->width() - 1, helper->height() - 1));
  EXPECT_TRUE(field->hasFocus()) << "the desktop keeps the focus on a tap outside";
  EXPECT_EQ(helper->doneBar(), nullptr);

  auto* content = new QWidget();
  content->setMinimumHeight(80);
  auto* phoneField = new QLineEdit(content);
  // A numeric field is what brings up the bar on iOS further down, so the null bar below shows
  // that Android has none even for numbers.
  phoneField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* android = new PhoneKeyboardHelper(content, window.get(), QkKeyboardPlatform::android);
  column->addWidget(android);
  test::pump();
  phoneField->setFocus();
  test::pump();
  // The corner lies outside the small line edit, so the click lands on the bare content around it.
  QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(content->width() - 2, content->height() - 2));
  EXPECT_FALSE(phoneField->hasFocus()) << "android closes the keyboard on a tap outside";
  EXPECT_EQ(android->doneBar(), nullptr);

  auto* iosContent = new QWidget();
  auto* price = new QLineEdit(iosContent);
  price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* mail = new QLineEdit(iosContent);
  mail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  mail->move(0, 40);
  auto* ios = new PhoneKeyboardHelper(iosContent, window.get(), QkKeyboardPlatform::ios);
  column->addWidget(ios);
  test::pump();
  price->setFocus();
  test::pump();
  // No keyboard height has been supplied here. Wanting the bar depends on the focused field alone,
  // while showing it also needs a keyboard, as the next test checks.
  EXPECT_TRUE(ios->doneBarWanted());
  EXPECT_EQ(ios->doneBar()->objectName(), "number-pad-done-bar");
  mail->setFocus();
  test::pump();
  EXPECT_FALSE(ios->doneBarWanted());
  // Changed while the e-mail field has the focus, so the helper meets the read-only state when the
  // focus comes back.
  price->setReadOnly(true);
  price->setFocus();
  test::pump();
  EXPECT_FALSE(ios->doneBarWanted()) << "a read-only numeric field shows no bar";
}

TEST_F(QkTextInputTest, DoneBarOnIosSitsOnTheKeyboard) {
  auto* content = new QWidget();
  content->setMinimumHeight(240);
  auto* price = new QLineEdit(content);
  price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* mail = new QLineEdit(content);
  mail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  mail->move(0, 40);
  auto* helper = new PhoneKeyboardHelper(content, window.get(), QkKeyboardPlatform::ios);
  // Shared with the helper, which outlives this body until the window goes.
  auto keyboard = std::make_shared<int>(0);
  // The helper reads the keyboard's height through this function. Writing a new number does not
  // notify it, so the test must call keyboardInsetChanged() afterwards.
  helper->setKeyboardInsetSource([keyboard] { return *keyboard; });
  auto insets = std::make_shared<QList<int>>();
  QObject::connect(helper, &PhoneKeyboardHelper::contentBottomInsetChanged,
                   [insets](int inset) { *insets << inset; });
  add(helper);

  price->setFocus();
  test::pump();
  EXPECT_TRUE(helper->doneBarWanted());
  EXPECT_FALSE(helper->doneBarShown()) << "no bar until the keyboard is up";
  *keyboard = 200;
  helper->keyboardInsetChanged();
  // Checked without a pump, so the bar has to appear during the call itself.
  ASSERT_TRUE(helper->doneBarShown());
  QWidget* bar = helper->doneBar();
  // The top is the helper's height less 244: 200 px of keyboard and the bar's own 44.
  EXPECT_EQ(bar->geometry(), QRect(0, helper->height() - 200 - 44, helper->width(), 44))
      << "full width, its bottom edge on the keyboard's top edge";
  EXPECT_EQ(helper->contentBottomInset(), 244) << "the content keeps clear of keyboard and bar";
  auto* done = bar->findChild<QkPressable*>("number-pad-done");
  ASSERT_NE(done, nullptr);
  // The button fills the last 88 px of the bar over its full height, which leaves the left part
  // free for the pixel checks below.
  EXPECT_EQ(done->geometry(), QRect(helper->width() - 88, 0, 88, 44));
  EXPECT_EQ(done->accessibleName(), "Done");
  const QImage img = test::grabImage(bar);
  const QkColorTokens& t = tokens();
  // Row 0 is the divider line blended over the raised surface by its own alpha; row 22, halfway
  // down, is the plain surface.
  EXPECT_TRUE(test::near(img.pixel(5, 0), test::over(t.surfaceRaised, t.divider, qAlpha(t.divider) / 255.0)));
  EXPECT_TRUE(test::near(img.pixel(5, 22), t.surfaceRaised));

  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  test::pump();
  EXPECT_FALSE(price->hasFocus()) << "Done closes the keyboard";
  EXPECT_FALSE(helper->doneBarShown());
  // The first report is 200 + 44 when the bar appears. Done removes only the bar's 44, because the
  // test's keyboard height still stands at 200. Nothing was reported before the keyboard came up.
  EXPECT_EQ(*insets, (QList<int>{244, 200}));

  // The keyboard height is still 200, so only the kind of field can keep the bar away now.
  mail->setFocus();
  test::pump();
  EXPECT_FALSE(helper->doneBarShown()) << "an e-mail field has a return key of its own";
  QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(content->width() - 2, content->height() - 2));
  EXPECT_FALSE(mail->hasFocus()) << "a tap outside the fields closes the keyboard";

  // The mark is set on the content after the helper was built and still counts, because the next
  // focus change asks again.
  OwnsDoneBar::mark(content);
  price->setFocus();
  test::pump();
  EXPECT_FALSE(helper->doneBarWanted()) << "a screen that draws its own bar gets none";

  // The scope and the helper both hang on this host, so the helper finds the Chinese locale there
  // and not the window's own.
  auto* zhHost = new QWidget(window.get());
  new LocalizationScope(zhHost, LocaleId{"zh", "Hant", ""});
  // Lives on the stack with a parent. It is destroyed at the end of the body, before the host, and
  // so leaves the host's child list in time and is not deleted twice.
  PhoneKeyboardHelper zh(new QWidget(), zhHost, QkKeyboardPlatform::ios);
  // On iOS the bar and its button exist before any field has the focus, so the label can be read
  // at once.
  EXPECT_EQ(zh.doneBar()->findChild<QkPressable*>("number-pad-done")->accessibleName(),
            QString::fromUtf8("完成"));
}

}  // namespace
}  // namespace qk
