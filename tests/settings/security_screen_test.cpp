/*
 * Drives the security pane, and the page that wraps it, as a user would: clicks and typed codes go
 * in, and shown texts, controller state and gateway requests are checked. The gateway's reply is
 * scripted through keys->disable and the device's answer through auth.answer, both set before the
 * click that needs them. Results arrive asynchronously, so the tests wait for a condition before
 * they read the state that depends on it. Time limits run on the virtual clock and pass only when
 * a test advances it.
 */
#include "settings/security_screen.h"
#include "l10n/texts_at.h"

#include <QPointer>

#include "account/mfa/enroll_screen.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "settings/security_panes_fixture.h"

namespace qk::test {
namespace {

using Reply = GatewayKeys::Reply;
using F = MfaDisableFailure;

class SecurityPaneTest : public SecurityPanesFixture {
 protected:
  void open(std::function<void()> changePassword = {}) {
    openWindow([&](QWidget* page) {
      pane = new SecurityContent(nullptr, std::move(changePassword), page);
      return pane;
    });
    // The stored biometric setting is loaded asynchronously and has no value until then. Tests
    // dereference biometricOn() after open, which relies on this wait.
    ASSERT_TRUE(waitFor([&] { return pane->biometricOn().has_value(); }));
    pump(30);
  }
  // Opens the switch-off dialog and sends `code`.
  void turnOffWith(const QString& code) {
    // A refused code leaves the dialog open, so a later call reuses it. Pressing the pane's button
    // is needed only when no route is up.
    if (!topRoute()) press("mfa-turn-off");
    ASSERT_TRUE(waitFor([&] { return find("disable-code") != nullptr; }));
    auto* edit = find<QLineEdit>("disable-code");
    // Without this the new code would be appended to the one kept from the last attempt, giving
    // 000000000000 for two tries with 000000.
    edit->clear();
    type("disable-code", code);
    press("disable-confirm");
  }
  QString dialogMessage() const {
    // Climbs from the line edit to the QkTextInput around it, which owns the message. The result
    // is empty when no message is shown or the dialog is not open.
    for (QWidget* w = find("disable-code"); w; w = w->parentWidget())
      if (auto* input = qobject_cast<QkTextInput*>(w)) return input->messageView() ? input->messageView()->accessibleName() : QString();
    return {};
  }
  SecurityContent* pane = nullptr;
};

TEST_F(SecurityPaneTest, TheDialogSaysWhatEachAnswerMeansAndStaysOpen) {
  signIn();
  open();
  // Unknown: both buttons and the explaining line.
  EXPECT_TRUE(visible("mfa-set-up"));
  EXPECT_TRUE(visible("mfa-turn-off"));
  EXPECT_TRUE(visible("mfa-unknown"));
  EXPECT_FALSE(visible("mfa-state"));

  // Only spaces: nothing is sent.
  press("mfa-turn-off");
  ASSERT_TRUE(waitFor([&] { return find("disable-code") != nullptr; }));
  type("disable-code", QStringLiteral("   "));
  // Uses click because press would wait for an enabled button. The check therefore holds whether
  // the button is disabled or simply ignores blank input, and the pump gives a request sent by
  // mistake time to reach the gateway.
  click(find("disable-confirm"));
  pump(30);
  EXPECT_EQ(gateway.countOf(Body::kMfaDisable), 0);
  shot("security-disable-dialog-en-dark");

  struct Case {
    GatewayKeys::Script script;
    // True when the gateway stays silent, so the case can end only after the clock is moved past
    // the time limit.
    bool pastLimit;
    F failure;
  };
  // Several replies share a meaning. A code refused by the rules and an MFA_REQUIRED error both
  // read as a wrong code, and an internal error and a result that is not ok both read as
  // unavailable. BAD_REQUEST is taken to mean that two-step is not on.
  const Case cases[] = {
      {{Reply::byRules}, false, F::wrongCode},  // a wrong code by the rules
      {{Reply::error, v0::ERROR_CODE_MFA_REQUIRED}, false, F::wrongCode},
      {{Reply::error, v0::ERROR_CODE_RATE_LIMITED}, false, F::rateLimited},
      {{Reply::error, v0::ERROR_CODE_BAD_REQUEST}, false, F::notOn},
      {{Reply::error, v0::ERROR_CODE_INTERNAL}, false, F::unavailable},
      {{Reply::notOk}, false, F::unavailable},
      {{Reply::silent}, true, F::noAnswer},
  };
  const AppLocalizations& l = textsAt(pane);
  for (const Case& c : cases) {
    keys->disable = c.script;
    // The count runs on through the loop, so the wait below compares with the number before this
    // attempt and shows that one more request was sent.
    const int before = gateway.countOf(Body::kMfaDisable);
    turnOffWith(QStringLiteral("000000"));
    ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kMfaDisable) == before + 1; }));
    if (c.pastLimit) {
      // The checking line shows that the request is under way, so its time limit is already
      // running when the clock jumps. Advancing earlier could leave the limit counting from after
      // the jump.
      ASSERT_TRUE(waitFor([&] { return visible("disable-checking"); }));
      clock.advance(std::chrono::milliseconds(10'001));
    }
    const QString expected = [&] {
      switch (c.failure) {
        case F::wrongCode: return l.securityDisableWrongCode();
        case F::rateLimited: return l.securityDisableRateLimited();
        case F::notOn: return l.securityDisableNotOn();
        case F::noAnswer: return l.securityDisableNoAnswer();
        default: return l.securityDisableUnavailable();
      }
    }();
    ASSERT_TRUE(waitFor([&] { return dialogMessage() == expected; })) << dialogMessage().toStdString();
    EXPECT_NE(topRoute(), nullptr) << "the dialog stays open";
    EXPECT_EQ(find<QLineEdit>("disable-code")->text(), "000000");
    EXPECT_TRUE(enabled("disable-confirm"));
    // No failure settles whether two-step is on. Even after notOn the state stays unknown, and the
    // pane goes on offering both buttons.
    EXPECT_EQ(controller->mfaKnown(), MfaKnown::unknown);
  }
  EXPECT_EQ(MfaDisableException(F::notOn).toString(), "MfaDisableException(MfaDisableFailure.notOn)");

  // A recovery code turns it off.
  keys->disable = {};
  // The dialog is still open from the last case, so this goes through the same field. The code
  // reaches the gateway with its dash, as typed.
  turnOffWith(QStringLiteral("7KQ2M-XD4PA"));
  ASSERT_TRUE(waitFor([&] { return topRoute() == nullptr && visible("mfa-message"); }));
  EXPECT_EQ(textOf("mfa-message"), "Two-step verification is off.");
  EXPECT_EQ(controller->mfaKnown(), MfaKnown::off);
  EXPECT_EQ(find<QkTag>("mfa-state")->shownText(), "Off");
  EXPECT_TRUE(visible("mfa-set-up"));
  EXPECT_FALSE(visible("mfa-turn-off"));
  EXPECT_FALSE(visible("mfa-unknown"));
  EXPECT_EQ(gateway.receivedOf(Body::kMfaDisable).back().mfa_disable().code(), "7KQ2M-XD4PA");
  shot("security-two-step-off-en-dark");

  // Set up runs the enrolment; finishing it marks two-step on.
  press("mfa-set-up");
  EnrollScreen* enroll = nullptr;
  ASSERT_TRUE(waitFor([&] { return (enroll = window->findChild<EnrollScreen*>()) && enroll->isVisible(); }));
  // Stands in for walking through the enrolment: the pane hears that it was left with success and
  // marks two-step on. The gateway takes no part in this step.
  emit enroll->left(true);
  ASSERT_TRUE(waitFor([&] { return controller->mfaKnown() == MfaKnown::on && visible("mfa-turn-off"); }));
  EXPECT_FALSE(visible("mfa-set-up"));
  EXPECT_EQ(find<QkTag>("mfa-state")->shownText(), "On");
}

