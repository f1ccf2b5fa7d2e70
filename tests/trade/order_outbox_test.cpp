// The order outbox against the local test gateway: answers move entries
// through their states, the shown status follows the age, new sessions
// resend what is open, and the row is stored before anything is sent.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "core/uuid.h"
#include "shell/journal_log.h"
#include "trade/outbox_writer.h"
#include "trade/outbox_fixture.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;
using S = OutboxState;
using D = OutboxDisplay;

// Drives an outbox through a real connection to the scripted gateway that OutboxFixture supplies.
// A typical test scripts or holds the gateway's answers through orders, submits, waits for an
// arrival or a state, and then looks the entry up again by key, because the OutboxEntry a submit
// returns is a snapshot. Two clocks are moved by hand: outboxClock ages entries, while clock lets
// the connection's retry come due. Setting account takes effect only with the next reconnect().
// The OutboxStoringTest cases further down also block the database worker, to look at a command
// between the submit call and its stored row.
class OrderOutboxTest : public OutboxFixture {};

v0::CancelOrder cancelOf(uint64_t orderId) {
  v0::CancelOrder c;
  c.set_order_id(orderId);
  return c;
}

// One command and the gateway's answers to it in order; state and display are expected after the
// last answer, not after each one.
struct AnswerCase {
  const char* name;
  bool request;  // a CancelOrder instead of a market NewOrder
  std::vector<OrderStep> steps;
  S state;
  D display;
};

// The cases share one session and one outbox, so entries of earlier cases stay in the list, some
// still open. Anything counted here must therefore be relative to the start of its case.
TEST_F(OrderOutboxTest, AnswersMoveEntriesByTheTransitionTable) {
  using St = OrderStep;
  // Less obvious rows: once an order is routed, a REJECTED report counts only if it has an order
  // id, so orderId = 0 leaves it routed. The kind of answer must also fit the command: a result
  // for an order, or a report for a cancel, leaves the entry sending, as does an INTERNAL error.
  const std::vector<AnswerCase> cases = {
      {"routed", false, {St::report(v0::ORDER_STATUS_ROUTED)}, S::routed, D::pendingConfirmation},
      {"awaiting dealer", false, {St::report(v0::ORDER_STATUS_AWAITING_DEALER)}, S::routed, D::pendingConfirmation},
      {"requoted", false, {St::report(v0::ORDER_STATUS_REQUOTED)}, S::routed, D::pendingConfirmation},
      {"filled", false, {St::report(v0::ORDER_STATUS_FILLED)}, S::confirmed, D::confirmed},
      {"partial", false, {St::report(v0::ORDER_STATUS_PARTIAL)}, S::confirmed, D::confirmed},
      {"pending", false, {St::report(v0::ORDER_STATUS_PENDING)}, S::confirmed, D::confirmed},
      {"cancelled", false, {St::report(v0::ORDER_STATUS_CANCELLED)}, S::confirmed, D::confirmed},
      {"expired", false, {St::report(v0::ORDER_STATUS_EXPIRED)}, S::confirmed, D::confirmed},
      {"unspecified", false, {St::report(v0::ORDER_STATUS_UNSPECIFIED)}, S::confirmed, D::confirmed},
      {"rejected", false, {St::report(v0::ORDER_STATUS_REJECTED)}, S::rejected, D::rejected},
      {"requoted then filled", false,
       {St::report(v0::ORDER_STATUS_REQUOTED), St::report(v0::ORDER_STATUS_FILLED)}, S::confirmed, D::confirmed},
      {"routed keeps a rejection without order id out", false,
       {St::report(v0::ORDER_STATUS_ROUTED), {.status = v0::ORDER_STATUS_REJECTED, .orderId = 0}}, S::routed,
       D::pendingConfirmation},
      {"routed then rejected", false,
       {St::report(v0::ORDER_STATUS_ROUTED), St::report(v0::ORDER_STATUS_REJECTED)}, S::rejected, D::rejected},
      {"confirmed is final", false,
       {St::report(v0::ORDER_STATUS_FILLED), St::report(v0::ORDER_STATUS_REJECTED)}, S::confirmed, D::confirmed},
      {"a result for an order is ignored", false, {St::result(false)}, S::sending, D::sending},
      {"bad request", false, {St::fail(v0::ERROR_CODE_BAD_REQUEST, "no")}, S::rejected, D::rejected},
      {"unknown symbol", false, {St::fail(v0::ERROR_CODE_UNKNOWN_SYMBOL)}, S::rejected, D::rejected},
      {"rate limited", false, {St::fail(v0::ERROR_CODE_RATE_LIMITED)}, S::rejected, D::rejected},
      {"internal error changes nothing", false, {St::fail(v0::ERROR_CODE_INTERNAL)}, S::sending, D::sending},
      {"request ok", true, {St::result(true)}, S::confirmed, D::confirmed},
      {"request refused", true, {St::result(false)}, S::rejected, D::rejected},
      {"a report for a request is ignored", true, {St::report(v0::ORDER_STATUS_FILLED)}, S::sending, D::sending},
      {"request error", true, {St::fail(v0::ERROR_CODE_BAD_REQUEST, "bad")}, S::rejected, D::rejected},
  };
  openConnected();
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    orders.script(c.steps);
    // Taken before the submit, since answers can come in while the submit is still awaited. With
    // two steps the wait below ends at before + 2.
    const size_t before = forwarded.size();
    const OutboxEntry sent = c.request ? awaitTask(outbox->submitCancel(cancelOf(77))) : submit();
    EXPECT_EQ(sent.state, S::sending);
    // Every answer of the case has arrived before the state is read.
    ASSERT_TRUE(waitFor([&] { return forwarded.size() >= before + c.steps.size(); }));
    // The wait counts messages rather than watching the state, because ignored answers change no
    // state. This extra turn of the event loop lets the outbox finish handling the last one.
    pump();
    const OutboxEntry now = *outbox->entry(sent.key);
    EXPECT_EQ(now.state, c.state);
    EXPECT_EQ(outbox->displayOf(now), c.display);
    // Only a case that ends in an error has a code and text to compare; a rejection by report or
    // result skips this check.
    if (c.steps.back().error && c.state == S::rejected) {
      EXPECT_EQ(now.errorCode, c.steps.back().error);
      EXPECT_EQ(now.errorMessage, c.steps.back().errorMessage);
    }
    // A settled request must show what settled it: the gateway's result or an error code.
    if (c.request && c.state != S::sending) {
      ASSERT_TRUE(now.result || now.errorCode);
    }
  }
}

