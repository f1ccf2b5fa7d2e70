// Frames from the gateway: sequence check, silence, losses and dispatch.
#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "core/outside_text.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

class ConnectionInboundTest : public ConnectionFixture {};

struct LossCase {
  const char* name;
  std::function<void(GatewayPeer&)> act;
  QString reason;  // exact, or a prefix when it ends with "*"
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class ConnectionLossTest : public ConnectionInboundTest, public ::testing::WithParamInterface<LossCase> {};

// Each case ends a live connection in its own way; all must log their own reason and then follow
// the same backoff, which expectReconnectOnBackoff() checks.
TEST_P(ConnectionLossTest, LogsTheReasonAndReconnectsOnTheBackoff) {
  const auto& p = GetParam();
  connected();
  p.act(peer());
  const QString line = QStringLiteral("connection: connection lost: ") + p.reason;
  // For "undecodable frame: *" the star is cut off and the rest compared as a prefix, because the
  // decoder's detail after it is not fixed here.
  if (line.endsWith(u'*')) {
    ASSERT_TRUE(waitFor([&] { return logs.containsPrefix(line.chopped(1)); })) << logs.lines().join('\n').toStdString();
  } else {
    ASSERT_TRUE(waitFor([&] { return logs.contains(line); })) << logs.lines().join('\n').toStdString();
  }
  expectReconnectOnBackoff();
}

// In the gap case the LoginAck took number 1, skipSeq() passes over 2 and the tick goes out as 3,
// hence "expected 2, got 3". The last lambda turns each name into part of the test's name, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Losses, ConnectionLossTest,
    ::testing::Values(
        LossCase{"gap", [](GatewayPeer& p) { p.skipSeq(); p.send(tickMessage(QStringLiteral("A"))); },
                 QStringLiteral("sequence gap: expected 2, got 3")},
        LossCase{"text", [](GatewayPeer& p) { p.sendText(QStringLiteral("hello")); },
                 QStringLiteral("closed by server (code none)")},
        LossCase{"undecodable", [](GatewayPeer& p) { p.sendRawBinary(QByteArray("\xff\xff\xff\xff", 4)); },
                 QStringLiteral("undecodable frame: *")},
        LossCase{"closed", [](GatewayPeer& p) { p.closeWith(4000); },
                 QStringLiteral("closed by server (code 4000)")}),
    [](const auto& info) { return std::string(info.param.name); });

// A text frame leaves two log lines: this socket error, and the "closed by server (code none)"
// loss covered by the table above.
TEST_F(ConnectionInboundTest, TextFrameIsLoggedAsASocketError) {
  connected();
  peer().sendText(QStringLiteral("hello"));
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_TRUE(logs.contains("connection: socket error: text frame from the gateway"));
}

TEST_F(ConnectionInboundTest, FifteenSecondsOfSilenceLoseTheSocket) {
  connected();
  // One millisecond short of 15 s the connection must still stand. The loss is logged inside the
  // next advance(), so the check after it needs no wait.
  clock.advance(14'999ms);
  settle(50);
  EXPECT_TRUE(conn->currentState().is(Kind::connected));
  clock.advance(1ms);
  EXPECT_TRUE(logs.contains("connection: connection lost: no server message for 15 s"));
  expectReconnectOnBackoff();
}

TEST_F(ConnectionInboundTest, EveryAcceptedMessageRearmsTheSilenceTimer) {
  connected();
  clock.advance(10s);
  peer().send(serverTime(wallNowUs()));
  // The LoginAck was number 1 and the server time number 2, so 3 is next. That shows the message
  // was sent, not that it arrived, which is why the pause follows.
  ASSERT_TRUE(waitFor([&] { return peer().nextSeq() == 3 && logs.lines().isEmpty(); }));
  settle(100);
  // Now 20 s after the login but 10 s after the server time, so the connection holds; 5 s more
  // make 15 s of silence and end it.
  clock.advance(10s);
  EXPECT_TRUE(conn->currentState().is(Kind::connected));
  clock.advance(5s);
  EXPECT_TRUE(conn->currentState().is(Kind::reconnecting));
}

TEST_F(ConnectionInboundTest, FirstMessageOnASocketMustCarrySeqOne) {
  // Replaces the usual login answer with one whose LoginAck carries number 2, on a socket where
  // nothing has been received yet.
  gateway.on(Body::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.skipSeq();
    peer.send(loginAck());
  });
  make().start();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_TRUE(logs.contains("connection: connection lost: sequence gap: expected 1, got 2"));
  // A LoginAck that fails the sequence check must not be applied, so it leaves no update answer
  // behind.
  EXPECT_FALSE(conn->updateAnswer().value());
}

