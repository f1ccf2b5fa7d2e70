#pragma once

// The app root started over the local test gateway with a fresh support
// folder and in-memory secure storage, the public-demo notice already seen.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "core/storage/sqlite_file.h"
#include "support/await_task.h"
#include "support/qt_wait.h"
#include "support/startup_env.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

class RootAppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(gateway.listen());
    gateway.installBasicSession();
    AfterFirstPrice::instance().resetForTests();
    QFile marker(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("1");
  }
  void TearDown() override {
    delete starter;
    pump(10);
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory({});
  }

  // Starts the app against the gateway; app() is there once it has started.
  void start() {
    starter = new AppStarter(gatewayStartupEnv(&storage, gateway.url(), folder.path()));
    starter->start();
  }

  QkApp* app() const { return starter ? qobject_cast<QkApp*>(starter->root()) : nullptr; }

  QTemporaryDir folder;
  TestGateway gateway;
  MemorySecureStorage storage;
  AppStarter* starter = nullptr;
};

}  // namespace qk::test
