#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "support/await_task.h"

namespace qk::test {

// Points the application support directory at a fresh temporary folder and
// closes every SQLite file opened there when the test ends.
class AppSupportDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setAppSupportDirectory(dir.path());
  }
  void TearDown() override {
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
  }

  QTemporaryDir dir;
};

}  // namespace qk::test
