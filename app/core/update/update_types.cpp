/*
 * Gives banner kinds their names and converts the stored banner record to JSON text and back.
 */
#include "core/update/update_types.h"

#include <nlohmann/json.hpp>

namespace qk {

QString updateBannerKindName(UpdateBannerKind kind) {
  switch (kind) {
    case UpdateBannerKind::none: return QStringLiteral("none");
    case UpdateBannerKind::optional: return QStringLiteral("optional");
    case UpdateBannerKind::requiredFrom: return QStringLiteral("requiredFrom");
    case UpdateBannerKind::requiredNow: return QStringLiteral("requiredNow");
    case UpdateBannerKind::downloading: return QStringLiteral("downloading");
    case UpdateBannerKind::ready: return QStringLiteral("ready");
    case UpdateBannerKind::failed: return QStringLiteral("failed");
    case UpdateBannerKind::whatsNew: return QStringLiteral("whatsNew");
  }
  return {};
}

QString BannerShown::encode() const {
  nlohmann::ordered_json j;
  j["v"] = version.toStdString();
  j["at"] = atMs;
  return QString::fromStdString(j.dump());
}

// Gives none for anything malformed, so a damaged record counts as no record. A fractional time
// such as 1.5 is refused too.
std::optional<BannerShown> BannerShown::decode(const QString& json) {
  // QDateTime's range: what a stored time may be.
  constexpr int64_t kMaxMs = 8'640'000'000'000'000LL;
  // With exceptions turned off, bad text yields a discarded value instead of a throw.
  const auto j = nlohmann::json::parse(json.toStdString(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto v = j.find("v");
  const auto at = j.find("at");
  if (v == j.end() || !v->is_string() || at == j.end() || !at->is_number_integer()) return std::nullopt;
  int64_t ms = 0;
  // The parser holds non-negative integers as unsigned. They are compared before the cast, since
  // 18446744073709551615 would otherwise become -1 and pass the range check below.
  if (at->is_number_unsigned()) {
    const uint64_t u = at->get<uint64_t>();
    if (u > uint64_t(kMaxMs)) return std::nullopt;
    ms = int64_t(u);
  } else {
    ms = at->get<int64_t>();
  }
  if (ms > kMaxMs || ms < -kMaxMs) return std::nullopt;
  return BannerShown{QString::fromStdString(v->get<std::string>()), ms};
}

}  // namespace qk
