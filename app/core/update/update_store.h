#pragma once

// The update state kept on the device, in settings.sqlite's preferences.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

class SettingsDb;

class DevicePrefsUpdateStore {
 public:
  static inline const QString kWhatsNewSeen = QStringLiteral("whats_new_seen");
  static inline const QString kBannerShown = QStringLiteral("update_banner_shown");

  // Yields the settings database, or null when it cannot be opened.
  using Opener = std::function<QCoro::Task<std::shared_ptr<SettingsDb>>()>;
  explicit DevicePrefsUpdateStore(Opener opener);

  // Neither raises: failures are logged; a read then gives none.
  QCoro::Task<std::optional<QString>> read(QString key);
  QCoro::Task<> write(QString key, QString value);

 private:
  Opener _opener;
};

}  // namespace qk
