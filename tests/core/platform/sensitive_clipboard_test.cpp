// copySensitive's answers to what the channel says; the runner's own
// handler is tested with the runner.
#include "core/sensitive_clipboard.h"

#include "core/log.h"
#include "core/platform/native_channels.h"
#include "core/platform/sensitive_clipboard_handler.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qk {
namespace {

// Drives copySensitive against a scripted channel handler, or none, and checks the returned bool,
// the log lines and the clipboard. Handler and clipboard are both reached through static calls and
// outlive a test, so the fixture clears them before and after each one. A test installs its
// handler first and then awaits the copy.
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

  LogCapture log;
};

TEST_F(SensitiveClipboardTest, ARefusalIsLoggedAndAnswersFalse) {
  NativeMethodChannel::setHandler(kChannel, [](QString, QVariantMap) -> QCoro::Task<NativeReply> {
    co_return NativeReply::error(QStringLiteral("bad_args"), QStringLiteral("text is missing"));
  });
  EXPECT_FALSE(test::awaitTask(copySensitive(QStringLiteral("x"))));
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("sensitive clipboard: bad_args: text is missing")});
}

TEST_F(SensitiveClipboardTest, OnlyATrueAnswerCountsAsCopied) {
  // None of the three is a boolean true. QVariant's own toBool turns the string "yes" into true,
  // so a bare conversion of the answer would fail this case.
  for (const QVariant& answer : {QVariant(), QVariant(false), QVariant(QStringLiteral("yes"))}) {
    NativeMethodChannel::setHandler(kChannel, [answer](QString, QVariantMap) -> QCoro::Task<NativeReply> {
      // The answer goes in as a parameter because a coroutine copies its parameters into its
      // frame. A capture stays in the closure object, which may be gone when the body runs.
      return [](QVariant a) -> QCoro::Task<NativeReply> { co_return NativeReply::value(a); }(answer);
    });
    EXPECT_FALSE(test::awaitTask(copySensitive(QStringLiteral("x")))) << answer.toString().toStdString();
  }
}

TEST_F(SensitiveClipboardTest, WithoutAHandlerNothingIsCopiedAndTheAnswerIsFalse) {
  // Text placed beforehand shows whether the failed call touched the clipboard.
  clipboard()->setText(QStringLiteral("earlier"));
  EXPECT_FALSE(test::awaitTask(copySensitive(QStringLiteral("private key"))));
  EXPECT_EQ(clipboard()->text(), QStringLiteral("earlier")) << "no plain copy that would stay for good";
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("sensitive clipboard: ")));
}

}  // namespace
}  // namespace qk
