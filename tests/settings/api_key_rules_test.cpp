/*
 * Checks the rules for what a user may enter for an API key: its label and its list of IP
 * addresses. A label is judged by its number of code points and by each character, with
 * isForbiddenLabelRune tested on its own as well. An address text is split into entries by
 * ipEntriesOf, and each entry must pass apiKeyIpEntryOk. The tests are tables placed on the edges
 * of these rules, so moving a limit by one makes a row fail.
 */
#include "settings/api_key_rules.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

// Repeats one code point n times. A code point above U+FFFF takes two UTF-16 units, so the length
// of the string can be up to 2n. The explicit 1 is needed because a single char32_t has no
// terminator after it.
QString points(char32_t c, int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QString::fromUcs4(&c, 1);
  return s;
}

// A label has 1 to 64 code points, not UTF-16 units: 10 emoji and 54 letters make 64 and pass,
// although QString's size() is 74, and one more letter fails. Control and invisible format
// characters are refused wherever they stand.
TEST(ApiKeyLabel, CountsCodePointsAndRefusesFormatCharacters) {
  const QString astral = points(U'\U0001F600', 10);  // 20 UTF-16 units
  struct Case {
    QString label;
    bool ok;
  };
  const Case cases[] = {
      {astral + points(U'a', 54), true},  // 64 code points, 74 units
      {astral + points(U'a', 55), false},
      {points(U'a', 64), true},
      {points(U'a', 65), false},
      {points(U'a', 63), true},
      {QString(), false},
      {QStringLiteral("bot") + QChar(0x200B), false},
      {QStringLiteral("bot") + QChar(0x00AD), false},
      {QStringLiteral("my\tbot"), false},
      {QStringLiteral("my") + QChar(0x2028) + QStringLiteral("bot"), false},
      {QStringLiteral("bot") + QString::fromUcs4(U"\U000E0041"), false},  // tag letter
      {QStringLiteral("交易機械人 1"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(apiKeyLabelOk(c.label), c.ok) << c.label.toStdString();
}

// The values sit at the edges of the ranges, with allowed neighbours beside them: 0x1F is refused
// and 0x20 accepted. 0x2065 is a gap between two forbidden ranges, so joining them would fail
// here.
TEST(ApiKeyLabel, ForbiddenRunesAreExactlyTheListedRanges) {
  const char32_t forbidden[] = {0x0,    0x1F,    0x7F,    0x9F,    0xAD,    0x600,   0x605,   0x61C,
                                0x6DD,  0x70F,   0x890,   0x891,   0x8E2,   0x180E,  0x200B,  0x200F,
                                0x2028, 0x202E,  0x2060,  0x2064,  0x2066,  0x206F,  0xFEFF,  0xFFF9,
                                0xFFFB, 0x110BD, 0x110CD, 0x13430, 0x1343F, 0x1BCA0, 0x1BCA3, 0x1D173,
                                0x1D17A, 0xE0001, 0xE0020, 0xE007F};
  const char32_t allowed[] = {0x20,   0x7E,   0xA0,    0xAC,    0xAE,    0x606,   0x2010,  0x2065,
                              0x2027, 0xFFFC, 0x110BE, 0x13440, 0x1D17B, 0xE0002, 0xE0080, 0x4E2D};
  for (char32_t c : forbidden) EXPECT_TRUE(isForbiddenLabelRune(c)) << std::hex << uint32_t(c);
  for (char32_t c : allowed) EXPECT_FALSE(isForbiddenLabelRune(c)) << std::hex << uint32_t(c);
}

TEST(ApiKeyIp, EntriesFollowTheRules) {
  struct Case {
    const char* entry;
    bool ok;
  };
  const Case cases[] = {
      {"10.0.0.0/8", true},
      {"10.0.0.1/8", false},
      {"10.0.0.0/33", false},
      {"10.0.0.0/", false},
      {"10.0.0.0/0008", false},
      {"10.0.0.0/008", true},
      {"0.0.0.0/0", true},
      {"203.0.113.0/24", true},
      {"203.0.113.5/24", false},
      {"203.0.113.5", true},
      {"203.0.113.5/32", true},
      {"010.0.0.1", false},
      {"256.1.1.1", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1..2.3", false},
      {"1.2.3.4/+8", false},
      {"１.2.3.4", false},  // full-width digit
      {"2001:db8::/32", true},
      {"2001:db8::1/32", false},
      {"2001:DB8::1", true},
      {"::", true},
      {"::1", true},
      {"::/0", true},
      {"1::2::3", false},
      {":::", false},
      {"::ffff:192.0.2.1", false},
      {"::ffff:c000:201", false},
      {"::ffff:0:0/96", false},
      {"64:ff9b::192.0.2.1", true},
      {"1:2:3:4:5:6:7:8::", false},
      {"1:2:3:4:5:6:7::", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7", false},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"1:2:3:4:5:1.2.3.4", false},
      {"1.2.3.4::", false},
      {"fe80::1%en0", false},
      {"12345::", false},
      {":1:2:3:4:5:6:7", false},
      {"1:2:3:4:5:6:7:", false},
      {"2001:db8::/129", false},
      {"2001:db8::/128", true},
  };
  for (const Case& c : cases) EXPECT_EQ(apiKeyIpEntryOk(QString::fromUtf8(c.entry)), c.ok) << c.entry;
}

TEST(ApiKeyIp, TextCountsNonBlankLinesUpToSixteen) {
  QStringList sixteen;
  for (int i = 1; i <= 16; ++i) sixteen << QStringLiteral("203.0.113.%1").arg(i);
  // Blank lines, with or without spaces and tabs, stand around and between the entries, so
  // counting lines instead of entries would go past sixteen.
  const QString withBlanks = QStringLiteral("\n   \n") + sixteen.join(QStringLiteral("\n  \n")) + QStringLiteral("\n\t\n");
  EXPECT_TRUE(apiKeyIpTextOk(withBlanks));
  EXPECT_EQ(ipEntriesOf(withBlanks), sixteen);
  // The text already ends in a line break, so this adds a seventeenth entry rather than
  // lengthening the last one.
  EXPECT_FALSE(apiKeyIpTextOk(withBlanks + QStringLiteral("203.0.113.99")));
  EXPECT_TRUE(apiKeyIpTextOk(QString()));
  EXPECT_TRUE(apiKeyIpTextOk(QStringLiteral("   ")));
  EXPECT_TRUE(ipEntriesOf(QStringLiteral("   ")).isEmpty());
  // One bad entry fails the whole text, even though the other one is valid.
  EXPECT_FALSE(apiKeyIpTextOk(QStringLiteral("203.0.113.5\n203.0.113.5/24")));
  // Entries are trimmed, which also removes the \r of a Windows line ending, but their letter case
  // is kept.
  EXPECT_EQ(ipEntriesOf(QStringLiteral("  2001:DB8::1 \r\n10.0.0.0/8")),
            (QStringList{QStringLiteral("2001:DB8::1"), QStringLiteral("10.0.0.0/8")}));
}

}  // namespace
}  // namespace qk
