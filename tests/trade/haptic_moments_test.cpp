// Haptic moments: which messages and outbox changes are felt, recorded
// through a Haptics that plays on a platform with haptics.

#include <gtest/gtest.h>

#include "trade/haptic_moments.h"

namespace qk::test {
namespace {

using F = HapticFeel;

// Drives HapticMoments with hand-built server messages and outbox lists, and compares the feels it
// asks for with the expected ones. The constructor wires a Haptics whose player appends to felt,
// and a stream that stores its subscriber in listener. A test then calls deliver, which runs that
// listener, and reads felt afterwards. Remembered deals and account status carry over from one
// message to the next, so the order of deliveries within a test matters.
class HapticMomentsTest : public ::testing::Test {
 protected:
  HapticMomentsTest() {
    // A QCoro task starts running at the call, and this one awaits nothing, so the feel is in felt
    // as soon as the player is called.
    haptics = std::make_shared<Haptics>([] { return true; }, [] { return TargetPlatform::iOS; }, [] { return true; },
                                        [this](HapticFeel f) -> QCoro::Task<void> {
                                          felt.push_back(f);
                                          co_return;
                                        });
    ServerMessageStream stream = [this](ServerMessageListener l) -> std::function<void()> {
      listener = std::move(l);
      // Cancelling empties listener, which lets a test see that the subscription has ended.
      return [this] { listener = {}; };
    };
    moments = std::make_unique<HapticMoments>(haptics, stream);
  }

  void deliver(const v0::ServerMessage& m) {
    // With no subscriber the message is dropped, so deliver may still be called after dispose.
    if (listener) listener(m);
  }

  static v0::ServerMessage fill(uint64_t dealId, v0::OrderStatus status = v0::ORDER_STATUS_FILLED,
                                const char* key = "k", bool duplicate = false) {
    v0::ServerMessage m;
    auto* r = m.mutable_execution_report();
    r->set_status(status);
    r->set_deal_id(dealId);
    r->set_client_order_id(key);
    r->set_duplicate(duplicate);
    return m;
  }

  static v0::ServerMessage status(v0::AccountStatus s) {
    v0::ServerMessage m;
    m.mutable_account_update()->set_status(s);
    return m;
  }

  static v0::ServerMessage event(v0::AccountEventKind k) {
    v0::ServerMessage m;
    m.mutable_account_event()->set_kind(k);
    return m;
  }

