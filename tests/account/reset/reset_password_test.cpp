/*
 * Drives the password reset from both ends: the wire client against a scripted gateway, and the
 * screen that uses this client. A reset script decides how the gateway answers, the client turns
 * refusals and dropped sockets into a ResetFailure, and the screen turns that into a step, a
 * status line or a field message. Without a token the screen starts at the e-mail step, with one
 * at the new-password step. Tests that send set up the gateway first, then call open(), type,
 * click and wait before they read the result.
 */
#include "account/reset_password_api.h"
#include "account/reset_password_screen.h"
#include "account/screens/field_wrap_checks.h"

#include <QUuid>

#include "qk_ui/components/qk_text_input.h"
#include "../screens/screen_fixture.h"
#include "test_gateway/gateway_reset.h"

namespace qk::test {
namespace {

class ResetPasswordTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // The opener reads gateway.url() each time it is called, not when the client is built. The
    // client shares the fixture's clock.
    api = std::make_unique<WireResetPasswordApi>(
        [this] { return pinnedWebSocketOpener(gateway.url(), pinPolicyFor(), &clock)(); }, &clock);
  }

  // No token opens the e-mail step; a token opens the new-password step. It can be called again
  // after window.reset(), because host() runs before the window is used.
  ResetPasswordScreen* open(std::optional<QString> token, const QString& locale = "en",
                            QkThemeMode mode = QkThemeMode::dark, bool publicDemo = false) {
    host(locale, mode);
    window->resize(520, 900);
    screen = show(new ResetPasswordScreen(api.get(), std::move(token), nullptr, publicDemo));
    // The screen is also the context object, so the connection ends with it. paths is not cleared
    // here and collects over all screens a test opens.
    QObject::connect(screen, &ResetPasswordScreen::navigateTo, screen, [this](const QString& p) { paths << p; });
    return screen;
  }
  // findChildren also returns hidden widgets, so visibility is checked for each match. A null
  // result therefore means either that no such widget exists or that it is hidden.
  template <typename W = QWidget>
  W* shown(const QString& key) const {
    for (W* w : window->findChildren<W*>(key)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // The key names the inner edit widget, so the loop climbs its parents to the QkTextInput around
  // it. If the edit is not visible, the loop never runs and the result is null.
  QkTextInput* field(const QString& key) const {
    QWidget* edit = shown(key);
    for (QWidget* w = edit; w; w = w->parentWidget()) {
      if (auto* input = qobject_cast<QkTextInput*>(w)) return input;
    }
    return nullptr;
  }
  // Empty stands for a missing field, a field without a message view and a hidden message alike,
  // so comparing with "" checks that the user sees no message.
  QString messageOf(const QString& key) const {
    QkTextInput* f = field(key);
    return f && f->messageView() && f->messageView()->isVisible() ? f->messageView()->message() : QString();
  }
  QkButton* button(const QString& key) const { return shown<QkButton>(key); }
  // This returns at once when nothing is being sent, so it must follow the click that starts the
  // request.
  bool settled() {
    return waitFor([&] { return !screen->sending(); });
  }
  // The failure a confirmation or request gets for a scripted answer.
  template <typename Call>
  std::optional<ResetFailure> failureOf(Call call) {
    try {
      awaitTask(call());
    } catch (const ResetPasswordException& e) {
      return e.failure();
    }
    return std::nullopt;
  }

  std::unique_ptr<WireResetPasswordApi> api;
  ResetPasswordScreen* screen = nullptr;
  QStringList paths;
};

// For rate-limited and bad-request answers the code is not enough, and the message text picks the
// kind. "slow down" gives rateLimited, while the text about wrong attempts gives locked under the
// same code. A bad request with unknown text ends as unavailable.
TEST_F(ResetPasswordTest, RefusalsBecomeFailureKinds) {
  struct Case {
    v0::ErrorCode code;
    QString message;
    ResetFailure failure;
  };
  const QList<Case> cases = {
      {v0::ERROR_CODE_MFA_REQUIRED, "", ResetFailure::codeRequired},
      {v0::ERROR_CODE_MFA_INVALID, "", ResetFailure::wrongCode},
      {v0::ERROR_CODE_RATE_LIMITED, "slow down", ResetFailure::rateLimited},
      {v0::ERROR_CODE_RATE_LIMITED, "too many wrong attempts, try again in 15 minutes", ResetFailure::locked},
      {v0::ERROR_CODE_BAD_REQUEST, "the reset link was used or has expired", ResetFailure::linkInvalid},
      {v0::ERROR_CODE_BAD_REQUEST, "that is not an email address", ResetFailure::notAnEmail},
      {v0::ERROR_CODE_BAD_REQUEST, "password must be at least 8 characters", ResetFailure::tooShort},
      {v0::ERROR_CODE_BAD_REQUEST, "password needs a capital letter, a small letter, a number and a symbol",
       ResetFailure::missingKinds},
      {v0::ERROR_CODE_BAD_REQUEST, "password is too common, choose another", ResetFailure::common},
      {v0::ERROR_CODE_BAD_REQUEST, "something else", ResetFailure::unavailable},
      {v0::ERROR_CODE_INTERNAL, "", ResetFailure::unavailable},
  };
  auto script = installReset(gateway);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // Each pair is checked twice: on the mapping function alone, then through a real request that
    // the gateway refuses.
    EXPECT_EQ(WireResetPasswordApi::failureOf(c.code, c.message), c.failure);
    // The script is shared with the installed handler, so changing it here alters the next answer
    // without a new install.
    script->refuseCode = c.code;
    script->refuseMessage = c.message;
    EXPECT_EQ(failureOf([&] { return api->request("id-1", "mei@example.com"); }), c.failure);
  }
  EXPECT_EQ(ResetPasswordException(ResetFailure::wrongCode).toString(),
            "ResetPasswordException(ResetFailure.wrongCode)");
}

// Ids, address, token and password must arrive as given, and an empty code is sent as an empty
// string.
TEST_F(ResetPasswordTest, TheWireRequestsCarryTheirFieldsAndNetworkFailuresAreNetwork) {
  auto script = installReset(gateway);
  script->tokens = {sampleResetToken()};
  awaitTask(api->request("id-1", "mei@example.com"));
  const auto asked = gateway.receivedOf(Body::kPasswordResetRequest);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].client_seq(), 1u);
  EXPECT_EQ(asked[0].password_reset_request().client_request_id(), "id-1");
  EXPECT_EQ(asked[0].password_reset_request().email(), "mei@example.com");
  awaitTask(api->confirm("id-2", sampleResetToken(), "N3w!passw0rd", ""));
  const auto confirmed = gateway.receivedOf(Body::kPasswordResetConfirm);
  ASSERT_EQ(confirmed.size(), 1);
  EXPECT_EQ(confirmed[0].password_reset_confirm().token(), sampleResetToken().toStdString());
  EXPECT_EQ(confirmed[0].password_reset_confirm().new_password(), "N3w!passw0rd");
  EXPECT_EQ(confirmed[0].password_reset_confirm().mfa_code(), "");

  // The next request loses its socket, which must count as network, not as a refusal.
  script->dropFirst = 1;
  EXPECT_EQ(failureOf([&] { return api->request("id-3", "mei@example.com"); }), ResetFailure::network);
  // This answer is a regular result carrying false rather than an error message, and the client
  // must still report it as a failure.
  gateway.answer(Body::kPasswordResetRequest, {requestResultMessage("id-4", false)});
  EXPECT_EQ(failureOf([&] { return api->request("id-4", "mei@example.com"); }), ResetFailure::unavailable);
}

