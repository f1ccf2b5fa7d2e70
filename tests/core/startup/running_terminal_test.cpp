// The running terminal as the runner starts it: links from the command line
// and from later starts are platform routes for the reset-link catcher, and
// a later start of the real program hands over to the running one, which
// comes forward, and ends without touching its files.

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/deep_link/deep_link.h"
#include "core/deep_link/instance_channel.h"
#include "core/deep_link/reset_link_catcher.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/gate_screens.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "main.h"
#include "support/qt_wait.h"
#include "support/startup_env.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {
namespace {

class RunningTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dataHome.isValid() && runtime.isValid());
    ASSERT_TRUE(gateway.listen());
    AfterFirstPrice::instance().resetForTests();
    ResetLinkCatcher::instance().resetForTests();
    pendingLoginNotice() = {};
    // The profile the real program opens under XDG_DATA_HOME.
    support = QDir(dataHome.path()).filePath(QStringLiteral("tessaly-demo"));
    ASSERT_TRUE(QDir().mkpath(support));
  }
  void TearDown() override {
    delete window;
    pump(20);
    unregisterGateScreens(appRouter());
    ResetLinkCatcher::instance().resetForTests();
    setAppSupportDirectory({});
  }

  StartupEnv env() { return gatewayStartupEnv(&storage, gateway.url(), support); }

  void start(const std::optional<QString>& link, InstanceChannel* channel = nullptr) {
    window = new QMainWindow;
    window->resize(1280, 800);
    startRunningTerminal(window, env(), link, channel);
    ASSERT_TRUE(waitFor([&] { return app() && !routes().isEmpty(); }));
    // The catcher attaches after the root's first frame.
    pump(50);
  }

  QkApp* app() const {
    auto* starter = window ? qobject_cast<AppStarter*>(window->centralWidget()) : nullptr;
    return starter ? qobject_cast<QkApp*>(starter->root()) : nullptr;
  }
  QStringList routes() const { return app() ? app()->navigator()->routeNames() : QStringList(); }

  // Every file of the profile with a hash of its bytes.
  QMap<QString, QByteArray> profileFiles() const {
    QMap<QString, QByteArray> files;
    QDirIterator it(support, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
      files.insert(QDir(support).relativeFilePath(path),
                   QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return files;
  }

  QTemporaryDir dataHome;
  QTemporaryDir runtime;
  QString support;
  TestGateway gateway;
  MemorySecureStorage storage;
  QMainWindow* window = nullptr;
};

TEST_F(RunningTerminalTest, LinksOfTheCommandLineAndOfLaterStartsAreCaughtNotRouted) {
  const QString reset = QStringLiteral("/reset?token=") + QString(43, QLatin1Char('r'));
  InstanceChannel channel(QDir(runtime.path()).filePath(QStringLiteral("links")));
  ASSERT_TRUE(channel.listen());

  // A chart link on the command line opens nothing and waits nowhere.
  start(QStringLiteral("qk://chart/EURUSD"), &channel);
  const QStringList first = routes();
  EXPECT_NE(first, QStringList{gate_paths::resetPassword});
  EXPECT_FALSE(app()->links().pending().has_value());
  EXPECT_FALSE(ResetLinkCatcher::instance().pending().has_value());

  // Nor does one a later start hands over; its reset link opens the gate.
  InstanceChannel later(channel.serverName());
  std::optional<InstanceChannel::Forward> outcome;
  later.forward(QStringLiteral("qk://trade"), [&](InstanceChannel::Forward f) { outcome = f; });
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome, InstanceChannel::Forward::forwarded);
  pump(50);
  EXPECT_EQ(routes(), first);
  EXPECT_FALSE(app()->links().pending().has_value());
  outcome.reset();
  later.forward(reset, [&](InstanceChannel::Forward f) { outcome = f; });
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome, InstanceChannel::Forward::forwarded);
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::resetPassword}; }));

  // A reset link on the command line opens the reset screen.
  delete window;
  window = nullptr;
  pump(20);
  ResetLinkCatcher::instance().resetForTests();
  start(reset);
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::resetPassword}; }));
  EXPECT_FALSE(app()->links().pending().has_value());
}

TEST_F(RunningTerminalTest, SecondStartWithoutALinkBringsTheFirstForwardAndEnds) {
  InstanceChannel channel(QDir(runtime.path()).filePath(QStringLiteral("qk-links")));
  ASSERT_TRUE(channel.listen());
  start(std::nullopt, &channel);
  QkApp* root = app();
  const QStringList shown = routes();

  // Another window holds the focus and the terminal is minimised.
  window->showMinimized();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
  // The running terminal's own files come to rest first: each copies its
  // log into the file half a second after its last write.
  auto before = profileFiles();
  for (int i = 0; i < 20; ++i) {
    pump(700);
    auto now = profileFiles();
    const bool still = now == before;
    before = std::move(now);
    if (still) break;
  }
  ASSERT_FALSE(before.isEmpty());

  QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
  childEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  childEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  childEnv.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
  childEnv.insert(QStringLiteral("HOME"), dataHome.path());
  childEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  childEnv.remove(QStringLiteral("QK_STORAGE_SELFCHECK"));
  QProcess second;
  second.setProcessEnvironment(childEnv);
  second.start(QStringLiteral(QK_RUNNER_PROGRAM), QStringList());
  ASSERT_TRUE(second.waitForStarted(10000));
  // The event loop runs meanwhile: the running terminal answers the hand-over.
  ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(30)))
      << second.readAllStandardError().toStdString();
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }));
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(window->isVisible());
  // The first program goes on as it was, on files nobody else opened.
  EXPECT_EQ(app(), root);
  EXPECT_EQ(routes(), shown);
  pump(100);
  EXPECT_EQ(profileFiles(), before);
}

}  // namespace
}  // namespace qk::test