// The same message is submitted twice, so the keys can only differ because the outbox makes one
// per submit; the caller's own key must survive in the caller's message.
TEST_F(OrderOutboxTest, SubmitStoresACopyUnderAFreshV7KeyAndSendsItWithoutTouchingTheCallersMessage) {
  openConnected();
  v0::NewOrder mine = marketOrder();
  mine.set_client_order_id("caller-key");
  const OutboxEntry a = awaitTask(outbox->submitOrder(mine));
  const OutboxEntry b = awaitTask(outbox->submitOrder(mine));
  EXPECT_EQ(mine.client_order_id(), "caller-key");
  EXPECT_NE(a.key, b.key);
  // A version 7 UUID starts with its timestamp, so keys compared as text follow the order of
  // creation.
  EXPECT_LT(a.key, b.key);
  EXPECT_EQ(QString::fromStdString(a.command->new_order().client_order_id()), a.key);
  // In the text form, 8 digits, a dash, 4 digits and a dash fill positions 0 to 13, which puts the
  // version digit at 14.
  EXPECT_EQ(a.key.mid(14, 1), QStringLiteral("7"));
  EXPECT_EQ(a.accountId, 1);
  EXPECT_EQ(a.server, server);
  EXPECT_EQ(a.command->client_seq(), 0u);
  // Waiting for the second order is enough to read the first: a was submitted earlier, so it is at
  // the front of what the gateway received.
  ASSERT_TRUE(waitArrivals(b.key, 1));
  EXPECT_EQ(GatewayOrders::keyOf(gateway.receivedOf(Body::kNewOrder).front()), a.key);
  // Stored bytes carry no client sequence number, also after the send.
  const auto rows = awaitTask(db->loadAll());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].command->client_seq(), 0u);
  EXPECT_EQ(rows[0].key, a.key);

  const OutboxEntry requote = awaitTask(outbox->submitRequoteAnswer(5001, true));
  EXPECT_EQ(requote.command->requote_answer().order_id(), 5001u);
  EXPECT_TRUE(requote.command->requote_answer().accept());
  // Requote answers and position changes carry the outbox key in client_request_id, where orders
  // use client_order_id.
  EXPECT_EQ(QString::fromStdString(requote.command->requote_answer().client_request_id()), requote.key);
  v0::ModifyPosition mp;
  mp.set_position_id(9);
  const OutboxEntry modify = awaitTask(outbox->submitModifyPosition(mp));
  EXPECT_EQ(QString::fromStdString(modify.command->modify_position().client_request_id()), modify.key);
  ASSERT_TRUE(waitState(modify.key, S::confirmed));
}

