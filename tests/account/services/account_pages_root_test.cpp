// The account pages as the app root opens them over its navigator: a switch
// that reaches its account closes every page opened from the account screen,
// and a page of an earlier session does not outlive a log out.

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include "account/services/account_screen.h"
#include "account/services/delete_account_screen.h"
#include "account/services/funding_screen.h"
#include "account/services/statements_api.h"
#include "account/services/statements_screen.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/legal/license_dialog.h"
#include "app_shell.h"
#include "core/connection/connection.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_text_view.h"
#include "account/session_store.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_input.h"
#include "support/root_app_fixture.h"
#include "test_gateway/gateway_messages.h"

namespace qk::test {
namespace {

using Body = v0::ClientMessage::BodyCase;

// Must match the id in the saved accounts text and the number in the "account-switch-22" button
// name.
constexpr uint64_t kOther = 22;

// Runs the whole app against the test gateway. The shell and navigator are looked up on each call
// instead of being stored, so a test that logs out and in again gets the current ones.
class AccountPagesRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    gateway.answerLogout();
    // Logins that carry the other account's token reach that account.
    gateway.on(Body::kLogin, [](GatewayPeer& peer, const v0::ClientMessage& in) {
      LoginAckFields f;
      // The token alone picks the account: "rt-other" is acknowledged as 22, and any other login,
      // such as one by password, as 1.
      f.accountId = in.login().refresh_token() == "rt-other" ? kOther : 1;
      peer.send(loginAck(f));
    });
  }

  void startConnected() {
    start();
    // The order matters: connectedTo() goes through app(), so the app has to exist before the
    // connection is polled.
    ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return connectedTo(1); }));
    ASSERT_TRUE(waitFor([&] { return shell() != nullptr; }));
    // Shown as the runner shows it, so dialogs open and take presses.
    app()->window()->resize(1280, 800);
    app()->window()->show();
    pump(20);
  }
  bool connectedTo(uint64_t id) const {
    const SessionState& s = app()->connection().currentState();
    // The kind is tested first, so the account id is only read from a connected state.
    return s.is(SessionState::Kind::connected) && s.accountId() == id;
  }
  AppShell* shell() const { return app()->findChild<AppShell*>(); }
  Navigator* navigator() const { return app()->findChild<Navigator*>(); }
  // Lists the pages of one type that have not been hidden. isHidden() looks at the widget's own
  // state, so a page whose parent is not yet on screen still counts.
  template <class W>
  QList<W*> alive() const {
    QList<W*> out;
    for (W* w : app()->findChildren<W*>())
      if (!w->isHidden()) out << w;
    return out;
  }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
  }
  // Accepts the confirmation on top of the shell window's route stack. The route can exist before
  // its button is visible, so the two are waited for in turn.
  void confirm() {
    QWidget* window = shell()->window();
    ASSERT_TRUE(waitFor([&] { return QkRouteStack::of(window)->top() != nullptr; }));
    auto* ok = QkRouteStack::of(window)->top()->findChild<QWidget*>(QStringLiteral("confirm-ok"));
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(waitFor([&] { return ok->isVisible(); }));
    click(ok);
  }
};

