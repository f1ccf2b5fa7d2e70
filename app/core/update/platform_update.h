#pragma once

#include "core/platform/system_browser.h"

// How an update is carried out: on this build, a link opened in the system
// browser.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "core/update/update_types.h"

namespace qk {

class Clock;
struct BrandPack;

class PlatformUpdate : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual QString link() const = 0;
  virtual UpdateAction action() const = 0;
  virtual const Observable<FlexibleState>& flexible() const = 0;
  virtual QCoro::Task<UpdateStep> start(UpdateUrgency urgency) = 0;
  virtual QCoro::Task<bool> openLink() = 0;
  virtual QCoro::Task<> restartToApply() = 0;
};

using LinkOpener = std::function<QCoro::Task<bool>(QString link)>;

class LinkPlatformUpdate final : public PlatformUpdate {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kOpenLimit{10000};

  // `opener` empty: openInSystemBrowser; `clock` null: the system clock.
  LinkPlatformUpdate(QString link, UpdateAction action, LinkOpener opener = {}, Clock* clock = nullptr,
                     QObject* parent = nullptr);

  QString link() const override { return _link; }
  UpdateAction action() const override { return _action; }
  const Observable<FlexibleState>& flexible() const override { return _flexible; }
  QCoro::Task<UpdateStep> start(UpdateUrgency urgency) override;
  QCoro::Task<bool> openLink() override;
  QCoro::Task<> restartToApply() override;

 private:
  QCoro::Task<bool> open();

  QString _link;
  UpdateAction _action;
  LinkOpener _opener;
  Clock* _clock;
  Observable<FlexibleState> _flexible{FlexibleState::idle};
};

// The download link, else the support website, else a placeholder.
QString updateLinkFor(const BrandPack& pack);
UpdateAction linkActionFor(const BrandPack& pack);
QCoro::Task<std::shared_ptr<PlatformUpdate>> platformUpdateFor(const BrandPack& pack, QString link);

}  // namespace qk
