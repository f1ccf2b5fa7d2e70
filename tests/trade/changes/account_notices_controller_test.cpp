// The account notices from the gateway's messages on a real connection:
// how each notice is raised and cleared, as one table of steps.
#include <gtest/gtest.h>

#include "trade/changes/account_notices_controller.h"
#include "trade/changes/changes_fixture.h"

namespace qk::test {
namespace {

// Sends hand-made gateway messages to one controller and reads its state back. The state is read
// straight after send, so the tests rely on the fixture's send returning once the client has
// handled the message.
class AccountNoticesControllerTest : public ChangesFixture {
 protected:
  void TearDown() override {
    // The controller is built on the connection, so it is disposed and freed before the base
    // teardown. It is null if the test never called start.
    if (notices) notices->dispose();
    notices.reset();
    ChangesFixture::TearDown();
  }

  AccountNoticesController& start() {
    openConnected();
    // The symbols are listed before the controller exists; a closed line takes its digits from
    // that list.
    listSymbols();
    notices = std::make_unique<AccountNoticesController>(*conn);
    return *notices;
  }

  // Leaving warnPct out leaves the field unset, which the controller takes as "no warning" and
  // clears the notice. The account id is read at the time of the call, so a test can change
  // account in between.
  void update(v0::AccountStatus status, std::optional<uint32_t> warnPct = std::nullopt) {
    v0::ServerMessage m;
    m.mutable_account_update()->set_account_id(account);
    m.mutable_account_update()->set_currency("USD");
    m.mutable_account_update()->set_status(status);
    if (warnPct) m.mutable_account_update()->set_margin_warning_call_level_pct(*warnPct);
    send(m);
  }
  // Same fields as an update, but a snapshot has other effects: its status alone can raise a
  // margin call. The level is in hundredths of a percent, so 7'500 is 75.00%.
  void snapshot(v0::AccountStatus status, std::optional<uint32_t> warnPct = std::nullopt, int64_t levelBp = 0) {
    v0::ServerMessage m;
    auto* a = m.mutable_snapshot()->mutable_account();
    a->set_account_id(account);
    a->set_currency("USD");
    a->set_status(status);
    a->set_margin_level_bp(levelBp);
    if (warnPct) a->set_margin_warning_call_level_pct(*warnPct);
    send(m);
  }
  // The level is sent for every kind, as 0 where the test gives none; ids matter to the stop-out.
  void event(v0::AccountEventKind kind, int64_t levelBp = 0, std::vector<int64_t> ids = {}) {
    v0::ServerMessage m;
    m.mutable_account_event()->set_kind(kind);
    m.mutable_account_event()->set_margin_level_bp(levelBp);
    for (auto id : ids) m.mutable_account_event()->add_closed_position_ids(id);
    send(m);
  }
  // Sends the final update of a position, already closed, with the reason that decides whether it
  // makes a line.
  void closed(uint64_t id, v0::CloseReason reason, const char* symbol = "EURUSD") {
    v0::Position p = positionOf(id, symbol, v0::SIDE_BUY, 1000, 108'000, 1);
    p.set_closed(true);
    p.set_close_reason(reason);
    p.set_close_price(108'500);
    p.set_profit(5 * 100'000'000);
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = p;
    send(m);
  }
  const AccountNoticesState& state() const { return notices->current(); }
  // Keeps the order of the state, so comparing the result also checks that the newest comes first.
  std::vector<uint64_t> closeIds() const {
    std::vector<uint64_t> ids;
    for (const auto& c : state().closes) ids.push_back(c.positionId);
    return ids;
  }

  std::unique_ptr<AccountNoticesController> notices;
};

TEST_F(AccountNoticesControllerTest, WhatRaisesAndWhatClearsEachNotice) {
  AccountNoticesController& n = start();
  using S = v0::AccountStatus;
  using Warn = std::optional<MarginWarningNotice>;
  using Call = std::optional<MarginCallNotice>;
  // One action and the state expected after it. The steps share one controller, so a step starts
  // from what the one before it left, and moving or removing a step changes the meaning of those
  // that follow.
  struct Step {
    const char* name;
    std::function<void()> act;
    Warn warning;
    Call call;
    bool tradingDisabled;
  };
  // A warning holds its level in percent and whether it was dismissed; a call holds its level in
  // hundredths of a percent and the same flag. The rows set updates against snapshots: an update
  // at the same level keeps a dismissal while a snapshot undoes it, and a trading-disabled update
  // keeps a margin call while a snapshot with that status clears it.
  const Step steps[] = {
      {"a level with an active status warns", [&] { update(S::ACCOUNT_STATUS_ACTIVE, 100); }, MarginWarningNotice{100, false}, {}, false},
      {"dismissed", [&] { n.dismissMarginWarning(); }, MarginWarningNotice{100, true}, {}, false},
      {"the same level again stays dismissed", [&] { update(S::ACCOUNT_STATUS_ACTIVE, 100); }, MarginWarningNotice{100, true}, {}, false},
      {"another level shows again", [&] { update(S::ACCOUNT_STATUS_ACTIVE, 90); }, MarginWarningNotice{90, false}, {}, false},
      {"dismissed again", [&] { n.dismissMarginWarning(); }, MarginWarningNotice{90, true}, {}, false},
      {"a snapshot with the same level brings it back", [&] { snapshot(S::ACCOUNT_STATUS_ACTIVE, 90); }, MarginWarningNotice{90, false}, {}, false},
      {"an update without a level clears it", [&] { update(S::ACCOUNT_STATUS_ACTIVE); }, {}, {}, false},
      {"a margin-call status alone raises no call", [&] { update(S::ACCOUNT_STATUS_MARGIN_CALL); }, {}, {}, false},
      {"the event raises it", [&] { event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL, 8'000); }, {}, MarginCallNotice{8'000, false}, false},
      {"dismissed, it stays in the state", [&] { n.dismissMarginCall(); }, {}, MarginCallNotice{8'000, true}, false},
      {"cleared by the event", [&] { event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED); }, {}, {}, false},
      {"a snapshot with margin-call status raises it", [&] { snapshot(S::ACCOUNT_STATUS_MARGIN_CALL, {}, 7'500); }, {}, MarginCallNotice{7'500, false}, false},
      {"an active update clears it", [&] { update(S::ACCOUNT_STATUS_ACTIVE); }, {}, {}, false},
      {"raised again", [&] { event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL, 8'000); }, {}, MarginCallNotice{8'000, false}, false},
      {"trading disabled; the call stays", [&] { update(S::ACCOUNT_STATUS_TRADING_DISABLED); }, {}, MarginCallNotice{8'000, false}, true},
      {"a snapshot of another status clears the call, keeps trading off", [&] { snapshot(S::ACCOUNT_STATUS_TRADING_DISABLED); }, {}, {}, true},
      {"any other status enables trading", [&] { update(S::ACCOUNT_STATUS_READ_ONLY); }, {}, {}, false},
  };
  for (const Step& s : steps) {
    s.act();
    // All three parts are compared after each step, so a message that touches a notice it should
    // leave alone is noticed too.
    EXPECT_EQ(state().marginWarning, s.warning) << s.name;
    EXPECT_EQ(state().marginCall, s.call) << s.name;
    EXPECT_EQ(state().tradingDisabled, s.tradingDisabled) << s.name;
  }

  event(v0::ACCOUNT_EVENT_KIND_NEGATIVE_BALANCE_RESET);
  EXPECT_TRUE(state().negativeBalanceReset);
  // Unlike the margin notices, this one keeps no dismissed flag: dismissing removes it.
  n.dismissNegativeBalanceReset();
  EXPECT_FALSE(state().negativeBalanceReset);

  event(v0::ACCOUNT_EVENT_KIND_STOP_OUT, 0, {31, 32});
  ASSERT_TRUE(state().stopOut);
  EXPECT_EQ(state().stopOut->positionIds, (std::vector<uint64_t>{31, 32}));
  // Saved before the second event, which replaces the notice.
  const uint64_t first = state().stopOut->serial;
  event(v0::ACCOUNT_EVENT_KIND_STOP_OUT, 0, {31, 32});
  EXPECT_NE(state().stopOut->serial, first) << "each event is a new notice, even with the same ids";
  n.dismissStopOut();
  EXPECT_FALSE(state().stopOut);
}

TEST_F(AccountNoticesControllerTest, ClosedLinesNewestFirstAtMostFiveAndAnAccountChangeResets) {
  AccountNoticesController& n = start();
  // These three reasons come first, while the list is empty, so a line from any of them would
  // show.
  closed(1, v0::CLOSE_REASON_CLIENT);
  closed(2, v0::CLOSE_REASON_STOP_OUT);
  closed(3, v0::CLOSE_REASON_ADMIN);
  EXPECT_TRUE(state().closes.empty()) << "client, stop-out and administrative closes make no line";
  const v0::CloseReason reasons[] = {v0::CLOSE_REASON_SL, v0::CLOSE_REASON_TP, v0::CLOSE_REASON_DEALER_CLOSE,
                                     v0::CLOSE_REASON_EXPIRY, v0::CLOSE_REASON_SL, v0::CLOSE_REASON_TP};
  uint64_t id = 10;
  // The ids run from 10 to 15. Six closes make a line and five are kept, so 10, the oldest, drops
  // out.
  for (auto r : reasons) closed(id++, r);
  EXPECT_EQ(closeIds(), (std::vector<uint64_t>{15, 14, 13, 12, 11}));
  // Id 15 is already listed with a take profit; the repeat carries another reason, yet it is
  // matched by id and adds no line.
  closed(15, v0::CLOSE_REASON_SL);
  EXPECT_EQ(closeIds().size(), 5u) << "a repeated update adds nothing";
  EXPECT_EQ(state().closes[0].digits, 5u);
  // A sixth line on a full list: 16 goes in front and 11 falls off the end.
  closed(16, v0::CLOSE_REASON_SL, "XAUUSD");
  EXPECT_EQ(state().closes[0].digits, std::nullopt) << "not listed: no digits";
  n.dismissClose(16);
  EXPECT_EQ(closeIds(), (std::vector<uint64_t>{15, 14, 13, 12})) << "11 was pushed out by 16";
  // An id that is not in the list changes nothing.
  n.dismissClose(99);
  EXPECT_EQ(closeIds().size(), 4u);

  event(v0::ACCOUNT_EVENT_KIND_NEGATIVE_BALANCE_RESET);
  reconnect();
  EXPECT_EQ(closeIds().size(), 4u) << "a reconnect to the same account keeps the notices";
  EXPECT_TRUE(state().negativeBalanceReset);
  // Set before the reconnect, so that the new session belongs to another account.
  account = 2;
  reconnect();
  // Compares the whole state with a fresh one, not just the two kinds of notice raised above.
  EXPECT_EQ(state(), AccountNoticesState{}) << "another account: everything reset";
}

}  // namespace
}  // namespace qk::test
