/*
 * Checks the parser that takes the token out of a reset link, given either as a bare path or as a
 * full https address on the expected host. The result is the token itself or nothing.
 */
#include "core/deep_link/reset_link.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

// Contains both _ and -, the two characters besides letters and digits that the accepted rows rely
// on.
const QString kToken = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123_-9");  // 43

TEST(ParseResetLinkTest, Grammar) {
  ASSERT_EQ(kToken.size(), 43);
  const QString host = QStringLiteral("reset.example.com");
  struct Case {
    QString text;
    bool accepted;
  };
  // Host case and extra query parameters are tolerated, while the path must match exactly. Tokens
  // of 42 and 44 characters fail on either side of 43, and a host that merely begins with the
  // expected one is refused.
  const Case cases[] = {
      {"/reset?token=" + kToken, true},
      {"https://reset.example.com/reset?token=" + kToken, true},
      {"https://RESET.Example.COM/reset?token=" + kToken, true},
      {"https://reset.example.com/reset?lang=en&token=" + kToken, true},
      {"/reset/?token=" + kToken, false},
      {"/Reset?token=" + kToken, false},
      {"/reset?token=" + kToken.left(42), false},
      {"/reset?token=" + kToken + "A", false},
      {"/reset?token=" + kToken.left(42) + "+", false},
      {"/reset?token=" + kToken.left(42) + "/", false},
      {"/reset?token=" + kToken.left(42) + "=", false},
      {"/reset", false},
      {"/reset?tok=" + kToken, false},
      {"http://reset.example.com/reset?token=" + kToken, false},
      {"https://other.example.com/reset?token=" + kToken, false},
      {"https://reset.example.com.evil/reset?token=" + kToken, false},
      {"qk://reset.example.com/reset?token=" + kToken, false},
      {"//reset.example.com/reset?token=" + kToken, false},
      {"reset?token=" + kToken, false},
  };
  for (const auto& c : cases) {
    // Passing the host keeps the table independent of the one set in the build.
    const auto token = parseResetLink(c.text, host);
    if (c.accepted) {
      EXPECT_EQ(token, kToken) << c.text.toStdString();
    } else {
      EXPECT_FALSE(token) << c.text.toStdString();
    }
  }
}

TEST(ParseResetLinkTest, BuildHostIsUsedByDefault) {
  EXPECT_FALSE(resetLinkHost().isEmpty());
  EXPECT_EQ(parseResetLink("https://" + resetLinkHost() + "/reset?token=" + kToken), kToken);
  EXPECT_EQ(parseResetLink("/reset?token=" + kToken), kToken);
}

}  // namespace
}  // namespace qk
