/*
 * Drives the account page over a gateway connection and a list of saved accounts, and checks it by
 * widget names, shown texts and the requests that reach the gateway. A test seeds the accounts,
 * signs in and places the screen, then presses buttons and waits for the effect. Gateway handlers
 * are set before the press that needs them, so the test decides whether a reset is refused, done
 * or left unanswered.
 */
#include "account/services/account_screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include "account/account_data.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "account/services/account_services_fixture.h"
#include "account/services/statement_files.h"

namespace qk {
namespace {

using test::Body;
using test::english;
using test::GatewayPeer;
using test::Kind;

class AccountScreenTest : public test::AccountServicesFixture {
 protected:
  AccountScreen* open() {
    // Account 1 is the demo that gets signed in. Account 2 is live and saved without a token, so
    // it can be listed and removed, but switching to it ends in a request to sign in.
    seedAccounts(QStringLiteral(
        R"({"v":1,"accounts":[{"id":1,"login":"demo7","name":"Demo Seven","kind":"demo","currency":"USD","leverage":100},)"
        R"({"id":2,"login":"live2","kind":"live","currency":"EUR"}]})"));
    signIn();
    auto* screen = place(new AccountScreen(*conn, saved.get()));
    screen->rebuildNow();
    settle(30);
    return screen;
  }
};

TEST_F(AccountScreenTest, ShowsTheSignedInDemoAccountAndTheSavedOnes) {
  AccountScreen* screen = open();
  EXPECT_EQ(screen->currentId(), 1);
  for (const char* key : {"account-number", "account-name", "account-server", "account-currency", "account-leverage",
                          "account-reset-demo", "account-row-1", "account-row-2", "account-current-1",
                          "account-switch-2", "account-menu-2", "account-add", "account-log-out"})
    EXPECT_TRUE(shown(QString::fromLatin1(key))) << key;
  // A demo account offers no statements; the current row cannot be removed.
  EXPECT_FALSE(shown("account-statements"));
  EXPECT_FALSE(shown("account-menu-1"));
  EXPECT_FALSE(shown("account-switch-1"));
  EXPECT_TRUE(test::checkedGrab(host.get()).width() > 0);
}

TEST_F(AccountScreenTest, ALiveAccountOffersWithdrawAndStatementsButNoReset) {
  // Has to be set before signIn(), as the session is expected to start as a live one.
  account.demo = false;
  seedAccounts(QStringLiteral(R"({"v":1,"accounts":[{"id":1,"login":"live1","kind":"live","currency":"USD"}]})"));
  signIn();
  place(new AccountScreen(*conn, saved.get()));
  settle(30);
  EXPECT_TRUE(shown("account-withdraw"));
  EXPECT_TRUE(shown("account-statements"));
  EXPECT_FALSE(shown("account-reset-demo"));
  // The server line is there for the demo account in the test above, but not for a live one.
  EXPECT_FALSE(shown("account-server"));
}

TEST_F(AccountScreenTest, FollowsALanguageChange) {
  // Created before the screen, so the screen is placed in a window that already has a language to
  // follow.
  auto* scope = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  open();
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  settle(50);
  QStringList texts;
  for (auto* v : host->findChildren<QkTextView*>())
    if (v->isVisibleTo(host.get())) texts << v->plainText();
  for (const char* zh : {"帳戶", "帳戶號碼", "此裝置上的帳戶", "平倉、取消掛單、重設結餘。"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(zh))) << zh;
  // The old text must be gone as well, which catches a view that was added to instead of updated.
  EXPECT_FALSE(texts.contains(QStringLiteral("Accounts on this device")));
}

TEST_F(AccountScreenTest, TheResetOutcomeShownFollowsALanguageChange) {
  auto* scope = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  AccountScreen* screen = open();
  gateway.on(Body::kResetDemoRequest, [&](GatewayPeer& p, const v0::ClientMessage& m) {
    v0::ServerMessage s;
    // The answer repeats the request's id, so the screen can match it to the reset it is waiting
    // for.
    s.mutable_request_result()->set_client_request_id(m.reset_demo_request().client_request_id());
    s.mutable_request_result()->set_ok(false);
    s.mutable_request_result()->set_reject_code(v0::REJECT_CODE_MARKET_CLOSED);
    p.send(s);
  });
  pressWhenReady("account-reset-demo");
  answerConfirm(true);
  ASSERT_TRUE(test::waitFor([&] { return screen->note() == AccountScreen::Note::failed; }));
  EXPECT_EQ(textOf("account-message-text"), english().resetMarketClosed());
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  settle(20);
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  // The message is expected in the new language without another request, so the outcome itself has
  // to be kept and not just its English wording.
  EXPECT_EQ(textOf("account-message-text"), zh->resetMarketClosed());
  EXPECT_EQ(screen->noteText(), zh->resetMarketClosed());
}

TEST_F(AccountScreenTest, ResetKeepsItsIdOnlyAfterNoAnswer) {
  AccountScreen* screen = open();
  // Gives the reset a known limit of five seconds, which the test passes by moving the clock
  // instead of waiting.
  screen->setResetApi(std::make_unique<ConnectionDemoResetApi>(*conn, std::chrono::seconds(5)));
  int requests = 0;
  gateway.on(Body::kResetDemoRequest, [&](GatewayPeer& p, const v0::ClientMessage& m) {
    ++requests;
    // The answers are scripted by count: the first request gets none, the second is refused, the
    // third succeeds.
    if (requests == 1) return;  // no answer
    v0::ServerMessage s;
    s.mutable_request_result()->set_client_request_id(m.reset_demo_request().client_request_id());
    s.mutable_request_result()->set_ok(requests == 3);
    if (requests == 2) s.mutable_request_result()->set_reject_code(v0::REJECT_CODE_MARKET_CLOSED);
    p.send(s);
  });
  auto sentId = [&](int i) {
    return QString::fromStdString(gateway.receivedOf(Body::kResetDemoRequest)[i].reset_demo_request().client_request_id());
  };

  pressWhenReady("account-reset-demo");
  answerConfirm(true);
  ASSERT_TRUE(waitCount(Body::kResetDemoRequest, 1));
  EXPECT_TRUE(screen->resetting());
  // A UUID's text starts with eight digits, a hyphen, four digits and a hyphen, so index 14 holds
  // the version digit.
  EXPECT_EQ(sentId(0).mid(14, 1), "7");  // a version 7 id
  // One millisecond past the limit, so the request has certainly timed out.
  clock.advance(std::chrono::milliseconds(5'001));
  ASSERT_TRUE(test::waitFor([&] { return !screen->resetting(); }));
  EXPECT_EQ(screen->note(), AccountScreen::Note::failed);
  EXPECT_EQ(textOf("account-message-text"), english().resetNoAnswer());
  // With no answer the reset may or may not have run, so its id is kept and the retry can be
  // recognised as the same request.
  EXPECT_EQ(screen->keptResetId(), sentId(0));

  // The retry repeats the request; its refusal drops the id.
  pressWhenReady("account-reset-demo");
  answerConfirm(true);
  ASSERT_TRUE(waitCount(Body::kResetDemoRequest, 2));
  EXPECT_EQ(sentId(1), sentId(0));
  ASSERT_TRUE(test::waitFor([&] { return textOf("account-message-text") == english().resetMarketClosed(); }));
  // A refusal is an answer: the outcome is known, and the next reset must not reuse the id.
  EXPECT_FALSE(screen->keptResetId());

  // A cancelled confirmation sends nothing; the next reset is a new request.
  pressWhenReady("account-reset-demo");
  answerConfirm(false);
  pressWhenReady("account-reset-demo");
  answerConfirm(true);
  ASSERT_TRUE(waitCount(Body::kResetDemoRequest, 3));
  EXPECT_NE(sentId(2), sentId(0));
  ASSERT_TRUE(test::waitFor([&] { return screen->note() == AccountScreen::Note::done; }));
  EXPECT_EQ(textOf("account-message-text"), english().resetDone());
  // Four presses but three requests, so the cancelled one sent nothing.
  EXPECT_EQ(gateway.countOf(Body::kResetDemoRequest), 3);
}

TEST_F(AccountScreenTest, RemovingASavedAccountAsksTwiceAndForgetsItsData) {
  open();
  QList<int64_t> removed;
  // Stands in for the app's data handling: remove records the ids it is given, and unconfirmed
  // reports 2 requests, the number the confirmation has to mention.
  new AccountDataScope(host.get(), {.forget = {},
                                    .remove =
                                        [&](int64_t id) -> QCoro::Task<void> {
                                          removed << id;
                                          co_return;
                                        },
                                    .unconfirmed = [](int64_t) -> QCoro::Task<std::optional<int>> { co_return 2; }});
  auto* menu = find<QWidget>("account-menu-2");
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
  ASSERT_TRUE(test::waitFor([&] { return topRoute() && topRoute()->findChild<QWidget*>("account-remove-action"); }));
  auto* action = topRoute()->findChild<QWidget*>("account-remove-action");
  ASSERT_TRUE(test::waitFor([&] { return action->isVisible(); }));
  QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
  // The confirmation names the account and the unconfirmed requests.
  ASSERT_TRUE(test::waitFor([&] {
    // The top route is read again on each poll, because the account's menu gives way to the
    // confirmation. Comparing the title makes sure it is the confirmation that was found.
    QkRoute* r = topRoute();
    auto* title = r ? r->findChild<QkTextView*>("qk-confirm-title") : nullptr;
    return title && title->plainText() == english().accountRemoveTitle("live2");
  }));
  QStringList texts;
  for (auto* v : topRoute()->findChildren<QkTextView*>()) texts << v->plainText();
  // Searches the joined texts, so the sentence is found even when it is part of a longer one.
  EXPECT_TRUE(texts.join('|').contains(english().accountRemoveUnconfirmed(2))) << texts.join('|').toStdString();
  answerConfirm(true);
  ASSERT_TRUE(test::waitFor([&] { return !removed.isEmpty(); }));
  EXPECT_EQ(removed, QList<int64_t>{2});
  EXPECT_FALSE(saved->byId(2));
  EXPECT_TRUE(saved->byId(1));
}

TEST_F(AccountScreenTest, LogOutDeletesTheSharedCopiesAndRecordsTheSignOut) {
  QTemporaryDir tmp;
  // Set before the folder is asked for, so on Unix the copies land under this test's own
  // directory.
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  const auto folder = statementTempDirectory();
  ASSERT_TRUE(folder);
  const QString copy = *folder + "/statement-2024-06.html";
  // The same file name outside the statements folder, to show that the clean-up goes by folder and
  // not by name.
  const QString outside = tmp.path() + "/statement-2024-06.html";
  for (const QString& path : {copy, outside}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  open();
  pressWhenReady("account-log-out");
  ASSERT_TRUE(test::waitFor([&] { return !QFileInfo::exists(copy); }));
  EXPECT_TRUE(QFileInfo::exists(outside)) << "the shared system folder is never cleaned";
  EXPECT_TRUE(noted.contains("refresh-1")) << "the sign-out is recorded to deliver";
  EXPECT_FALSE(conn->currentState().is(Kind::connected));
  EXPECT_TRUE(saved->byId(1)) << "the account stays on the device";
  qunsetenv("TMPDIR");
}

TEST_F(AccountScreenTest, ARowKeepsItsSwitchPressAndFocusAcrossAChangeOfTheAccount) {
  AccountScreen* screen = open();
  // These pointers tell whether the account change kept the row and its button or replaced them.
  QPointer<QWidget> row = find("account-row-2");
  QPointer<QkButton> sw = find<QkButton>("account-switch-2");
  ASSERT_TRUE(row && sw);
  sw->setFocus();
  // The press, then new figures in another currency, then the release.
  QTest::mousePress(sw, Qt::LeftButton, {}, sw->rect().center());
  v0::ServerMessage figures;
  // Only the currency changes, which is enough to make the screen update while the button is held
  // down.
  figures.mutable_account_update()->set_currency("EUR");
  peer().send(figures);
  ASSERT_TRUE(test::waitFor([&] { return conn->accountCurrency().value() == QStringLiteral("EUR"); }));
  settle(30);
  // It must be the same row object. A button replaced between press and release would never see a
  // whole click, and would lose the focus too.
  EXPECT_EQ(find("account-row-2"), row.data());
  ASSERT_TRUE(sw);
  EXPECT_TRUE(sw->hasFocus());
  QTest::mouseRelease(sw, Qt::LeftButton, {}, sw->rect().center());
  // The switch ran: an account saved without a token asks for a new sign-in.
  EXPECT_TRUE(test::waitFor([&] { return conn->currentState().isAuthFailed(); }));
  // The failed sign-in also ends the switch, so the screen no longer marks an account as being
  // switched to.
  EXPECT_FALSE(screen->switchingId());
}

}  // namespace
}  // namespace qk
