/*
 * Checks three functions that decide what an account is offered from its profile, the gateway's
 * protocol version and a few further inputs. Each test compares a list of inputs with expected
 * results, including a missing version or profile. No gateway or window takes part.
 */
#include <gtest/gtest.h>

#include "account/services/account_offers.h"
#include "qk/v0/session.pb.h"

namespace qk {
namespace {

TEST(ProtocolAtLeast, ReadsOnlyThreePartsOfDigits) {
  struct Case {
    std::optional<QString> version;
    int minor;
    bool expected;
  };
  // The middle part is compared as a number, so "0.012.0" counts as 12. A higher first part
  // outranks it: "1.0.0" satisfies a minor of 15 although its own is 0. The last part never lifts
  // a version, as "0.11.99" shows.
  const Case cases[] = {
      {QStringLiteral("0.12.0"), 12, true},   {QStringLiteral("0.13.1"), 12, true},
      {QStringLiteral("0.11.99"), 12, false}, {QStringLiteral("0.12"), 12, false},
      {QStringLiteral("0.12.0.1"), 12, false}, {QStringLiteral("0.12.x"), 12, false},
      {QStringLiteral("0.12.-1"), 12, false}, {QStringLiteral("0.12. 0"), 12, false},
      {QStringLiteral("0.+12.0"), 12, false}, {QStringLiteral("0..0"), 12, false},
      {std::nullopt, 12, false},              {QStringLiteral("1.0.0"), 15, true},
      {QStringLiteral("0.15.0"), 15, true},   {QStringLiteral("0.14.9"), 15, false},
      {QStringLiteral("0.012.0"), 12, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(protocolAtLeast(c.version, c.minor), c.expected) << c.version.value_or("none").toStdString();
}

TEST(OffersWithdraw, LiveProfileOnNewEnoughGatewayOnly) {
  // A protobuf bool starts as false, so an untouched profile is a live one.
  v0::AccountProfile live;
  v0::AccountProfile demo;
  demo.set_is_demo(true);
  struct Case {
    const v0::AccountProfile* profile;
    bool publicDemo;
    std::optional<QString> version;
    bool expected;
  };
  const Case cases[] = {
      {&live, false, QStringLiteral("0.12.0"), true},  {&live, false, QStringLiteral("0.11.9"), false},
      {&live, true, QStringLiteral("0.15.0"), false},  {&demo, false, QStringLiteral("0.15.0"), false},
      {nullptr, false, QStringLiteral("0.15.0"), false}, {&live, false, std::nullopt, false},
  };
  for (const Case& c : cases) EXPECT_EQ(offersWithdraw(c.profile, c.publicDemo, c.version), c.expected);
}

TEST(DeleteAccountLoginOffered, TrimmedLoginOfADemoOnProtocol15) {
  v0::AccountProfile demo;
  demo.set_is_demo(true);
  v0::AccountProfile live;
  const auto v15 = std::optional<QString>(QStringLiteral("0.15.0"));
  // Trimming comes before the empty check: "  12345 " gives "12345", while three spaces give no
  // login at all rather than an empty one.
  EXPECT_EQ(deleteAccountLoginOffered(QStringLiteral("  12345 "), &demo, v15), QStringLiteral("12345"));
  EXPECT_EQ(deleteAccountLoginOffered(QStringLiteral("12345"), &demo, QStringLiteral("0.14.9")), std::nullopt);
  EXPECT_EQ(deleteAccountLoginOffered(QStringLiteral("12345"), &live, v15), std::nullopt);
  EXPECT_EQ(deleteAccountLoginOffered(QStringLiteral("   "), &demo, v15), std::nullopt);
  EXPECT_EQ(deleteAccountLoginOffered(std::nullopt, &demo, v15), std::nullopt);
  EXPECT_EQ(deleteAccountLoginOffered(QStringLiteral("12345"), nullptr, v15), std::nullopt);
}

}  // namespace
}  // namespace qk
