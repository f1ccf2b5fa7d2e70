#pragma once

// A settings controller over a real settings.sqlite in a temporary folder
// and a real Connection to the local test gateway.

#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "core/connection/connection_fixture.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "settings/settings_printers.h"
#include "support/await_task.h"
#include "test_gateway/gateway_settings.h"

namespace qk::test {

// A write started now, watched until it ends.
struct PendingSave {
  bool done = false;
  SettingsSave result = SettingsSave::unavailable;
};

inline std::shared_ptr<PendingSave> watch(QCoro::Task<SettingsSave> task) {
  auto pending = std::make_shared<PendingSave>();
  [](QCoro::Task<SettingsSave> t, std::shared_ptr<PendingSave> p) -> QCoro::Task<void> {
    p->result = co_await t;
    p->done = true;
  }(std::move(task), pending);
  return pending;
}

class SettingsControllerFixture : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    setAppSupportDirectory(dir.path());
    savedFamily = QkText::numberFamily();
    savedHeight = QkText::numberHeight();
    gateway.on(Body::kHeartbeat, [](GatewayPeer& peer, const v0::ClientMessage& in) {
      peer.send(heartbeatEcho(wallNowUs(), in.heartbeat().ts_us()));
    });
  }

  void TearDown() override {
    controller.reset();
    ConnectionFixture::TearDown();
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
    QkText::setNumberFont(savedFamily, savedHeight);
    QkMotion::setReduceMotion(false);
  }

  QString server() const { return gateway.url(); }

  // Creates the controller (and an unstarted connection when none) and
  // waits for its start-up load.
  SettingsController& makeController() {
    if (!conn) make();
    SettingsController::Collaborators with;
    with.nowUs = [this] { return clock.nowUs(); };
    with.newRequestId = [this] { return QStringLiteral("req-%1").arg(++requestIds); };
    with.rebuild = [this] {
      ++rebuilds;
      if (realRebuild) rebuildEverything();
    };
    with.platformLocales = [] { return QList<LocaleId>{LocaleId::fromTag(u"en-US")}; };
    if (openFails) {
      with.openDatabase = []() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
        throw std::runtime_error("disk gone");
        co_return std::shared_ptr<SettingsDb>();
      };
    }
    notifies = 0;
    controller = std::make_unique<SettingsController>(
        *conn, QList<AppLanguage>{AppLanguage::en, AppLanguage::zhHant}, [this] { return server(); },
        theme, with);
    QObject::connect(controller.get(), &SettingsController::changed, controller.get(), [this] { ++notifies; });
    EXPECT_TRUE(waitFor([&] { return notifies >= 1 || openFails; }));
    pump(20);
    return *controller;
  }

  // Connects with the gateway answering the login (and pushing its kept
  // settings when `push`).
  void connect(LoginAckFields ack = {}, bool push = true) {
    settings.answerLogins(ack, push);
    conn->start();
    ASSERT_TRUE(waitKind(Kind::connected));
    if (push) ASSERT_TRUE(waitFor([&] { return controller->serverKnown(); }));
  }

  // A database of its own on the same file (while no controller holds it).
  std::shared_ptr<SettingsDb> openDb() { return awaitTask(SettingsDb::openDefault()); }
  void closeDb(const std::shared_ptr<SettingsDb>& db) { awaitTask(db->close()); }
  std::optional<CachedSettings> rowOf(int64_t accountId) {
    auto db = awaitTask(controller->database());
    return awaitTask(db->loadSettings(server(), accountId));
  }

  QTemporaryDir dir;
  QkThemeController theme;
  GatewaySettings settings{gateway};
  bool openFails = false;
  bool realRebuild = false;  // the controller's rebuild reaches the widgets
  int requestIds = 0;
  int rebuilds = 0;
  int notifies = 0;
  QString savedFamily;
  double savedHeight = 0;
  std::unique_ptr<SettingsController> controller;
};

}  // namespace qk::test