TEST_F(AccountPagesRootTest, ReachingTheSwitchedToAccountClosesWithdrawOpenedFromTheAccountScreen) {
  // Seeded before the app starts, so account 22 is among the saved ones when the account page
  // opens. The token is the one the login handler maps to that account. The time is in
  // microseconds, hence the factor: 1,700,000,000,000 ms becomes 1,700,000,000,000,000.
  storage.put(session_keys::savedAccounts,
              QStringLiteral(R"({"v":1,"accounts":[{"id":22,"login":"other","kind":"live","currency":"EUR",)"
                             R"("token":"rt-other","tokenAtUs":%1}]})")
                  .arg(QDateTime::currentMSecsSinceEpoch() * 1000));
  startConnected();
  QkApp& root = *app();
  shell()->_openAccount();
  ASSERT_TRUE(waitFor([&] { return alive<AccountScreen>().size() == 1; }));
  // A QPointer turns null when its page is deleted, which is how the end of this test sees that
  // the page is really gone and not just hidden.
  QPointer<AccountScreen> account = alive<AccountScreen>().front();
  ASSERT_TRUE(waitFor([&] { return account->findChild<QkButton*>(QStringLiteral("account-switch-22")) != nullptr; }));

  // Withdraw opened from the account page, as its row opens it.
  FundingScreen::open(account, root.connection());
  ASSERT_TRUE(waitFor([&] { return alive<FundingScreen>().size() == 1; }));
  QPointer<FundingScreen> withdraw = alive<FundingScreen>().front();
  EXPECT_EQ(withdraw->parentWidget(), navigator()) << "a page over the navigator";

  // The switch runs from the account page under Withdraw.
  auto* sw = account->findChild<QkButton*>(QStringLiteral("account-switch-22"));
  ASSERT_TRUE(waitFor([&] { return sw->isActionEnabled(); }));
  // The event goes straight to the button, so the Withdraw page lying over it does not catch the
  // click.
  QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
  ASSERT_TRUE(waitFor([&] { return connectedTo(kOther); }, std::chrono::seconds(15)));

  // Back to the first route: both pages are gone, the shell stays.
  ASSERT_TRUE(waitFor([&] { return !withdraw && !account; }));
  EXPECT_TRUE(alive<FundingScreen>().isEmpty());
  EXPECT_TRUE(alive<AccountScreen>().isEmpty());
  // A depth of 1 means only the first route is left on the navigator.
  EXPECT_EQ(navigator()->depth(), 1);
  EXPECT_NE(shell(), nullptr);
}

TEST_F(AccountPagesRootTest, EachOpeningOfDeleteAccountStartsCleanAfterALogOutAndANewSignIn) {
  gateway.on(Body::kDeleteAccountRequest, [](GatewayPeer& peer, const v0::ClientMessage& m) {
    // The reply carries the request's sequence number, which ties the refusal to that delete
    // request. It leaves the first page showing a failure that a later opening could wrongly
    // inherit.
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("the current password is wrong"),
                           m.client_seq()));
  });
  startConnected();
  QkApp& root = *app();
  DeleteAccountScreen::open(shell(), QStringLiteral("demo"), false);
  ASSERT_TRUE(waitFor([&] { return alive<DeleteAccountScreen>().size() == 1; }));
  QPointer<DeleteAccountScreen> first = alive<DeleteAccountScreen>().front();
  auto* password = first->findChild<QLineEdit*>(QStringLiteral("delete-account-password"));
  ASSERT_NE(password, nullptr);
  password->setFocus();
  QTest::keyClicks(password, QStringLiteral("not-it"));
  auto* submit = first->findChild<QkButton*>(QStringLiteral("delete-account-submit"));
  ASSERT_TRUE(waitFor([&] { return submit->isActionEnabled(); }));
  // Enter in the password field runs Delete, as the button does.
  QTest::keyClick(password, Qt::Key_Return);
  confirm();
  // Without this wait the log out could begin before the failure is on the page, and the test
  // would prove nothing about a clean start.
  ASSERT_TRUE(waitFor([&] { return first->failure() == DeleteAccountFailure::wrongPassword; }));

  // Log out and sign in again: the earlier attempt's page went with its session.
  root.connection().leaveSession();
  // First the session has to end, then the page has to go; signing in earlier could hide a page
  // that survived its session.
  ASSERT_TRUE(waitFor([&] { return !root.connection().currentState().is(SessionState::Kind::connected); }));
  ASSERT_TRUE(waitFor([&] { return !first; }, std::chrono::seconds(10)));
  root.connection().submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
  // The connection and the shell are polled together, because being connected does not by itself
  // mean there is a shell to open pages from.
  ASSERT_TRUE(waitFor([&] { return connectedTo(1) && shell() != nullptr; }, std::chrono::seconds(15)));

  DeleteAccountScreen::open(shell(), QStringLiteral("demo"), false);
  ASSERT_TRUE(waitFor([&] { return !alive<DeleteAccountScreen>().isEmpty(); }));
  pump(10);
  const QList<DeleteAccountScreen*> open = alive<DeleteAccountScreen>();
  // Exactly one page: the new one, with no page of the earlier session beside it.
  ASSERT_EQ(open.size(), 1);
  EXPECT_FALSE(open.front()->failure().has_value());
  // No input may show a message. An input without a message view passes, as does one whose view is
  // hidden, and the field key names the input that failed.
  for (auto* input : open.front()->findChildren<QkTextInput*>())
    EXPECT_FALSE(input->messageView() && input->messageView()->isVisibleTo(open.front()))
        << input->spec().fieldKey.toStdString();
}

