#include "main.h"

#include "core/storage/storage_self_check.h"

#include <QMainWindow>
#include <QProcessEnvironment>
#include <QWidget>

namespace qk {

std::optional<int> runApp(int& argc, char** argv) {
  // The storage self-check comes before anything else: no window, one line.
  if (const auto mode = storageSelfCheckMode(QProcessEnvironment::systemEnvironment())) {
    return runStorageSelfCheckProgram(argc, argv, *mode);
  }
  return std::nullopt;
}

void startInWindow(const AppHost& host) {
  // Until the start-up sequence fills it, the window holds a plain surface.
  auto* placeholder = new QWidget;
  placeholder->setObjectName(QStringLiteral("app-placeholder"));
  host.window->setCentralWidget(placeholder);
}

}  // namespace qk
