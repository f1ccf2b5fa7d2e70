/*
 * Checks that screen protection is counted: the platform hears "on" when the first hold is taken
 * and "off" when the last is released, with nothing sent in between. SensitiveScreen holds for as
 * long as it exists, while other tests call hold() and release() directly. The count and the
 * channel handler belong to the whole program, so the fixture expects a count of zero at the start
 * and restores it at the end. A last, separate test looks at the single TickProbe.
 */
#include "core/secure_screen.h"

#include "core/log.h"
#include "core/platform/native_channels.h"
#include "core/tick_probe.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace qk {
namespace {

const QString kChannel = QString::fromLatin1(kSecureScreenChannel);

class SecureScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SecureScreen::holds(), 0);
    NativeMethodChannel::removeHandler(kChannel);
  }
  // A test may end while still holding, as the one with surplus releases does; without this, the
  // check in SetUp would fail for the next test.
  void TearDown() override {
    while (SecureScreen::holds() > 0) SecureScreen::release();
    NativeMethodChannel::removeHandler(kChannel);
  }

  // Records every "set" the platform would see.
  void record(NativeReply reply = NativeReply::value()) {
    // The handler points at this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    NativeMethodChannel::setHandler(kChannel, [this, reply](QString method, QVariantMap arguments) {
      calls.push_back(method + "=" + (arguments.value(QStringLiteral("on")).toBool() ? "on" : "off"));
      return [](NativeReply r) -> QCoro::Task<NativeReply> { co_return r; }(reply);
    });
  }

  QStringList calls;
  LogCapture log;
};

TEST_F(SecureScreenTest, NestedSensitiveScreensTurnItOnOnceAndOffOnceAfterTheLast) {
  record();
  auto login = std::make_unique<SensitiveScreen>();
  auto twoFactor = std::make_unique<SensitiveScreen>();
  test::pump();
  EXPECT_EQ(calls, QStringList{QStringLiteral("set=on")});
  EXPECT_EQ(SecureScreen::holds(), 2);

  // Released in the order they were made, not in reverse: only the count matters, not which screen
  // holds.
  login.reset();
  test::pump();
  EXPECT_EQ(calls, QStringList{QStringLiteral("set=on")}) << "one screen still holds it";
  twoFactor.reset();
  test::pump();
  EXPECT_EQ(calls, (QStringList{QStringLiteral("set=on"), QStringLiteral("set=off")}));
  EXPECT_EQ(SecureScreen::holds(), 0);
}

TEST_F(SecureScreenTest, AReleaseWithoutAHoldSendsNothing) {
  record();
  SecureScreen::release();
  SecureScreen::release();
  test::pump();
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(SecureScreen::holds(), 0);
  // Had the two releases taken the count to -2, this hold would only bring it to -1 and nothing
  // would be sent.
  SecureScreen::hold();
  // Checked without turning the loop: the handler is already called inside hold().
  EXPECT_EQ(calls, QStringList{QStringLiteral("set=on")}) << "the count did not go below zero";
}

TEST_F(SecureScreenTest, OnTheDesktopNobodyAnswersAndTheHoldIsANoOp) {
  ASSERT_FALSE(NativeMethodChannel::hasHandler(kChannel));
  {
    SensitiveScreen screen;
    test::pump();
    EXPECT_EQ(SecureScreen::holds(), 1);
  }
  test::pump();
  EXPECT_EQ(SecureScreen::holds(), 0);
  // Having no handler is the normal case on the desktop and leaves no line in the log.
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(SecureScreenTest, APlatformErrorIsIgnoredAndOtherErrorsAreOnlyLogged) {
  record(NativeReply::error(QStringLiteral("unavailable"), QStringLiteral("no window")));
  SecureScreen::hold();
  SecureScreen::release();
  test::pump();
  // The refused "on" does not hold back the "off": both reached the handler.
  EXPECT_EQ(calls.size(), 2);
  EXPECT_TRUE(log.lines().isEmpty());

  record(NativeReply::notImplemented());
  // The release above brought the count back to zero, so this hold calls the new handler. Its
  // failure goes to the log and not to the caller.
  EXPECT_NO_THROW(SecureScreen::hold());
  test::pump();
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("secure screen: "))) << log.lines().join('\n').toStdString();
}

TEST(TickProbeTest, OneInertProbeForTheProgram) {
  TickProbe& probe = TickProbe::instance();
  EXPECT_EQ(&probe, &TickProbe::instance());
  EXPECT_EQ(probe.collector(), QUrl(QStringLiteral("http://127.0.0.1:7301/samples")));
  EXPECT_TRUE(probe.samples().isEmpty());
}

}  // namespace
}  // namespace qk