  std::vector<HapticFeel> felt;
  std::shared_ptr<Haptics> haptics;
  ServerMessageListener listener;
  // Declared last and so destroyed first, while listener and felt still exist.
  std::unique_ptr<HapticMoments> moments;
};

TEST_F(HapticMomentsTest, EachFillAndStopCloseIsFeltOnce) {
  deliver(fill(1));
  deliver(fill(1));
  deliver(fill(2, v0::ORDER_STATUS_PARTIAL));
  deliver(fill(3, v0::ORDER_STATUS_FILLED, "k", true));
  deliver(fill(4, v0::ORDER_STATUS_FILLED, ""));
  deliver(fill(0));
  deliver(fill(5, v0::ORDER_STATUS_PENDING));
  // Only deal 1, once, and the partial fill of deal 2 count. The duplicate flag, the empty key,
  // deal id 0 and the pending status each keep a report silent.
  EXPECT_EQ(felt, (std::vector<F>{F::light, F::light}));
  felt.clear();
  for (auto reason : {v0::CLOSE_REASON_SL, v0::CLOSE_REASON_TP, v0::CLOSE_REASON_CLIENT}) {
    v0::ServerMessage m;
    auto* p = m.mutable_position_update()->mutable_position();
    // The reason doubles as the id, so each reason closes a different position and the second
    // delivery is a true repeat.
    p->set_position_id(uint64_t(reason));
    p->set_closed(true);
    p->set_close_reason(reason);
    deliver(m);
    deliver(m);
  }
  // The position carries a stop-loss reason but is not closed, so it adds nothing to the two feels
  // from SL and TP.
  v0::ServerMessage open;
  open.mutable_position_update()->mutable_position()->set_close_reason(v0::CLOSE_REASON_SL);
  deliver(open);
  EXPECT_EQ(felt, (std::vector<F>{F::light, F::light}));
}

TEST_F(HapticMomentsTest, OnlyTheLast200DealsAreRemembered) {
  for (uint64_t id = 1; id <= 201; ++id) deliver(fill(id));
  EXPECT_EQ(felt.size(), 201u);
  // Deal 201 pushed out deal 1, leaving 2 to 201. Deal 2 must be tried first, because feeling deal
  // 1 again would push deal 2 out.
  deliver(fill(2));
  EXPECT_EQ(felt.size(), 201u);
  deliver(fill(1));
  EXPECT_EQ(felt.size(), 202u);
  // A snapshot forgets them all.
  v0::ServerMessage snapshot;
  snapshot.mutable_snapshot()->mutable_account()->set_status(v0::ACCOUNT_STATUS_ACTIVE);
  deliver(snapshot);
  deliver(fill(150));
  EXPECT_EQ(felt.size(), 203u);
}

TEST_F(HapticMomentsTest, MarginCallAndStopOutAreFeltOnTheWayDown) {
  using A = v0::AccountStatus;
  struct Step {
    v0::ServerMessage message;
    bool felt;
  };
  const std::vector<Step> steps = {
      {status(v0::ACCOUNT_STATUS_MARGIN_CALL), false},  // the first status of the run
      {status(v0::ACCOUNT_STATUS_ACTIVE), false},
      {status(v0::ACCOUNT_STATUS_MARGIN_CALL), true},
      {status(v0::ACCOUNT_STATUS_MARGIN_CALL), false},
      {status(v0::ACCOUNT_STATUS_STOP_OUT), true},
      {event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED), false},  // not after a stop-out: stays stop-out
      {event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL), false},          // margin call after stop-out
      {event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED), false},  // back to active, silently
      {event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL), true},
      {event(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED), false},
      {status(v0::ACCOUNT_STATUS_MARGIN_CALL), true},
      {event(v0::ACCOUNT_EVENT_KIND_STOP_OUT), true},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    // Cleared for each step so that felt holds this step's feel alone, while the account status
    // carries on from the step before.
    felt.clear();
    deliver(steps[i].message);
    EXPECT_EQ(felt, steps[i].felt ? std::vector<F>{F::strong} : std::vector<F>{}) << "step " << i;
  }
  // A snapshot sets the status silently.
  felt.clear();
  v0::ServerMessage snapshot;
  snapshot.mutable_snapshot()->mutable_account()->set_status(A::ACCOUNT_STATUS_ACTIVE);
  // The steps ended in stop-out, from which a margin call is silent. The single strong feel below
  // therefore shows both that the snapshot moved the status to active and that it was not felt
  // itself.
  deliver(snapshot);
  deliver(status(v0::ACCOUNT_STATUS_MARGIN_CALL));
  EXPECT_EQ(felt, std::vector<F>{F::strong});
}

OutboxEntry entryOf(const char* key, OutboxState state, bool request = false) {
  OutboxEntry e;
  e.key = QString::fromLatin1(key);
  auto m = std::make_shared<v0::ClientMessage>();
  // Tested before the key, since "cancel" also starts with 'c' and would otherwise become a close.
  if (request) {
    m->mutable_cancel_order()->set_order_id(1);
  } else if (key[0] == 'c') {
    m->mutable_close_position()->set_position_id(1);
  } else {
    m->mutable_new_order()->set_symbol("EURUSD");
  }
  e.command = m;
  e.state = state;
  return e;
}

TEST_F(HapticMomentsTest, ARefusalOfASentOrderOrCloseIsFelt) {
  using O = OutboxState;
  auto list = [](std::vector<OutboxEntry> v) { return std::make_shared<const std::vector<OutboxEntry>>(std::move(v)); };
  Observable<OutboxList> entries{list({entryOf("order", O::sending), entryOf("refusedAtOpen", O::rejected)})};
  moments->watchOutbox(entries);
  entries.set(list({entryOf("order", O::rejected), entryOf("refusedAtOpen", O::rejected),
                    entryOf("close", O::sending), entryOf("cancel", O::sending, true),
                    entryOf("new-and-rejected", O::rejected)}));
  // Only "order" went from sending to rejected. "refusedAtOpen" was already rejected when watching
  // began, and "new-and-rejected" was never seen sending.
  EXPECT_EQ(felt, std::vector<F>{F::medium});
  // "close" adds the second feel. The refused cancel is silent, and "order", still rejected, is
  // not felt again.
  entries.set(list({entryOf("order", O::rejected), entryOf("close", O::rejected), entryOf("cancel", O::rejected, true)}));
  EXPECT_EQ(felt, (std::vector<F>{F::medium, F::medium}));
  // Dispose must end both sources: the outbox refusal and the fill that follow leave the count at
  // 2, and listener is empty.
  moments->dispose();
  entries.set(list({entryOf("late", O::sending)}));
  entries.set(list({entryOf("late", O::rejected)}));
  deliver(fill(77));
  EXPECT_EQ(felt.size(), 2u);
  EXPECT_FALSE(listener);
}

}  // namespace
}  // namespace qk::test
