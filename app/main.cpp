#include "main.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QProcessEnvironment>

#include "core/deep_link/instance_channel.h"
#include "core/deep_link/reset_link_catcher.h"
#include "core/log.h"
#include "core/platform/app_lifecycle.h"
#include "core/routing/gate_routes.h"
#include "core/startup/gate_screens.h"
#include "core/startup/start_app.h"
#include "core/storage/storage_self_check.h"
#include "core/widgets/composed_surface.h"
#include "qk_ui/legal/license_registry.h"

namespace qk {

namespace {

// Brings the running terminal's window to the front when a later start
// hands over to it.
void bringForward(QWidget* window) {
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

void startRunningTerminal(QMainWindow* window, StartupEnv env, const std::optional<QString>& startLink,
                          InstanceChannel* channel) {
  // Links the platform hands in (the command line's, those of later starts)
  // go to the reset-link catcher alone: a reset link opens its gate, any
  // other "qk" link is dropped. The deep-link router serves the program's
  // own links.
  ResetLinkCatcher::instance().install(startLink);
  registerGateScreens(appRouter());
  auto* starter = new AppStarter(std::move(env));
  window->setCentralWidget(starter);
  if (channel) {
    QPointer<QMainWindow> guard(window);
    QObject::connect(channel, &InstanceChannel::handedOver, starter, [guard](const QString& link) {
      if (guard) bringForward(guard);
      if (!link.isEmpty()) ResetLinkCatcher::instance().received(link);
    });
  }
  starter->start();
  // The chart's web views come with the shell after sign-in: the window is
  // made for them now, so it stays the one window from start to quit.
  prepareComposedSurface(window);
  window->show();
}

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
  const std::optional<QString> link = linkFromArguments(QCoreApplication::arguments());
  StartupEnv env;
  env.secureStorage = host.secureStorage;
  env.reachability = host.reachability;
  env.lifecycle = host.lifecycle;
  env.chartPanel = true;
  // One running terminal per user's files: a later start hands over to the
  // running one (which comes forward) and quits before it opens anything.
  auto* channel = new InstanceChannel(InstanceChannel::defaultServerName(), host.window);
  QPointer<QMainWindow> window(host.window);
  channel->forward(link.value_or(QString()), [window, env, link, channel](InstanceChannel::Forward outcome) {
    if (!window) return;
    switch (outcome) {
      case InstanceChannel::Forward::forwarded:
        QCoreApplication::quit();
        return;
      case InstanceChannel::Forward::failed:
        logLine(QStringLiteral(
            "links: WARNING: the running terminal did not answer; this start ends without opening its files"));
        QCoreApplication::exit(1);
        return;
      case InstanceChannel::Forward::foreign:
        startRunningTerminal(window, env, link, nullptr);
        return;
      case InstanceChannel::Forward::noInstance:
        startRunningTerminal(window, env, link, channel->listen() ? channel : nullptr);
        return;
    }
  });
}

}  // namespace qk
