/*
 * Maps a trading moment to a feel and the feel to a platform effect, then plays it if the checks
 * in Haptics::fire() pass. HapticsScope gives a widget subtree its own Haptics instance; lookups
 * that find none fall back to the shared standard one.
 */
#include "core/haptics.h"

#include "core/log.h"
#include "core/platform/app_lifecycle.h"

#include <QWidget>
#include <exception>

namespace qk {

namespace {

bool appInForeground() {
  const AppLifecycle* lifecycle = AppLifecycle::current();
  // Without a lifecycle object the application counts as in front, so feedback is not blocked.
  if (!lifecycle) return true;
  switch (lifecycle->state()) {
    case AppLifecycle::State::unknown:
    case AppLifecycle::State::resumed:
    case AppLifecycle::State::inactive:
      return true;
    case AppLifecycle::State::hidden:
    case AppLifecycle::State::paused:
    case AppLifecycle::State::detached:
      return false;
  }
  return true;
}

QCoro::Task<void> platformHaptic(HapticFeel feel) {
  return performHapticFeedback(platformHapticEffectOf(feel));
}

// Feedback is best effort: a player that fails is not the caller's concern.
QCoro::Task<void> playQuietly(Haptics::Play play, HapticFeel feel) {
  try {
    co_await play(feel);
  } catch (...) {
  }
}

}  // namespace

// First half of the mapping; platformHapticEffectOf() is the second. A filled order becomes light
// and then lightImpact.
HapticFeel hapticFeelOf(HapticMoment moment) {
  switch (moment) {
    case HapticMoment::marginCallOrStopOut: return HapticFeel::strong;
    case HapticMoment::orderFilled: return HapticFeel::light;
    case HapticMoment::orderRefused: return HapticFeel::medium;
    case HapticMoment::priceAlert: return HapticFeel::medium;
    case HapticMoment::swipePastClose: return HapticFeel::tick;
    case HapticMoment::lineDropped: return HapticFeel::tick;
    case HapticMoment::closeChipPick: return HapticFeel::tick;
  }
  return HapticFeel::tick;
}

PlatformHapticEffect platformHapticEffectOf(HapticFeel feel) {
  switch (feel) {
    case HapticFeel::strong: return PlatformHapticEffect::heavyImpact;
    case HapticFeel::medium: return PlatformHapticEffect::mediumImpact;
    case HapticFeel::light: return PlatformHapticEffect::lightImpact;
    case HapticFeel::tick: return PlatformHapticEffect::selectionClick;
  }
  return PlatformHapticEffect::selectionClick;
}

// Without a platform argument macOS is assumed, on which fire() plays nothing. An empty `enabled`
// gets no default, and fire() treats it as switched off.
Haptics::Haptics(Enabled enabled, Platform platform, InForeground inForeground, Play play)
    : _enabled(std::move(enabled)),
      _platform(platform ? std::move(platform) : Platform([] { return TargetPlatform::macOS; })),
      _inForeground(inForeground ? std::move(inForeground) : InForeground(appInForeground)),
      _play(play ? std::move(play) : Play(platformHaptic)) {}

void Haptics::fire(HapticMoment moment) const {
  try {
    if (!_enabled || !_enabled()) return;
    // The desktop build plays nothing.
    if (_platform() == TargetPlatform::macOS) return;
    // Elsewhere a moment is felt only while the application is in front.
    if (!_inForeground()) return;
    // The task is not awaited, so fire() returns without waiting for the effect to end. A later
    // failure could not reach the catch below, which is why playQuietly() swallows it.
    playQuietly(_play, hapticFeelOf(moment));
  } catch (const std::exception& e) {
    logLine(QStringLiteral("haptics: WARNING: ") + QString::fromUtf8(e.what()));
  }
}

// No platform is passed, so the macOS default applies and fire() on this instance stops at the
// platform check.
const std::shared_ptr<const Haptics>& Haptics::standard() {
  static const std::shared_ptr<const Haptics> instance =
      std::make_shared<const Haptics>([] { return true; });
  return instance;
}

// The host becomes the QObject parent: it deletes the scope with itself, and of() finds the scope
// among its direct children.
HapticsScope::HapticsScope(QWidget* host, std::shared_ptr<const Haptics> haptics)
    : QObject(host), _haptics(std::move(haptics)) {}

void HapticsScope::setHaptics(std::shared_ptr<const Haptics> haptics) {
  // Compares pointers, not settings: another instance that behaves the same still emits the
  // signal.
  if (haptics == _haptics) return;
  _haptics = std::move(haptics);
  emit hapticsChanged();
}

const Haptics& HapticsScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* scope = w->findChild<HapticsScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      // A scope holding a null pointer is passed over and the search goes on with the parent.
      if (scope->_haptics) return *scope->_haptics;
    }
  }
  return *Haptics::standard();
}

}  // namespace qk