TEST_F(SecurityPaneTest, BiometricSwitchAsksTheDeviceOnlyToTurnOn) {
  signIn();
  int changes = 0;
  open([&] { ++changes; });
  EXPECT_FALSE(*pane->biometricOn());
  auto toggle = [&] { click(find("biometric-switch")); };

  auth.answer = BiometricResult::unavailable;
  toggle();
  // A refusal leaves the switch off and shows a message saying why; the next attempt replaces that
  // message, and a success removes it.
  ASSERT_TRUE(waitFor([&] { return visible("biometric-message"); }));
  EXPECT_EQ(textOf("biometric-message"),
            "This device has no biometric or passcode set up, so biometric unlock cannot be turned on.");
  EXPECT_FALSE(*pane->biometricOn());
  EXPECT_EQ(auth.reasons.value(0), "Confirm to turn on biometric unlock");

  auth.answer = BiometricResult::failed;
  toggle();
  ASSERT_TRUE(waitFor([&] { return textOf("biometric-message") == "Not confirmed, so biometric unlock stays off."; }));
  EXPECT_FALSE(awaitTask(SessionStore(storage).biometricUnlockEnabled()));

  auth.answer = BiometricResult::success;
  toggle();
  // The value and the end of the work are both awaited, so the stored flag is read after the pane
  // has finished with it. The switch widget follows on its own and gets a separate wait further
  // down.
  ASSERT_TRUE(waitFor([&] { return pane->biometricOn() == true && !pane->busy(); }));
  EXPECT_TRUE(waitFor([&] { return !visible("biometric-message"); }));
  EXPECT_TRUE(awaitTask(SessionStore(storage).biometricUnlockEnabled()));
  ASSERT_TRUE(waitFor([&] { return find<SettingsSwitch>("biometric-switch")->value(); }));

  // Counted after the three attempts to turn on. Switching off must leave the number as it is,
  // although auth would still answer success.
  const int asked = int(auth.reasons.size());
  toggle();
  ASSERT_TRUE(waitFor([&] { return pane->biometricOn() == false && !pane->busy(); }));
  EXPECT_EQ(auth.reasons.size(), asked) << "switching off asks nothing";
  EXPECT_FALSE(awaitTask(SessionStore(storage).biometricUnlockEnabled()));

  // The host's change-password action.
  ASSERT_TRUE(waitFor([&] { return visible("change-password"); }));
  click(find("change-password"));
  EXPECT_EQ(changes, 1);
}

