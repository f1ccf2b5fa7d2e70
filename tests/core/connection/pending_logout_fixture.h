#pragma once

// Shared set-up of the sign-out queue's tests: an in-memory secure store,
// marker files in a temporary folder, and the session store over both.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "core/connection/directory_markers.h"
#include "account/session_store.h"
#include "core/log.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"
#include "support/qt_wait.h"

namespace qk::test {

using StoreOp = MemorySecureStorage::Operation;
using StoreBehaviour = MemorySecureStorage::Behaviour;

class PendingLogoutStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    supportDir = dir.path() + QStringLiteral("/support");
    resetStorageFailureReportForTests();
  }

  void TearDown() override {
    // Let storage steps still on their way end before the store goes.
    storage.setBehaviour(StoreBehaviour::normal);
    storage.releaseHung();
    pump(20);
  }

  QString markerFolder() const { return supportDir + QStringLiteral("/pending_logouts"); }
  bool hasMarker(const QString& id) const { return QFileInfo(markerFolder() + u'/' + id).isFile(); }
  void makeMarker(const QString& id) {
    QDir().mkpath(markerFolder());
    QFile f(markerFolder() + u'/' + id);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Puts a plain file where the support folder should be, so no marker can
  // be made or listed.
  void breakMarkerFolder() {
    QDir(supportDir).removeRecursively();
    QFile f(supportDir);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void repairMarkerFolder() {
    QFile::remove(supportDir);
    QDir().mkpath(supportDir);
  }
  std::optional<QString> stored(const QString& token) const {
    return storage.stored(pendingLogoutKeyFor(token));
  }

  QTemporaryDir dir;
  QString supportDir;
  MemorySecureStorage storage;
  bool persistence = true;
  DirectoryMarkers markers{[this] { return supportDir; }};
  SessionStore records{storage, markers, [this] { return persistence; }};
  LogCapture log{true};
};

}  // namespace qk::test