TEST_F(ConnectionInboundTest, GapInsideABatchKeepsWhatCameBefore) {
  connected();
  // Ten frames written at once: the fourth skips a number.
  for (int i = 0; i < 10; ++i) {
    // The LoginAck was 1 and S0 to S2 were 2 to 4. Skipping five numbers sends S3 as 10 where 5
    // was due, so just the first three ticks are forwarded.
    if (i == 3) peer().skipSeq(5);
    peer().send(tickMessage(QStringLiteral("S%1").arg(i)));
  }
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_TRUE(logs.contains("connection: connection lost: sequence gap: expected 5, got 10"));
  ASSERT_EQ(forwarded.size(), 3);
  EXPECT_EQ(forwarded[2]->tick().symbol(), "S2");
}

TEST_F(ConnectionInboundTest, FramesBeforeTheEndAreHandledFirst) {
  connected();
  for (int i = 0; i < 5; ++i) peer().send(tickMessage(QStringLiteral("S%1").arg(i)));
  // The close follows right behind the ticks. If the loss were handled ahead of frames still
  // waiting, fewer than five would be forwarded.
  peer().closeWith(4002);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  EXPECT_EQ(forwarded.size(), 5);
  EXPECT_TRUE(logs.contains("connection: connection lost: closed by server (code 4002)"));
}

TEST_F(ConnectionInboundTest, LargeBatchesArriveWholeAndInOrder) {
  connected();
  // Written in one go so that they wait together; any split still keeps order.
  for (int i = 0; i < 300; ++i) peer().send(tickMessage(QStringLiteral("S%1").arg(i)));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 300; }));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(forwarded[i]->tick().symbol(), QStringLiteral("S%1").arg(i).toStdString());
  EXPECT_TRUE(conn->currentState().is(Kind::connected));
}

// A message whose handling used up the turn leaves the rest of its batch to
// the next turn: the event loop runs in between, and the order stays.
TEST_F(ConnectionInboundTest, AHeavyMessageLeavesTheRestOfItsBatchToTheNextTurn) {
  auto& c = connected();
  QStringList seen;
  QObject::connect(&c.messages(), &MessageChannel::received, &c.messages(), [&](const ServerMessagePtr& m) {
    const QString symbol = QString::fromStdString(m->position_update().position().symbol());
    seen << symbol;
    if (symbol == QStringLiteral("S0")) {
      // Moving the virtual clock while S0 is being handled makes that message look 5 ms long,
      // which uses up the turn without any real work.
      clock.advance(5ms);
      // A queued call runs when the event loop gets control back. "turn" can therefore land
      // between S0 and S1 only if the connection gave up its turn after S0.
      QMetaObject::invokeMethod(&c.messages(), [&] { seen << QStringLiteral("turn"); }, Qt::QueuedConnection);
    }
  });
  for (int i = 0; i < 4; ++i) {
    v0::ServerMessage update;
    update.mutable_position_update()->mutable_position()->set_symbol(QStringLiteral("S%1").arg(i).toStdString());
    peer().send(update);
  }
  // Four symbols and the one "turn" marker.
  ASSERT_TRUE(waitFor([&] { return seen.size() == 5; }));
  EXPECT_EQ(seen, (QStringList{"S0", "turn", "S1", "S2", "S3"}));
  EXPECT_TRUE(conn->currentState().is(Kind::connected));
}

