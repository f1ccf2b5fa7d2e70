// The account-service adapters against the local test gateway over the
// pinned TLS socket, in virtual time.

#include "account/services/account_services_fixture.h"
#include "account/services/delete_account_api.h"
#include "account/services/demo_reset_api.h"
#include "account/services/statements_api.h"
#include "account/services/withdrawals_api.h"
#include "core/uuid.h"

namespace qk {
namespace {

using test::Body;
using test::GatewayPeer;
using test::Kind;

// Each helper starts a coroutine, waits for its end and returns its exception as a value, so a
// test can compare failures with EXPECT_EQ instead of writing try blocks. A null exception_ptr
// means that the call succeeded.
class AccountServicesApiTest : public test::AccountServicesFixture {
 protected:
  // Runs `task`; past the limit when asked; gives the error it threw, if any.
  template <typename T>
  std::exception_ptr run(QCoro::Task<T> task, Body body, std::chrono::milliseconds pastLimit = {},
                         std::optional<T>* value = nullptr) {
    auto out = std::make_shared<test::Running<T>>();
    // Counted before the task starts, because the request may go out as soon as it runs. finish()
    // then waits for before + 1, whatever number of requests earlier calls in the same test sent.
    const int before = gateway.countOf(body);
    test::runInto(std::move(task), out);
    finish(out->done, body, before, pastLimit);
    if (value) *value = out->value;
    return out->error;
  }
  // Needed beside run() because std::optional<void> does not compile. A Running<bool> holds the
  // state of a task that has no value to give.
  std::exception_ptr runVoid(QCoro::Task<void> task, Body body, std::chrono::milliseconds pastLimit = {}) {
    auto out = std::make_shared<test::Running<bool>>();
    const int before = gateway.countOf(body);
    test::runInto(std::move(task), out);
    finish(out->done, body, before, pastLimit);
    return out->error;
  }
  // `done` is a reference into the shared state, so the wait sees it change; the caller's
  // shared_ptr keeps that state alive meanwhile. With a zero pastLimit the clock is not moved, and
  // the call must end by an answer or by its own exception.
  void finish(const bool& done, Body body, int before, std::chrono::milliseconds pastLimit) {
    if (pastLimit.count() > 0) {
      // The clock moves only once the gateway has the request. Moved earlier, the time could pass
      // before the adapter's limit has started to run, and the limit would then not be reached.
      EXPECT_TRUE(waitCount(body, before + 1));
      settle(50);
      clock.advance(pastLimit);
    }
    EXPECT_TRUE(test::waitFor([&] { return done; }));
  }
  // Null gives nullopt, and so does an exception of another type, after marking the test failed. A
  // caller that goes straight to ->failure() relies on an E having been thrown.
  template <typename E>
  static std::optional<E> caught(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    ADD_FAILURE() << "another error";
    return std::nullopt;
  }
};

// ---- demo reset ----

TEST_F(AccountServicesApiTest, DemoResetAnswersMapToFailures) {
  connected();
  ConnectionDemoResetApi api(*conn);
  struct Case {
    // Built from the request, because the reply must carry the id or the sequence number that the
    // adapter has just sent.
    std::function<v0::ServerMessage(const v0::ClientMessage&)> answer;
    std::optional<DemoResetFailure> failure;
    // The rows answered by an error message keep this default: only a request result brings a
    // reject code with it.
    v0::RejectCode code = v0::REJECT_CODE_NONE;
  };
  auto result = [](bool ok, v0::RejectCode code) {
    return [=](const v0::ClientMessage& m) {
      v0::ServerMessage s;
      s.mutable_request_result()->set_client_request_id(m.reset_demo_request().client_request_id());
      s.mutable_request_result()->set_ok(ok);
      s.mutable_request_result()->set_reject_code(code);
      return s;
    };
  };
  // An error message has no request id here; it is tied to the request by client_seq alone.
  auto error = [](const char* text) {
    return [=](const v0::ClientMessage& m) {
      return test::errorMessage(v0::ERROR_CODE_BAD_REQUEST, QString::fromLatin1(text), m.client_seq());
    };
  };
  // The last two rows share one error code and differ in text only, so they show that the adapter
  // reads the message: "demo reset not accepted" becomes notAllowed, while "something else"
  // becomes unavailable.
  const Case cases[] = {
      {result(true, v0::REJECT_CODE_NONE), std::nullopt},
      {result(false, v0::REJECT_CODE_MARKET_CLOSED), DemoResetFailure::refused, v0::REJECT_CODE_MARKET_CLOSED},
      {result(false, v0::REJECT_CODE_NO_PRICE), DemoResetFailure::refused, v0::REJECT_CODE_NO_PRICE},
      {error("demo reset not accepted"), DemoResetFailure::notAllowed},
      {error("something else"), DemoResetFailure::unavailable},
  };
  for (const Case& c : cases) {
    gateway.on(Body::kResetDemoRequest, [&](GatewayPeer& p, const v0::ClientMessage& m) { p.send(c.answer(m)); });
    // A new id for each run keeps a result meant for an earlier case from matching this one.
    const auto e = caught<DemoResetException>(runVoid(api.reset(newUuidV4()), Body::kResetDemoRequest));
    // In the first row both sides are nullopt: success is a plain return without an exception.
    EXPECT_EQ(e ? std::optional(e->failure()) : std::nullopt, c.failure);
    if (e) EXPECT_EQ(e->code(), c.code);
  }
}

TEST_F(AccountServicesApiTest, DemoResetIgnoresOthersAnswersAndTimesOutAfter20s) {
  connected();
  ConnectionDemoResetApi api(*conn);
  gateway.on(Body::kResetDemoRequest, [](GatewayPeer& p, const v0::ClientMessage& m) {
    // Neither answer may end the wait. The first is a success under another request id; the second
    // has a sequence number 7 above the sent one. Its text would give notAllowed if it were taken,
    // so noAnswer at the end shows that it was passed over.
    p.send(test::requestResult(QStringLiteral("another"), true));
    p.send(test::errorMessage(v0::ERROR_CODE_BAD_REQUEST, "demo reset not accepted", m.client_seq() + 7));
  });
  auto out = std::make_shared<test::Running<bool>>();
  // Started by hand instead of through runVoid(), since the test must look at `done` halfway and
  // finish() would not return before the end.
  test::runInto(api.reset(QStringLiteral("id-1")), out);
  ASSERT_TRUE(waitCount(Body::kResetDemoRequest, 1));
  settle(50);
  // 19,900 ms stays 100 ms short of the 20 s limit, and the 200 ms further down bring the total to
  // 20,100 ms. The two checks thus hold the limit between those values.
  clock.advance(std::chrono::milliseconds(19'900));
  settle(20);
  EXPECT_FALSE(out->done);
  clock.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  EXPECT_EQ(caught<DemoResetException>(out->error)->failure(), DemoResetFailure::noAnswer);
  EXPECT_EQ(gateway.receivedOf(Body::kResetDemoRequest).back().reset_demo_request().client_request_id(), "id-1");
}

TEST_F(AccountServicesApiTest, EveryAdapterIsOfflineWithoutASession) {
  // make() without start() gives the adapters a connection to refer to, but no session on it.
  make();
  ConnectionDemoResetApi reset(*conn);
  ConnectionWithdrawalsApi withdrawals(*conn);
  ConnectionStatementsApi statements(*conn);
  auto deletion = ConnectionDeleteAccountApi::create(*conn, [] () -> QCoro::Task<void> { co_return; });
  // These calls pass no pastLimit, so the virtual clock stands still: offline has to be reported
  // at once and not after a time limit.
  EXPECT_EQ(caught<DemoResetException>(runVoid(reset.reset("x"), Body::kResetDemoRequest))->failure(),
            DemoResetFailure::offline);
  EXPECT_EQ(caught<WithdrawalsException>(run(withdrawals.request(1, "1", "x"), Body::kWithdrawalRequest))->failure(),
            WithdrawalsFailure::offline);
  EXPECT_EQ(caught<StatementsException>(run(statements.list(), Body::kStatementListRequest))->failure(),
            StatementsFailure::offline);
  EXPECT_EQ(caught<StatementsException>(run(statements.fetch(3), Body::kStatementFetch))->failure(),
            StatementsFailure::offline);
  EXPECT_EQ(caught<DeleteAccountException>(runVoid(deletion->deleteAccount("", "pw"), Body::kDeleteAccountRequest))
                ->failure(),
            DeleteAccountFailure::offline);
  // A deletion that could not be sent leaves no listener behind, and none of the calls above
  // reached the gateway.
  EXPECT_FALSE(deletion->isListening());
  EXPECT_TRUE(gateway.received().isEmpty());
}

// ---- withdrawals ----

TEST_F(AccountServicesApiTest, WithdrawalRequestMatchesItsOwnResultAndMapsErrors) {
  connected();
  ConnectionWithdrawalsApi api(*conn);
  gateway.on(Body::kWithdrawalRequest, [](GatewayPeer& p, const v0::ClientMessage& m) {
    const auto& r = m.withdrawal_request();
    // Each request first gets a result with a foreign id. If the adapter took it, the id check
    // below would see "someone-else", and the refused codes would end without their exception.
    v0::ServerMessage other;
    other.mutable_withdrawal_result()->set_client_request_id("someone-else");
    p.send(other);
    // The code in the request picks the answer. The error texts are empty, so the failures must
    // come from the error code alone.
    if (r.totp_code() == "000000") {
      p.send(test::errorMessage(v0::ERROR_CODE_MFA_INVALID, {}, m.client_seq()));
      return;
    }
    if (r.totp_code() == "off") {
      p.send(test::errorMessage(v0::ERROR_CODE_MFA_REQUIRED, {}, m.client_seq()));
      return;
    }
    if (r.totp_code() == "many") {
      p.send(test::errorMessage(v0::ERROR_CODE_RATE_LIMITED, {}, m.client_seq()));
      return;
    }
    v0::ServerMessage s;
    auto* w = s.mutable_withdrawal_result();
    w->set_client_request_id(r.client_request_id());
    w->set_accepted(true);
    w->mutable_withdrawal()->set_amount_e8(r.amount_e8());
    w->mutable_withdrawal()->set_state(v0::WITHDRAWAL_STATE_WAITING);
    p.send(s);
  });
  std::optional<v0::WithdrawalResult> result;
  // The amount is in units of 1e-8: 1,000.50 x 100,000,000 = 100,050,000,000. EXPECT_FALSE on the
  // returned pointer means that nothing was thrown.
  EXPECT_FALSE(run(api.request(100'050'000'000, "123456", "id-1"), Body::kWithdrawalRequest, {}, &result));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->client_request_id(), "id-1");
  EXPECT_EQ(result->withdrawal().amount_e8(), 100'050'000'000);
  const struct {
    const char* code;
    WithdrawalsFailure failure;
  } refusals[] = {{"000000", WithdrawalsFailure::wrongCode},
                  {"off", WithdrawalsFailure::mfaOff},
                  {"many", WithdrawalsFailure::rateLimited}};
  for (const auto& c : refusals)
    EXPECT_EQ(caught<WithdrawalsException>(run(api.request(1, c.code, "id-2"), Body::kWithdrawalRequest))->failure(),
              c.failure);
}

TEST_F(AccountServicesApiTest, WithdrawalListMatchesItsRequestIdAndTimesOut) {
  connected();
  int n = 0;
  // The injected id source numbers the requests, so the handler can tell the calls apart: the
  // first list() asks as "list-1", the second as "list-2".
  ConnectionWithdrawalsApi api(*conn, std::chrono::seconds(10), [&] { return QStringLiteral("list-%1").arg(++n); });
  gateway.on(Body::kWithdrawalListRequest, [](GatewayPeer& p, const v0::ClientMessage& m) {
    // The second request gets an answer bearing the first one's id, as a late reply would. It must
    // not be taken for the new list, so the call runs into its limit.
    if (m.withdrawal_list_request().request_id() == "list-2") {
      v0::ServerMessage stale;
      stale.mutable_withdrawal_list()->set_request_id("list-1");
      p.send(stale);
      return;
    }
    v0::ServerMessage s;
    s.mutable_withdrawal_list()->set_request_id(m.withdrawal_list_request().request_id());
    s.mutable_withdrawal_list()->set_limit_set(true);
    s.mutable_withdrawal_list()->add_withdrawals()->set_client_request_id("w1");
    p.send(s);
  });
  std::optional<v0::WithdrawalList> list;
  EXPECT_FALSE(run(api.list(), Body::kWithdrawalListRequest, {}, &list));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->limit_set());
  EXPECT_EQ(list->withdrawals_size(), 1);
  // 10,001 ms is one millisecond past the 10 s given to the constructor.
  EXPECT_EQ(caught<WithdrawalsException>(run(api.list(), Body::kWithdrawalListRequest, std::chrono::milliseconds(10'001)))
                ->failure(),
            WithdrawalsFailure::noAnswer);
}

// ---- statements ----

TEST_F(AccountServicesApiTest, StatementsListAndFetch) {
  connected();
  ConnectionStatementsApi api(*conn);
  // Unlike the withdrawal list, this answer is sent without a request id, and the adapter has to
  // accept it as it is.
  gateway.on(Body::kStatementListRequest, [](GatewayPeer& p, const v0::ClientMessage& m) {
    if (m.statement_list_request().before_cursor() == "bad") {
      p.send(test::errorMessage(v0::ERROR_CODE_BAD_REQUEST, "bad cursor", m.client_seq()));
      return;
    }
    v0::ServerMessage s;
    auto* info = s.mutable_statement_list()->add_items();
    info->set_id(7);
    info->set_period_kind("monthly");
    info->set_period_start("2024-06-01");
    info->set_period_end("2024-06-30");
    s.mutable_statement_list()->set_next_cursor("c2");
    p.send(s);
  });
  gateway.on(Body::kStatementFetch, [](GatewayPeer& p, const v0::ClientMessage& m) {
    // The page for the next id comes first: fetch(7) sees statement 8 before its own. Only the
    // matching id may end the wait, or the html check below would find "not this".
    v0::ServerMessage other;
    other.mutable_statement()->set_id(m.statement_fetch().id() + 1);
    other.mutable_statement()->set_html("<p>not this</p>");
    p.send(other);
    v0::ServerMessage s;
    s.mutable_statement()->set_id(m.statement_fetch().id());
    // Statement 9 comes back with the right id but empty html, which fetch() must report as
    // unavailable and not hand on as an empty page.
    s.mutable_statement()->set_html(m.statement_fetch().id() == 9 ? "" : "<p>é</p>");
    p.send(s);
  });
  std::optional<StatementsPage> page;
  EXPECT_FALSE(run(api.list(), Body::kStatementListRequest, {}, &page));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->items.size(), 1);
  EXPECT_EQ(page->items[0].periodText(), "2024-06-01 - 2024-06-30");
  EXPECT_TRUE(page->items[0].isMonthly());
  EXPECT_EQ(page->nextCursor, "c2");
  EXPECT_EQ(caught<StatementsException>(run(api.list("bad"), Body::kStatementListRequest))->failure(),
            StatementsFailure::refused);
  std::optional<QString> html;
  EXPECT_FALSE(run(api.fetch(7), Body::kStatementFetch, {}, &html));
  EXPECT_EQ(html, QStringLiteral("<p>é</p>"));
  EXPECT_EQ(caught<StatementsException>(run(api.fetch(9), Body::kStatementFetch))->failure(),
            StatementsFailure::unavailable);
}

// ---- account deletion ----

TEST_F(AccountServicesApiTest, DeletionFailuresFollowTheErrorTable) {
  struct Case {
    v0::ErrorCode code;
    const char* message;
    DeleteAccountFailure failure;
  };
  // The wrong-password text counts only when it matches exactly and comes with BAD_REQUEST. One
  // added full stop, or the same text under INTERNAL, falls back to unavailable.
  const Case cases[] = {
      {v0::ERROR_CODE_MFA_REQUIRED, "", DeleteAccountFailure::codeRequired},
      {v0::ERROR_CODE_MFA_INVALID, "", DeleteAccountFailure::wrongCode},
      {v0::ERROR_CODE_RATE_LIMITED, "", DeleteAccountFailure::rateLimited},
      {v0::ERROR_CODE_BAD_REQUEST, "the current password is wrong", DeleteAccountFailure::wrongPassword},
      {v0::ERROR_CODE_BAD_REQUEST, "the current password is wrong.", DeleteAccountFailure::unavailable},
      {v0::ERROR_CODE_INTERNAL, "the current password is wrong", DeleteAccountFailure::unavailable},
  };
  // The mapping is a static function, so the table is checked without a session or a gateway
  // answer.
  for (const Case& c : cases)
    EXPECT_EQ(ConnectionDeleteAccountApi::failureOf(c.code, QString::fromLatin1(c.message)), c.failure)
        << c.message;
}

TEST_F(AccountServicesApiTest, DeletionConfirmedAfterTheLimitStillForgetsOnce) {
  connected();
  int forgets = 0;
  // A weak pointer watches how long the adapter lives without prolonging its life. It and
  // `requests` stand outside the block because both are used after the owner is gone.
  std::weak_ptr<ConnectionDeleteAccountApi> weak;
  std::vector<v0::ClientMessage> requests;
  // The request is recorded and left unanswered, so that the limit runs out while the session is
  // still up.
  gateway.on(Body::kDeleteAccountRequest,
             [&](GatewayPeer&, const v0::ClientMessage& m) { requests.push_back(m); });
  {
    auto api = ConnectionDeleteAccountApi::create(*conn, [&]() -> QCoro::Task<void> {
      ++forgets;
      co_return;
    });
    weak = api;
    auto out = std::make_shared<test::Running<bool>>();
    test::runInto(api->deleteAccount("", " "), out);
    ASSERT_TRUE(waitCount(Body::kDeleteAccountRequest, 1));
    // pass() is used here and not clock.advance(), because it steps the time so that heartbeats
    // are answered and the connection holds. At 44,000 ms the call still waits; at 45,100 ms it
    // has given up.
    pass(std::chrono::milliseconds(44'000));
    EXPECT_FALSE(out->done);
    pass(std::chrono::milliseconds(1'100));
    ASSERT_TRUE(test::waitFor([&] { return out->done; }));
    EXPECT_EQ(caught<DeleteAccountException>(out->error)->failure(), DeleteAccountFailure::noAnswer);
    EXPECT_TRUE(conn->currentState().is(Kind::connected));
    // noAnswer does not say whether the account was deleted, so the adapter goes on listening
    // after the call has failed.
    EXPECT_TRUE(api->isListening());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].delete_account_request().current_password(), " ");
  }
  // The screen let go of it; it still listens for the late answer, and a
  // result saying "not deleted" is ignored.
  ASSERT_FALSE(weak.expired());
  v0::ServerMessage notDeleted;
  // `deleted` keeps its default of false. The id is the one really sent, so this result is ignored
  // for its content and not for a mismatch.
  notDeleted.mutable_delete_account_result()->set_client_request_id(requests[0].delete_account_request().client_request_id());
  peer().send(notDeleted);
  settle(50);
  EXPECT_EQ(forgets, 0);
  v0::ServerMessage deleted = notDeleted;
  deleted.mutable_delete_account_result()->set_deleted(true);
  peer().send(deleted);
  // The repeated confirmation must not run the forget callback again; the settle() below gives it
  // time to arrive before the count is compared.
  peer().send(deleted);
  ASSERT_TRUE(test::waitFor([&] { return forgets == 1; }));
  settle(50);
  EXPECT_EQ(forgets, 1);
  // With the deletion confirmed there is nothing more to wait for, and the adapter gives up what
  // kept it alive after its owner left.
  EXPECT_TRUE(weak.expired());
}

TEST_F(AccountServicesApiTest, DeletionRefusalEndsTheWaitAndALaterCallAfterDeletionSendsNothing) {
  connected();
  gateway.on(Body::kDeleteAccountRequest, [](GatewayPeer& p, const v0::ClientMessage& m) {
    const auto& r = m.delete_account_request();
    if (r.current_password() != "Secret-1") {
      p.send(test::errorMessage(v0::ERROR_CODE_BAD_REQUEST, "the current password is wrong", m.client_seq()));
      return;
    }
    v0::ServerMessage s;
    s.mutable_delete_account_result()->set_client_request_id(r.client_request_id());
    s.mutable_delete_account_result()->set_deleted(true);
    p.send(s);
  });
  int forgets = 0;
  auto api = ConnectionDeleteAccountApi::create(*conn, [&]() -> QCoro::Task<void> {
    ++forgets;
    co_return;
  });
  EXPECT_EQ(caught<DeleteAccountException>(runVoid(api->deleteAccount("", "wrong"), Body::kDeleteAccountRequest))
                ->failure(),
            DeleteAccountFailure::wrongPassword);
  // A refusal is a definite answer, unlike a passed time limit, so no listener and no pending
  // request remain.
  EXPECT_FALSE(api->isListening());
  EXPECT_EQ(api->pendingCount(), 0);
  EXPECT_FALSE(runVoid(api->deleteAccount("123456", "Secret-1"), Body::kDeleteAccountRequest));
  EXPECT_EQ(forgets, 1);
  EXPECT_TRUE(api->isDone());
  const int sent = gateway.countOf(Body::kDeleteAccountRequest);
  // Once isDone() is true, a further call returns without an error and without sending. It must
  // run with a zero pastLimit: otherwise finish() would wait for a request that does not come. The
  // count stays at 2, for the refused and the accepted one.
  EXPECT_FALSE(runVoid(api->deleteAccount("", "Secret-1"), Body::kDeleteAccountRequest));
  EXPECT_EQ(gateway.countOf(Body::kDeleteAccountRequest), sent);
  EXPECT_EQ(forgets, 1);
}

}  // namespace
}  // namespace qk
