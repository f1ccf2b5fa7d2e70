#pragma once

// The app root started over the local test gateway with a fresh support
// folder and in-memory secure storage, the public-demo notice already seen.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "brand/brand_pack.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/connection/connection.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "core/storage/sqlite_file.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "support/await_task.h"
#include "support/qt_wait.h"
#include "support/startup_env.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

class RootAppFixture : public ::testing::Test {
 private:
  QString savedNumberFamily;
  double savedNumberHeight = 0;

 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(gateway.listen());
    gateway.installBasicSession();
    AfterFirstPrice::instance().resetForTests();
    savedNumberFamily = QkText::numberFamily();
    savedNumberHeight = QkText::numberHeight();
    QFile marker(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("1");
  }
  void TearDown() override {
    delete starter;
    pump(10);
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory({});
    // A numbers font chosen in the app is process-wide: later tests start
    // with the one they had.
    QkText::setNumberFont(savedNumberFamily, savedNumberHeight);
  }

  // Starts the app against the gateway; app() is there once it has started.
  void start() {
    StartupEnv env = gatewayStartupEnv(&storage, gateway.url(), folder.path());
    env.chartPanel = chartPanel;
    env.brandAsset = brandAsset;
    starter = new AppStarter(env);
    starter->start();
  }

  // Starts and waits until the app is connected and shows its shell.
  bool startToShell() {
    start();
    if (!waitFor([&] { return app() != nullptr; })) return false;
    QkApp& root = *app();
    return waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); }) &&
           waitFor([&] { return root.findChild<QWidget*>(QStringLiteral("shell")) != nullptr; });
  }

  // Starts, waits until the app is connected, and shows its window at
  // 1400 x 900, active; null when any step did not come.
  QkApp* startShownAndActive() {
    start();
    if (!waitFor([&] { return app() != nullptr; })) return nullptr;
    QkApp& root = *app();
    if (!waitFor([&] { return root.connection().currentState().is(SessionState::Kind::connected); })) return nullptr;
    QWidget* top = root.window();
    top->resize(1400, 900);
    top->show();
    top->activateWindow();
    return QTest::qWaitForWindowActive(top) ? &root : nullptr;
  }

  // The basic session, with this symbol list sent right after the login
  // answer (as a broker does).
  void listSymbolsAtLogin(QStringList names) {
    gateway.on(v0::ClientMessage::kLogin, [names](GatewayPeer& peer, const v0::ClientMessage&) {
      v0::ServerMessage ack;
      auto* a = ack.mutable_login_ack();
      a->set_session_id("test-session");
      a->set_server_time_us(QDateTime::currentMSecsSinceEpoch() * 1000);
      a->set_heartbeat_interval_ms(5000);
      a->set_protocol_version("0.1.0");
      a->set_account_id(1);
      peer.send(ack);
      peer.send(fxSymbolList(names));
    });
  }

  // The shell shows its chart panel (web views; web tests only).
  bool chartPanel = false;
  // The brand pack read at start; empty: the shipped one.
  QString brandAsset;

  // Starts with the shipped brand pack under the brand id that offers both
  // languages, so Settings can switch between them.
  void offerBothLanguages() {
    QFile shipped(BrandPack::kAsset);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(shipped.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("\nid = "));
    ASSERT_GE(at, 0);
    const qsizetype end = text.indexOf(u'\n', at + 1);
    text.replace(at, end - at, QStringLiteral("\nid = \"demo\""));
    brandAsset = QDir(folder.path()).filePath(QStringLiteral("brand.toml"));
    QFile copy(brandAsset);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
  }

  // Chooses the interface language in Settings, as the user does.
  void chooseLanguage(AppLanguage language) {
    auto choosing = app()->settings().setLanguage(language);
    pump(10);
  }

  QkApp* app() const { return starter ? qobject_cast<QkApp*>(starter->root()) : nullptr; }

  QTemporaryDir folder;
  TestGateway gateway;
  MemorySecureStorage storage;
  AppStarter* starter = nullptr;
};

}  // namespace qk::test