// Covers two ways a submit can fail: no session has named an account yet, and the database is
// already closed. Neither may leave an entry behind.
TEST_F(OrderOutboxTest, FailuresOfSubmittingStoreAndSendNothing) {
  db = OutboxDb::file(path());
  OutboxLink idle;
  // The link holds just a pointer to this local, so the outbox opened on it must not use it once
  // the test has returned; dispose() is called below while it is still alive.
  Observable<SessionStatePtr> state{SessionState::connecting()};
  idle.session = &state;
  idle.server = server;
  idle.clock = &outboxClock;
  outbox = awaitTask(OrderOutbox::open(db, idle));
  try {
    awaitTask(outbox->submitOrder(marketOrder()));
    FAIL() << "submitted without a session";
  } catch (const OutboxStateError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("outbox: no session yet, so no account to place ")));
    EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QStringLiteral(" for")));
  }
  outbox->dispose();

  openConnected();
  awaitTask(db->close());
  // Keeps the handle to the current list, not a copy of its rows, so the comparison after the
  // failed submit also catches a list published again with the same content.
  const auto before = outbox->entries().value();
  EXPECT_THROW(submit(), SqliteFileClosed);
  EXPECT_EQ(outbox->entries().value(), before);
  EXPECT_TRUE(outbox->storing().value()->empty());
  // Gives a command sent by mistake time to reach the gateway; without the wait a count of 0 would
  // prove little.
  pump(50);
  EXPECT_EQ(gateway.countOf(Body::kNewOrder), 0);
}

// Pins both age limits to the millisecond. The steps add up to ages of 9999, 10000, 59999 and
// 60000 ms: sending turns to checking at exactly 10 s, and checking to statusUnknown at exactly 60
// s. Crossing a limit publishes the list once, and the ten minutes after the second limit publish
// nothing.
TEST_F(OrderOutboxTest, ShownStatusFollowsTheAgeOfAnUnansweredCommand) {
  openConnected();
  orders.hold(true);
  int publications = 0;
  QObject::connect(&outbox->entries(), &ObservableBase::changed, [&] { ++publications; });
  const OutboxEntry e = submit();
  EXPECT_EQ(outbox->displayOf(e), D::sending);
  // The submit published the list itself; from here only changes caused by age are counted.
  publications = 0;
  struct Step {
    std::chrono::milliseconds by;
    D shown;
    int publications;  // so far
  };
  for (const Step& step : {Step{9999ms, D::sending, 0}, Step{1ms, D::checking, 1}, Step{49999ms, D::checking, 1},
                           Step{1ms, D::statusUnknown, 2}, Step{10min, D::statusUnknown, 2}}) {
    outboxClock.advance(step.by);
    EXPECT_EQ(outbox->displayOf(*outbox->entry(e.key)), step.shown) << step.by.count();
    EXPECT_EQ(publications, step.publications) << step.by.count();
  }
  // Age changes what is shown, not the entry's state, and past the last limit no timer is left
  // running.
  EXPECT_EQ(stateOf(e.key), S::sending);
  EXPECT_EQ(outboxClock.activeTimers(), 0);
  // An answer cancels the timer of an entry that is still young.
  const OutboxEntry young = submit();
  // The one timer belongs to the young entry, as the older entry has passed both limits.
  EXPECT_EQ(outboxClock.activeTimers(), 1);
  orders.release();
  ASSERT_TRUE(waitState(young.key, S::confirmed));
  EXPECT_EQ(outboxClock.activeTimers(), 0);
}

