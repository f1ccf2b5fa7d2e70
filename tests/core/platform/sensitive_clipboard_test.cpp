#include "core/sensitive_clipboard.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/platform/native_channels.h"
#include "core/platform/sensitive_clipboard_handler.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace std::chrono_literals;

namespace qk {
namespace {

const QString kChannel = QString::fromLatin1(kSensitiveClipboardChannel);
const QString kMarker = QStringLiteral("x-kde-passwordManagerHint");

class SensitiveClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeMethodChannel::removeHandler(kChannel);
    clipboard()->clear();
  }
  void TearDown() override {
    NativeMethodChannel::removeHandler(kChannel);
    clipboard()->clear();
  }

  static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
  static bool concealed() {
    const QMimeData* data = clipboard()->mimeData();
    return data && data->hasFormat(kMarker) && data->data(kMarker) == "secret";
  }

  static QVariant call(const QString& method, const QVariantMap& arguments) {
    return test::awaitTask(NativeMethodChannel(kChannel).invokeMethod(method, arguments));
  }

  VirtualClock clock;
  LogCapture log;
};

TEST_F(SensitiveClipboardTest, TheCopyIsConcealedAndGoneAfterSixtySeconds) {
  SensitiveClipboardHandler handler(clock);
  handler.install();

  EXPECT_TRUE(test::awaitTask(copySensitive(QStringLiteral("RC-1234-5678"))));
  EXPECT_EQ(clipboard()->text(), QStringLiteral("RC-1234-5678"));
  EXPECT_TRUE(concealed()) << "clipboard managers are told not to keep it";

  clock.advance(59999ms);
  EXPECT_EQ(clipboard()->text(), QStringLiteral("RC-1234-5678"));
  clock.advance(1ms);
  EXPECT_TRUE(clipboard()->text().isEmpty());
  EXPECT_FALSE(concealed());
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(SensitiveClipboardTest, SomethingCopiedMeanwhileIsLeftAlone) {
  SensitiveClipboardHandler handler(clock);
  handler.install();

  ASSERT_TRUE(test::awaitTask(copySensitive(QStringLiteral("first secret"))));
  clock.advance(10s);
  clipboard()->setText(QStringLiteral("the user's own copy"));
  clock.advance(60s);
  EXPECT_EQ(clipboard()->text(), QStringLiteral("the user's own copy"));

  // A second secret copied over the first is cleared on its own time.
  ASSERT_TRUE(test::awaitTask(copySensitive(QStringLiteral("second secret"))));
  clock.advance(30s);
  ASSERT_TRUE(test::awaitTask(copySensitive(QStringLiteral("third secret"))));
  clock.advance(30s);
  EXPECT_EQ(clipboard()->text(), QStringLiteral("third secret")) << "the second's clear does not take the third";
  clock.advance(30s);
  EXPECT_TRUE(clipboard()->text().isEmpty());
}

TEST_F(SensitiveClipboardTest, TheClearTimeComesFromTheCallOrDefaultsToSixtySeconds) {
  SensitiveClipboardHandler handler(clock);
  handler.install();
  struct Case {
    const char* name;
    QVariant clearAfterMs;
    std::chrono::milliseconds expected;
  } cases[] = {
      {"a number", 1500, 1500ms},
      {"a number as double", 2500.0, 2500ms},
      {"missing", QVariant(), 60000ms},
      {"not a number", QStringLiteral("soon"), 60000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap arguments{{QStringLiteral("text"), QStringLiteral("s3cret")}};
    if (c.clearAfterMs.isValid()) arguments.insert(QStringLiteral("clearAfterMs"), c.clearAfterMs);
    EXPECT_EQ(call(QStringLiteral("copy"), arguments), QVariant(true));
    clock.advance(c.expected - 1ms);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
    clock.advance(1ms);
    EXPECT_TRUE(clipboard()->text().isEmpty());
  }
}

TEST_F(SensitiveClipboardTest, BadArgumentsAndOtherMethodsAreRefused) {
  SensitiveClipboardHandler handler(clock);
  handler.install();
  clipboard()->setText(QStringLiteral("untouched"));

  for (const QVariantMap& arguments :
       {QVariantMap{}, QVariantMap{{QStringLiteral("clearAfterMs"), 60000}},
        QVariantMap{{QStringLiteral("text"), 42}}}) {
    try {
      call(QStringLiteral("copy"), arguments);
      ADD_FAILURE() << "a copy without a text must fail";
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.code(), QStringLiteral("bad_args"));
      EXPECT_TRUE(e.message().value_or(QString()).contains(QStringLiteral("text")));
    }
  }
  EXPECT_EQ(clipboard()->text(), QStringLiteral("untouched"));

  EXPECT_THROW(call(QStringLiteral("paste"), {}), NativeMethodNotImplemented);
}

TEST_F(SensitiveClipboardTest, ARefusalIsLoggedAndAnswersFalse) {
  NativeMethodChannel::setHandler(kChannel, [](QString, QVariantMap) -> QCoro::Task<NativeReply> {
    co_return NativeReply::error(QStringLiteral("bad_args"), QStringLiteral("text is missing"));
  });
  EXPECT_FALSE(test::awaitTask(copySensitive(QStringLiteral("x"))));
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("sensitive clipboard: bad_args: text is missing")});
}

TEST_F(SensitiveClipboardTest, OnlyATrueAnswerCountsAsCopied) {
  for (const QVariant& answer : {QVariant(), QVariant(false), QVariant(QStringLiteral("yes"))}) {
    NativeMethodChannel::setHandler(kChannel, [answer](QString, QVariantMap) -> QCoro::Task<NativeReply> {
      return [](QVariant a) -> QCoro::Task<NativeReply> { co_return NativeReply::value(a); }(answer);
    });
    EXPECT_FALSE(test::awaitTask(copySensitive(QStringLiteral("x")))) << answer.toString().toStdString();
  }
}

TEST_F(SensitiveClipboardTest, WithoutAHandlerNothingIsCopiedAndTheAnswerIsFalse) {
  clipboard()->setText(QStringLiteral("earlier"));
  EXPECT_FALSE(test::awaitTask(copySensitive(QStringLiteral("private key"))));
  EXPECT_EQ(clipboard()->text(), QStringLiteral("earlier")) << "no plain copy that would stay for good";
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("sensitive clipboard: ")));
}

TEST_F(SensitiveClipboardTest, AHandlerThatEndedNoLongerAnswers) {
  {
    SensitiveClipboardHandler handler(clock);
    handler.install();
    EXPECT_TRUE(NativeMethodChannel::hasHandler(kChannel));
  }
  EXPECT_FALSE(NativeMethodChannel::hasHandler(kChannel));
  EXPECT_THROW(call(QStringLiteral("copy"), {{QStringLiteral("text"), QStringLiteral("x")}}),
               NativeHandlerMissing);
}

}  // namespace
}  // namespace qk
