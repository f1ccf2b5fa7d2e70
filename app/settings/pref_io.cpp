/*
 * Opens the settings database, then reads or writes one preference in it.
 */
#include "settings/pref_io.h"

#include <exception>
#include <stdexcept>

#include "core/log.h"
#include "settings/settings_db.h"

namespace qk {

QCoro::Task<std::optional<QString>> readPref(SettingsDbOpener opener, QString key, QkLifeToken life) {
  if (!opener) co_return std::nullopt;
  auto opening = opener();
  std::shared_ptr<SettingsDb> db = co_await std::move(opening);
  // Life is tested after the open, so no read starts for an owner that ended meanwhile.
  if (!db || !life) co_return std::nullopt;
  auto reading = db->pref(key);
  std::optional<QString> text = co_await std::move(reading);
  co_return text;
}

QCoro::Task<void> writePref(SettingsDbOpener opener, QString key, QString text, QString failure) {
  // The opener is called inside the try, so an empty one throws here and is logged like a missing
  // database.
  try {
    auto opening = opener();
    std::shared_ptr<SettingsDb> db = co_await std::move(opening);
    if (!db) throw std::runtime_error("no local store on this device");
    auto writing = db->setPref(key, text);
    co_await std::move(writing);
  } catch (...) {
    logLine(failure + describeError(std::current_exception()));
  }
}

}  // namespace qk
