/*
 * Checks the text form of the ids and the ordering promise of the version 7 generator. A virtual
 * clock sets the timestamp, so the leading digits can be compared with fixed text while the random
 * part is left open.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "core/clock.h"
#include "core/uuid.h"

namespace qk {
namespace {

using namespace std::chrono_literals;

// The third group starts with the version digit. The fourth starts with 8, 9, a or b, the hex
// digits whose top two bits are 10, which is the variant.
const QRegularExpression kV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
const QRegularExpression kV7(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

TEST(Uuid, V4IsLowerCaseTextWithoutBraces) {
  QSet<QString> seen;
  for (int i = 0; i < 100; ++i) {
    const QString id = newUuidV4();
    EXPECT_TRUE(kV4.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100);
}

TEST(Uuid, V7CarriesTheClockMillisecondsVersionAndVariant) {
  VirtualClock clock(1'767'225'600'000'000);  // 0x019b76daa800 ms
  UuidV7Generator gen(clock);
  const QString id = gen.next();
  EXPECT_TRUE(kV7.match(id).hasMatch()) << id.toStdString();
  // The 48-bit timestamp fills the first twelve hex digits, split 8 and 4, and the version digit
  // follows.
  EXPECT_TRUE(id.startsWith(QStringLiteral("019b76da-a800-7"))) << id.toStdString();

  clock.advance(5ms);
  EXPECT_TRUE(gen.next().startsWith(QStringLiteral("019b76da-a805-7")));
}

TEST(Uuid, V7IsStrictlyIncreasingWithinOneMillisecondAndWhenTheClockStepsBack) {
  VirtualClock clock(1'767'225'600'000'000);
  UuidV7Generator gen(clock);
  QString last = gen.next();
  for (int i = 0; i < 1000; ++i) {
    if (i == 500) clock.setWallUs(1'767'225'500'000'000);  // 100 s back
    const QString id = gen.next();
    EXPECT_TRUE(kV7.match(id).hasMatch()) << id.toStdString();
    // Ids have a fixed length and lower-case digits, so comparing the text gives the order of the
    // bytes.
    EXPECT_GT(id, last);
    // Stays on the last timestamp rather than going back with the clock.
    EXPECT_TRUE(id.startsWith(QStringLiteral("019b76da-a800-7"))) << id.toStdString();
    last = id;
  }
  // One millisecond past the first timestamp, so the generator follows the clock again and a800
  // becomes a801.
  clock.setWallUs(1'767'225'600'001'000);
  EXPECT_TRUE(gen.next().startsWith(QStringLiteral("019b76da-a801-7")));
}

TEST(Uuid, V7RandomPartDiffersBetweenGenerators) {
  VirtualClock clock;
  UuidV7Generator a(clock);
  UuidV7Generator b(clock);
  // Both read the same clock time, so the difference has to come from the bits after the
  // timestamp.
  EXPECT_NE(a.next(), b.next());
}

TEST(Uuid, TextFormOfBytes) {
  std::array<uint8_t, 16> bytes{};
  // 17 is 0x11, so byte i is its own hex digit twice, from 00 up to ff for 15.
  for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i * 17);
  EXPECT_EQ(uuidText(bytes), QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"));
}

}  // namespace
}  // namespace qk
