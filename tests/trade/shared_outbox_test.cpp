// The shared outbox: one opening for every caller, a failed opening kept
// and tried again on request, and nothing left open after dispose.

#include <gtest/gtest.h>

#include "core/connection/async_limit.h"
#include "core/log.h"
#include "support/app_support_dir.h"
#include "trade/outbox_db.h"
#include "trade/shared_outbox.h"

namespace qk::test {
namespace {

// The gate holds an opening midway, so that a test can act while it is still running.
class SharedOutboxTest : public AppSupportDirTest {
 protected:
  // Opens the real file once `gate` fires (or at once when not gated).
  SharedOutbox::Opener opener() {
    return [this]() -> QCoro::Task<std::unique_ptr<OrderOutbox>> {
      // Counted before the gate, so an opening that is still waiting already shows in the count.
      ++opened;
      if (gated) co_await qCoro(&gate, &AsyncSignal::fired);
      // Fails after the gate and only once: the flag clears itself, so the next opening succeeds.
      if (failNext) {
        failNext = false;
        throw std::runtime_error("disk gone");
      }
      OutboxLink link;
      link.session = &session;
      link.server = QStringLiteral("wss://gateway.test/");
      auto opening = OrderOutbox::open(OutboxDb::file(QStringLiteral("outbox.sqlite")), link);
      co_return co_await std::move(opening);
    };
  }

  LogCapture logs;
  AsyncSignal gate;
  bool gated = true;
  bool failNext = false;
  int opened = 0;
  Observable<SessionStatePtr> session{SessionState::connecting()};
};

TEST_F(SharedOutboxTest, CallersBeforeTheFileIsReadShareOneOpening) {
  SharedOutbox shared(opener());
  int notified = 0;
  QObject::connect(&shared, &SharedOutbox::changed, [&] { ++notified; });
  // Constructing the holder already starts the opening; nobody has called open() yet.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(shared.outbox(), nullptr);
  OrderOutbox* a = nullptr;
  OrderOutbox* b = nullptr;
  // Both callers run until they wait on the gate. The lambdas take parameters instead of captures
  // because a coroutine keeps its parameters in its own frame while suspended.
  [](SharedOutbox& s, OrderOutbox** out) -> QCoro::Task<void> {
    auto opening = s.open();
    *out = co_await std::move(opening);
  }(shared, &a);
  [](SharedOutbox& s, OrderOutbox** out) -> QCoro::Task<void> {
    auto opening = s.open();
    *out = co_await std::move(opening);
  }(shared, &b);
  gate.fire();
  ASSERT_TRUE(waitFor([&] { return a && b; }));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, shared.outbox());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(notified, 1);
  // Once the outbox is there, open() hands out the same one without calling the opener again.
  EXPECT_EQ(awaitTask(shared.open()), a);
  EXPECT_EQ(opened, 1);
}

TEST_F(SharedOutboxTest, AFailedOpeningIsKeptAndTheNextRequestOpensAgain) {
  failNext = true;
  gated = false;
  SharedOutbox shared(opener());
  // Ungated, the opener throws without ever suspending, so the error is expected as soon as the
  // constructor returns.
  EXPECT_TRUE(shared.error());
  EXPECT_EQ(shared.outbox(), nullptr);
  EXPECT_TRUE(logs.contains(QStringLiteral("outbox: disk gone (while opening the order outbox)")));
  int notified = 0;
  QObject::connect(&shared, &SharedOutbox::changed, [&] { ++notified; });
  OrderOutbox* outbox = awaitTask(shared.open());
  EXPECT_NE(outbox, nullptr);
  EXPECT_FALSE(shared.error());
  EXPECT_EQ(notified, 2);  // the error cleared, then the outbox
  EXPECT_EQ(opened, 2);
}

TEST_F(SharedOutboxTest, DisposingDuringTheOpeningLeavesNoOpenOutbox) {
  auto shared = std::make_unique<SharedOutbox>(opener());
  // Disposed while the opening waits at the gate. The opening still finishes and its outbox can be
  // seen, but already disposed.
  shared->dispose();
  gate.fire();
  ASSERT_TRUE(waitFor([&] { return shared->outbox() != nullptr; }));
  EXPECT_TRUE(shared->outbox()->isDisposed());
  // The holder gone while an opening runs: the opening's outbox is closed.
  auto second = std::make_unique<SharedOutbox>(opener());
  bool failed = false;
  [](SharedOutbox& s, bool& failed) -> QCoro::Task<void> {
    try {
      auto opening = s.open();
      co_await std::move(opening);
    } catch (...) {
      failed = true;
    }
  }(*second, failed);
  // The holder goes while a caller is waiting on it. That caller has to get an exception, since
  // without one it would wait forever.
  second.reset();
  gate.fire();
  EXPECT_TRUE(waitFor([&] { return failed; }));
}

}  // namespace
}  // namespace qk::test
