// Delivery of server messages to the listeners of the connection.
#include <gtest/gtest.h>

#include "connection_fixture.h"

namespace qk::test {
namespace {

class MessageChannelTest : public ConnectionFixture {};

// Messages S0 to S5 go to five listeners. Listener 4 joins while S1 is being handed out, so its
// first message is S2.
TEST_F(MessageChannelTest, ListenersLeavingOrJoiningMidBatchLeaveTheOthersEveryMessageOnceInOrder) {
  auto& c = connected();
  MessageChannel& channel = c.messages();
  // Both vectors get their full size here, so a callback can fill ids[4] during delivery without
  // moving the elements.
  std::vector<QStringList> seen(5);
  std::vector<MessageChannel::ListenerId> ids(5, 0);
  const auto note = [&](int i) {
    return [&seen, i](const ServerMessagePtr& m) { seen[i] << QString::fromStdString(m->tick().symbol()); };
  };
  // 0 stops itself on S2; 1 stops 2 on S3, before 2's turn; 3 starts 4 on S1.
  ids[0] = channel.listen([&, n = note(0)](const ServerMessagePtr& m) {
    n(m);
    if (m->tick().symbol() == "S2") channel.unlisten(ids[0]);
  });
  ids[1] = channel.listen([&, n = note(1)](const ServerMessagePtr& m) {
    n(m);
    if (m->tick().symbol() == "S3") channel.unlisten(ids[2]);
  });
  ids[2] = channel.listen(note(2));
  ids[3] = channel.listen([&, n = note(3)](const ServerMessagePtr& m) {
    n(m);
    if (m->tick().symbol() == "S1") ids[4] = channel.listen(note(4));
  });
  for (int i = 0; i < 6; ++i) peer().send(tickMessage(QStringLiteral("S%1").arg(i)));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 6; }));
  // Extra time after the sixth message, so that a surplus delivery would show in the lists below.
  settle(50);

  const QStringList all{"S0", "S1", "S2", "S3", "S4", "S5"};
  EXPECT_EQ(seen[0], (QStringList{"S0", "S1", "S2"}));
  EXPECT_EQ(seen[1], all);
  EXPECT_EQ(seen[2], (QStringList{"S0", "S1", "S2"}));
  EXPECT_EQ(seen[3], all);
  EXPECT_EQ(seen[4], (QStringList{"S2", "S3", "S4", "S5"}));
  // Five joined, and 0 and 2 were stopped, which leaves 1, 3 and 4.
  EXPECT_EQ(channel.listenerCount(), 3);
  // The Qt signal carried the same messages, in the same order.
  ASSERT_EQ(forwarded.size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(QString::fromStdString(forwarded[i]->tick().symbol()), all[i]);
}

TEST_F(MessageChannelTest, AListenerEndsWithItsContext) {
  auto& c = connected();
  int calls = 0;
  auto context = std::make_unique<QObject>();
  c.messages().listen(context.get(), [&](const ServerMessagePtr&) { ++calls; });
  peer().send(tickMessage(QStringLiteral("A")));
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 1; }));
  EXPECT_EQ(calls, 1);
  // No unlisten call is made: destroying the context ends the listener, and the count is 0 before
  // any event loop runs.
  context.reset();
  EXPECT_EQ(c.messages().listenerCount(), 0);
  peer().send(tickMessage(QStringLiteral("B")));
  // Waiting for the forwarded copy shows that B did arrive, so an unchanged call count means the
  // listener was skipped.
  ASSERT_TRUE(waitFor([&] { return forwarded.size() == 2; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qk::test