TEST_F(OrderOutboxTest, NotConnectedAtSubmitTheEntryWaitsAndGoesOutOnTheNextSessionWithTheSameKey) {
  openConnected();
  JournalLog journal;
  // The journal has to watch before the submit, or the first of the events compared at the end
  // would be missed.
  journal.watchOutbox(outbox->entries(), outbox->rejectedAtOpen());
  peer().abort();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  const OutboxEntry e = submit();
  // With no connection the entry starts as unknown instead of sending, so it shows checking at age
  // zero and needs no timer.
  EXPECT_EQ(e.state, S::unknown);
  EXPECT_EQ(outbox->displayOf(e), D::checking);
  EXPECT_EQ(outboxClock.activeTimers(), 0);
  EXPECT_EQ(outbox->unconfirmedCount(1), 1);
  // Moves the connection's clock so that the retry comes due; outboxClock stands still, so the
  // entry does not age.
  clock.advance(1s);
  ASSERT_TRUE(waitState(e.key, S::confirmed));
  // The gateway saw the order once, yet the entry is marked resent: the flag is set for going out
  // on a later session, even if the first attempt sent nothing.
  EXPECT_EQ(orders.arrivals(e.key), 1);
  EXPECT_TRUE(outbox->entry(e.key)->resent);
  EXPECT_EQ(outbox->unconfirmedCount(1), 0);
  std::vector<JournalEvent> events;
  for (const auto& j : journal.entries()) events.push_back(j.event);
  EXPECT_EQ(events, (std::vector<JournalEvent>{JournalEvent::orderSent, JournalEvent::orderNoAnswer,
                                               JournalEvent::orderSentAgain, JournalEvent::orderConfirmed}));
}

// Walks through three sessions, for accounts 1, 2 and 1 again, and leaves open entries behind in
// the first two. What goes out must depend on the account of the session, not on which entries are
// open.
TEST_F(OrderOutboxTest, NewSessionsResendThatAccountsOpenEntriesOncePerSession) {
  openConnected();
  orders.script({OrderStep::report(v0::ORDER_STATUS_ROUTED)});
  const OutboxEntry routed = submit();
  ASSERT_TRUE(waitState(routed.key, S::routed));
  orders.hold(true);
  const OutboxEntry silent = submit();
  ASSERT_TRUE(waitArrivals(silent.key, 1));
  // An entry of account 2, made while that account was connected.
  account = 2;
  reconnect();
  orders.release();
  const OutboxEntry other = submit(marketOrder(QStringLiteral("GBPUSD")));
  ASSERT_TRUE(waitState(other.key, S::confirmed));
  // Holding again keeps otherOpen unanswered, and later the resent orders of account 1 too, so
  // that their states can be read before an answer settles them.
  orders.hold(true);
  const OutboxEntry otherOpen = submit(marketOrder(QStringLiteral("GBPUSD")));
  ASSERT_TRUE(waitArrivals(otherOpen.key, 1));

  account = 1;
  reconnect();
  pump(100);
  // Account 1's routed and unanswered entries went out again, once, with
  // the same key; account 2's entry waits and is not counted for account 1.
  EXPECT_EQ(orders.arrivals(routed.key), 2);
  EXPECT_EQ(orders.arrivals(silent.key), 2);
  EXPECT_EQ(orders.arrivals(otherOpen.key), 1);
  // A resend leaves the state as it was.
  EXPECT_EQ(stateOf(silent.key), S::unknown);
  EXPECT_TRUE(outbox->entry(silent.key)->resent);
  EXPECT_EQ(outbox->displayOf(*outbox->entry(silent.key)), D::checking);
  EXPECT_EQ(stateOf(otherOpen.key), S::unknown);
  EXPECT_FALSE(outbox->isCurrent(*outbox->entry(otherOpen.key)));
  // No time has passed on outboxClock, yet this entry shows statusUnknown while silent shows
  // checking: an open entry of an account that is not connected gets no benefit from being young.
  EXPECT_EQ(outbox->displayOf(*outbox->entry(otherOpen.key)), D::statusUnknown);
  EXPECT_EQ(outbox->unconfirmedCount(1), 2);
  EXPECT_EQ(outbox->unconfirmedCount(2), 1);
  for (const auto& m : gateway.receivedOf(Body::kNewOrder)) {
    // The sequence number belongs to the message on the wire; the stored command keeps 0.
    if (GatewayOrders::keyOf(m) == silent.key) EXPECT_GT(m.client_seq(), 0u);
  }
  // The same session published again changes nothing.
  const int arrivals = orders.arrivals(silent.key);
  // Publishes the connected state once more without a new session; resending on each publication
  // would raise the arrival count.
  conn->state().set(conn->state().value());
  pump(50);
  EXPECT_EQ(orders.arrivals(silent.key), arrivals);
  // Resent and a minute old: its status is no longer known.
  outboxClock.advance(60s);
  EXPECT_EQ(outbox->displayOf(*outbox->entry(silent.key)), D::statusUnknown);
  // The repeated key is answered as a duplicate, executed once.
  orders.release();
  ASSERT_TRUE(waitState(silent.key, S::confirmed));
  EXPECT_EQ(orders.executions(silent.key), 1);
  EXPECT_TRUE(outbox->entry(silent.key)->report->duplicate());
}

