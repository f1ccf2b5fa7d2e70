/*
 * Reads and writes single preferences, opening the database through the opener for each call and
 * holding it only until that call ends.
 */
#include "core/update/update_store.h"

#include "core/log.h"
#include "settings/settings_db.h"

namespace qk {

DevicePrefsUpdateStore::DevicePrefsUpdateStore(Opener opener) : _opener(std::move(opener)) {}

// The key is taken by value because the coroutine may outlive the caller's argument. A database
// that yields null gives none without a log line.
QCoro::Task<std::optional<QString>> DevicePrefsUpdateStore::read(QString key) {
  try {
    auto opening = _opener();
    std::shared_ptr<SettingsDb> db = co_await std::move(opening);
    if (!db) co_return std::nullopt;
    auto reading = db->pref(key);
    co_return co_await std::move(reading);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("update notices: could not read ") + key + QStringLiteral(": ") +
            QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

// The caller may drop the task, as the update controller does, so errors end here in the log.
QCoro::Task<> DevicePrefsUpdateStore::write(QString key, QString value) {
  try {
    auto opening = _opener();
    std::shared_ptr<SettingsDb> db = co_await std::move(opening);
    if (!db) co_return;
    auto writing = db->setPref(key, value);
    co_await std::move(writing);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("update notices: could not write ") + key + QStringLiteral(": ") +
            QString::fromUtf8(e.what()));
  }
}

}  // namespace qk
