/*
 * Runs history queries against a scripted gateway and a clock moved by hand, and checks both the
 * requests sent and the pages or failures that come back. A test fills book() with rows, or queues
 * entries in history->scripts for replies of a chosen kind, then passes a query to run(), which
 * turns the coroutine into a page or a HistoryFailure. Tests that need a request to go out call
 * connected() before building the API; the offline test calls make() instead.
 */
#include "history/history_api.h"

#include <QUuid>

#include "history/history_fixture.h"

namespace qk {
namespace {

using test::GatewayHistory;
using F = HistoryFailure;
using Reply = GatewayHistory::Reply;

class HistoryApiTest : public test::HistoryFixture {
 protected:
  // Runs a query to its end; the failure, or none with the page kept.
  template <typename Page>
  std::optional<F> run(QCoro::Task<Page> task, Page* out = nullptr, std::chrono::milliseconds step = {},
                       int steps = 0) {
    auto running = std::make_shared<test::Running<Page>>();
    test::runInto(std::move(task), running);
    // Events settle before the clock moves, so that a timer the query is about to start exists by
    // then; time advanced earlier would not count towards it. With the default of no steps the
    // clock stands still and the query must finish by itself.
    for (int i = 0; i < steps && !running->done; ++i) {
      settle(30);
      clock.advance(step);
    }
    EXPECT_TRUE(test::waitFor([&] { return running->done; }));
    // The page is handed over only on success; after a failure *out keeps what it held.
    if (running->value && out) *out = *running->value;
    if (!running->error) return std::nullopt;
    try {
      // Rethrowing is the way to read the type inside the exception_ptr. An exception other than
      // HistoryException leaves run() and fails the test.
      std::rethrow_exception(running->error);
    } catch (const HistoryException& e) {
      return e.failure();
    }
    return F::unavailable;
  }
};

TEST_F(HistoryApiTest, PagesCarryRowsCursorAndTotalsOfTheRange) {
  connected();
  ConnectionHistoryApi api(*conn);
  for (uint64_t i = 1; i <= 5; ++i) {
    // Odd ids are EURUSD, so the filter leaves deals 1, 3 and 5: two on the first page and one on
    // the last. The totals cover all three from the first page on: 100 + 300 + 500, and three
    // times -10.
    book().looseDeals.push_back(test::deal(i, i % 2 ? "EURUSD" : "USDJPY", v0::SIDE_BUY, "in", 1000, 108'000,
                                           int64_t(i) * 1'000'000, int64_t(i) * 100, -10));
  }
  book().ledger.push_back(test::ledger(1, "deposit", 500, 500, 2'000'000));
  DealsPage first;
  EXPECT_EQ(run(api.deals(0, 10'000'000, QStringLiteral("EURUSD"), QString(), 2), &first), std::nullopt);
  ASSERT_EQ(first.rows->size(), 2u);
  EXPECT_EQ(first.rows->at(1).deal_id(), 3u);
  EXPECT_FALSE(first.nextCursor.isEmpty());
  EXPECT_EQ(first.totals.profit_e8(), 100 + 300 + 500);
  EXPECT_EQ(first.totals.commission_e8(), -30);
  const v0::HistoryRequest sent = history->requests.back();
  EXPECT_EQ(sent.kind(), v0::HistoryRequest::KIND_DEALS);
  EXPECT_EQ(sent.symbol(), "EURUSD");
  EXPECT_EQ(sent.limit(), 2u);
  EXPECT_EQ(QUuid::fromString(QString::fromStdString(sent.request_id())).version(), QUuid::Random);

  DealsPage last;
  EXPECT_EQ(run(api.deals(0, 10'000'000, QStringLiteral("EURUSD"), first.nextCursor, 2), &last), std::nullopt);
  ASSERT_EQ(last.rows->size(), 1u);
  EXPECT_TRUE(last.nextCursor.isEmpty());
  EXPECT_EQ(history->requests.back().cursor(), first.nextCursor.toStdString());

  // Money: its own kind, no symbol, rows from the ledger; the default limit.
  MoneyPage money;
  EXPECT_EQ(run(api.money(0, 10'000'000), &money), std::nullopt);
  EXPECT_EQ(history->requests.back().kind(), v0::HistoryRequest::KIND_MONEY);
  EXPECT_EQ(history->requests.back().symbol(), "");
  EXPECT_EQ(history->requests.back().limit(), 500u);
  ASSERT_EQ(money.rows->size(), 1u);
  EXPECT_EQ(money.totals.deposits_e8(), 500);

  // A page without totals reads as all zero.
  history->scripts.push_back({Reply::noTotals});
  PositionsPage positions;
  EXPECT_EQ(run(api.positions(0, 10'000'000, QString()), &positions), std::nullopt);
  EXPECT_EQ(history->requests.back().kind(), v0::HistoryRequest::KIND_POSITIONS);
  // Comparing the serialized bytes covers every field of the message at once.
  EXPECT_EQ(positions.totals.SerializeAsString(), v0::HistoryTotals().SerializeAsString());
}

TEST_F(HistoryApiTest, OnlyItsOwnAnswerCounts) {
  connected();
  ConnectionHistoryApi api(*conn);
  // An answer for another request id, and an error for another command, are ignored.
  for (Reply reply : {Reply::otherId, Reply::otherSeqError}) {
    history->scripts.push_back({reply});
    // One step of 10'001 ms ends the wait for an answer that never counts. The null pointer needs
    // its cast because a bare nullptr cannot be deduced as Page*.
    EXPECT_EQ(run(api.deals(0, 1, QString()), (DealsPage*)nullptr, std::chrono::milliseconds(10'001), 1), F::noAnswer);
  }
  // Errors for our sequence number: rate limiting is told apart, every other code alike.
  for (v0::ErrorCode code : {v0::ERROR_CODE_BAD_REQUEST, v0::ERROR_CODE_INTERNAL, v0::ERROR_CODE_NOT_ALLOWED}) {
    history->scripts.push_back({Reply::error, code});
    EXPECT_EQ(run(api.deals(0, 1, QString())), F::unavailable) << code;
  }
  EXPECT_EQ(HistoryException(F::noAnswer).toString(), "HistoryException(HistoryFailure.noAnswer)");
}

TEST_F(HistoryApiTest, RateLimitedRequestsRepeatWithFreshIds) {
  connected();
  ConnectionHistoryApi api(*conn);
  // Refused three times, then answered: three pauses of 250 ms.
  for (int i = 0; i < 3; ++i) history->scripts.push_back({Reply::error, v0::ERROR_CODE_RATE_LIMITED});
  const int64_t start = clock.nowUs();
  auto running = std::make_shared<test::Running<DealsPage>>();
  test::runInto(api.deals(0, 1, QString()), running);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(test::waitFor([&] { return requests() == i + 1; }));
    // The refusal must arrive before the clock moves, as the pause starts from there. Then 249 ms
    // must send nothing and the next millisecond the repetition: 3 x 250 ms gives the 750'000 us
    // checked below.
    settle(30);
    EXPECT_EQ(requests(), i + 1);  // nothing before the pause is over
    clock.advance(std::chrono::milliseconds(249));
    settle(20);
    EXPECT_EQ(requests(), i + 1);
    clock.advance(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(test::waitFor([&] { return running->done; }));
  EXPECT_FALSE(running->error);
  EXPECT_EQ(clock.nowUs() - start, 750'000);
  QSet<std::string> ids;
  for (const auto& r : history->requests) ids.insert(r.request_id());
  EXPECT_EQ(ids.size(), 4);

  // Seven refusals in a row: the first attempt and six repetitions.
  history->requests.clear();
  // Eight refusals are queued for seven expected requests, so that one attempt too many would meet
  // a refusal too and show in the count. Ten steps of 250 ms are more than the six pauses take.
  for (int i = 0; i < 8; ++i) history->scripts.push_back({Reply::error, v0::ERROR_CODE_RATE_LIMITED});
  EXPECT_EQ(run(api.deals(0, 1, QString()), (DealsPage*)nullptr, std::chrono::milliseconds(250), 10), F::rateLimited);
  EXPECT_EQ(requests(), 7);
  history->scripts.clear();
}

TEST_F(HistoryApiTest, OfflineFailsAtOnceAndSendsNothing) {
  make();
  ConnectionHistoryApi api(*conn);
  EXPECT_EQ(run(api.deals(0, 1, QString())), F::offline);
  EXPECT_EQ(run(api.money(0, 1)), F::offline);
  EXPECT_EQ(gateway.countOf(test::Body::kHistoryRequest), 0);
}

}  // namespace
}  // namespace qk