TEST_F(AccountPagesRootTest, ALanguageSwitchReachesAnOpenConfirmationAndKeepsThePageTyping) {
  startConnected();
  QkApp& root = *app();
  DeleteAccountScreen::open(shell(), QStringLiteral("demo"), false);
  ASSERT_TRUE(waitFor([&] { return alive<DeleteAccountScreen>().size() == 1; }));
  QPointer<DeleteAccountScreen> page = alive<DeleteAccountScreen>().front();
  // Held as a QPointer so that a language change which rebuilt the page, and so destroyed this
  // field, would be noticed below.
  QPointer<QLineEdit> password = page->findChild<QLineEdit*>(QStringLiteral("delete-account-password"));
  ASSERT_NE(password, nullptr);
  password->setFocus();
  QTest::keyClicks(password, QStringLiteral("not-it"));
  auto* submit = page->findChild<QkButton*>(QStringLiteral("delete-account-submit"));
  ASSERT_TRUE(waitFor([&] { return submit->isActionEnabled(); }));
  QTest::keyClick(password, Qt::Key_Return);
  QWidget* window = shell()->window();
  ASSERT_TRUE(waitFor([&] { return QkRouteStack::of(window)->top() != nullptr; }));
  QPointer<QkRoute> dialog = QkRouteStack::of(window)->top();
  auto* ok = dialog->findChild<QkButton*>(QStringLiteral("confirm-ok"));
  auto* title = dialog->findChild<QkTextView*>(QStringLiteral("settings-confirm-title"));
  ASSERT_TRUE(ok && title);
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  // The English label is checked first, so the Chinese one found later proves a change.
  ASSERT_EQ(ok->label(), en->deleteAccountConfirm());

  // The root's own language scope, as the settings apply a new language.
  root.findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump(10);

  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  // ok and title are plain pointers into the dialog, so it must still be alive before they are
  // read.
  ASSERT_TRUE(dialog);
  EXPECT_EQ(QkRouteStack::of(window)->top(), dialog.data());  // the same dialog, still open
  EXPECT_EQ(ok->label(), zh->deleteAccountConfirm());
  EXPECT_EQ(title->plainText(), zh->deleteAccountConfirmTitle(QStringLiteral("demo")));
  EXPECT_EQ(dialog->findChild<QkButton*>(QStringLiteral("confirm-cancel"))->label(), zh->settingsCancel());
  // The page under it: the same field with what was typed, its label new.
  ASSERT_TRUE(page && password);
  EXPECT_EQ(password->text(), QStringLiteral("not-it"));
  // Compares the object, not just its text: a rebuilt field with the typed text copied over would
  // fail here.
  EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("delete-account-password")), password.data());
  // The kit input is expected two levels above its line edit. If that nesting changes, the cast
  // gives null and the next line stops the test.
  auto* field = qobject_cast<QkTextInput*>(password->parentWidget()->parentWidget());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->spec().label, zh->deleteAccountPassword());
  EXPECT_EQ(submit->label(), zh->deleteAccountTitle());
}

}  // namespace
// The full-window pages start below the strip kept free for the window
// buttons where they lie over the content, and at the top where they do not.
TEST_F(AccountPagesRootTest, FullWindowPagesStartBelowTheWindowButtonsStrip) {
  // The override outlives a single test, so the guard clears it even when an ASSERT returns early.
  const auto reset = qScopeGuard([] { debugSetWindowButtonsOverContent(std::nullopt); });
  startConnected();
  QkApp& root = *app();
  // Gives the top of the page's frame in page coordinates, or -1 when the page or frame is
  // missing. As the strip is 38 or 0, -1 can never pass for a match.
  const auto frameTop = [](QWidget* page) {
    auto* frame = page ? page->findChild<QkSubScreen*>() : nullptr;
    return frame ? frame->mapTo(page, QPoint(0, 0)).y() : -1;
  };
  for (const bool over : {true, false}) {
    debugSetWindowButtonsOverContent(over);
    const int strip = over ? 38 : 0;
    // Confirms that the override took effect before any page is laid out against it.
    ASSERT_EQ(windowButtonsStrip(shell()), strip);
    AccountScreen::open(shell(), root.connection(), nullptr);
    FundingScreen::open(shell(), root.connection());
    DeleteAccountScreen::open(shell(), QStringLiteral("demo"), false);
    StatementsScreen::open(shell(), std::make_shared<ConnectionStatementsApi>(root.connection()));
    // The licence page is pushed as a navigator route, so it is popped at the end, while the other
    // four are deleted.
    navigator()->push(QStringLiteral("/licences"));
    ASSERT_TRUE(waitFor([&] {
      return alive<AccountScreen>().size() == 1 && alive<FundingScreen>().size() == 1 &&
             alive<DeleteAccountScreen>().size() == 1 && alive<StatementsScreen>().size() == 1 &&
             alive<QkLicensePage>().size() == 1;
    }));
    pump(5);
    EXPECT_EQ(frameTop(alive<AccountScreen>().front()), strip) << over;
    EXPECT_EQ(frameTop(alive<FundingScreen>().front()), strip) << over;
    EXPECT_EQ(frameTop(alive<DeleteAccountScreen>().front()), strip) << over;
    EXPECT_EQ(frameTop(alive<StatementsScreen>().front()), strip) << over;
    QkLicensePage* notices = alive<QkLicensePage>().front();
    EXPECT_EQ(notices->contentTop(), strip) << over;
    auto* close = notices->findChild<QWidget*>(QStringLiteral("licence-close"));
    ASSERT_NE(close, nullptr);
    // The close button has to fit in the 56 pixels under the strip: from 38 to below 94 with the
    // strip, from 0 to below 56 without it.
    EXPECT_GE(close->geometry().top(), strip) << over;
    EXPECT_LT(close->geometry().bottom(), strip + 56) << over;
    // Close every page again.
    navigator()->pop();
    // The casts give the list one element type, which the loop needs to deduce it from four
    // different page classes.
    for (QWidget* page : {static_cast<QWidget*>(alive<AccountScreen>().front()),
                          static_cast<QWidget*>(alive<FundingScreen>().front()),
                          static_cast<QWidget*>(alive<DeleteAccountScreen>().front()),
                          static_cast<QWidget*>(alive<StatementsScreen>().front())})
      page->deleteLater();
    // deleteLater() only acts once events run. The next pass expects exactly one page of each
    // type, so none may be left over.
    ASSERT_TRUE(waitFor([&] {
      return alive<AccountScreen>().isEmpty() && alive<FundingScreen>().isEmpty() &&
             alive<DeleteAccountScreen>().isEmpty() && alive<StatementsScreen>().isEmpty() &&
             alive<QkLicensePage>().isEmpty();
    }));
  }
}

}  // namespace qk::test
