/*
 * Turns the latest update answer into a notice and a banner state. Inputs such as answers, trade
 * windows, download state, the recheck timer and most button presses change a field and then call
 * recompute(), which derives both values afresh and emits changed() when either differs.
 * recompute() does nothing until start() has read the stored preferences, and nothing again after
 * dispose(). The coroutines take a life token before they wait and test it before touching
 * members, because the controller may be gone when they resume.
 */
#include "core/update/update_controller.h"

#include <algorithm>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/log.h"
#include "core/update/platform_update.h"
#include "core/update/update_store.h"

namespace qk {

// _clock reads _in, not the moved-from inputs, so _in has to stay declared before _clock.
UpdateController::UpdateController(UpdateControllerInputs inputs, QObject* parent)
    : QObject(parent),
      _in(std::move(inputs)),
      _clock(_in.clock ? _in.clock : &Clock::system()),
      _platformSignal(std::make_unique<AsyncSignal>()) {
  if (_in.updateAnswer) {
    // An emptied observable is ignored, so the answer already held stays in force.
    connect(_in.updateAnswer, &ObservableBase::changed, this, [this] {
      if (const auto& a = _in.updateAnswer->value()) onLoginAnswer(a->latestAppVersion, a->updateRequiredFromUs);
    });
  }
  if (_in.tradeWindowsOpen) connect(_in.tradeWindowsOpen, &ObservableBase::changed, this, [this] { recompute(); });
}

UpdateController::~UpdateController() {
  // Ends the tokens first, so a coroutine that resumes later leaves the members alone.
  _life.end();
  dispose();
}

Observable<UpdateAction>& UpdateController::action() {
  if (!_action) _action = std::make_unique<Observable<UpdateAction>>(_in.defaultAction);
  return *_action;
}

int64_t UpdateController::nowUs() const { return _in.now ? _in.now() : _clock->nowUs(); }

bool UpdateController::recheckScheduled() const { return _recheck && _recheck->isActive(); }

// Freezes the controller without destroying it: banner and notice keep their last values. Callers
// waiting in platform() still get their result, since requestPlatform() fires its signal even
// after this.
void UpdateController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _recheck.reset();
  if (_in.updateAnswer) disconnect(_in.updateAnswer, nullptr, this, nullptr);
  if (_in.tradeWindowsOpen) disconnect(_in.tradeWindowsOpen, nullptr, this, nullptr);
  if (_platform) disconnect(&_platform->flexible(), nullptr, this, nullptr);
}

QCoro::Task<> UpdateController::start() {
  if (_startCalled) co_return;
  _startCalled = true;
  const QkLifeToken life = _life.token();
  std::optional<QString> seen, shown;
  if (_in.store) {
    // QCoro tasks start when called, so both reads are under way before the first wait. The
    // results stay in locals until the life check has passed.
    auto seenRead = _in.store->read(DevicePrefsUpdateStore::kWhatsNewSeen);
    auto shownRead = _in.store->read(DevicePrefsUpdateStore::kBannerShown);
    seen = co_await std::move(seenRead);
    shown = co_await std::move(shownRead);
  }
  if (!life || _disposed) co_return;
  _seen = seen;
  _lastShown = shown ? BannerShown::decode(*shown) : std::nullopt;
  // Opens the gate in recompute(). _lastShown must be set by now, or the first decision would miss
  // the quiet period.
  _started = true;
  // Picks up an answer that was in the observable before the constructor connected to it. One
  // delivered through the on...Answer methods in the meantime wins.
  if (!_answer && _in.updateAnswer && _in.updateAnswer->value()) _answer = *_in.updateAnswer->value();
  recompute();
  // Not awaited: the update banner need not wait for the notes to load.
  decideWhatsNew();
  if (!_platformRequested) {
    _platformRequested = true;
    requestPlatform();
  }
}