TEST_F(SecurityPaneTest, TheStandAlonePageHasNoPasswordGroupAndClosesWithBack) {
  signIn();
  bool closed = false;
  openWindow([&](QWidget* page) {
    auto* holder = new QWidget(page);
    holder->setMinimumHeight(10);
    // The values are passed as parameters and not captured, because the lambda object is gone
    // after this statement while the coroutine stays suspended until the page closes. Parameters
    // are copied into the coroutine's frame; captures would dangle.
    [](QWidget* context, SettingsController* c, bool* done) -> QCoro::Task<void> {
      auto opening = SecurityScreen::open(context, c);
      co_await std::move(opening);
      *done = true;
    }(holder, controller.get(), &closed);
    return holder;
  });
  auto* screen = window->findChild<SecurityScreen*>();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(waitFor([&] { return screen->content()->biometricOn().has_value(); }));
  // The page covers the whole window and not just the scrolled column that holds its opener.
  EXPECT_EQ(screen->geometry(), window->rect());
  EXPECT_EQ(textOf("settings-sub-screen-title"), "Security");
  EXPECT_FALSE(visible("change-password"));
  EXPECT_TRUE(visible("mfa-turn-off"));
  shot("security-screen-en-dark");
  click(find("settings-back"));
  ASSERT_TRUE(waitFor([&] { return closed; }));
  EXPECT_EQ(window->findChild<SecurityScreen*>(), nullptr);
}

TEST_F(SecurityPaneTest, TheStateTagAndTheFocusedSwitchStayWhileTwoStepChanges) {
  signIn();
  open();
  // find also returns hidden widgets, so the tag is there while the state is still unknown. A
  // QPointer turns null when its widget is destroyed, so the comparisons at the end fail if the
  // pane deleted and rebuilt its rows.
  QPointer<QkTag> tag = find<QkTag>("mfa-state");
  QPointer<SettingsSwitch> toggle = find<SettingsSwitch>("biometric-switch");
  ASSERT_TRUE(tag && toggle);
  // Focus is the visible cost of a rebuild: a new switch in the same place would not have it.
  toggle->setFocus();
  controller->markMfa(MfaKnown::on);
  ASSERT_TRUE(waitFor([&] {
    return visible("mfa-state") && find<QkTag>("mfa-state")->shownText() == "On" && !visible("mfa-set-up") &&
           visible("mfa-turn-off");
  }));
  controller->markMfa(MfaKnown::off);
  ASSERT_TRUE(waitFor([&] {
    return find<QkTag>("mfa-state")->shownText() == "Off" && visible("mfa-set-up") && !visible("mfa-turn-off");
  }));
  EXPECT_EQ(find<QkTag>("mfa-state"), tag.data());
  ASSERT_TRUE(toggle);
  EXPECT_EQ(find<SettingsSwitch>("biometric-switch"), toggle.data());
  EXPECT_TRUE(toggle->hasFocus());
}

}  // namespace
}  // namespace qk::test
