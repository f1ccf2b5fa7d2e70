#pragma once

#include <optional>

class QMainWindow;

namespace qk {

class AppLifecycle;
class Reachability;
class SecureStorage;

// What the runner hands the application: its one main window and the
// platform services it registered, all alive until the event loop ends.
struct AppHost {
  QMainWindow* window = nullptr;
  Reachability* reachability = nullptr;
  SecureStorage* secureStorage = nullptr;
  AppLifecycle* lifecycle = nullptr;
};

// The library's entry point, called by the runner before anything else:
// when QK_STORAGE_SELFCHECK asks for the storage self-check it runs it and
// gives the exit code; otherwise nothing, and the runner opens its window.
std::optional<int> runApp(int& argc, char** argv);

// Puts the application into the runner's main window.
void startInWindow(const AppHost& host);

}  // namespace qk
