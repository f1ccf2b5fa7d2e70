/*
 * Puts the closing of the SQLite files between the platform's exit request and the answer to it,
 * and offers a way to ask for that exit. Failures of the close or of the asking end as log lines
 * instead of reaching the caller.
 */
#include "core/storage/exit_hook.h"

#include "core/log.h"
#include "core/storage/secure_storage_helpers.h"
#include "core/storage/sqlite_file.h"

#include <QPointer>

namespace qk {

namespace {
bool g_hookInstalled = false;
// A second exit request while the files are closing waits for the first
// answer instead of cutting the close short.
bool g_closing = false;
}  // namespace

bool installExitHook(AppLifecycle& lifecycle, Clock& clock) {
  if (g_hookInstalled) return false;
  g_hookInstalled = true;
  // The lambda keeps references: lifecycle, as the context object, ends the connection with
  // itself, but clock must outlive it.
  QObject::connect(&lifecycle, &AppLifecycle::exitRequested, &lifecycle, [&lifecycle, &clock] {
    if (g_closing) return;
    g_closing = true;
    closeDatabasesThenExit(lifecycle, clock).then([] { g_closing = false; });
  });
  return true;
}

QCoro::Task<void> closeDatabasesThenExit(AppLifecycle& lifecycle, Clock& clock) {
  QPointer<AppLifecycle> guard(&lifecycle);
  try {
    co_await closeOpenSqliteFiles(clock);
  } catch (...) {
    logLine(QStringLiteral("quit: WARNING: closing the databases failed (") +
            describeFailure(std::current_exception()) + QStringLiteral("); quitting anyway."));
  }
  // Outside the try, so a failed close still gets its answer; guard is null if lifecycle was
  // destroyed during the wait.
  if (guard) guard->respondExit();
}

QCoro::Task<void> quitApp(AppLifecycle& lifecycle) {
  try {
    co_await lifecycle.requestExit();
  } catch (...) {
    logLine(QStringLiteral("quit: WARNING: the platform did not accept the exit request (") +
            describeFailure(std::current_exception()) + QStringLiteral(")."));
  }
}

QCoro::Task<void> quitApp() {
  AppLifecycle* lifecycle = AppLifecycle::current();
  if (!lifecycle) {
    logLine(QStringLiteral(
        "quit: WARNING: the platform did not accept the exit request (no application lifecycle)."));
    co_return;
  }
  co_await quitApp(*lifecycle);
}

}  // namespace qk
