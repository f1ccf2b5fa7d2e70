#pragma once

// Application versions and the update policy: from the gateway's latest
// version, its required-from time and its refusal to an update level.

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

namespace qk {

struct AppVersion {
  int64_t major = 0, minor = 0, patch = 0;

  // "1.2.3" or "1.2.3+build": three parts of digits only; none otherwise.
  static std::optional<AppVersion> tryParse(const QString& text);
  QString toString() const;
  auto operator<=>(const AppVersion&) const = default;
};

// The version of this build.
const QString& runningAppVersion();

enum class UpdateLevel { upToDate, optional, requiredFromDate, requiredNow };

struct UpdateNotice {
  UpdateLevel level = UpdateLevel::upToDate;
  QString version;                      // empty when up to date
  std::optional<int64_t> requiredFromUs;  // UTC µs since the epoch
  bool operator==(const UpdateNotice&) const = default;
};

// The update policy. `refused` none: not known (a login answer).
UpdateNotice updateNotice(const QString& latestVersion, int64_t nowUs, std::optional<bool> refused,
                          int64_t requiredFromUs, const QString& runningVersion = runningAppVersion());

}  // namespace qk
