// Opening the outbox from a stored file: retention, pending placements,
// repairs, refused keys, forgetting an account and pruning placements.

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/uuid.h"
#include "support/app_support_dir.h"
#include "trade/order_outbox.h"
#include "trade/outbox_db.h"

namespace qk::test {
namespace {

using S = OutboxState;
// Seeds a real outbox file with hand-made entries, opens an OrderOutbox over it and compares the
// entries in memory with the rows on disk. Ages are counted back from a virtual clock, so a day or
// a month passes without waiting. The session stays at connecting throughout, which shows what
// opening does before any login. Seeding has to come before open(), because the outbox reads the
// file then. The last test needs no file and calls the static rule for cancelled placements
// directly.
constexpr int64_t kHourUs = 3'600'000'000LL;
const QString kServer = QStringLiteral("wss://gateway.test/");

class OutboxOpenTest : public AppSupportDirTest {
 protected:
  // Without `body` the command is a market order whose client_order_id equals the entry's key; a
  // given `body` builds the whole command and gets no id from here. The age is taken off the
  // clock's present time, so 25 * kHourUs means created 25 hours ago.
  OutboxEntry make(S state, int64_t ageUs, std::function<void(v0::ClientMessage&)> body = {},
                   int64_t account = 1, QString server = kServer, QString key = {}) {
    OutboxEntry e;
    e.key = key.isEmpty() ? uuid.next() : key;
    e.accountId = account;
    e.server = server;
    auto m = std::make_shared<v0::ClientMessage>();
    if (body) {
      body(*m);
    } else {
      m->mutable_new_order()->set_symbol("EURUSD");
      m->mutable_new_order()->set_type(v0::ORDER_TYPE_MARKET);
      m->mutable_new_order()->set_client_order_id(e.key.toStdString());
    }
    e.command = m;
    e.state = state;
    e.createdUs = clock.nowUs() - ageUs;
    return e;
  }

  // A limit order the gateway took and left resting, as order `orderId`.
  OutboxEntry placement(int64_t ageUs, uint64_t orderId, int64_t account = 1) {
    OutboxEntry e = make(S::confirmed, ageUs, [](v0::ClientMessage& m) {
      m.mutable_new_order()->set_symbol("EURUSD");
      m.mutable_new_order()->set_type(v0::ORDER_TYPE_BUY_LIMIT);
    }, account);
    // The report's order id is what a later cancel names: cancel(..., 502) refers to the placement
    // made with 502, not to its key.
    auto r = std::make_shared<v0::ExecutionReport>();
    r->set_status(v0::ORDER_STATUS_PENDING);
    r->set_order_id(orderId);
    e.report = r;
    return e;
  }

  // A confirmed cancel ends the placement with this order id; pass S::rejected for one the gateway
  // refused, which ends nothing.
  OutboxEntry cancel(int64_t ageUs, uint64_t orderId, S state = S::confirmed) {
    return make(state, ageUs, [orderId](v0::ClientMessage& m) { m.mutable_cancel_order()->set_order_id(orderId); });
  }

  // Waits for each insert, so the rows are in the file, in list order, when this returns.
  void seed(const std::vector<OutboxEntry>& entries) {
    for (const OutboxEntry& e : entries) awaitTask(db->insert(e));
  }

  // The link holds pointers to the fixture's session and clock, so the outbox must be gone before
  // the fixture is.
  std::unique_ptr<OrderOutbox> open() {
    OutboxLink link;
    link.session = &session;
    link.server = kServer;
    link.clock = &clock;
    return awaitTask(OrderOutbox::open(db, link));
  }

  std::vector<QString> keysOf(const std::vector<OutboxEntry>& list) {
    std::vector<QString> keys;
    for (const OutboxEntry& e : list) keys.push_back(e.key);
    return keys;
  }

  // Declared before `uuid`, which is built from it: members are initialised in the order of their
  // declaration.
  VirtualClock clock;
  UuidV7Generator uuid{clock};
  Observable<SessionStatePtr> session{SessionState::connecting()};
  std::shared_ptr<OutboxDb> db;

