#include "main.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QProcessEnvironment>
#include <memory>

#include "core/deep_link/instance_channel.h"
#include "core/deep_link/reset_link.h"
#include "core/deep_link/reset_link_catcher.h"
#include "core/platform/app_lifecycle.h"
#include "core/routing/gate_routes.h"
#include "core/startup/gate_screens.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "core/storage/storage_self_check.h"
#include "qk_ui/legal/license_registry.h"

namespace qk {

namespace {

// A link for the running program: reset links through the catcher (which
// waits for the root), in-app links to the root's deep-link router.
void deliverLink(AppStarter* starter, const QString& link) {
  if (parseResetLink(link)) {
    ResetLinkCatcher::instance().received(link);
    return;
  }
  if (auto* app = starter ? qobject_cast<QkApp*>(starter->root()) : nullptr) app->openLink(link);
}

void startRoot(const AppHost& host, const std::optional<QString>& startLink, InstanceChannel* channel) {
  ResetLinkCatcher::instance().install(startLink);
  registerGateScreens(appRouter());
  StartupEnv env;
  env.secureStorage = host.secureStorage;
  env.reachability = host.reachability;
  env.lifecycle = host.lifecycle;
  auto* starter = new AppStarter(std::move(env));
  host.window->setCentralWidget(starter);
  QPointer<AppStarter> guard(starter);
  if (channel) {
    QObject::connect(channel, &InstanceChannel::linkReceived, starter,
                     [guard](const QString& link) { deliverLink(guard, link); });
  }
  if (startLink && !parseResetLink(*startLink)) {
    // An in-app link on the command line waits in the router for the shell.
    const QString link = *startLink;
    auto delivered = std::make_shared<bool>(false);
    QObject::connect(starter, &AppStarter::rootShown, starter, [guard, link, delivered](QWidget*) {
      if (*delivered) return;
      *delivered = true;
      deliverLink(guard, link);
    });
  }
  starter->start();
}

}  // namespace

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
  // A later start hands its link to the running program and quits; the
  // first start takes the links of later ones.
  auto* channel = new InstanceChannel(InstanceChannel::defaultServerName(), host.window);
  const AppHost copy = host;
  channel->forward(link.value_or(QString()), [copy, link, channel](InstanceChannel::Forward outcome) {
    if (outcome == InstanceChannel::Forward::forwarded && link) {
      QCoreApplication::quit();
      return;
    }
    const bool first = outcome == InstanceChannel::Forward::noInstance && channel->listen();
    startRoot(copy, link, first ? channel : nullptr);
  });
}

}  // namespace qk
