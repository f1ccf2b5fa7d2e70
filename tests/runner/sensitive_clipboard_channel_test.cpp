// The runner's concealed-clipboard channel on the real (offscreen) clipboard,
// called through the channel as the application calls it.
#include "sensitive_clipboard_channel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "core/clock.h"
#include "core/log.h"
#include "core/platform/native_channels.h"
#include "core/platform/sensitive_clipboard_handler.h"
#include "core/sensitive_clipboard.h"
#include "support/await_task.h"

using namespace std::chrono_literals;

namespace qk {
namespace {

// Both names are shared by the fixture and the tests. The marker is a MIME format that KDE's
// clipboard history reads: the value "secret" asks it not to keep the entry.
const QString kChannel = QString::fromLatin1(kSensitiveClipboardChannel);
const QString kMarker = QStringLiteral("x-kde-passwordManagerHint");

class SensitiveClipboardChannelTest : public ::testing::Test {
 protected:
  // Handlers are registered by channel name and the clipboard belongs to the whole process, so
  // both can outlive a test. Each test therefore starts by dropping any old handler and text
  // before it installs its own channel.
  void SetUp() override {
    NativeMethodChannel::removeHandler(kChannel);
    clipboard()->clear();
    channel.install();
  }
  void TearDown() override {
    NativeMethodChannel::removeHandler(kChannel);
    clipboard()->clear();
  }

  static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
  // True only when the marker is present and holds exactly the bytes "secret". A clipboard without
  // MIME data counts as not concealed.
  static bool concealed() {
    const QMimeData* data = clipboard()->mimeData();
    return data && data->hasFormat(kMarker) && data->data(kMarker) == "secret";
  }
  // Goes through the channel name rather than the fixture's object, so whichever handler is
  // registered under that name answers. A failure of the call comes out of here as an exception,
  // which the tests below catch.
  static QVariant call(const QString& method, const QVariantMap& arguments) {
    return test::awaitTask(NativeMethodChannel(kChannel).invokeMethod(method, arguments));
  }
  // An invalid QVariant leaves the key out altogether. A QVariant holding nullptr is valid, so it
  // is sent as a key with a null value; this keeps the "missing" and "null" cases below apart.
  static QVariantMap copyOf(const QString& text, QVariant clearAfterMs = {}) {
    QVariantMap arguments{{QStringLiteral("text"), text}};
    if (clearAfterMs.isValid()) arguments.insert(QStringLiteral("clearAfterMs"), clearAfterMs);
    return arguments;
  }

