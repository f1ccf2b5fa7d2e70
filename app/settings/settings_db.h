#pragma once

#include "settings/account_settings_value.h"

#include <QString>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

namespace qk {

class SqliteFile;

// One row of the account settings cache as read back.
struct CachedSettings {
  int64_t accountId = 0;
  AccountSettingsValue value;
  bool themeDirty = false;
  friend bool operator==(const CachedSettings&, const CachedSettings&) = default;
};

// settings.sqlite: each account's cached gateway settings and the small
// per-device preferences. Every operation runs on the file's own worker in
// the order issued; a SQLite or file error reaches the caller as a failed
// task (callers log it and go on with defaults).
class SettingsDb {
 public:
  static constexpr int kSchemaVersion = 1;
  static inline const QString kFileName = QStringLiteral("settings.sqlite");

  // Opens <application support directory>/settings.sqlite and makes sure it
  // is usable (created with its schema when new); fails when it is not.
  static QCoro::Task<std::shared_ptr<SettingsDb>> openDefault();
  // The same for any path (tests).
  static QCoro::Task<std::shared_ptr<SettingsDb>> open(const QString& path);

  QCoro::Task<std::optional<QString>> pref(QString key);
  QCoro::Task<void> setPref(QString key, QString value);

  // The most recently written row of a server.
  QCoro::Task<std::optional<CachedSettings>> loadLatest(QString server);
  QCoro::Task<std::optional<CachedSettings>> loadSettings(QString server, int64_t accountId);
  QCoro::Task<void> saveSettings(int64_t accountId, QString server, bool themeDirty,
                                 int64_t updatedUs, AccountSettingsValue value);
  QCoro::Task<void> forgetSettings(QString server, int64_t accountId);

  // Closes the file after the work already queued.
  QCoro::Task<void> close();

  const std::shared_ptr<SqliteFile>& file() const { return _file; }

  explicit SettingsDb(std::shared_ptr<SqliteFile> file);

 private:
  std::shared_ptr<SqliteFile> _file;
};

// The one opening of settings.sqlite in a run: the first get() opens it, every
// later get() (also while the first is still opening) gets the same
// database, or null when the open failed; a failed open is logged once and
// never tried again.
class SettingsDbOpening {
 public:
  using Opener = std::function<QCoro::Task<std::shared_ptr<SettingsDb>>()>;

  explicit SettingsDbOpening(Opener opener = &SettingsDb::openDefault);
  ~SettingsDbOpening();
  SettingsDbOpening(const SettingsDbOpening&) = delete;
  SettingsDbOpening& operator=(const SettingsDbOpening&) = delete;

  QCoro::Task<std::shared_ptr<SettingsDb>> get();
  // True once get() was called.
  bool started() const;
  // The database once the opening succeeded; null before and after a failure.
  std::shared_ptr<SettingsDb> current() const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace qk
