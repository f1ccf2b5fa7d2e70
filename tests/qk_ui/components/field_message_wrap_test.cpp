// A field message that wraps onto more lines pushes the controls under the
// field down, in a plain column and in a scrolling column like the gate
// screens', in both themes.
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit_fixture.h"
#include "support/qt_wait.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "support/screen_check.h"

namespace qk {
namespace {

const QString kLongEn = QStringLiteral(
    "Add a capital letter, a small letter, a number and a symbol. Very common passwords are refused.");
const QString kLongZh = QStringLiteral("請輸入有效的電郵地址。密碼需要包含大寫字母、小寫字母、數字及符號，極常見的密碼會被拒絕。");

class FieldMessageWrap : public test::KitWindow {
 protected:
  void SetUp() override {
    KitWindow::SetUp();
    QkFonts::ensureRegistered();
  }

  struct Column {
    QWidget* root;       // the widget that is grabbed
    QWidget* column;     // the column holding the fields
    QkTextInput* first;  // the field with the message
    QkTextInput* second;
    QkButton* button;
  };

  // Two fields and a button in a column `width` wide, optionally inside a
  // resizable scroll area as on the gate screens.
  Column build(int width, bool scrolling) {
    auto* root = new QWidget(window.get());
    root->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget();
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(0);
    QkTextInputSpec a;
    a.label = QStringLiteral("Password");
    a.obscurable = true;
    auto* first = new QkTextInput(a, column);
    QkTextInputSpec b;
    b.label = QStringLiteral("Password again");
    auto* second = new QkTextInput(b, column);
    auto* button = new QkButton(QStringLiteral("Open account"), QkButtonVariant::primary, column);
    button->setExpand(true);
    v->addWidget(first);
    v->addSpacing(14);
    v->addWidget(second);
    v->addSpacing(20);
    v->addWidget(button);
    v->addStretch(1);
    if (scrolling) {
      auto* scroll = new QScrollArea(root);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setWidget(column);
      outer->addWidget(scroll);
    } else {
      outer->addWidget(column);
    }
    root->setGeometry(0, 0, width, 420);
    root->show();
    test::pump(20);
    return {root, column, first, second, button};
  }

  static QRect in(QWidget* w, QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint()), w->size()); }

  // Every line of the message is given room and nothing under the field
  // starts before the message ends.
  void expectPushedDown(const Column& c, const std::string& what) {
    QkFieldMessage* m = c.first->messageView();
    ASSERT_TRUE(m->isVisible()) << what;
    EXPECT_GE(m->height(), m->heightForWidth(m->width())) << what;
    const QRect msg = in(m, c.column);
    EXPECT_LE(msg.bottom(), in(c.first, c.column).bottom()) << what << ": message clipped by its field";
    EXPECT_LT(msg.bottom(), in(c.second, c.column).top()) << what;
    EXPECT_LT(in(c.second, c.column).bottom(), in(c.button, c.column).top()) << what;
  }
};

TEST_F(FieldMessageWrap, AWrappedMessagePushesTheNextControlDown) {
  struct Case {
    const char* name;
    QString message;
    int width;
    bool scrolling;
    QkThemeMode mode;
  };
  const QList<Case> cases = {
      {"en-plain-light", kLongEn, 280, false, QkThemeMode::light},
      {"en-scroll-dark", kLongEn, 280, true, QkThemeMode::dark},
      {"zh-scroll-light", kLongZh, 260, true, QkThemeMode::light},
      {"zh-plain-dark", kLongZh, 240, false, QkThemeMode::dark},
  };
  for (const Case& k : cases) {
    controller.set(k.mode);
    Column c = build(k.width, k.scrolling);
    const int oneLine = c.first->height();
    c.first->setMessage(QStringLiteral("Use at least 8 characters."), QkSeverity::neutral);
    test::pump(20);
    const int shortMessage = c.first->height();
    c.first->setMessage(k.message, QkSeverity::neutral);
    test::pump(20);
    EXPECT_GE(c.first->messageView()->heightForWidth(c.first->messageView()->width()),
              2 * int(c.first->messageView()->sizeHint().height()) - 2)
        << k.name << ": the case must wrap";
    expectPushedDown(c, k.name);
    EXPECT_GT(c.first->height(), shortMessage) << k.name;
    ASSERT_TRUE(test::checkedGrab(c.root).save(test::screenshotDir() + "/field-message-wrap-" + k.name + ".png"));
    // Back to no message: the field shrinks again.
    c.first->setMessage(QString(), QkSeverity::neutral);
    test::pump(20);
    EXPECT_EQ(c.first->height(), oneLine) << k.name;
    delete c.root;
  }
}

TEST_F(FieldMessageWrap, NarrowingTheColumnRewrapsTheMessage) {
  Column c = build(420, true);
  c.first->setMessage(kLongEn, QkSeverity::warning);
  test::pump(20);
  expectPushedDown(c, "wide");
  const int wide = c.first->height();
  c.root->resize(230, 420);
  test::pump(20);
  expectPushedDown(c, "narrow");
  EXPECT_GT(c.first->height(), wide);
}

}  // namespace
}  // namespace qk

namespace qk {
namespace {

// Handed more height than it needs, a field keeps its parts together at the
// top: the label stays right above the box and the message right under it.
TEST_F(FieldMessageWrap, ExtraHeightGoesBelowTheParts) {
  auto* tall = new QWidget(window.get());
  auto* v = new QVBoxLayout(tall);
  v->setContentsMargins(0, 0, 0, 0);
  QkTextInputSpec spec;
  spec.label = QStringLiteral("Email");
  spec.message = QStringLiteral("Enter a valid email address.");
  auto* field = new QkTextInput(spec, tall);
  v->addWidget(field);
  QkStepperFieldSpec stepper;
  stepper.message = QStringLiteral("Lots");
  auto* lots = new QkStepperField(stepper, tall);
  v->addWidget(lots);
  tall->setGeometry(0, 0, 300, 400);
  tall->show();
  test::pump(20);
  ASSERT_GT(field->height(), field->heightForWidth(field->width()));  // the layout hands out extra height
  QkFieldMessage* m = field->messageView();
  EXPECT_EQ(m->y(), field->box()->geometry().bottom() + 1 + 6);
  EXPECT_LE(field->box()->y(), 30);  // just the label above it
  EXPECT_EQ(lots->box()->y(), 0);
}

}  // namespace
}  // namespace qk
