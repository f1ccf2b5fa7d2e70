/*
 * Shows the card for a finished sign-up in a test window and presses its two buttons, by mouse and
 * by keyboard. The copy button puts the login on the clipboard and changes its label for good; the
 * login button only signals, and the test then sets the phase as the card's owner would. Layout
 * checks need the card at its real height, so build() and fit() size it before anything is
 * measured.
 */
#include "account/signup_done_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>

#include "../support/qt_wait.h"
#include "account_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"

namespace qk {
namespace {

class SignupDoneCardTest : public test::AccountWindow {
 protected:
  SignupDoneCard* build(SignupDoneCardSpec spec = {}) {
    if (spec.login.isEmpty()) spec.login = "50123456";
    // The earlier card goes first, so two cards do not lie on each other in the window; at the
    // first call the pointer is null and nothing is deleted.
    delete card;
    card = new SignupDoneCard(l10n(), spec, window.get());
    // The height of 10 is a stopgap that fit() replaces at once.
    card->setGeometry(20, 20, 440, 10);
    card->show();
    fit();
    return card;
  }
  // The height the card asks for at its width, as a parent layout gives it.
  void fit() {
    // Pending layout work runs first, so the height is asked of a settled card; the second pump
    // lets the resize take effect.
    test::pump();
    card->resize(440, card->hasHeightForWidth() ? card->heightForWidth(440) : card->sizeHint().height());
    test::pump();
  }
  // Becomes null when the window deletes the card, so it cannot be left pointing at a dead one.
  QPointer<SignupDoneCard> card;
};

TEST_F(SignupDoneCardTest, CopyPutsExactlyTheLoginOnTheClipboard) {
  build();
  // Another text goes in first, so a login left over from an earlier test cannot pass for a copy.
  QGuiApplication::clipboard()->setText("something else");
  QSignalSpy copied(card, &SignupDoneCard::loginCopiedChanged);
  EXPECT_EQ(card->loginView()->text(), "50123456");
  EXPECT_EQ(card->copyButton()->label(), "Copy");
  QTest::mouseClick(card->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "50123456");
  EXPECT_EQ(card->copyButton()->label(), "Login copied");
  // The wider button leaves the login less room: it is fitted again, every digit shown.
  test::pump();
  EXPECT_LE(QFontMetricsF(card->loginView()->font()).horizontalAdvance("50123456"),
            card->loginView()->contentsRect().width());
  QTest::mouseClick(card->copyButton(), Qt::LeftButton);
  EXPECT_EQ(card->copyButton()->label(), "Login copied");
  // The second press copies again but changes no state, so the signal came once.
  EXPECT_EQ(copied.size(), 1);
  EXPECT_TRUE(card->loginCopied());
  shoot(card, "signup-done-copied-en");

  // A rebuilt card keeps saying it was copied.
  SignupDoneCardSpec again;
  // The copied state is handed in through the spec, so it can outlive the card that was pressed.
  again.loginCopied = true;
  build(again);
  EXPECT_EQ(card->copyButton()->label(), "Login copied");
}

TEST_F(SignupDoneCardTest, LargeTextPutsCopyUnderTheNumber) {
  build();
  EXPECT_FALSE(card->copyUnderNumber());
  // The button starts above the lower edge of the number, so the two share a row.
  EXPECT_LT(card->copyButton()->y(), card->loginView()->y() + card->loginView()->height());
  SignupDoneCardSpec big;
  big.textScale = 1.31;
  build(big);
  EXPECT_TRUE(card->copyUnderNumber());
  EXPECT_GE(card->copyButton()->y(), card->loginView()->y() + card->loginView()->height());
  shoot(card, "signup-done-large-text-en");
}

TEST_F(SignupDoneCardTest, LoginNumberShrinksToFitOneLine) {
  SignupDoneCardSpec spec;
  spec.login = "123456789012345678901234567890";
  build(spec);
  const QFontMetricsF fm(card->loginView()->font());
  // One pixel of slack, as the text width is fractional and the widget's width is whole.
  EXPECT_LE(fm.horizontalAdvance(spec.login), card->loginView()->width() + 1);
}

TEST_F(SignupDoneCardTest, LogInNowCanBePressedOnce) {
  build();
  QSignalSpy pressed(card, &SignupDoneCard::logInNowPressed);
  EXPECT_FALSE(card->failureView()->isVisible());
  QTest::mouseClick(card->logInButton(), Qt::LeftButton);
  EXPECT_EQ(pressed.size(), 1);

  card->setPhase(SignupLoginPhase::loggingIn);
  EXPECT_EQ(card->logInButton()->label(), "Logging in…");
  EXPECT_TRUE(card->logInButton()->isBusy());
  // While the card is busy, neither the mouse nor Return may signal a second login.
  QTest::mouseClick(card->logInButton(), Qt::LeftButton);
  card->logInButton()->setFocus();
  key(Qt::Key_Return);
  EXPECT_EQ(pressed.size(), 1);
  shoot(card, "signup-done-logging-in-en");

  card->setPhase(SignupLoginPhase::failed);
  EXPECT_EQ(card->logInButton()->label(), "Log in now");
  // The old label returns but the button stays off: after a failure the message sends the user to
  // the login form.
  EXPECT_FALSE(card->logInButton()->isActionEnabled());
  QTest::mouseClick(card->logInButton(), Qt::LeftButton);
  EXPECT_EQ(pressed.size(), 1);
  EXPECT_TRUE(card->failureView()->isVisible());
  EXPECT_EQ(card->failureView()->message(),
            "Couldn't log in. Go back and log in with your login number and password.");
  EXPECT_EQ(card->failureView()->severity(), QkSeverity::neutral);
}

TEST_F(SignupDoneCardTest, KeyboardAndChinese) {
  // Must come before build(), which hands the strings to the card.
  useChinese();
  build();
  QSignalSpy pressed(card, &SignupDoneCard::logInNowPressed);
  EXPECT_EQ(card->copyButton()->label(), QString::fromUtf8("複製"));
  EXPECT_EQ(card->logInButton()->label(), QString::fromUtf8("立即登入"));
  card->copyButton()->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Space);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "50123456");
  EXPECT_EQ(card->copyButton()->label(), QString::fromUtf8("已複製登入帳號"));
  card->logInButton()->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Return);
  EXPECT_EQ(pressed.size(), 1);
  card->setPhase(SignupLoginPhase::failed);
  EXPECT_EQ(card->failureView()->message(), QString::fromUtf8("無法登入。請返回，使用您的登入帳號和密碼登入。"));
  // The failure message has made the card taller, so it is sized again before the picture.
  fit();
  shoot(card, "signup-done-failed-zh");
}

}  // namespace
}  // namespace qk
