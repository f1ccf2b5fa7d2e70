#pragma once

// The terminal in a main window as the runner starts it, over the demo
// broker of the local test gateway, with a fresh support folder and
// in-memory secure storage; the demo notice already seen.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

#include "account/screens/login_screen.h"
#include "app_shell.h"
#include "core/deep_link/reset_link_catcher.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/gate_screens.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "core/storage/sqlite_file.h"
#include "main.h"
#include "qk_ui/components/qk_text_input.h"
#include "support/await_task.h"
#include "support/qt_wait.h"
#include "support/startup_env.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(gateway.listen());
    AfterFirstPrice::instance().resetForTests();
    ResetLinkCatcher::instance().resetForTests();
    pendingLoginNotice() = {};
    QFile marker(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("1");
  }
  void TearDown() override {
    delete window;
    pump(20);
    unregisterGateScreens(appRouter());
    ResetLinkCatcher::instance().resetForTests();
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory({});
  }

  // A new main window at `geometry`, the terminal started in it and shown.
  void start(QRect geometry = QRect(0, 0, 1280, 800)) {
    window = new QMainWindow;
    window->setGeometry(geometry);
    StartupEnv env = gatewayStartupEnv(&storage, gateway.url(), folder.path());
    env.chartPanel = chartPanel;
    startRunningTerminal(window, env, std::nullopt, nullptr);
  }

  QkApp* app() const {
    auto* starter = window ? qobject_cast<AppStarter*>(window->centralWidget()) : nullptr;
    return starter ? qobject_cast<QkApp*>(starter->root()) : nullptr;
  }
  QStringList routes() const { return app() ? app()->navigator()->routeNames() : QStringList(); }
  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }

  // The login screen once it takes typing.
  LoginScreen* loginScreen() const {
    auto* login = app() ? qobject_cast<LoginScreen*>(app()->navigator()->currentPage()) : nullptr;
    return login && login->isBuilt() && login->loginField()->isVisible() ? login : nullptr;
  }

  // Types the demo login and password and presses Enter, as the user does;
  // the shell is there afterwards.
  void signInByKeys() {
    LoginScreen* login = nullptr;
    ASSERT_TRUE(waitFor([&] { return (login = loginScreen()) != nullptr; }, std::chrono::seconds(15)));
    QTest::keyClicks(login->loginField()->lineEdit(), QStringLiteral("demo"));
    QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("demo1234"));
    QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return routes() == QStringList{QStringLiteral("/")} && shell() && shell()->layoutReady(); },
                        std::chrono::seconds(15)));
  }

  bool chartPanel = false;
  QTemporaryDir folder;
  TestGateway gateway;
  DemoBroker broker{gateway};
  MemorySecureStorage storage;
  QMainWindow* window = nullptr;
};

}  // namespace qk::test
