/*
 * Gives the update tests a controller whose inputs are members that a test can change. SetUp()
 * opens the database, make() builds a store and a controller on it and starts them, and TearDown()
 * takes them down in the reverse order. A second make() acts as the next run of the app, because
 * the database, the clock and the observables carry over. The notes and the platform factory are
 * taken up during make(), so set them first.
 */
#pragma once

// An UpdateController over a real settings.sqlite in a temporary folder, a
// link platform whose opener the test scripts, and virtual time.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/log.h"
#include "core/update/platform_update.h"
#include "core/update/update_controller.h"
#include "core/update/update_store.h"
#include "settings/settings_db.h"
#include "support/await_task.h"
#include "support/qt_wait.h"

namespace qk::test {

class UpdateFixture : public ::testing::Test {
 protected:
  static constexpr int64_t kHourUs = 3'600'000'000LL;
  static constexpr int64_t kDayUs = 24 * kHourUs;
  // 2026-01-01 10:00 UTC
  static constexpr int64_t kTenOClockUs = 1'767'225'600'000'000LL + 10 * kHourUs;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = awaitTask(SettingsDb::open(dir.filePath("settings.sqlite")));
    ASSERT_TRUE(db);
  }
  void TearDown() override {
    // The controller goes before the database closes, and the pump lets writes it has begun come
    // to an end.
    controller.reset();
    pump(20);
    if (db) awaitTask(db->close());
  }

  UpdateController& make(const QString& running = QStringLiteral("1.1.3")) {
    // The old controller holds a plain pointer to the store, so it has to go before the store is
    // replaced.
    controller.reset();
    store = std::make_unique<DevicePrefsUpdateStore>([this]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
      // The conditional yields a new shared_ptr, so the fixture keeps its own reference to the
      // database.
      co_return dbMissing ? std::shared_ptr<SettingsDb>{} : db;
    });
    UpdateControllerInputs in;
    in.updateAnswer = &answers;
    in.updateLink = QStringLiteral("https://example.com/download");
    in.defaultAction = UpdateAction::openDownloadPage;
    in.clock = &clock;
    if (platformFactory) in.platform = platformFactory;
    else in.platform = [this]() -> QCoro::Task<std::shared_ptr<PlatformUpdate>> {
      co_return std::make_shared<LinkPlatformUpdate>(
          QStringLiteral("https://example.com/download"), UpdateAction::openDownloadPage,
          [this](QString link) -> QCoro::Task<bool> {
            openedLinks << link;
            co_return linkOpens;
          },
          &clock);
    };
    in.store = store.get();
    in.tradeWindowsOpen = &tradeWindows;
    in.whatsNew = [this]() -> QCoro::Task<WhatsNewTexts> { co_return WhatsNewTexts(texts); };
    in.runningVersion = running;
    controller = std::make_unique<UpdateController>(std::move(in));
    // Connected before start() so that changes during the start are recorded too. The list is not
    // cleared between runs.
    QObject::connect(controller.get(), &UpdateController::changed, controller.get(),
                     [this] { kinds << controller->banner().kind; });
    awaitTask(controller->start());
    pump(30);  // the notes and the platform arrive
    return *controller;
  }

  std::optional<QString> pref(const QString& key) { return awaitTask(db->pref(key)); }
  void setPref(const QString& key, const QString& value) { awaitTask(db->setPref(key, value)); }
  UpdateBannerKind kind() const { return controller->banner().kind; }
  // A requiredFromUs of 0 means no required date, which makes a newer version optional.
  static UpdateAnswer answer(const char* latest, int64_t requiredFromUs = 0) {
    return UpdateAnswer{QString::fromUtf8(latest), requiredFromUs, std::nullopt};
  }

  QTemporaryDir dir;
  std::shared_ptr<SettingsDb> db;
  VirtualClock clock{kTenOClockUs};
  Observable<std::optional<UpdateAnswer>> answers{std::nullopt};
  Observable<bool> tradeWindows{false};
  std::unique_ptr<DevicePrefsUpdateStore> store;
  bool dbMissing = false;
  bool linkOpens = true;
  QStringList openedLinks;
  WhatsNewTexts texts;
  LogCapture logs;
  QList<UpdateBannerKind> kinds;
  // Left empty, make() uses the link platform with the scripted opener.
  std::function<QCoro::Task<std::shared_ptr<PlatformUpdate>>()> platformFactory;
  // Declared last and so destroyed first: it points to the clock, the observables and the store
  // above.
  std::unique_ptr<UpdateController> controller;
};

}  // namespace qk::test