  // Members are built in the order of declaration, so the clock has to stand before the channel
  // that is constructed from it. Time moves only through advance(), so no test really waits.
  VirtualClock clock;
  LogCapture log;
  SensitiveClipboardChannel channel{clock};
};

TEST_F(SensitiveClipboardChannelTest, ACopyIsConcealedAndGoneAfterSixtySeconds) {
  EXPECT_TRUE(test::awaitTask(copySensitive(QStringLiteral("RC-1234-5678"))));
  EXPECT_EQ(clipboard()->text(), QStringLiteral("RC-1234-5678"));
  EXPECT_TRUE(concealed()) << "clipboard managers are told not to keep it";

  // 59999 ms + 1 ms = 60000 ms, the delay used when the caller names none. The two steps pin the
  // clear to that exact millisecond.
  clock.advance(59999ms);
  EXPECT_EQ(clipboard()->text(), QStringLiteral("RC-1234-5678"));
  clock.advance(1ms);
  EXPECT_TRUE(clipboard()->text().isEmpty());
  // The marker has to go together with the text, and a normal copy and clear must log nothing.
  EXPECT_FALSE(concealed());
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(SensitiveClipboardChannelTest, SomethingCopiedMeanwhileIsLeftAlone) {
  ASSERT_EQ(call(QStringLiteral("copy"), copyOf(QStringLiteral("first secret"))), QVariant(true));
  clock.advance(10s);
  clipboard()->setText(QStringLiteral("the user's own copy"));
  // The clear falls due 60 s after the copy, within this step, which ends at 70 s. By then the
  // clipboard holds something else, so the clear must not touch it.
  clock.advance(60s);
  EXPECT_EQ(clipboard()->text(), QStringLiteral("the user's own copy"));

  // Two secrets in a row: the first one's clear leaves the second alone.
  ASSERT_EQ(call(QStringLiteral("copy"), copyOf(QStringLiteral("second secret"))), QVariant(true));
  clock.advance(30s);
  ASSERT_EQ(call(QStringLiteral("copy"), copyOf(QStringLiteral("third secret"))), QVariant(true));
  // Counted from the second copy, this is 60 s, when that copy's clear would be due. The third
  // copy was made at 30 s, so its own clear comes at 90 s, after the next step.
  clock.advance(30s);
  EXPECT_EQ(clipboard()->text(), QStringLiteral("third secret"));
  clock.advance(30s);
  EXPECT_TRUE(clipboard()->text().isEmpty());
}

// Numbers of any type are held between zero and a day, while a value that is no number falls back
// to 60000 ms. Infinity still has a direction and becomes 24h, but NaN has none and takes the
// default. UINT64_MAX would turn into -1 in a signed conversion and clear at once, so it must end
// at the upper bound.
TEST_F(SensitiveClipboardChannelTest, TheClearDelayComesFromTheCallWithinBounds) {
  struct Case {
    const char* name;
    QVariant clearAfterMs;
    std::chrono::milliseconds expected;
  } cases[] = {
      {"a number", 1500, 1500ms},
      {"a 64-bit number", qlonglong(2000), 2000ms},
      {"a number as double", 2500.0, 2500ms},
      {"missing", QVariant(), 60000ms},
      {"null", QVariant::fromValue(nullptr), 60000ms},
      {"a string", QStringLiteral("1000"), 60000ms},
      {"zero", 0, 0ms},
      {"negative", -500, 0ms},
      {"not a number as double", std::numeric_limits<double>::quiet_NaN(), 60000ms},
      // Longer than a day is cut to a day rather than overflowing the timer.
      {"absurdly long", qlonglong(1) << 50, 24h},
      {"infinite", std::numeric_limits<double>::infinity(), 24h},
      {"huge unsigned", qulonglong(UINT64_MAX), 24h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SensitiveClipboardChannel::clearDelayMs(c.clearAfterMs), c.expected.count());
    EXPECT_EQ(call(QStringLiteral("copy"), copyOf(QStringLiteral("s3cret"), c.clearAfterMs)), QVariant(true));
    // With a delay of zero there is no earlier moment at which the text must still be there. For
    // 1500 ms the text is checked at 1499 ms and is gone at 1500 ms.
    if (c.expected > 0ms) {
      clock.advance(c.expected - 1ms);
      EXPECT_EQ(clipboard()->text(), QStringLiteral("s3cret"));
    }
    // This last millisecond also lets a zero delay run out. Each case thus ends with its clear
    // done, and none is left pending for the next.
    clock.advance(1ms);
    EXPECT_TRUE(clipboard()->text().isEmpty());
  }
}

TEST_F(SensitiveClipboardChannelTest, BadArgumentsAndOtherMethodsLeaveTheClipboardAlone) {
  clipboard()->setText(QStringLiteral("untouched"));
  // QVariant would readily convert the number 42 to a string, so the handler has to check the type
  // of the text and not just convert it.
  for (const QVariantMap& arguments :
       {QVariantMap{}, QVariantMap{{QStringLiteral("clearAfterMs"), 60000}},
        QVariantMap{{QStringLiteral("text"), 42}}, QVariantMap{{QStringLiteral("text"), QVariant()}}}) {
    try {
      call(QStringLiteral("copy"), arguments);
      ADD_FAILURE() << "a copy without a text must fail";
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.code(), QStringLiteral("bad_args"));
      EXPECT_EQ(e.message(), std::optional<QString>(QStringLiteral("text is missing")));
      EXPECT_FALSE(e.details().has_value() && !e.details()->isEmpty());
    }
  }
  // An unknown method is reported differently from bad arguments, even when its arguments would be
  // valid for a copy.
  EXPECT_THROW(call(QStringLiteral("paste"), copyOf(QStringLiteral("x"))), NativeMethodNotImplemented);
  EXPECT_EQ(clipboard()->text(), QStringLiteral("untouched"));
  EXPECT_FALSE(concealed());
}

TEST_F(SensitiveClipboardChannelTest, AnEmptyTextIsCopied) {
  clipboard()->setText(QStringLiteral("earlier"));
  // A null QString is still a string value, unlike the null QVariant refused above, so the copy
  // succeeds. The marker shows that an empty concealed entry was really written.
  EXPECT_EQ(call(QStringLiteral("copy"), copyOf(QString())), QVariant(true));
  EXPECT_TRUE(clipboard()->text().isEmpty());
  EXPECT_TRUE(concealed());
}

TEST_F(SensitiveClipboardChannelTest, AChannelThatEndedNoLongerAnswers) {
  {
    SensitiveClipboardChannel other(clock);
    // A name holds one handler, so this one takes the place of the fixture's. When the object
    // ends, its handler goes too and the earlier one does not come back.
    other.install();
    EXPECT_TRUE(NativeMethodChannel::hasHandler(kChannel));
  }
  EXPECT_FALSE(NativeMethodChannel::hasHandler(kChannel));
  EXPECT_THROW(call(QStringLiteral("copy"), copyOf(QStringLiteral("x"))), NativeHandlerMissing);
}

}  // namespace
}  // namespace qk