// A Snapshot too large to decode on the UI thread keeps its place between
// the messages around it, whole.
TEST_F(ConnectionInboundTest, ALargeSnapshotKeepsItsPlaceAmongTheTicks) {
  connected();
  v0::ServerMessage snapshot;
  for (int i = 0; i < 4'000; ++i) {
    v0::Position* p = snapshot.mutable_snapshot()->add_positions();
    p->set_position_id(uint64_t(1'000 + i));
    p->set_symbol("EURUSD");
    p->set_volume(1'000);
    p->set_open_price(108'000 + i);
  }
  // Guards the premise: a snapshot at or under the limit would be decoded inline and this test
  // would no longer cover the large path.
  ASSERT_GT(snapshot.ByteSizeLong(), size_t(Connection::kInlineDecodeBytes));
  peer().send(tickMessage(QStringLiteral("A")));
  peer().send(snapshot);
  peer().send(tickMessage(QStringLiteral("B")));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 3; }));
  EXPECT_EQ(forwarded[0]->tick().symbol(), "A");
  ASSERT_TRUE(forwarded[1]->has_snapshot());
  ASSERT_EQ(forwarded[1]->snapshot().positions_size(), 4'000);
  // The last position has price 108'000 + 3'999 = 111'999, so a list cut short or filled in the
  // wrong order would show here.
  EXPECT_EQ(forwarded[1]->snapshot().positions(3'999).open_price(), 108'000 + 3'999);
  EXPECT_EQ(forwarded[2]->tick().symbol(), "B");
  EXPECT_TRUE(conn->currentState().is(Kind::connected));
}

// A symbol list is published with its descriptions neutralised and its
// names as sent, in the gateway's order, whether it decodes on the UI thread
// or (too large) on the worker; of two lists in one batch the later holds.
TEST_F(ConnectionInboundTest, ASymbolListIsPublishedNeutralisedWhereverItDecodes) {
  auto& c = connected();
  // U+202E is the right-to-left override, which makes the text after it display in reverse. The
  // names carry it too, to show that they are left as sent.
  const QString override = QChar(0x202E) + QStringLiteral("oruE");
  const auto listOf = [&](int n, const QString& prefix) {
    v0::ServerMessage m;
    for (int i = 0; i < n; ++i) {
      v0::SymbolBrief* b = m.mutable_symbol_list()->add_symbols();
      b->set_name((prefix + QString::number(i) + QChar(0x202E)).toStdString());
      b->set_description((override + QStringLiteral(" number %1").arg(i)).toStdString());
    }
    return m;
  };
  struct Case {
    const char* name;
    std::vector<v0::ServerMessage> sent;
    QString prefix;
    int count;
  };
  const std::vector<Case> cases = {
      {"inline", {listOf(3, "A")}, "A", 3},
      {"on the worker", {listOf(4'000, "B")}, "B", 4'000},
      {"two in one batch", {listOf(4'000, "C"), listOf(5, "D")}, "D", 5},
  };
  ASSERT_GT(cases[1].sent[0].ByteSizeLong(), size_t(Connection::kInlineDecodeBytes));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share one connection and forwarded keeps growing, so each case counts from where
    // the last one ended.
    const size_t before = forwarded.size();
    for (const auto& m : k.sent) peer().send(m);
    ASSERT_TRUE(waitFor([&] { return forwarded.size() == before + k.sent.size(); }));
    // In the third case the large list C goes to the worker and the small list D, sent after it,
    // does not need to. D must still be the one published, even if its own decoding is quicker.
    const auto list = c.symbols().value();
    ASSERT_TRUE(list);
    ASSERT_EQ(int(list->size()), k.count);
    for (int i : {0, k.count - 1}) {
      EXPECT_EQ((*list)[size_t(i)].name(), (k.prefix + QString::number(i) + QChar(0x202E)).toStdString());
      EXPECT_EQ((*list)[size_t(i)].description(),
                neutralisedBidiUtf8((override + QStringLiteral(" number %1").arg(i)).toStdString()));
      // Without this, the check above would also pass if neutralising returned its input
      // unchanged.
      EXPECT_NE((*list)[size_t(i)].description(), (override + QStringLiteral(" number %1").arg(i)).toStdString());
    }
  }
  EXPECT_TRUE(conn->currentState().is(Kind::connected));
}

TEST_F(ConnectionInboundTest, SessionTrafficIsConsumedAndTheRestForwarded) {
  auto& c = connected();
  v0::ServerMessage symbols;
  symbols.mutable_symbol_list()->add_symbols()->set_name("EURUSD");
  v0::ServerMessage settings;
  settings.mutable_account_settings()->set_price_delay_policy(v0::PRICE_DELAY_POLICY_PAUSE_ALL);
  v0::ServerMessage snapshot;
  snapshot.mutable_snapshot()->mutable_account()->set_currency("JPY");
  // Has no body at all; it is still forwarded, and counted below as notSet.
  v0::ServerMessage empty;
  peer().send(heartbeatEcho(wallNowUs(), 0));
  peer().send(serverTime(wallNowUs()));
  peer().send(sessionRenewed(QStringLiteral("st-2"), QStringLiteral("rt-2")));
  peer().send(symbols);
  peer().send(settings);
  peer().send(snapshot);
  peer().send(empty);
  peer().send(tickMessage(QStringLiteral("EURUSD"), 1, 2, 777));
  // Eight messages are sent and the heartbeat, server time and session renewal are consumed, which
  // leaves five. The symbol list, settings and snapshot are both kept by the connection and
  // forwarded.
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 5; }));
  EXPECT_EQ(forwardedOf(ServerMessage_Body::heartbeat), 0);
  EXPECT_EQ(forwardedOf(ServerMessage_Body::serverTime), 0);
  EXPECT_EQ(forwardedOf(ServerMessage_Body::sessionRenewed), 0);
  EXPECT_EQ(forwardedOf(ServerMessage_Body::loginAck), 0);
  EXPECT_EQ(forwardedOf(ServerMessage_Body::notSet), 1);
  EXPECT_EQ(c.symbols().value()->size(), 1u);
  EXPECT_EQ(c.priceDelayPolicy().value(), PriceDelayPolicy::pauseAll);
  ASSERT_TRUE(c.accountSettings().value());
  EXPECT_EQ(c.accountCurrency().value(), QStringLiteral("JPY"));
  EXPECT_EQ(c.sessionToken(), QStringLiteral("st-2"));
  EXPECT_EQ(sessionTokens, QStringList{"st-2"});
  EXPECT_EQ(refreshTokens, QStringList{"rt-2"});
  EXPECT_EQ(c.lastTickUs(), 777);

  // Symbols and the policy outlive the session; settings do not.
  c.leaveSession();
  EXPECT_EQ(c.accountSettings().value(), nullptr);
  // Logs in again. The plain LoginAck is followed by no new list, policy or tick, so the values
  // checked next can only come from the earlier session.
  c.retry();
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(c.symbols().value()->size(), 1u);
  EXPECT_EQ(c.priceDelayPolicy().value(), PriceDelayPolicy::pauseAll);
  EXPECT_EQ(c.lastTickUs(), 777);
}

TEST_F(ConnectionInboundTest, DayStatsAreKeptOnlyForSubscribedSymbols) {
  auto& c = connected();
  c.subscribe({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")});
  peer().send(dayStatsMessage(QStringLiteral("EURUSD"), 5));
  peer().send(dayStatsMessage(QStringLiteral("GBPUSD"), 6));
  peer().send(dayStatsMessage(QStringLiteral("XAUUSD"), 7));
  // XAUUSD is forwarded like the others although it is not subscribed; the filter applies just to
  // what dayStats() keeps.
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 3; }));
  auto stats = c.dayStats();
  EXPECT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[QStringLiteral("EURUSD")].day_open(), 5);
  c.unsubscribe({QStringLiteral("GBPUSD")});
  EXPECT_EQ(c.dayStats().size(), 1u);
  EXPECT_EQ(stats.size(), 2u);  // a copy

  peer().closeWith(4000);
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  // Longer than the 200 to 300 ms of the first backoff step, so the new login can start. The day
  // stats of the old socket must not survive it.
  clock.advance(1s);
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_TRUE(c.dayStats().empty());
}

TEST_F(ConnectionInboundTest, AFailureInsideTheDrainIsLoggedAndLaterFramesStillFlow) {
  connected();
  // Makes the fixture's onRefreshToken callback throw while the connection is in the middle of
  // handling a received message.
  throwOnRefreshToken = true;
  peer().send(sessionRenewed(QString(), QStringLiteral("rt-x")));
  ASSERT_TRUE(waitFor([&] { return logs.contains("connection: drain failed: store refused"); }));
  throwOnRefreshToken = false;
  peer().send(tickMessage(QStringLiteral("A")));
  // The tick gets through only if the message whose handling threw still counted in the sequence;
  // otherwise its number would look like a gap.
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 1; }));
  EXPECT_TRUE(conn->currentState().is(Kind::connected));
}

