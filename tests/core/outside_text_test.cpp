#include <gtest/gtest.h>

#include <initializer_list>

#include "core/outside_text.h"

namespace qk {
namespace {

QString chars(std::initializer_list<char16_t> units) {
  return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}

TEST(OutsideText, BidirectionalControlsBecomeVisibleAndNothingElseChanges) {
  const QString r(QChar::ReplacementCharacter);
  const struct {
    const char* name;
    QString in, out;
  } cases[] = {
      {"plain", QStringLiteral("EURUSD"), QStringLiteral("EURUSD")},
      {"right-to-left override", QChar(0x202E) + QStringLiteral("DSUROUE"), r + QStringLiteral("DSUROUE")},
      {"embeddings and the pop", chars({0x202A, u'a', 0x202B, 0x202C, 0x202D}), r + QStringLiteral("a") + r + r + r},
      {"isolates", chars({0x2066, 0x2067, 0x2068, 0x2069}), r + r + r + r},
      {"marks", chars({0x200E, 0x200F, 0x061C}), r + r + r},
      // Arabic and Hebrew letters read right to left on their own: kept.
      {"right-to-left letters", QString::fromUtf8("\u05D0\u05D1 \u0627"), QString::fromUtf8("\u05D0\u05D1 \u0627")},
      {"neighbours of the controls", chars({0x202F, 0x2065, 0x206A, 0x200D}), chars({0x202F, 0x2065, 0x206A, 0x200D})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(neutralisedBidi(c.in), c.out) << c.name;
    EXPECT_EQ(neutralisedBidiUtf8(c.in.toStdString()), c.out.toStdString()) << c.name;
  }
  // Bytes that are not UTF-8 come back as they were when nothing is neutralised.
  const std::string broken("\xE2\x28\xA1 x", 5);
  EXPECT_EQ(neutralisedBidiUtf8(broken), broken);
}

}  // namespace
}  // namespace qk