QCoro::Task<> UpdateController::decideWhatsNew() {
  const QkLifeToken life = _life.token();
  WhatsNewTexts texts;
  if (_in.whatsNew) {
    try {
      auto loading = _in.whatsNew();
      texts = co_await std::move(loading);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("update: could not read the what's new texts: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!life || _disposed) co_return;
  _texts = std::move(texts);
  _whatsNewDue = whatsNewDue(_seen, _texts, _in.runningVersion);
  // Stored even when nothing is due, so a first run sets the baseline for later upgrades. With
  // "1.1.0" seen and "1.2.0" running with notes, the notes are due now and "1.2.0" is stored, so
  // the next run stays silent. _seen keeps the old value.
  if (_seen != _in.runningVersion && _in.store) {
    _in.store->write(DevicePrefsUpdateStore::kWhatsNewSeen, _in.runningVersion);
  }
  recompute();
}

// Asks once for the platform's way to update and keeps the result. A failure leaves _platform
// null, which callers of platform() must handle.
QCoro::Task<> UpdateController::requestPlatform() {
  const QkLifeToken life = _life.token();
  std::shared_ptr<PlatformUpdate> platform;
  try {
    if (!_in.platform) throw std::runtime_error("no platform update");
    auto asking = _in.platform();
    platform = co_await std::move(asking);
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("update: could not choose what Update does: ") + QString::fromUtf8(e.what()));
  }
  if (!life) co_return;
  if (platform && !_disposed) {
    _platform = platform;
    connect(&_platform->flexible(), &ObservableBase::changed, this, [this] { recompute(); });
    action().set(_platform->action());
    recompute();
  }
  // Reached on failure and after dispose() too; otherwise callers waiting in platform() would
  // hang.
  _platformDone = true;
  _platformSignal->fire();
}

QCoro::Task<std::shared_ptr<PlatformUpdate>> UpdateController::platform() {
  const QkLifeToken life = _life.token();
  if (!_platformRequested) {
    _platformRequested = true;
    requestPlatform();
  }
  // Waits only while the request is open, because a signal that has already fired would not wake a
  // later waiter.
  if (!_platformDone) co_await qCoro(_platformSignal.get(), &AsyncSignal::fired);
  if (!life) co_return std::shared_ptr<PlatformUpdate>{};
  co_return std::shared_ptr<PlatformUpdate>(_platform);  // a copy: co_return would move the member
}

// Replaces the whole earlier answer, a refusal included, and leaves refusedNow empty. Before
// start() the answer is just kept, and start() evaluates it.
void UpdateController::onLoginAnswer(const QString& latestVersion, int64_t requiredFromUs) {
  _answer = UpdateAnswer{latestVersion, requiredFromUs, std::nullopt};
  recompute();
}

void UpdateController::onPreLoginAnswer(const QString& latestVersion, bool refused, int64_t requiredFromUs) {
  _answer = UpdateAnswer{latestVersion, requiredFromUs, refused};
  recompute();
}

// Decides whether the optional banner may show. The first positive decision is stored and sets
// _recorded; while that holds, the quiet check is skipped, so the banner's own record does not
// hide it at the next recompute.
UpdateBannerState UpdateController::optionalDecision(const QString& version, int64_t now) {
  UpdateBannerState state;
  if (_dismissed.count(version)) return state;
  const bool tradeWindowOpen = _in.tradeWindowsOpen && _in.tradeWindowsOpen->value();
  // Rounds down, also before the epoch: -1500 µs gives -2 ms, where plain division would give -1.
  const int64_t nowMs = now / 1000 - (now % 1000 < 0 ? 1 : 0);
  if (!_recorded) {
    // Nothing is recorded while a trade window is open, so the decision is still to be made when
    // it closes.
    if (tradeWindowOpen) return state;
    // The distance counts in both directions. A record 23 hours old keeps the banner quiet and one
    // exactly 24 hours old does not; a record three days ahead, after the clock was set back, does
    // not silence it either.
    if (_lastShown && _lastShown->version == version && std::abs(nowMs - _lastShown->atMs) < kBannerQuietMs) {
      return state;
    }
    _recorded = true;
    _lastShown = BannerShown{version, nowMs};
    if (_in.store) _in.store->write(DevicePrefsUpdateStore::kBannerShown, _lastShown->encode());
  }
  if (tradeWindowOpen) return state;
  state.kind = UpdateBannerKind::optional;
  state.version = version;
  return state;
}

void UpdateController::recompute() {
  if (!_started || _disposed) return;
  const int64_t now = nowUs();
  const UpdateNotice previousNotice = _notice;
  _notice = _answer ? updateNotice(_answer->latestAppVersion, now, _answer->refusedNow, _answer->updateRequiredFromUs,
                                   _in.runningVersion)
                    : UpdateNotice{};
  UpdateBannerState next;
  switch (_notice.level) {
    case UpdateLevel::requiredNow:
    case UpdateLevel::requiredFromDate:
      next.kind = _notice.level == UpdateLevel::requiredNow ? UpdateBannerKind::requiredNow
                                                             : UpdateBannerKind::requiredFrom;
      next.version = _notice.version;
      next.requiredFromUs = _notice.requiredFromUs;
      break;
    case UpdateLevel::optional: next = optionalDecision(_notice.version, now); break;
    case UpdateLevel::upToDate: break;
  }
  // Once the notice leaves the optional level, the next optional notice is decided and recorded
  // anew.
  if (_notice.level != UpdateLevel::optional) _recorded = false;
  // Download progress outranks a failed link, and both only replace the kind of a banner the
  // notice already calls for; its version and date stay.
  if (next.kind != UpdateBannerKind::none) {
    const FlexibleState flexible = _platform ? _platform->flexible().value() : FlexibleState::idle;
    if (flexible == FlexibleState::downloading) {
      next.kind = UpdateBannerKind::downloading;
    } else if (flexible == FlexibleState::ready) {
      next.kind = UpdateBannerKind::ready;
    } else if (_failedLink) {
      next.kind = UpdateBannerKind::failed;
      next.link = _failedLink;
    }
  } else if (_whatsNewDue) {
    next.kind = UpdateBannerKind::whatsNew;
    next.whatsNewVersion = _in.runningVersion;
  }
  if (next.kind != UpdateBannerKind::none) {
    next.action = _platform ? _platform->action() : _in.defaultAction;
    next.openFailed = next.kind == UpdateBannerKind::failed && _linkOpenFailed;
  }
  // Set before changed() goes out, so a slot that asks recheckScheduled() gets the new state.
  scheduleRecheck(now);
  // The banner's Later buttons follow the notice's level too.
  if (next != _banner || _notice != previousNotice) {
    _banner = std::move(next);
    emit changed();
  }
}

void UpdateController::scheduleRecheck(int64_t now) {
  _recheck.reset();
  if (_notice.level != UpdateLevel::requiredFromDate || !_notice.requiredFromUs || *_notice.requiredFromUs <= now) {
    return;
  }
  // The cap makes a far date take several steps: 20 hours ahead is rechecked after about 6, 12 and
  // 18 hours, then at the date. Each step reads the time again, so a corrected clock is noticed.
  // The slack lands the last one just past the date.
  const int64_t delayUs = std::min(*_notice.requiredFromUs - now, kMaxRecheckUs) + kRecheckSlackUs;
  _recheck = _clock->createTimer();
  connect(_recheck.get(), &Timer::timeout, this, [this] {
    // Recompute replaces the timer; let this one finish its signal first.
    _recheck.release()->deleteLater();
    recompute();
  });
  _recheck->start(std::chrono::ceil<std::chrono::milliseconds>(std::chrono::microseconds(delayUs)));
}

// Starts the update and keeps a link for the banner if that fails. _underWay makes a second press
// during the wait do nothing.
QCoro::Task<> UpdateController::update() {
  if (_underWay || _notice.level == UpdateLevel::upToDate) co_return;
  const QkLifeToken life = _life.token();
  _underWay = true;
  // Clears the last failure first, so the banner does not show it during the new attempt.
  _failedLink.reset();
  _linkOpenFailed = false;
  recompute();
  // Fixed before the wait, during which the notice may change.
  const UpdateUrgency urgency =
      _notice.level == UpdateLevel::requiredNow ? UpdateUrgency::immediate : UpdateUrgency::flexible;
  auto asking = platform();
  std::shared_ptr<PlatformUpdate> p = co_await std::move(asking);
  if (!life) co_return;
  // Stands as the result when there is no platform.
  UpdateStep step = UpdateStep::stepFailed(QStringLiteral("no platform update"));
  if (p) {
    try {
      auto starting = p->start(urgency);
      step = co_await std::move(starting);
    } catch (const std::exception& e) {
      step = UpdateStep::stepFailed(QString::fromUtf8(e.what()));
    }
  }
  if (!life) co_return;
  _underWay = false;
  if (_disposed) co_return;
  if (!step.opened) _failedLink = p ? p->link() : _in.updateLink;
  recompute();
}

QCoro::Task<> UpdateController::openLink() {
  const QkLifeToken life = _life.token();
  auto asking = platform();
  std::shared_ptr<PlatformUpdate> p = co_await std::move(asking);
  if (!life) co_return;
  bool opened = false;
  if (p) {
    try {
      auto opening = p->openLink();
      opened = co_await std::move(opening);
    } catch (const std::exception& e) {
      if (life) logLine(QStringLiteral("update: could not open the link: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!life || _disposed) co_return;
  // Also set when there is no platform. It reaches the banner only while its kind is failed.
  _linkOpenFailed = !opened;
  recompute();
}

// Hides this version for the controller's lifetime; the set is not stored. Required levels cannot
// be put off. Clearing _recorded makes a newer version go through the quiet check itself.
QCoro::Task<> UpdateController::later() {
  if (_notice.level != UpdateLevel::optional) co_return;
  _dismissed.insert(_notice.version);
  _recorded = false;
  _failedLink.reset();
  recompute();
}

QCoro::Task<> UpdateController::restart() {
  const QkLifeToken life = _life.token();
  auto asking = platform();
  std::shared_ptr<PlatformUpdate> p = co_await std::move(asking);
  if (!life || !p) co_return;
  try {
    auto restarting = p->restartToApply();
    co_await std::move(restarting);
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("update: could not restart to update: ") + QString::fromUtf8(e.what()));
  }
}

// Has nothing to store, as decideWhatsNew() has already written the running version.
QCoro::Task<> UpdateController::dismissWhatsNew() {
  _whatsNewDue = false;
  recompute();
  co_return;
}

// Works apart from the banner: it neither tests _underWay nor sets _failedLink, so the return
// value is the only report of failure.
QCoro::Task<bool> UpdateController::startRequired() {
  const QkLifeToken life = _life.token();
  auto asking = platform();
  std::shared_ptr<PlatformUpdate> p = co_await std::move(asking);
  if (!life) co_return false;
  try {
    if (!p) throw std::runtime_error("no platform update");
    auto starting = p->start(UpdateUrgency::immediate);
    UpdateStep step = co_await std::move(starting);
    co_return step.opened;
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("update: could not start the required update: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

std::optional<QString> UpdateController::whatsNewText(const QString& language) const {
  return _texts.textFor(language, _in.runningVersion);
}

}  // namespace qk
