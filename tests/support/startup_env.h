#pragma once

// The start-up environment of a test: the build's settings pointed at the
// local test gateway, a support folder and in-memory secure storage.

#include <QString>

#include "core/startup/start_app.h"

namespace qk::test {

inline StartupEnv gatewayStartupEnv(SecureStorage* storage, const QString& gatewayUrl,
                                    const QString& supportDirectory) {
  StartupEnv e;
  e.secureStorage = storage;
  AppConfig config = AppConfig::fromBuild();
  config.gatewayUrl = gatewayUrl;
  e.config = config;
  e.supportDirectory = supportDirectory;
  return e;
}

}  // namespace qk::test
