/*
 * Checks the calls sent to native code by channel name: a handler receives the method and its
 * arguments, and its reply comes back as a value or as an exception of a matching type. Handlers
 * are registered for the whole program, so the fixture removes the one on the test channel after
 * each test. Registering again replaces the handler and gives a new id, which decides who may
 * remove it.
 */
#include "core/platform/native_channels.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

const QString kChannel = QStringLiteral("qk/test_channel");

// Wraps a finished reply in a task, so that handlers can stay plain functions and need not be
// coroutines.
QCoro::Task<NativeReply> answer(NativeReply reply) { co_return reply; }

class NativeChannelsTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeMethodChannel::removeHandler(kChannel); }
  // Waits for the reply, so a failure of the call is thrown right here in the test.
  QVariant call(const QString& method, QVariantMap arguments = {}) {
    return test::awaitTask(NativeMethodChannel(kChannel).invokeMethod(method, std::move(arguments)));
  }
};

TEST_F(NativeChannelsTest, TheHandlerGetsTheMethodAndArgumentsAndItsValueComesBack) {
  QString seenMethod;
  QVariantMap seenArguments;
  NativeMethodChannel::setHandler(kChannel, [&](QString method, QVariantMap arguments) {
    seenMethod = method;
    seenArguments = arguments;
    return answer(NativeReply::value(QStringLiteral("done")));
  });
  EXPECT_EQ(call(QStringLiteral("copy"), {{QStringLiteral("text"), QStringLiteral("a")}}),
            QVariant(QStringLiteral("done")));
  EXPECT_EQ(seenMethod, QStringLiteral("copy"));
  EXPECT_EQ(seenArguments.value(QStringLiteral("text")), QVariant(QStringLiteral("a")));
}

TEST_F(NativeChannelsTest, EachKindOfFailureHasItsOwnError) {
  // Runs before a handler is set: an unanswered channel is a different error from a method the
  // handler does not know.
  EXPECT_THROW(call(QStringLiteral("copy")), NativeHandlerMissing);

  NativeMethodChannel::setHandler(kChannel, [](QString method, QVariantMap) {
    if (method == QLatin1String("refuse")) {
      return answer(NativeReply::error(QStringLiteral("denied"), QStringLiteral("not now"), QStringLiteral("d")));
    }
    // Thrown before a task exists. The caller still gets a PlatformException, with the general
    // code "error" and the text of the exception as its message.
    if (method == QLatin1String("throw")) throw std::runtime_error("handler broke");
    return answer(NativeReply::notImplemented());
  });
  try {
    call(QStringLiteral("refuse"));
    // Reached only if the call returned instead of throwing.
    ADD_FAILURE();
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("denied"));
    EXPECT_EQ(e.message(), QStringLiteral("not now"));
    EXPECT_EQ(e.details(), QStringLiteral("d"));
  }
  try {
    call(QStringLiteral("throw"));
    ADD_FAILURE();
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("error"));
    EXPECT_EQ(e.message(), QStringLiteral("handler broke"));
  }
  EXPECT_THROW(call(QStringLiteral("other")), NativeMethodNotImplemented);
}

TEST_F(NativeChannelsTest, ARegistrationIsRemovedOnlyByItsOwnId) {
  const uint64_t first = NativeMethodChannel::setHandler(
      kChannel, [](QString, QVariantMap) { return answer(NativeReply::value(1)); });
  const uint64_t second = NativeMethodChannel::setHandler(
      kChannel, [](QString, QVariantMap) { return answer(NativeReply::value(2)); });
  EXPECT_EQ(call(QStringLiteral("m")), QVariant(2)) << "the newer handler answers";
  // The first id is out of date once the second handler is set, so removing by it changes nothing.
  // An earlier owner that cleans up late cannot take away its successor's handler.
  NativeMethodChannel::removeHandler(kChannel, first);
  EXPECT_TRUE(NativeMethodChannel::hasHandler(kChannel));
  NativeMethodChannel::removeHandler(kChannel, second);
  EXPECT_FALSE(NativeMethodChannel::hasHandler(kChannel));
}

}  // namespace
}  // namespace qk