// Two refusals with the same error code are told apart by their text: "not now" leaves a routed
// order routed, and "request too old" ends it as unknown.
TEST_F(OrderOutboxTest, RequestTooOldMakesARoutedEntryUnknownForGood) {
  openConnected();
  orders.script({OrderStep::report(v0::ORDER_STATUS_ROUTED)});
  const OutboxEntry e = submit();
  ASSERT_TRUE(waitState(e.key, S::routed));
  // Another error for the resent command leaves it routed.
  orders.scriptKey(e.key, {OrderStep::fail(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("not now"))});
  const size_t before = forwarded.size();
  reconnect();
  ASSERT_TRUE(waitArrivals(e.key, 2));
  // An error that changes nothing cannot be awaited through the state, so the test waits for the
  // message itself and then pumps once more.
  ASSERT_TRUE(waitFor([&] { return forwardedOf(ServerMessage_Body::error) >= 1 && forwarded.size() > before; }));
  pump();
  EXPECT_EQ(stateOf(e.key), S::routed);
  EXPECT_EQ(outbox->unconfirmedCount(1), 1);

  orders.scriptKey(e.key, {OrderStep::fail(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("request too old"))});
  reconnect();
  ASSERT_TRUE(waitState(e.key, S::unknown));
  const OutboxEntry now = *outbox->entry(e.key);
  EXPECT_EQ(now.errorCode, v0::ERROR_CODE_BAD_REQUEST);
  EXPECT_EQ(now.errorMessage, QStringLiteral("request too old"));
  EXPECT_EQ(outbox->displayOf(now), D::statusUnknown);
  // The state is unknown, but the entry is closed: it no longer counts as unconfirmed, and the
  // next session does not send it. The arrivals stay at 3, the first send and two resends.
  EXPECT_EQ(outbox->unconfirmedCount(1), 0);
  reconnect();
  pump(100);
  EXPECT_EQ(orders.arrivals(e.key), 3);
}

}  // namespace
}  // namespace qk::test

