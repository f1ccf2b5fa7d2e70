#pragma once

// The build configuration and the update answer the gateway gives.

#include <QString>
#include <cstdint>
#include <optional>

namespace qk {

// Fixed when the program is built.
struct AppConfig {
  QString gatewayUrl;      // "wss://..."
  QString developerToken;  // empty in this build
  QString appVersion;
  QString platformName;
  QString brandId;

  // The values of this build (qk/build_config.h).
  static AppConfig fromBuild();

  bool operator==(const AppConfig&) const = default;
};

// The latest application version and when it becomes required. The third
// value is filled only by the version check before sign-in.
struct UpdateAnswer {
  QString latestAppVersion;
  int64_t updateRequiredFromUs = 0;  // 0 or below: optional
  std::optional<bool> refusedNow;

  bool operator==(const UpdateAnswer&) const = default;
};

}  // namespace qk