// The address is trimmed for the enabled state and for sending, but the text in the field is left
// as typed.
TEST_F(ResetPasswordTest, EmailStepSendsTheLinkRequestAndShowsSent) {
  installReset(gateway);
  open(std::nullopt, "en", QkThemeMode::light);
  EXPECT_EQ(screen->step(), ResetPasswordScreen::Step::email);
  EXPECT_FALSE(button("reset-password-send")->isActionEnabled());
  // Spaces alone must not enable the button.
  type(shown("reset-password-email"), "   ");
  EXPECT_FALSE(button("reset-password-send")->isActionEnabled());
  EXPECT_NE(shown("reset-password-hint"), nullptr);
  shoot("reset-email-light");
  // type() adds to what is there: three spaces from before plus one here make the four leading
  // spaces expected at the end.
  type(shown("reset-password-email"), " mei@example.com ");
  click(button("reset-password-send"));
  ASSERT_TRUE(waitFor([&] { return screen->step() == ResetPasswordScreen::Step::sent; }));
  EXPECT_EQ(gateway.receivedOf(Body::kPasswordResetRequest).last().password_reset_request().email(),
            "mei@example.com");
  // Success ends the life of the request id, so sending again would start a new request.
  EXPECT_EQ(screen->requestId(), std::nullopt);
  shoot("reset-sent-light");
  click(button("reset-password-send-again"));
  EXPECT_EQ(screen->step(), ResetPasswordScreen::Step::email);
  EXPECT_EQ(field("reset-password-email")->text(), QStringLiteral("    mei@example.com "));  // the typed address stays
}

