#include "main.h"

#include <QMainWindow>
#include <QProcessEnvironment>

#include "core/platform/app_lifecycle.h"
#include "core/startup/start_app.h"
#include "core/storage/storage_self_check.h"
#include "qk_ui/legal/license_registry.h"

namespace qk {

std::optional<int> runApp(int& argc, char** argv) {
  // The storage self-check comes before anything else: no window, one line.
  if (const auto mode = storageSelfCheckMode(QProcessEnvironment::systemEnvironment())) {
    return runStorageSelfCheckProgram(argc, argv, *mode);
  }
  return std::nullopt;
}

void startInWindow(const AppHost& host) {
  registerBundledLicenses();
  if (host.lifecycle) AppLifecycle::setCurrent(host.lifecycle);
  StartupEnv env;
  env.secureStorage = host.secureStorage;
  env.reachability = host.reachability;
  env.lifecycle = host.lifecycle;
  auto* starter = new AppStarter(std::move(env));
  host.window->setCentralWidget(starter);
  starter->start();
}

}  // namespace qk
