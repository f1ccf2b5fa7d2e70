/*
 * Checks the account deletion page through its fields and buttons, with the answers coming from
 * the test gateway. open() prepares a saved account, a signed-in session and a recording forget
 * hook before it brings up the page. A test then types, confirms and answers, and reads the page's
 * state, the hook's list and the connection. One test lets the time limit pass before the
 * confirmation comes; the other goes through the two-step refusals.
 */
#include "account/services/delete_account_screen.h"

#include "account/account_data.h"
#include "account/services/account_services_fixture.h"

namespace qk {
namespace {

using test::Body;
using test::GatewayPeer;
using test::Kind;

class DeleteAccountScreenTest : public test::AccountServicesFixture {
 protected:
  void open(bool askCode = false) {
    // The stored id 1 is that of the account signIn() uses, so the forget hook and byId(1) both
    // refer to the signed-in account.
    seedAccounts(QStringLiteral(R"({"v":1,"accounts":[{"id":1,"login":"demo7","kind":"demo"}]})"));
    signIn();
    new AccountDataScope(host.get(), {.forget =
                                          [this](int64_t id) -> QCoro::Task<void> {
                                            forgotten << id;
                                            co_return;
                                          },
                                      .remove = {},
                                      .unconfirmed = {}});
    host->show();
    // The task ends only when the page closes, so it runs into `closed` while the test works on
    // the page.
    test::runInto(DeleteAccountScreen::open(host.get(), QStringLiteral("demo7"), askCode), closed);
    ASSERT_TRUE(test::waitFor([&] { return screen() != nullptr; }));
  }
  // Looked up anew on each call; null while no page is there, which is why some waits test it
  // first.
  DeleteAccountScreen* screen() const { return find<DeleteAccountScreen>("delete-account-screen"); }
  QList<int64_t> forgotten;
  std::shared_ptr<test::Running<bool>> closed = std::make_shared<test::Running<bool>>();
};

TEST_F(DeleteAccountScreenTest, AConfirmationAfterTheLimitForgetsTheAccountOnce) {
  bool silent = true;
  QString requestId;
  // Only the id is kept, for the late confirmation; no answer is sent.
  gateway.on(Body::kDeleteAccountRequest, [&](GatewayPeer&, const v0::ClientMessage& m) {
    requestId = QString::fromStdString(m.delete_account_request().client_request_id());
    EXPECT_EQ(m.delete_account_request().current_password(), " ") << "sent as typed";
  });
  open();
  EXPECT_FALSE(enabled("delete-account-submit"));
  type("delete-account-password", " ");
  pressWhenReady("delete-account-submit");
  answerConfirm(true);
  ASSERT_TRUE(waitCount(Body::kDeleteAccountRequest, 1));
  EXPECT_TRUE(screen()->busy());
  // Just past 45 s. pass() covers it in eleven steps of 4,000 ms and one of 1,100 ms, so the
  // session outlives the wait.
  pass(std::chrono::milliseconds(45'100));
  ASSERT_TRUE(test::waitFor([&] { return screen() && !screen()->busy(); }));
  EXPECT_EQ(screen()->failure(), DeleteAccountFailure::noAnswer);
  EXPECT_TRUE(shown("delete-account-status"));
  // The user leaves; the confirmation comes later.
  QTest::mouseClick(find<QWidget>("delete-account-cancel"), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return closed->done; }));
  Q_UNUSED(silent);
  v0::ServerMessage deleted;
  deleted.mutable_delete_account_result()->set_client_request_id(requestId.toStdString());
  deleted.mutable_delete_account_result()->set_deleted(true);
  peer().send(deleted);
  // Sent twice to show that the hook still runs once: the list must hold a single 1 after
  // settling.
  peer().send(deleted);
  ASSERT_TRUE(test::waitFor([&] { return !forgotten.isEmpty(); }));
  settle(100);
  EXPECT_EQ(forgotten, QList<int64_t>{1});
  EXPECT_FALSE(saved->byId(1)) << "the saved account is gone";
  EXPECT_FALSE(conn->currentState().is(Kind::connected));
  EXPECT_EQ(conn->currentState().deletedLogin(), QStringLiteral("demo7"));
}

TEST_F(DeleteAccountScreenTest, CodeRequiredShowsTheCodeFieldAndWrongCodeClearsIt) {
  // The gateway side reads `account` on each request, so it now wants a code although the page was
  // opened without asking for one.
  account.twoStep = true;
  open(/*askCode=*/false);
  EXPECT_FALSE(shown("delete-account-code"));
  EXPECT_FALSE(shown("delete-account-removed-twostep"));
  type("delete-account-password", "Secret-1");
  pressWhenReady("delete-account-submit");
  answerConfirm(true);
  ASSERT_TRUE(test::waitFor([&] { return screen()->failure() == DeleteAccountFailure::codeRequired; }));
  EXPECT_TRUE(shown("delete-account-code"));
  EXPECT_TRUE(shown("delete-account-removed-twostep"));
  EXPECT_FALSE(enabled("delete-account-submit")) << "a code of spaces is not filled";
  // Only the code is typed: the button becoming ready shows that the password was kept. The
  // fixture accepts "123456" alone, so this code is refused.
  type("delete-account-code", "000000");
  pressWhenReady("delete-account-submit");
  answerConfirm(true);
  ASSERT_TRUE(test::waitFor([&] { return screen()->failure() == DeleteAccountFailure::wrongCode; }));
  EXPECT_TRUE(fieldText("delete-account-code").isEmpty());
  EXPECT_EQ(gateway.receivedOf(Body::kDeleteAccountRequest).back().delete_account_request().mfa_code(), "000000");
  EXPECT_TRUE(forgotten.isEmpty());
}

}  // namespace
}  // namespace qk