namespace qk::test {
namespace {

// The slots are shared pointers because the test and the running coroutine each hold a copy;
// whichever ends first, the other still has a valid place to write or read.
template <typename T>
struct Pending {
  std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
  std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
  bool done() const { return value->has_value() || *error; }
};

// Runs a submit without waiting for it, so the test can act while the row is being stored. The
// lambda captures nothing and takes its values as parameters: those are copied into the
// coroutine's frame, while captures would die with the temporary lambda at its first suspension.
// Exceptions are kept for the test to check.
Pending<OutboxEntry> start(QCoro::Task<OutboxEntry> task) {
  Pending<OutboxEntry> p;
  [](QCoro::Task<OutboxEntry> t, Pending<OutboxEntry> p) -> QCoro::Task<void> {
    try {
      p.value->emplace(co_await std::move(t));
    } catch (...) {
      *p.error = std::current_exception();
    }
  }(std::move(task), p);
  return p;
}

class OutboxStoringTest : public OutboxFixture {};

TEST_F(OutboxStoringTest, AnEntryStoredWhileTheSessionMovedToAnotherAccountWaitsUnsentForItsOwnAccount) {
  openConnected();
  // Must be taken before the submit, so that the insert gets stuck behind it.
  WorkerHold lock(*db);
  Pending<OutboxEntry> pressed = start(outbox->submitOrder(marketOrder()));
  pump(20);
  ASSERT_FALSE(pressed.done());
  account = 2;
  reconnect();
  lock.release();
  ASSERT_TRUE(waitFor([&] { return pressed.done(); }));
  ASSERT_FALSE(*pressed.error);
  const OutboxEntry e = **pressed.value;
  // The account is fixed when the order is submitted. When the insert completes, the session
  // belongs to account 2, so the entry becomes unknown and stays unsent until account 1 returns.
  EXPECT_EQ(e.accountId, 1);
  EXPECT_EQ(e.state, S::unknown);
  pump(100);
  EXPECT_EQ(orders.arrivals(e.key), 0);
  account = 1;
  reconnect();
  ASSERT_TRUE(waitState(e.key, S::confirmed));
  EXPECT_EQ(orders.arrivals(e.key), 1);
}

TEST_F(OutboxStoringTest, CommandsWhoseRowsAreBeingStoredAreOfferedBesideTheList) {
  openConnected();
  // Puts an entry in the list first, so the test can show that the two new ones are added behind
  // it, in the order of their submits.
  submit();
  const size_t listed = outbox->entries().value()->size();
  WorkerHold lock(*db);
  // A command that leaves the storing list is already listed.
  int unseen = 0;
  QStringList wasStoring;
  // Checks the handover at each change of the storing list: a key that has just left it must
  // already be found by entry(). Were the two lists updated in the other order, a reader could
  // miss the command for a moment.
  QObject::connect(&outbox->storing(), &ObservableBase::changed, [&] {
    QStringList now;
    for (const OutboxEntry& e : *outbox->storing().value()) now << e.key;
    for (const QString& key : wasStoring) {
      if (!now.contains(key) && !outbox->entry(key)) ++unseen;
    }
    wasStoring = now;
  });
  Pending<OutboxEntry> first = start(outbox->submitOrder(marketOrder(QStringLiteral("EURUSD"))));
  Pending<OutboxEntry> second = start(outbox->submitOrder(marketOrder(QStringLiteral("EURUSD"))));
  pump(20);
  const OutboxList storing = outbox->storing().value();
  ASSERT_EQ(storing->size(), 2u);
  EXPECT_EQ((*storing)[0].accountId, 1);
  EXPECT_EQ((*storing)[0].server, server);
  EXPECT_EQ((*storing)[1].command->new_order().symbol(), "EURUSD");
  // While the worker is held, the commands appear in storing() only; the main list has not grown.
  EXPECT_EQ(outbox->entries().value()->size(), listed);
  lock.release();
  ASSERT_TRUE(waitFor([&] { return first.done() && second.done(); }));
  ASSERT_FALSE(*first.error);
  ASSERT_FALSE(*second.error);
  EXPECT_TRUE(outbox->storing().value()->empty());
  EXPECT_EQ(unseen, 0);
  const OutboxList list = outbox->entries().value();
  ASSERT_EQ(list->size(), listed + 2);
  EXPECT_EQ((*list)[listed].key, (*first.value)->key);
  EXPECT_EQ((*list)[listed + 1].key, (*second.value)->key);
  ASSERT_TRUE(waitState((*second.value)->key, S::confirmed));
}

}  // namespace
}  // namespace qk::test
