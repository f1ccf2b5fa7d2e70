#pragma once

#include <QString>
#include <optional>

#include "core/startup/start_app.h"

class QMainWindow;

namespace qk {

class AppLifecycle;
class InstanceChannel;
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

// Puts the application into the runner's main window and shows it, unless
// a terminal already runs for this user: then this start hands over to it
// (with the link of its command line) and quits without showing anything.
void startInWindow(const AppHost& host);

// The running terminal in `window`, started from `env`: the start link and
// the links of later starts handed over through `channel` (may be null) go
// to the reset-link catcher; a hand-over brings the window forward. Shows
// the window.
void startRunningTerminal(QMainWindow* window, StartupEnv env, const std::optional<QString>& startLink,
                          InstanceChannel* channel);

}  // namespace qk
