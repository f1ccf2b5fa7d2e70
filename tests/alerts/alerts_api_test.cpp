/*
 * Checks how ConnectionAlertsApi turns gateway errors, silence and a closed session into results
 * or failure kinds. A test sets the gateway's next reply for set, remove or list, starts a request
 * as a coroutine task, and reads the outcome from run(), which waits for the end, or from a shared
 * Running that can be watched on the way. Time is virtual, so a retry wait or time limit passes
 * only when the test advances the clock, and that must come after the request has reached the
 * gateway. The gateway's message counts show what was sent again or not sent at all.
 */
#include "alerts/alerts_fixture.h"

namespace qk {
namespace {

using test::GatewayAlerts;

class AlertsApiTest : public test::AlertsFixture {};

TEST_F(AlertsApiTest, GatewayErrorsBecomeFailureKinds) {
  connected();
  ConnectionAlertsApi api(*conn);
  struct Case {
    v0::ErrorCode code;
    const char* message;
    F expected;
  };
  // The code and the start of the message decide together. A bad request that opens with the limit
  // text is limitReached; the same words after "you have" are only refused, and the limit text
  // under an internal error is unavailable.
  const Case cases[] = {
      {v0::ERROR_CODE_UNKNOWN_SYMBOL, "no such symbol", F::unknownSymbol},
      {v0::ERROR_CODE_BAD_REQUEST, "100 active alerts is the limit; delete one", F::limitReached},
      {v0::ERROR_CODE_BAD_REQUEST, "price must be positive", F::refused},
      {v0::ERROR_CODE_BAD_REQUEST, "you have 100 active alerts is the limit", F::refused},
      {v0::ERROR_CODE_INTERNAL, "100 active alerts is the limit", F::unavailable},
  };
  for (const Case& c : cases) {
    alerts->set = {GatewayAlerts::Reply::error, c.code, c.message, 1};
    EXPECT_EQ(failureOf(run(api.create(spec()))), c.expected) << c.message;
  }
  // A rate limit on both attempts ends in rateLimited.
  alerts->set = {GatewayAlerts::Reply::error, v0::ERROR_CODE_RATE_LIMITED, "slow down", 2};
  // The loop above has already sent creates and the count runs on, so the two attempts are
  // measured from here.
  const int before = gateway.countOf(Body::kAlertSet);
  auto out = run(api.create(spec()), Body::kAlertSet, std::chrono::milliseconds(250));
  EXPECT_EQ(failureOf(out), F::rateLimited);
  EXPECT_EQ(gateway.countOf(Body::kAlertSet), before + 2);
}

TEST_F(AlertsApiTest, ARateLimitedCreateRetriesOnceWithItsIdAndADeleteWithANewOne) {
  connected();
  ConnectionAlertsApi api(*conn);
  alerts->set = {GatewayAlerts::Reply::error, v0::ERROR_CODE_RATE_LIMITED, "slow down", 1};
  // run() would wait for the end; a shared Running lets the test look at the request while it
  // waits to retry.
  auto created = std::make_shared<test::Running<v0::AlertInfo>>();
  test::runInto(api.create(spec()), created);
  ASSERT_TRUE(waitCount(Body::kAlertSet, 1));
  // Lets the refusal arrive and the retry wait begin before the clock moves; otherwise the wait
  // would start from the later time and 250 ms would not end it.
  settle(50);
  // Nothing goes out again before the 250 ms wait has passed.
  clock.advance(std::chrono::milliseconds(249));
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kAlertSet), 1);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test::waitFor([&] { return created->done; }));
  ASSERT_FALSE(created->error);
  const auto sets = gateway.receivedOf(Body::kAlertSet);
  ASSERT_EQ(sets.size(), 2);
  // Both attempts carry one request id, and the gateway ends up with a single alert. The next
  // check makes sure it is a real UUID, as two empty ids would be equal too.
  EXPECT_EQ(sets[0].alert_set().client_request_id(), sets[1].alert_set().client_request_id());
  EXPECT_FALSE(QUuid::fromString(QString::fromStdString(sets[0].alert_set().client_request_id())).isNull());
  EXPECT_FALSE(sets[0].alert_set().email());
  EXPECT_EQ(created->value->spec().client_request_id(), sets[1].alert_set().client_request_id());
  EXPECT_EQ(alerts->alerts().size(), 1);

  alerts->remove = {GatewayAlerts::Reply::error, v0::ERROR_CODE_RATE_LIMITED, "slow down", 1};
  auto deleted = run(api.deleteAlert(created->value->alert_id()), Body::kAlertDelete, std::chrono::milliseconds(250));
  EXPECT_FALSE(deleted->error);
  const auto deletes = gateway.receivedOf(Body::kAlertDelete);
  ASSERT_EQ(deletes.size(), 2);
  EXPECT_NE(deletes[0].alert_delete().client_request_id(), deletes[1].alert_delete().client_request_id());
  EXPECT_TRUE(alerts->alerts().isEmpty());
}