  void SetUp() override {
    AppSupportDirTest::SetUp();
    db = OutboxDb::file(QStringLiteral("outbox.sqlite"));
  }
};

// An entry is dropped when it has ended and is more than a day old: oldFill and oldRefusal at 25
// hours go, youngFill at 23 stays. Unknown and routed entries have not ended and stay at 48 hours.
// Placement 501 stays at 30 hours because its cancel was refused, while 502 goes together with the
// confirmed cancel that ended it.
TEST_F(OutboxOpenTest, EndedEntriesOlderThanADayAreDroppedExceptLivePlacements) {
  const OutboxEntry oldFill = make(S::confirmed, 25 * kHourUs);
  const OutboxEntry youngFill = make(S::confirmed, 23 * kHourUs);
  const OutboxEntry oldRefusal = make(S::rejected, 25 * kHourUs);
  const OutboxEntry oldUnknown = make(S::unknown, 48 * kHourUs);
  const OutboxEntry oldRouted = make(S::routed, 48 * kHourUs);
  const OutboxEntry resting = placement(30 * kHourUs, 501);
  const OutboxEntry ended = placement(30 * kHourUs, 502);
  const OutboxEntry endedBy = cancel(29 * kHourUs, 502);
  const OutboxEntry refusedCancel = cancel(29 * kHourUs, 501, S::rejected);
  const OutboxEntry otherAccount = make(S::confirmed, 1 * kHourUs, {}, 2);
  const OutboxEntry otherServer = make(S::unknown, 1 * kHourUs, {}, 1, QStringLiteral("wss://other/"));
  seed({oldFill, youngFill, oldRefusal, oldUnknown, oldRouted, resting, ended, endedBy, refusedCancel, otherAccount,
        otherServer});
  auto outbox = open();
  // The order follows the creation time, not the seeding: 48, 48, 30, 23, 1 and 1 hours old,
  // although youngFill was inserted second.
  const std::vector<QString> expected = {oldUnknown.key, oldRouted.key, resting.key, youngFill.key,
                                         otherAccount.key, otherServer.key};
  // Oldest first, as loaded.
  EXPECT_EQ(keysOf(*outbox->entries().value()), expected);
  // The dropped entries must be gone from the file too, not just from the published list.
  EXPECT_EQ(keysOf(awaitTask(db->loadAll())).size(), expected.size());
  EXPECT_TRUE(outbox->rejectedAtOpen().empty());
  EXPECT_TRUE(OrderOutbox::isPendingPlacement(*outbox->entry(resting.key)));
  EXPECT_FALSE(OrderOutbox::isPendingPlacement(*outbox->entry(youngFill.key)));
}

// A stored `sending` means that no answer was recorded, so it opens as unknown. The key check
// applies to such unanswered entries only: v4Routed has a v4 key as well but keeps its state. An
// upper-case key is refused even though it came from the v7 generator.
TEST_F(OutboxOpenTest, UnansweredEntriesOpenAsUnknownAndKeysThatAreNotV7AreRefused) {
  const OutboxEntry sending = make(S::sending, kHourUs);
  const OutboxEntry unknown = make(S::unknown, kHourUs);
  const OutboxEntry upper = make(S::unknown, 4 * kHourUs, {}, 1, kServer, uuid.next().toUpper());
  const OutboxEntry v4 = make(S::sending, 3 * kHourUs, {}, 1, kServer, QStringLiteral("8c1f7a52-3c1e-4b7d-9f1e-2a6b0c4d5e6f"));
  const OutboxEntry v4Cancel = make(S::unknown, 2 * kHourUs, [](v0::ClientMessage& m) {
    m.mutable_cancel_order()->set_order_id(5);
  }, 1, kServer, QStringLiteral("0c1f7a52-3c1e-4b7d-9f1e-2a6b0c4d5e6f"));
  const OutboxEntry v4Routed = make(S::routed, kHourUs, {}, 1, kServer, QStringLiteral("1c1f7a52-3c1e-4b7d-9f1e-2a6b0c4d5e6f"));
  seed({sending, unknown, upper, v4, v4Cancel, v4Routed});
  auto outbox = open();
  EXPECT_EQ(outbox->entry(sending.key)->state, S::unknown);
  EXPECT_EQ(outbox->entry(unknown.key)->state, S::unknown);
  EXPECT_EQ(outbox->entry(v4Routed.key)->state, S::routed);
  struct Refused {
    QString key;
    const char* message;
  };
  // The message names the id field of the command: client_order_id for a new order,
  // client_request_id for a cancel.
  for (const Refused& r : {Refused{upper.key, "client_order_id must be UUID v7"},
                           Refused{v4.key, "client_order_id must be UUID v7"},
                           Refused{v4Cancel.key, "client_request_id must be UUID v7"}}) {
    SCOPED_TRACE(r.key.toStdString());
    const OutboxEntry e = *outbox->entry(r.key);
    EXPECT_EQ(e.state, S::rejected);
    EXPECT_EQ(e.errorCode, v0::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(e.errorMessage, QString::fromLatin1(r.message));
  }
  // Oldest first again: 4, 3 and 2 hours.
  EXPECT_EQ(keysOf(outbox->rejectedAtOpen()), (std::vector<QString>{upper.key, v4.key, v4Cancel.key}));
  // The repairs and refusals are on disk.
  for (const OutboxEntry& stored : awaitTask(db->loadAll())) {
    EXPECT_EQ(stored.state, outbox->entry(stored.key)->state) << stored.key.toStdString();
  }
  // Before any session nothing of this gateway is foreign; an unknown entry
  // shows checking until a session says otherwise.
  EXPECT_EQ(outbox->displayOf(*outbox->entry(sending.key)), OutboxDisplay::checking);
}

TEST_F(OutboxOpenTest, AFailingLoadFailsTheOpening) {
  seed({make(S::confirmed, kHourUs)});
  // Writes a state the load cannot read. The error has to come out of open(); skipping the row
  // would hide an order from the user.
  awaitTask(db->sqlite().run([](SQLite::Database& d) { d.exec("UPDATE outbox SET state = 'lost'"); }));
  EXPECT_THROW(open(), std::runtime_error);
}

TEST_F(OutboxOpenTest, ForgettingAnAccountRemovesOnlyItsEntriesOfThisGateway) {
  const OutboxEntry mine = make(S::unknown, kHourUs, {}, 7);
  const OutboxEntry mineElsewhere = make(S::unknown, kHourUs, {}, 7, QStringLiteral("wss://other/"));
  const OutboxEntry theirs = make(S::unknown, kHourUs, {}, 8);
  seed({mine, mineElsewhere, theirs});
  auto outbox = open();
  int publications = 0;
  // Connected after the opening, so only what forgetAccount() publishes is counted: one
  // publication for the whole removal.
  QObject::connect(&outbox->entries(), &ObservableBase::changed, [&] { ++publications; });
  awaitTask(outbox->forgetAccount(7));
  EXPECT_EQ(publications, 1);
  EXPECT_EQ(keysOf(*outbox->entries().value()), (std::vector<QString>{mineElsewhere.key, theirs.key}));
  EXPECT_EQ(keysOf(awaitTask(db->loadAll())), (std::vector<QString>{mineElsewhere.key, theirs.key}));
}

// Of account 1's placements, oldGone is 25 hours old and not in the caller's set, so it goes.
// oldLive is as old but named, and young is not named but only 2 hours old, so both stay. The
// entry of account 9 is outside the call and stays whatever its age.
TEST_F(OutboxOpenTest, PruningDropsOldPlacementsTheCallerNoLongerKnows) {
  const OutboxEntry oldGone = placement(25 * kHourUs, 1);
  const OutboxEntry oldLive = placement(25 * kHourUs, 2);
  const OutboxEntry young = placement(2 * kHourUs, 3);
  const OutboxEntry otherAccount = placement(25 * kHourUs, 4, 9);
  seed({oldGone, oldLive, young, otherAccount});
  auto outbox = open();
  awaitTask(outbox->pruneEndedPlacements(1, {oldLive.key}));
  EXPECT_EQ(keysOf(*outbox->entries().value()), (std::vector<QString>{oldLive.key, otherAccount.key, young.key}));
  EXPECT_EQ(awaitTask(db->loadAll()).size(), 3u);
  // A set holding the key keeps a placement at any age.
  clock.advance(std::chrono::hours(24 * 30));
  // By now `young` is 722 hours old (30 days and 2 hours), so only its place in the set keeps it.
  awaitTask(outbox->pruneEndedPlacements(1, {oldLive.key, young.key}));
  EXPECT_EQ(outbox->entries().value()->size(), 3u);
}

// Only p1 ends: c1 cancels order 11 of account 1 and stands after it. p2 has the same order id
// under account 2, p3's cancel was refused, and p4 stands after c3Early, the cancel of its id.
// Before and after mean the position in the list passed in; no creation time is set here.
TEST(OutboxPlacements, ACancelEndsOnlyAPlacementStandingBeforeItOfTheSameAccountAndGateway) {
  auto entry = [](S state, auto body, int64_t account = 1, QString server = kServer) {
    OutboxEntry e;
    static int n = 0;
    e.key = QString::number(++n);
    e.accountId = account;
    e.server = server;
    auto m = std::make_shared<v0::ClientMessage>();
    body(*m);
    e.command = m;
    e.state = state;
    return e;
  };
  // Builds a sell stop, where placement() uses a buy limit; a cancel ends either kind.
  auto limit = [](v0::ClientMessage& m) { m.mutable_new_order()->set_type(v0::ORDER_TYPE_SELL_STOP); };
  auto cancelOf = [](uint64_t id) { return [id](v0::ClientMessage& m) { m.mutable_cancel_order()->set_order_id(id); }; };
  auto pendingReport = [](OutboxEntry e, uint64_t orderId) {
    auto r = std::make_shared<v0::ExecutionReport>();
    r->set_status(v0::ORDER_STATUS_PENDING);
    r->set_order_id(orderId);
    e.report = r;
    return e;
  };
  const OutboxEntry p1 = pendingReport(entry(S::confirmed, limit), 11);
  const OutboxEntry p2 = pendingReport(entry(S::confirmed, limit, 2), 11);
  const OutboxEntry p3 = pendingReport(entry(S::confirmed, limit), 12);
  const OutboxEntry c1 = entry(S::confirmed, cancelOf(11));
  const OutboxEntry c3Early = entry(S::confirmed, cancelOf(13));
  const OutboxEntry p4 = pendingReport(entry(S::confirmed, limit), 13);
  const OutboxEntry c2Refused = entry(S::rejected, cancelOf(12));
  const std::set<QString> ended = OrderOutbox::cancelledPlacementKeys({p1, p2, p3, c1, c3Early, p4, c2Refused});
  EXPECT_EQ(ended, (std::set<QString>{p1.key}));
}

}  // namespace
}  // namespace qk::test
