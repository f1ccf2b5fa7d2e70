#pragma once

// The platform's push notifications: token, permission and the two event
// sources. The desktop has no push; NoPushPlatform reports exactly that.

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

enum class PushPermission { unsupported, notAsked, denied, granted };

QString toString(PushPermission permission);  // "PushPermission.granted"

class PushPlatform : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~PushPlatform() override = default;

  // The current push token, or none.
  virtual QCoro::Task<std::optional<QString>> token() = 0;
  virtual QCoro::Task<PushPermission> permission() = 0;
  // Asks the user.
  virtual QCoro::Task<PushPermission> requestPermission() = 0;
  // Opens the system's notification settings of the application.
  virtual QCoro::Task<void> openSystemSettings() = 0;

 signals:
  void tokenRefreshed(const QString& token);
  // A notification the user opened, with its link.
  void notificationOpened(const QString& link);
};

// No token, every permission question answered "unsupported", nothing
// opened and no events.
class NoPushPlatform final : public PushPlatform {
  Q_OBJECT
 public:
  using PushPlatform::PushPlatform;
  QCoro::Task<std::optional<QString>> token() override;
  QCoro::Task<PushPermission> permission() override;
  QCoro::Task<PushPermission> requestPermission() override;
  QCoro::Task<void> openSystemSettings() override;
};

}  // namespace qk
