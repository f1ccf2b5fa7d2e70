#pragma once

// The Devices pane: every device where the account is logged in, this one
// marked; signing one other device out, or every other device (which also
// revokes the account's API keys on the gateway).

#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "settings/devices_api.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "settings/security_parts.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class DevicesContent : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { loading, ready, failed };

  // `api` for tests; by default ConnectionDevicesApi over the nearest
  // ConnectionScope's connection, made when first shown.
  explicit DevicesContent(QWidget* parent = nullptr, std::shared_ptr<DevicesApi> api = {});
  ~DevicesContent() override;

  Phase phase() const { return _phase; }
  // A change is waiting for the next frame.
  bool rebuildPending() const { return _update.dirty(); }
  const QList<DeviceEntry>& devices() const { return _devices; }
  std::optional<DevicesFailure> failure() const { return _failure; }
  std::optional<QString> message() const;
  bool othersBusy() const { return _othersBusy; }
  const QSet<QString>& signingOut() const { return _signingOut; }

  static QString platformName(const QString& platform);
  static QString failureSentence(const AppLocalizations& l10n, DevicesFailure failure);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  struct Parts;
  void build();
  void _refresh();
  QString name(const DeviceEntry& d) const;
  QCoro::Task<void> _load(bool keepList = false);
  QCoro::Task<void> _signOut(DeviceEntry device);
  QCoro::Task<void> _signOutOthers();

  std::shared_ptr<DevicesApi> _api;
  bool _started = false;
  Phase _phase = Phase::loading;
  std::optional<DevicesFailure> _failure;
  QList<DeviceEntry> _devices;
  bool _othersBusy = false;
  uint64_t _generation = 0;
  QSet<QString> _signingOut;
  std::optional<DevicesFailure> _message;  // the last sign-out's failure
  std::unique_ptr<Parts> _parts;
  QkFrameUpdate _update;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
