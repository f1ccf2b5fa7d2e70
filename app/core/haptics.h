#pragma once

#include "core/platform/haptic_feedback.h"

#include <QObject>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QWidget;

namespace qk {

// How a moment feels.
enum class HapticFeel { strong, medium, light, tick };

// The trading moments that can be felt.
enum class HapticMoment {
  marginCallOrStopOut,
  orderFilled,
  orderRefused,
  priceAlert,
  swipePastClose,
  lineDropped,
  closeChipPick,
};

enum class TargetPlatform { macOS, iOS, android, other };

HapticFeel hapticFeelOf(HapticMoment moment);
PlatformHapticEffect platformHapticEffectOf(HapticFeel feel);

// Haptic feedback by moment. fire() asks `enabled` first (the vibration
// preference); on macOS, the desktop build's platform, nothing is played.
class Haptics {
 public:
  using Enabled = std::function<bool()>;
  using Platform = std::function<TargetPlatform()>;
  using InForeground = std::function<bool()>;
  using Play = std::function<QCoro::Task<void>(HapticFeel)>;

  // Platform macOS, the application's lifecycle as the foreground test and
  // the platform's haptic effects as the player unless given.
  explicit Haptics(Enabled enabled, Platform platform = {}, InForeground inForeground = {},
                   Play play = {});

  void fire(HapticMoment moment) const;

  // The instance used where no HapticsScope is above: always enabled.
  static const std::shared_ptr<const Haptics>& standard();

 private:
  Enabled _enabled;
  Platform _platform;
  InForeground _inForeground;
  Play _play;
};

// Hands one Haptics down a widget tree: attached to its host widget, found
// by walking up the parents.
class HapticsScope : public QObject {
  Q_OBJECT
 public:
  HapticsScope(QWidget* host, std::shared_ptr<const Haptics> haptics);

  const std::shared_ptr<const Haptics>& haptics() const { return _haptics; }
  // Tells dependants only when a different instance is given.
  void setHaptics(std::shared_ptr<const Haptics> haptics);

  // The Haptics of the nearest scope at or above `widget`, else the
  // standard instance.
  static const Haptics& of(const QWidget* widget);

 signals:
  void hapticsChanged();

 private:
  std::shared_ptr<const Haptics> _haptics;
};

}  // namespace qk
