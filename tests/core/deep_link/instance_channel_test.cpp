/*
 * Checks the local socket channel through which a second start of the program passes its link to
 * the one already running. One InstanceChannel listens and emits handedOver; another calls
 * forward() under the same name and learns through a callback whether an instance took the link.
 * Both ends run in one process on one event loop, so the tests must pump events for an answer to
 * arrive.
 */
#include "core/deep_link/instance_channel.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../../support/qt_wait.h"

namespace qk {
namespace {

using Forward = InstanceChannel::Forward;

class InstanceChannelTest : public ::testing::Test {
 protected:
  // A path inside the temporary directory keeps each test on its own socket, and lets the
  // permission test look at the socket as a file.
  QString name() const { return dir.filePath("links"); }
  // Turns the callback into a return value. After a timeout the result is empty, which equals no
  // Forward value, so the caller's comparison fails too.
  std::optional<Forward> forward(InstanceChannel& from, const QString& link) {
    std::optional<Forward> out;
    from.forward(link, [&out](Forward f) { out = f; });
    EXPECT_FALSE(out);  // never answered inside the call
    EXPECT_TRUE(test::waitFor([&] { return out.has_value(); }));
    return out;
  }
  QTemporaryDir dir;
};

TEST_F(InstanceChannelTest, SecondStartHandsItsLinkToTheRunningOne) {
  InstanceChannel first(name());
  // Nobody listens yet, and noInstance is the answer that tells a start to call listen() itself.
  EXPECT_EQ(forward(first, ""), Forward::noInstance);
  ASSERT_TRUE(first.listen());
  QSignalSpy received(&first, &InstanceChannel::handedOver);

  InstanceChannel second(name());
  const QString link = "https://reset.example.com/reset?token=" + QString(43, 'a');
  EXPECT_EQ(forward(second, link), Forward::forwarded);
  ASSERT_TRUE(test::waitFor([&] { return received.size() == 1; }));
  EXPECT_EQ(received.at(0).at(0).toString(), link);

  // Non-ASCII survives; a start without a link hands over all the same.
  EXPECT_EQ(forward(second, "qk://chart/EURUSD"), Forward::forwarded);
  EXPECT_EQ(forward(second, ""), Forward::forwarded);
  EXPECT_EQ(forward(second, "/reset?token=é"), Forward::forwarded);
  // Four in total: the reset link from before and the three just sent, in the order of sending.
  ASSERT_TRUE(test::waitFor([&] { return received.size() == 4; }));
  EXPECT_EQ(received.at(1).at(0).toString(), "qk://chart/EURUSD");
  EXPECT_EQ(received.at(2).at(0).toString(), QString());
  EXPECT_EQ(received.at(3).at(0).toString(), QString::fromUtf8("/reset?token=é"));
}

TEST_F(InstanceChannelTest, SocketIsOwnerOnlyAndAStaleOneIsReplaced) {
  {
    // The inner block ends this channel before the next one starts under the same name. The name
    // must then count as unused and be free to listen on again.
    InstanceChannel crashed(name());
    ASSERT_TRUE(crashed.listen());
  }
  InstanceChannel next(name());
  EXPECT_EQ(forward(next, "qk://trade"), Forward::noInstance);
  ASSERT_TRUE(next.listen());
  const QFileInfo info(name());
  ASSERT_TRUE(info.exists());
  // Group and others must have neither read nor write access to the socket file.
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_EQ(info.permissions() & others, QFileDevice::Permissions());
}

TEST_F(InstanceChannelTest, OverlongOrUnendedLinesAreDropped) {
  InstanceChannel running(name());
  ASSERT_TRUE(running.listen());
  QSignalSpy received(&running, &InstanceChannel::handedOver);

  QLocalSocket raw;
  raw.connectToServer(name());
  ASSERT_TRUE(test::waitFor([&] { return raw.state() == QLocalSocket::ConnectedState; }));
  // Goes past the limit without ever ending the line. The listener has to hang up instead of
  // buffering on, which the wait for the unconnected state confirms.
  raw.write(QByteArray(InstanceChannel::kMaxLinkBytes + 10, 'a'));
  ASSERT_TRUE(test::waitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }));

  // A link longer than the limit is not passed on; the start hands over without it.
  InstanceChannel second(name());
  EXPECT_EQ(forward(second, QString(InstanceChannel::kMaxLinkBytes + 1, 'b')), Forward::forwarded);
  // A count of one also shows that the raw bytes above caused no hand-over.
  ASSERT_TRUE(test::waitFor([&] { return received.size() == 1; }));
  EXPECT_EQ(received.at(0).at(0).toString(), QString());
}

TEST_F(InstanceChannelTest, DefaultNameBelongsToTheUser) {
  const QString n = InstanceChannel::defaultServerName();
  EXPECT_FALSE(n.isEmpty());
  EXPECT_TRUE(n.startsWith('/'));
}

TEST(LinkFromArgumentsTest, FirstLinkAfterTheProgram) {
  const QString token(43, 'Z');
  EXPECT_EQ(linkFromArguments({"qk://trade"}), std::nullopt);  // the program's own name
  // Arguments that are not links are passed over, and the first of the two links wins.
  EXPECT_EQ(linkFromArguments({"app", "--verbose", "qk://chart/EURUSD", "/reset?token=" + token}),
            "qk://chart/EURUSD");
  EXPECT_EQ(linkFromArguments({"app", "/reset?token=" + token}), "/reset?token=" + token);
  // A token of the wrong length does not count as a link, and neither does a web address outside
  // the reset form.
  EXPECT_EQ(linkFromArguments({"app", "/reset?token=short", "https://example.com/"}), std::nullopt);
}

}  // namespace
}  // namespace qk
