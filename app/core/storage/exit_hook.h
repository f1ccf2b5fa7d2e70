#pragma once

#include "core/clock.h"
#include "core/platform/app_lifecycle.h"

#include <qcoro/qcorotask.h>

namespace qk {

// Once per process (later calls do nothing and give false): answers the
// platform's exit request with closeDatabasesThenExit.
bool installExitHook(AppLifecycle& lifecycle, Clock& clock = Clock::system());

// Closes every open database file (at most 2 s), then answers the exit
// request, whatever the databases did.
QCoro::Task<void> closeDatabasesThenExit(AppLifecycle& lifecycle, Clock& clock = Clock::system());

// Asks the platform to close the application (the Quit action of the gate
// and start-up failure screens). A refusal is logged; never fails.
QCoro::Task<void> quitApp(AppLifecycle& lifecycle);
// The same through AppLifecycle::current().
QCoro::Task<void> quitApp();

}  // namespace qk
