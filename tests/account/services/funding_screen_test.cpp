/*
 * Checks the withdrawal page as a user works it: a test signs in, fills in amount and code,
 * presses the button and compares the page's message with what reached the gateway. The account
 * data in the fixture steers both sides, since sign-in takes the profile and the balance from it
 * and the gateway reads it for each request. Time limits are reached by moving the virtual clock
 * once a request is under way.
 */
#include "account/services/funding_screen.h"

#include <QPointer>

#include "account/services/account_services_fixture.h"

namespace qk {
namespace {

using test::Body;
using test::english;
using test::GatewayPeer;
using test::Kind;

class FundingScreenTest : public test::AccountServicesFixture {
 protected:
  void SetUp() override {
    AccountServicesFixture::SetUp();
    // Must be set before signIn(), which copies the demo flag into the profile it answers with.
    account.demo = false;
    account.twoStep = true;
  }
  FundingScreen* open(const QString& currency = QStringLiteral("USD")) {
    signIn(currency);
    auto* screen = place(new FundingScreen(*conn));
    EXPECT_TRUE(test::waitFor([&] { return screen->phase() == FundingScreen::Phase::ready; }));
    return screen;
  }
  // Clears both fields first, so that text left from an earlier attempt does not mix with the new.
  // The default code is the one the fixture accepts.
  void fill(const QString& amount, const QString& code = QStringLiteral("123456")) {
    clearField("withdraw-amount");
    type("withdraw-amount", amount);
    clearField("withdraw-code");
    type("withdraw-code", code);
  }
  // Counts from 0 over the withdrawal requests received so far, in order of arrival; `i` must be
  // below their number.
  QString sentId(int i) const {
    return QString::fromStdString(gateway.receivedOf(Body::kWithdrawalRequest)[i].withdrawal_request().client_request_id());
  }
};

TEST_F(FundingScreenTest, TypedAmountsAreSentInE8OrRefusedWithTheirWords) {
  struct Case {
    const char* currency;
    const char* typed;
    int64_t sentE8;  // 0: refused here
    QString message;
  };
  // USD allows two decimals, so "1000.505" is refused, while the grouping comma in "1,000.50" is
  // accepted. JPY allows none and has its own wording.
  const Case cases[] = {
      {"USD", "1,000.50", 100'050'000'000, english().withdrawRequested("1,000.50", "USD")},
      {"USD", "1000.505", 0, english().withdrawBadAmount(2)},
      {"USD", "-5", 0, english().withdrawBadAmount(2)},
      {"JPY", "1000.5", 0, english().withdrawBadWholeAmount()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Replacing the host removes the previous page before conn is reset, because that page was
    // built on a reference to the connection.
    host = std::make_unique<QWidget>();
    host->resize(520, 900);
    QkThemeHost::install(host.get(), AppTheme::light(test::kTestAccent));
    conn.reset();
    FundingScreen* screen = open(QString::fromLatin1(c.currency));
    // The gateway is kept across the cases, so requests are compared with this count and not with
    // zero.
    const int before = gateway.countOf(Body::kWithdrawalRequest);
    fill(QString::fromLatin1(c.typed));
    pressWhenReady("withdraw-request");
    ASSERT_TRUE(test::waitFor([&] { return screen->message() && !screen->sending(); }));
    EXPECT_EQ(*screen->message(), c.message);
    if (c.sentE8) {
      ASSERT_EQ(gateway.countOf(Body::kWithdrawalRequest), before + 1);
      EXPECT_EQ(gateway.receivedOf(Body::kWithdrawalRequest).back().withdrawal_request().amount_e8(), c.sentE8);
      EXPECT_EQ(screen->messageIcon(), FundingScreen::Icon::success);
      EXPECT_TRUE(fieldText("withdraw-amount").isEmpty());
    } else {
      EXPECT_EQ(gateway.countOf(Body::kWithdrawalRequest), before);
    }
  }
}

TEST_F(FundingScreenTest, TheIdIsKeptWhileTheAmountIsUnchangedAfterNoAnswer) {
  FundingScreen* screen = open();
  bool answer = false;
  gateway.on(Body::kWithdrawalRequest, [&](GatewayPeer& p, const v0::ClientMessage& m) {
    if (!answer) return;
    v0::ServerMessage s;
    s.mutable_withdrawal_result()->set_client_request_id(m.withdrawal_request().client_request_id());
    s.mutable_withdrawal_result()->set_accepted(true);
    // Accepted, yet in the rejected state: the page must take its message from the state.
    s.mutable_withdrawal_result()->mutable_withdrawal()->set_state(v0::WITHDRAWAL_STATE_REJECTED);
    p.send(s);
  });
  // The ASSERT macros need a function returning void, and a failed one leaves only this lambda.
  auto noAnswer = [&](const QString& amount) {
    fill(amount);
    pressWhenReady("withdraw-request");
    ASSERT_TRUE(test::waitFor([&] { return screen->sending(); }));
    settle(50);
    // One millisecond past the 10 s limit, and only after `sending` shows that the request is
    // under way.
    clock.advance(std::chrono::milliseconds(10'001));
    ASSERT_TRUE(test::waitFor([&] { return !screen->sending(); }));
    EXPECT_EQ(screen->message(), english().withdrawNoAnswer());
    EXPECT_TRUE(fieldText("withdraw-code").isEmpty());
  };
  noAnswer("100");
  // Repeating the same amount reuses the id, so the gateway sees one request sent again and not a
  // second withdrawal.
  noAnswer("100");
  EXPECT_EQ(sentId(1), sentId(0));
  // Position 14 of a UUID in text form is its version digit: 8 digits, a hyphen, 4 digits and a
  // hyphen come before it.
  EXPECT_EQ(sentId(0).mid(14, 1), "7");
  noAnswer("101");
  EXPECT_NE(sentId(2), sentId(0));

  // A rejected request reads "Rejected" with the warning icon, and drops the id.
  answer = true;
  fill("101");
  pressWhenReady("withdraw-request");
  ASSERT_TRUE(test::waitFor([&] { return screen->message() == english().withdrawStateRejected(); }));
  EXPECT_EQ(screen->messageIcon(), FundingScreen::Icon::warning);
  EXPECT_EQ(sentId(3), sentId(2));
  EXPECT_FALSE(screen->keptId());
  settle(50);
  screenshot(host.get(), "withdraw-rejected");
}

TEST_F(FundingScreenTest, RefusalsAndTwoStepOff) {
  FundingScreen* screen = open();
  settle(30);
  EXPECT_EQ(textOf("withdraw-available"), "2,000.00 USD");
  ASSERT_TRUE(shown("withdraw-row-seed-approved"));
  fill("3000");
  pressWhenReady("withdraw-request");
  ASSERT_TRUE(test::waitFor([&] { return screen->message() && !screen->sending(); }));
  EXPECT_EQ(*screen->message(), english().withdrawNoMoney("2,000.00", "USD"));
  EXPECT_EQ(screen->messageIcon(), FundingScreen::Icon::warning);

  fill("10", "000000");
  pressWhenReady("withdraw-request");
  ASSERT_TRUE(test::waitFor([&] { return screen->message() == english().withdrawWrongCode(); }));
  EXPECT_FALSE(screen->keptId());

  // Switched off while the page is open; the gateway notices at the next request.
  account.twoStep = false;
  fill("10");
  pressWhenReady("withdraw-request");
  ASSERT_TRUE(test::waitFor([&] { return screen->needsTwoStep(); }));
  EXPECT_TRUE(shown("withdraw-go-security"));
  EXPECT_FALSE(enabled("withdraw-request"));
  type("withdraw-code", "1");
  EXPECT_FALSE(shown("withdraw-go-security"));
  type("withdraw-amount", "0");
  EXPECT_TRUE(enabled("withdraw-request"));
}

TEST_F(FundingScreenTest, ADemoAccountShowsOnlyTheDemoNote) {
  account.demo = true;
  signIn();
  place(new FundingScreen(*conn));
  settle(50);
  EXPECT_TRUE(shown("withdraw-demo"));
  EXPECT_FALSE(shown("withdraw-request"));
  // A demo account must not even cause the list to be requested.
  EXPECT_EQ(gateway.countOf(Body::kWithdrawalListRequest), 0);
}

TEST_F(FundingScreenTest, ARowAndTheFocusedRefreshStayWhenARequestAddsARow) {
  FundingScreen* screen = open();
  settle(30);
  // A QPointer turns null when its widget is deleted, so a rebuilt row would show up here even if
  // it looked the same.
  QPointer<QWidget> seeded = find("withdraw-row-seed-approved");
  ASSERT_TRUE(seeded);
  const qsizetype before = screen->rows().size();
  fill("10");
  pressWhenReady("withdraw-request");
  ASSERT_TRUE(test::waitFor([&] { return screen->message() && !screen->sending(); }));
  QPointer<QkButton> refresh = find<QkButton>("withdraw-refresh");
  ASSERT_TRUE(refresh);
  refresh->setFocus();
  // New figures and the list read again after the answer.
  v0::ServerMessage figures;
  figures.mutable_account_update()->set_currency("USD");
  // 2,000 less the 10 just requested.
  figures.mutable_account_update()->set_withdrawable_e8(int64_t(1'990) * 100'000'000);
  peer().send(figures);
  ASSERT_TRUE(test::waitFor([&] { return screen->rows().size() == before + 1; }));
  ASSERT_TRUE(test::waitFor([&] { return textOf("withdraw-available") == "1,990.00 USD"; }));
  settle(30);
  EXPECT_TRUE(shown("withdraw-row-" + sentId(0)));
  EXPECT_EQ(find("withdraw-row-seed-approved"), seeded.data());
  ASSERT_TRUE(refresh);
  EXPECT_TRUE(refresh->hasFocus());
}

}  // namespace
}  // namespace qk