// After a dropped socket the client cannot know whether the gateway acted, so the retry must carry
// the same id. A definite answer or a changed address ends that request, and the id with it.
TEST_F(ResetPasswordTest, TheRequestIdSurvivesOnlyNetworkFailures) {
  auto script = installReset(gateway);
  script->dropFirst = 1;
  open(std::nullopt);
  type(shown("reset-password-email"), "mei@example.com");
  click(button("reset-password-send"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(screen->failure(), ResetFailure::network);
  EXPECT_EQ(button("reset-password-send")->label(), "Retry");
  EXPECT_EQ(screen->statusText(),
            "Can't reach the server. Your request is kept: tap Retry when you are back online.");
  shoot("reset-network-dark");
  const std::optional<QString> kept = screen->requestId();
  ASSERT_TRUE(kept);
  // The id must parse as a random UUID. An unparsable string would give a null UUID, whose version
  // is not Random.
  EXPECT_EQ(QUuid::fromString(*kept).version(), QUuid::Random);

  // A refusal drops the id.
  script->refuseCode = v0::ERROR_CODE_RATE_LIMITED;
  script->refuseMessage = "slow down";
  // The single drop was used up by the first click, so this retry reaches the gateway and meets
  // the refusal.
  click(button("reset-password-send"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(screen->failure(), ResetFailure::rateLimited);
  EXPECT_EQ(screen->requestId(), std::nullopt);
  const auto asked = gateway.receivedOf(Body::kPasswordResetRequest);
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[1].password_reset_request().client_request_id(), kept->toStdString());  // the retry

  // After a network failure, editing the address makes a new id.
  script->refuseCode.reset();
  script->dropFirst = 1;
  click(button("reset-password-send"));
  ASSERT_TRUE(settled());
  const std::optional<QString> second = screen->requestId();
  ASSERT_TRUE(second);
  // One added character is enough to drop the id, even though nothing has been sent yet.
  type(shown("reset-password-email"), "x");
  EXPECT_EQ(screen->requestId(), std::nullopt);
  click(button("reset-password-send"));
  ASSERT_TRUE(waitFor([&] { return screen->step() == ResetPasswordScreen::Step::sent; }));
  EXPECT_NE(gateway.receivedOf(Body::kPasswordResetRequest).last().password_reset_request().client_request_id(),
            second->toStdString());
}

// Each failure has one place on the screen: the status line, the new-password field or the code
// field. The other two must stay empty, so every case checks all three. The public demo flag is
// tried with the unavailable text, where it changes whom the user is told to contact.
TEST_F(ResetPasswordTest, EachFailureShowsItsText) {
  struct Case {
    std::optional<v0::ErrorCode> code;  // none: the socket drops
    QString message;
    bool publicDemo;
    QString status;     // the status line
    QString newField;   // the new-password message
    QString codeField;  // the code message
  };
  const QList<Case> cases = {
      {std::nullopt, "", false,
       "Can't reach the server. Your request is kept: tap Retry when you are back online.", "", ""},
      {v0::ERROR_CODE_RATE_LIMITED, "slow down", false,
       "Too many tries from this network. Wait a few minutes, then try again.", "", ""},
      {v0::ERROR_CODE_RATE_LIMITED, "too many wrong attempts, try again in 15 minutes", false,
       "Too many wrong attempts. Wait up to 15 minutes, then try again.", "", ""},
      {v0::ERROR_CODE_INTERNAL, "", false,
       "Password reset is not available right now. Contact your broker's support.", "", ""},
      {v0::ERROR_CODE_INTERNAL, "", true, "Password reset is not available right now. Contact support.", "", ""},
      {v0::ERROR_CODE_BAD_REQUEST, "password must be at least 8 characters", false, "",
       "Use at least 8 characters.", ""},
      {v0::ERROR_CODE_BAD_REQUEST, "password needs a capital letter, a small letter, a number and a symbol", false,
       "", "Add a capital letter, a small letter, a number and a symbol.", ""},
      {v0::ERROR_CODE_BAD_REQUEST, "password is too common, choose another", false, "",
       "This password is too common. Choose another.", ""},
      {v0::ERROR_CODE_MFA_INVALID, "", false, "", "",
       "That code was wrong or already used. After 5 wrong codes this link stops working."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString() + (c.publicDemo ? " demo" : ""));
    // An empty handler replaces the one left by the previous case before this case's script is
    // installed.
    gateway.on(Body::kPasswordResetConfirm, {});
    ResetScript script;
    if (c.code) {
      script.refuseCode = c.code;
      script.refuseMessage = c.message;
    } else {
      script.dropFirst = 1;
    }
    installReset(gateway, script);
    open(sampleResetToken(), "en", QkThemeMode::dark, c.publicDemo);
    // A wrong code cannot be reached with one scripted refusal, because the code field is hidden
    // at first. This case swaps in a gateway that expects 123456: the first submit, without a
    // code, reveals the field, and the second, with 654321, is refused.
    if (c.code == v0::ERROR_CODE_MFA_INVALID) {
      // The code field shows once the gateway asked for it.
      auto s = installReset(gateway);
      s->tokens = {sampleResetToken()};
      s->mfaCode = "123456";
      type(shown("reset-password-new"), "N3w!passw0rd");
      type(shown("reset-password-repeat"), "N3w!passw0rd");
      click(button("reset-password-submit"));
      ASSERT_TRUE(settled());
      EXPECT_EQ(messageOf("reset-password-code"),
                "Two-step verification is on. Enter a code to change the password.");
      // Once a code is asked for, an empty code field keeps the submit button disabled.
      EXPECT_FALSE(button("reset-password-submit")->isActionEnabled());
      type(shown("reset-password-code"), "654321");
      EXPECT_EQ(messageOf("reset-password-code"), "");  // typing clears it
    } else {
      type(shown("reset-password-new"), "N3w!passw0rd");
      type(shown("reset-password-repeat"), "N3w!passw0rd");
    }
    click(button("reset-password-submit"));
    ASSERT_TRUE(settled());
    // No status line is read as an empty string, so a case with an empty status also checks that
    // none is shown.
    EXPECT_EQ(screen->statusText().value_or(QString()), c.status);
    EXPECT_EQ(messageOf("reset-password-new"), c.newField);
    EXPECT_EQ(messageOf("reset-password-code"), c.codeField);
    // None of these failures may move the screen off the new-password step; what was typed can be
    // corrected there.
    EXPECT_EQ(screen->step(), ResetPasswordScreen::Step::newPassword);
    // The window is dropped so that the next case starts with a fresh screen and no leftover
    // messages. The screen pointer must not be used again until open() sets it.
    window.reset();
  }
}

// Walks the full path: local checks, a submit without a code, the request for a code, a submit
// with it, done, then login.
TEST_F(ResetPasswordTest, TheStepsWithATokenEndAtDone) {
  auto script = installReset(gateway);
  script->tokens = {sampleResetToken('b')};
  script->mfaCode = "123456";
  open(sampleResetToken('b'), "en", QkThemeMode::dark);
  EXPECT_EQ(screen->step(), ResetPasswordScreen::Step::newPassword);
  EXPECT_EQ(shown("reset-password-email"), nullptr);
  EXPECT_EQ(shown("reset-password-code"), nullptr);
  EXPECT_NE(shown("reset-password-hint"), nullptr);

  // Local rules first: nothing is sent.
  type(shown("reset-password-new"), "short");
  type(shown("reset-password-repeat"), "shorter");
  click(button("reset-password-submit"));
  EXPECT_EQ(messageOf("reset-password-new"), "Use at least 8 characters.");
  EXPECT_EQ(messageOf("reset-password-repeat"), "The two new passwords are not the same.");
  EXPECT_EQ(gateway.countOf(Body::kPasswordResetConfirm), 0);
  shoot("reset-new-rules-dark");

  // Typing appends, so both fields are emptied first; otherwise the new text would follow "short"
  // and "shorter".
  field("reset-password-new")->lineEdit()->clear();
  field("reset-password-repeat")->lineEdit()->clear();
  type(shown("reset-password-new"), "N3w!passw0rd");
  type(shown("reset-password-repeat"), "N3w!passw0rd");
  click(button("reset-password-submit"));
  ASSERT_TRUE(settled());
  // The missing code is learned from the gateway's answer, not known in advance, which is why the
  // code field was absent until now.
  EXPECT_EQ(screen->failure(), ResetFailure::codeRequired);
  EXPECT_TRUE(screen->askCode());
  ASSERT_NE(shown("reset-password-code"), nullptr);
  shoot("reset-code-required-dark");
  type(shown("reset-password-code"), " 123456 ");
  click(button("reset-password-submit"));
  ASSERT_TRUE(waitFor([&] { return screen->step() == ResetPasswordScreen::Step::done; }));
  const auto confirms = gateway.receivedOf(Body::kPasswordResetConfirm);
  // Two confirmations arrived: the one without a code and the one with it. The locally refused
  // click added none.
  ASSERT_EQ(confirms.size(), 2);
  EXPECT_EQ(confirms[1].password_reset_confirm().mfa_code(), "123456");  // trimmed
  EXPECT_EQ(confirms[1].password_reset_confirm().token(), sampleResetToken('b').toStdString());
  // The password was changed once, by the second confirmation only.
  EXPECT_EQ(script->changedTo, QStringList{"N3w!passw0rd"});
  EXPECT_EQ(shown("reset-password-back"), nullptr);  // no exit on done
  shoot("reset-done-dark");
  click(button("reset-password-log-in"));
  EXPECT_EQ(paths, QStringList{"/login"});
}

// A refused link is shown as a step of its own, so failure() is empty there instead of holding
// linkInvalid. The way out leads to the e-mail step, and back from there to login.
TEST_F(ResetPasswordTest, AUsedLinkLeadsToLinkInvalidAndBackToTheEmailStep) {
  installReset(gateway);  // no token is valid
  open(sampleResetToken(), "zh-Hant", QkThemeMode::light);
  type(shown("reset-password-new"), "N3w!passw0rd");
  type(shown("reset-password-repeat"), "N3w!passw0rd");
  click(button("reset-password-submit"));
  ASSERT_TRUE(waitFor([&] { return screen->step() == ResetPasswordScreen::Step::linkInvalid; }));
  EXPECT_EQ(screen->failure(), std::nullopt);
  EXPECT_EQ(button("reset-password-request-new")->label(), "索取新連結");
  shoot("reset-link-invalid-zh-light");
  click(button("reset-password-request-new"));
  EXPECT_EQ(screen->step(), ResetPasswordScreen::Step::email);
  click(button("reset-password-back"));
  EXPECT_EQ(paths, QStringList{"/login"});
}

// Built directly because open() passes the fixture's client, and this test needs a null one. The
// failure is read right after the click with no wait, so it must be set synchronously.
TEST_F(ResetPasswordTest, WithoutAResetClientTheRequestIsUnavailable) {
  host();
  screen = show(new ResetPasswordScreen(nullptr, std::nullopt));
  type(shown("reset-password-email"), "mei@example.com");
  click(button("reset-password-send"));
  EXPECT_EQ(screen->failure(), ResetFailure::unavailable);
}

// A long message wraps to several lines in a narrow window, and the controls below must move down
// instead of being covered.
TEST_F(ResetPasswordTest, WrappedFieldMessagesPushTheControlsBelowDown) {
  struct Case {
    std::optional<QString> token;  // none: the e-mail step
    QString locale;
    QkThemeMode mode;
    QString shot;
  };
  const QList<Case> cases = {
      {std::nullopt, "en", QkThemeMode::light, "reset-email-wrapped-messages-en-light"},
      {sampleResetToken(), "en", QkThemeMode::dark, "reset-new-wrapped-messages-en-dark"},
      {sampleResetToken(), "zh-Hant", QkThemeMode::light, "reset-new-wrapped-messages-zh-light"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot.toStdString());
    open(c.token, c.locale, c.mode);
    // open() sets the width to 520, so the narrowing to 300 has to come after it, and the layout
    // gets time to settle before it is measured.
    window->resize(300, 900);
    pump(20);
    // The result must be at least 1, so a screen on which nothing was checked does not pass. The
    // long message is chosen in the language of the case.
    EXPECT_GE(expectWrappedMessagesPushDown(window.get(), c.locale == "en" ? kWrappingMessageEn
                                                                           : kWrappingMessageZh),
              1);
    shoot(c.shot);
    window.reset();
  }
}

}  // namespace
}  // namespace qk::test