TEST_F(AlertsApiTest, ADeleteTheGatewayDidNotDoFailsAndOfflineFailsAtOnce) {
  connected();
  ConnectionAlertsApi api(*conn);
  // The gateway holds no alert 999: its answer says ok false.
  EXPECT_EQ(failureOf(run(api.deleteAlert(999))), F::unavailable);
  // An answer of ok false is final: the delete is not tried again.
  EXPECT_EQ(gateway.countOf(Body::kAlertDelete), 1);

  conn->leaveSession();
  ASSERT_TRUE(waitKind(Kind::authFailed));
  const int lists = gateway.countOf(Body::kAlertListRequest);
  EXPECT_EQ(failureOf(run(api.list())), F::offline);
  // The call fails without a message leaving the client, so the count stays where it was.
  EXPECT_EQ(gateway.countOf(Body::kAlertListRequest), lists);
}

TEST_F(AlertsApiTest, AnErrorForAnotherRequestIsIgnoredUntilTheTimeLimit) {
  connected();
  ConnectionAlertsApi api(*conn);
  alerts->list = {GatewayAlerts::Reply::otherSeqError, v0::ERROR_CODE_BAD_REQUEST, "not yours", 1};
  auto out = std::make_shared<test::Running<QList<v0::AlertInfo>>>();
  test::runInto(api.list(), out);
  ASSERT_TRUE(waitCount(Body::kAlertListRequest, 1));
  settle(100);
  EXPECT_FALSE(out->done);
  // 9,999 ms leaves the request waiting and the next 1 ms reaches the 10 second limit, so the
  // foreign error neither ended the wait nor changed its length.
  clock.advance(std::chrono::milliseconds(9'999));
  settle(50);
  EXPECT_FALSE(out->done);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  EXPECT_EQ(failureOf(out), F::noAnswer);
}

TEST_F(AlertsApiTest, CloseEndsAWaitingListAtOnceAndSendsNothingMore) {
  connected();
  auto api = std::make_unique<ConnectionAlertsApi>(*conn);
  alerts->list = {GatewayAlerts::Reply::silent, {}, {}, -1};
  auto out = std::make_shared<test::Running<QList<v0::AlertInfo>>>();
  test::runInto(api->list(), out);
  ASSERT_TRUE(waitCount(Body::kAlertListRequest, 1));
  EXPECT_EQ(api->waiting(), 1);
  api->close();
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  EXPECT_EQ(failureOf(out), F::offline);
  EXPECT_EQ(api->waiting(), 0);
  // Closing is lasting: a new create fails as offline too, and the gateway never sees it.
  EXPECT_EQ(failureOf(run(api->create(spec()))), F::offline);
  EXPECT_EQ(gateway.countOf(Body::kAlertSet), 0);
}

TEST_F(AlertsApiTest, AReplaceWhoseDeleteTimesOutKeepsBothAndSaysSo) {
  connected();
  ConnectionAlertsApi api(*conn);
  const uint64_t old = alerts->add(spec("GBPUSD", 125000), clock.nowUs());
  alerts->remove = {GatewayAlerts::Reply::silent, {}, {}, -1};
  auto out = std::make_shared<test::Running<v0::AlertInfo>>();
  // The replacement is created first and the old alert deleted second, so a failure in between
  // leaves the user with two alerts and never with none.
  test::runInto(api.replace(old, spec("GBPUSD", 126000)), out);
  ASSERT_TRUE(waitCount(Body::kAlertDelete, 1));
  settle(50);
  clock.advance(std::chrono::milliseconds(10'001));
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  ASSERT_TRUE(out->error);
  try {
    // Only ReplaceIncomplete is caught; an exception of another type would leave the test body and
    // fail it.
    std::rethrow_exception(out->error);
  } catch (const ReplaceIncomplete& e) {
    // The exception carries the new alert as well as the reason the delete failed, so a caller can
    // tell that the replacement exists.
    EXPECT_EQ(e.created().spec().price(), 126000);
    EXPECT_NE(e.created().alert_id(), old);
    EXPECT_EQ(e.cause().failure(), F::noAnswer);
    EXPECT_STREQ(e.what(), "ReplaceIncomplete(AlertsException(noAnswer))");
  }
  EXPECT_EQ(alerts->alerts().size(), 2);

  // A create that fails leaves the old alert alone and sends no delete.
  alerts->set = {GatewayAlerts::Reply::error, v0::ERROR_CODE_UNKNOWN_SYMBOL, "no", 1};
  EXPECT_EQ(failureOf(run(api.replace(old, spec("XXX", 1)))), F::unknownSymbol);
  // Still the one delete from the timed-out replace above.
  EXPECT_EQ(gateway.countOf(Body::kAlertDelete), 1);
}

}  // namespace
}  // namespace qk