TEST_F(ConnectionInboundTest, AListenerMayLeaveTheSessionInTheMiddleOfABatch) {
  auto& c = connected();
  QObject::connect(&c.messages(), &MessageChannel::received, &c.messages(), [&](const ServerMessagePtr& m) {
    // Leaves from within the delivery of S1, with S2 and S3 possibly waiting in the same batch.
    // The fixture's own listener was connected first and has already recorded S1, so two messages
    // are expected.
    if (m->tick().symbol() == "S1") c.leaveSession();
  });
  for (int i = 0; i < 4; ++i) peer().send(tickMessage(QStringLiteral("S%1").arg(i)));
  ASSERT_TRUE(waitKind(Kind::authFailed));
  // Gives leftover ticks real time to arrive, so that the count below would reveal one delivered
  // after the session was left.
  settle(100);
  EXPECT_EQ(forwarded.size(), 2);
}

TEST_F(ConnectionInboundTest, DelayedPricesForThirtySecondsLoseTheSocket) {
  auto& c = connected();
  const int64_t now = wallNowUs();
  // Ticks 5 s behind the gateway's clock, kept coming for 2 s and beyond.
  for (int i = 0; i < 3; ++i) {
    peer().send(tickMessage(QStringLiteral("A"), 1, 2, 0, now - 5'000'000));
    ASSERT_TRUE(waitFor([&] { return forwarded.size() == i + 1; }));
    // Three rounds of 1.1 s make 3.3 s, past the 2 s after which late prices are reported as
    // delayed.
    clock.advance(1100ms);
  }
  ASSERT_TRUE(c.pricesDelayed().value());
  // Old server times keep the socket from going silent without catching up.
  peer().send(serverTime(wallNowUs() - 20'000'000));
  settle(100);
  clock.advance(12s);
  peer().send(serverTime(wallNowUs() - 20'000'000));
  settle(100);
  clock.advance(12s);
  peer().send(serverTime(wallNowUs() - 20'000'000));
  settle(100);
  // 12 + 12 + 7 = 31 s, past the 30 s limit, while no single stretch reaches the 15 s of silence
  // that would end the socket for a different reason.
  clock.advance(7s);
  EXPECT_TRUE(logs.contains("connection: connection lost: prices delayed for 30 s"));
  // The delay belonged to the lost socket, so the flag must drop together with it.
  EXPECT_FALSE(c.pricesDelayed().value());
}

}  // namespace
}  // namespace qk::test
