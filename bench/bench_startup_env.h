#pragma once

// The signed-out terminal's start-up environment the app benchmarks share:
// its files in `folder` with the demo notice already seen, credentials in
// memory, the build's settings aimed at `gatewayUrl`.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "core/app_config.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/startup/start_app.h"

namespace qk::bench {

inline qk::StartupEnv startupEnv(const QTemporaryDir& folder, qk::MemorySecureStorage& storage,
                                 const QString& gatewayUrl) {
  QFile marker(QDir(folder.path()).filePath(qk::FileDemoNoticeStore::kFileName));
  marker.open(QIODevice::WriteOnly);
  marker.write("1");
  marker.close();
  qk::StartupEnv env;
  env.secureStorage = &storage;
  qk::AppConfig config = qk::AppConfig::fromBuild();
  config.gatewayUrl = gatewayUrl;
  env.config = config;
  env.supportDirectory = folder.path();
  return env;
}

}  // namespace qk::bench
