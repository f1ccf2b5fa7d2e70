#pragma once

// Turns the gateway's latest update answer into an update level, the update
// banner's state, a recheck timer and the "what's new" decision; remembers
// on the device when the optional banner was decided and which version's
// notes were seen.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>

#include "core/app_config.h"
#include "core/observable.h"
#include "core/update/app_version.h"
#include "core/update/update_types.h"
#include "core/update/whats_new.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class AsyncSignal;
class Clock;
class DevicePrefsUpdateStore;
class PlatformUpdate;
class Timer;

struct UpdateControllerInputs {
  const Observable<std::optional<UpdateAnswer>>* updateAnswer = nullptr;  // may be null
  QString updateLink;
  UpdateAction defaultAction = UpdateAction::openWebsite;
  // UTC µs: the gateway's time when known, else the system's. Empty: the
  // timer clock's wall time.
  std::function<int64_t()> now;
  Clock* clock = nullptr;  // timers; null: the system clock
  std::function<QCoro::Task<std::shared_ptr<PlatformUpdate>>()> platform;
  DevicePrefsUpdateStore* store = nullptr;
  const Observable<bool>* tradeWindowsOpen = nullptr;  // may be null
  std::function<QCoro::Task<WhatsNewTexts>()> whatsNew;  // empty: no notes
  QString runningVersion = runningAppVersion();
};

class UpdateController : public QObject {
  Q_OBJECT
 public:
  static constexpr int64_t kBannerQuietMs = 24LL * 3600 * 1000;
  static constexpr int64_t kMaxRecheckUs = 6LL * 3600 * 1'000'000;
  static constexpr int64_t kRecheckSlackUs = 50'000;

  explicit UpdateController(UpdateControllerInputs inputs, QObject* parent = nullptr);
  ~UpdateController() override;

  // Reads the preferences and makes the first decisions; runs once.
  QCoro::Task<> start();
  void onLoginAnswer(const QString& latestVersion, int64_t requiredFromUs);
  void onPreLoginAnswer(const QString& latestVersion, bool refused, int64_t requiredFromUs);

  // The banner's buttons.
  QCoro::Task<> update();
  QCoro::Task<> later();
  QCoro::Task<> openLink();
  QCoro::Task<> restart();
  QCoro::Task<> dismissWhatsNew();
  // The update-required screen's button: whether the update started.
  QCoro::Task<bool> startRequired();

  std::optional<QString> whatsNewText(const QString& language) const;

  const UpdateBannerState& banner() const { return _banner; }
  const UpdateNotice& notice() const { return _notice; }
  Observable<UpdateAction>& action();
  const QString& runningVersion() const { return _in.runningVersion; }
  bool recheckScheduled() const;
  void dispose();

 signals:
  // The banner or the notice changed.
  void changed();

 private:
  void recompute();
  UpdateBannerState optionalDecision(const QString& version, int64_t nowUs);
  void scheduleRecheck(int64_t nowUs);
  int64_t nowUs() const;
  QCoro::Task<std::shared_ptr<PlatformUpdate>> platform();
  QCoro::Task<> requestPlatform();
  QCoro::Task<> decideWhatsNew();

  UpdateControllerInputs _in;
  Clock* _clock;

  UpdateBannerState _banner;
  UpdateNotice _notice;
  std::unique_ptr<Observable<UpdateAction>> _action;
  std::optional<UpdateAnswer> _answer;
  std::optional<BannerShown> _lastShown;
  std::optional<QString> _seen;
  WhatsNewTexts _texts;
  std::shared_ptr<PlatformUpdate> _platform;
  bool _platformRequested = false;
  bool _platformDone = false;
  std::unique_ptr<AsyncSignal> _platformSignal;

  bool _startCalled = false;
  bool _started = false;
  bool _disposed = false;
  bool _whatsNewDue = false;
  bool _recorded = false;
  bool _underWay = false;
  bool _linkOpenFailed = false;
  std::set<QString> _dismissed;
  std::optional<QString> _failedLink;
  std::unique_ptr<Timer> _recheck;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
