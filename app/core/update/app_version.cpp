/*
 * Parses and prints three-part versions and decides which update notice the user gets. The policy
 * takes a refusal first, then compares the latest version with the running one, and last weighs
 * the required-from time against the current time.
 */
#include "core/update/app_version.h"

#include <QStringList>

#include "core/app_config.h"

namespace qk {

std::optional<AppVersion> AppVersion::tryParse(const QString& text) {
  const QString core = text.section(u'+', 0, 0);
  // Empty parts are kept by the split, so "1..3" passes the count and fails the empty check below.
  const QStringList parts = core.split(u'.');
  if (parts.size() != 3) return std::nullopt;
  int64_t numbers[3];
  for (int i = 0; i < 3; ++i) {
    const QString& part = parts[i];
    if (part.isEmpty()) return std::nullopt;
    for (QChar c : part) {
      // toLongLong would accept a sign or surrounding spaces; this check rejects them.
      if (c < u'0' || c > u'9') return std::nullopt;
    }
    bool ok = false;
    numbers[i] = part.toLongLong(&ok);
    // Digits alone can still overflow 64 bits.
    if (!ok) return std::nullopt;
  }
  return AppVersion{numbers[0], numbers[1], numbers[2]};
}

QString AppVersion::toString() const {
  return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

const QString& runningAppVersion() {
  static const QString version = AppConfig::fromBuild().appVersion;
  return version;
}

UpdateNotice updateNotice(const QString& latestVersion, int64_t nowUs, std::optional<bool> refused,
                          int64_t requiredFromUs, const QString& runningVersion) {
  // A refusal wins before any parsing, so an unreadable latest version can't hide it.
  if (refused == true) {
    return {UpdateLevel::requiredNow, latestVersion,
            requiredFromUs >= 1 ? std::optional<int64_t>(requiredFromUs) : std::nullopt};
  }
  const auto latest = AppVersion::tryParse(latestVersion);
  if (!latest) return {};
  const auto running = AppVersion::tryParse(runningVersion);
  // A running version that doesn't parse counts as outdated.
  if (running && !(*running < *latest)) return {};
  if (requiredFromUs <= 0) return {UpdateLevel::optional, latestVersion, std::nullopt};
  // With a required time of 200, now 100 gives requiredFromDate and now 200 gives requiredNow,
  // unless the gateway explicitly did not refuse.
  const UpdateLevel level =
      (nowUs < requiredFromUs || refused == false) ? UpdateLevel::requiredFromDate : UpdateLevel::requiredNow;
  return {level, latestVersion, requiredFromUs};
}

}  // namespace qk
