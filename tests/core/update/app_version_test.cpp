/*
 * Checks how version texts are parsed and compared, and which update notice follows from the
 * newest version, the gateway's refusal and the required-from date. Both are tables of cases run
 * through one call each.
 */
#include <gtest/gtest.h>

#include "core/update/app_version.h"

namespace qk {
namespace {

// Exactly three plain numbers are accepted, and anything from a "+" on is dropped. A number too
// large to hold gives nullopt instead of wrapping around.
TEST(AppVersionTest, ParsesThreeNumbersAndIgnoresABuildSuffix) {
  struct Case {
    const char* text;
    std::optional<AppVersion> parsed;
  };
  const std::vector<Case> cases = {
      {"1.1.3", AppVersion{1, 1, 3}},
      {"1.2.0+45", AppVersion{1, 2, 0}},
      {"10.0.12+a.b", AppVersion{10, 0, 12}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2a.3", std::nullopt},
      {"1..3", std::nullopt},
      {"", std::nullopt},
      {"1.2.-3", std::nullopt},
      {"1.2. 3", std::nullopt},
      {"1.2.99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AppVersion::tryParse(QString::fromUtf8(c.text)), c.parsed);
  }
  // Parts compare as numbers: 10 is above 9, while a text comparison would put "1.10.0" first.
  EXPECT_LT(*AppVersion::tryParse("1.9.9"), *AppVersion::tryParse("1.10.0"));
  EXPECT_EQ(AppVersion::tryParse("1.2.0+7")->toString(), "1.2.0");
}

TEST(AppVersionTest, UpdatePolicy) {
  // Times are in microseconds, so an hour is 3600 × 1,000,000.
  constexpr int64_t now = 1'800'000'000'000'000;
  constexpr int64_t hour = 3'600'000'000;
  struct Case {
    const char* name;
    const char* latest;
    // Three states matter. With a date that has passed, unset gives requiredNow, but an explicit
    // false keeps requiredFromDate. True gives requiredNow even when the named version is older,
    // as with 1.0.0 against 1.1.3.
    std::optional<bool> refused;
    // Zero and negative values both mean no date, so -5 leads to an optional notice without one.
    int64_t requiredFrom;
    UpdateNotice expected;
  };
  const std::vector<Case> cases = {
      {"same version", "1.1.3", std::nullopt, 0, {}},
      {"same version with a date", "1.1.3", std::nullopt, now + hour, {}},
      {"older", "1.1.2", std::nullopt, 0, {}},
      {"refused although older", "1.0.0", true, 0, {UpdateLevel::requiredNow, "1.0.0", std::nullopt}},
      {"refused with a date", "1.2.0", true, now - hour, {UpdateLevel::requiredNow, "1.2.0", now - hour}},
      {"newer without a date", "1.2.0", std::nullopt, 0, {UpdateLevel::optional, "1.2.0", std::nullopt}},
      {"build suffix compares by numbers", "1.1.3+9", std::nullopt, 0, {}},
      {"newer with suffix", "1.1.4+9", std::nullopt, 0, {UpdateLevel::optional, "1.1.4+9", std::nullopt}},
      {"two parts", "1.2", std::nullopt, 0, {}},
      {"leading letter", "v2.0.0", std::nullopt, 0, {}},
      {"date ahead", "1.2.0", std::nullopt, now + hour, {UpdateLevel::requiredFromDate, "1.2.0", now + hour}},
      {"date passed", "1.2.0", std::nullopt, now - hour, {UpdateLevel::requiredNow, "1.2.0", now - hour}},
      {"date passed, not refused", "1.2.0", false, now - hour, {UpdateLevel::requiredFromDate, "1.2.0", now - hour}},
      {"negative date", "1.2.0", std::nullopt, -5, {UpdateLevel::optional, "1.2.0", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateNotice n = updateNotice(QString::fromUtf8(c.latest), now, c.refused, c.requiredFrom, "1.1.3");
    EXPECT_EQ(n.level, c.expected.level);
    EXPECT_EQ(n.version, c.expected.version);
    EXPECT_EQ(n.requiredFromUs, c.expected.requiredFromUs);
  }
}

}  // namespace
}  // namespace qk
