// The shared screen check on screens made faulty on purpose, and on a sound one.

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_text.h"
#include "support/qt_wait.h"
#include "support/screen_check.h"

namespace qk::test {
namespace {

// Each test hands a built window to the shared check and reads the returned list of problems. An
// empty list means the screen passed.
class ScreenCheckTest : public KitWindow {
 protected:
  // Events are pumped first, so layout and show work still waiting in the queue is done before the
  // window is examined.
  QStringList problems() {
    pump(5);
    return screenProblems(window.get());
  }
  // Matches a part of a message, so a case can name just its fixed start, such as "overlap:".
  // Further problems in the list do not fail the case.
  static bool mentions(const QStringList& list, const QString& what) {
    for (const QString& p : list)
      if (p.contains(what)) return true;
    return false;
  }
};

class IconPanel : public QWidget {
 public:
  explicit IconPanel(char32_t glyph, QWidget* parent) : QWidget(parent), _glyph(glyph) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The code point goes to the icon painter as given, which lets a test ask for a glyph the font
    // does not have.
    qkDrawIcon(p, QRectF(rect()), _glyph, 16, Qt::white);
  }

 private:
  char32_t _glyph;
};

TEST_F(ScreenCheckTest, ASoundScreenPasses) {
  auto* column = new QVBoxLayout(window.get());
  auto* title = new QkTextView(QStringLiteral("Change password"), QkText::ui(17), QkColorRole::textPrimary);
  column->addWidget(title);
  auto* button = new QkButton(QStringLiteral("Log in"), QkButtonVariant::primary);
  button->setOnPressed([] {});
  column->addWidget(button);
  column->addWidget(new IconPanel(QkGlyph::check, window.get()));
  column->addStretch();
  // Comparing with an empty list, rather than checking isEmpty(), makes a failure print the
  // problems found.
  EXPECT_EQ(problems(), QStringList());
}

TEST_F(ScreenCheckTest, EachFaultIsFound) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> build;
    QString expected;
  };
  const Case cases[] = {
      {"a label cut at its width",
       [](QWidget* w) {
         auto* label = new QLabel(QStringLiteral("50001234 is the new login"), w);
         // No layout manages the label, so the 40 px width stands and 24 characters have to fit in
         // it.
         label->setGeometry(10, 10, 40, 20);
       },
       QStringLiteral("text cut: QLabel")},
      {"a one-line text view cut at its width",
       [](QWidget* w) {
         auto* v = new QkTextView(QStringLiteral("Login copied"), QkText::ui(14), QkColorRole::textPrimary, w);
         v->setMode(QkTextView::Mode::singleLine);
         v->setGeometry(10, 10, 30, 30);
       },
       QStringLiteral("text cut: qk::QkTextView")},
      {"a wrapped text view cut at its height",
       [](QWidget* w) {
         auto* v = new QkTextView(QStringLiteral("Saved to /home/user/Downloads/recovery-codes.txt and more"),
                                  QkText::ui(14), QkColorRole::textPrimary, w);
         // At 80 px the text wraps onto several lines, while 18 px of height has no room for them.
         v->setGeometry(10, 10, 80, 18);
       },
       QStringLiteral("text cut: qk::QkTextView")},
      {"a button narrower than its label",
       [](QWidget* w) {
         auto* b = new QkButton(QStringLiteral("Continue to the sign-up"), QkButtonVariant::primary, w);
         b->setGeometry(10, 10, 40, 40);
       },
       QStringLiteral("text cut: qk::QkButton")},
      {"two laid-out siblings on top of each other",
       [](QWidget* w) {
         auto* row = new QHBoxLayout(w);
         auto* a = new QkButton(QStringLiteral("A"), QkButtonVariant::primary);
         auto* b = new QkButton(QStringLiteral("B"), QkButtonVariant::primary);
         row->addWidget(a);
         row->addWidget(b);
         // Places both buttons at once. Without it a->geometry() would not yet hold the button's
         // place in the row, and the shifted copy given to b would be built on the wrong
         // rectangle.
         w->layout()->activate();
         b->setGeometry(a->geometry().translated(4, 0));
       },
       QStringLiteral("overlap:")},
      {"a widget beyond the window",
       [](QWidget* w) {
         auto* v = new QkTextView(QStringLiteral("Right"), QkText::ui(12), QkColorRole::textPrimary, w);
         v->setMode(QkTextView::Mode::elide);
         // In the 320 px window this spans x 300 to 360, so 40 px lie past the right edge.
         v->setGeometry(w->width() - 20, 10, 60, 20);
       },
       QStringLiteral("outside the window")},
      {"an icon the font lacks",
       [](QWidget* w) { (new IconPanel(0xE999, w))->setGeometry(10, 10, 24, 24); },
       QStringLiteral("icon missing from the icon font: U+E999")},
      {"nothing drawn", [](QWidget*) {}, QStringLiteral("blank")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replacing the window deletes the last one with its children, so no fault carries over into
    // the next case.
    window = std::make_unique<QWidget>();
    window->resize(320, 200);
    QkThemeHost::install(window.get(), AppTheme::dark(kTestAccent));
    c.build(window.get());
    window->show();
    // An unexposed window may not have painted, so the test stops here instead of judging it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QStringList found = problems();
    EXPECT_TRUE(mentions(found, c.expected)) << found.join('\n').toStdString();
  }
}

}  // namespace
}  // namespace qk::test
