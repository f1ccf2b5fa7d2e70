/*
 * Checks which feel belongs to each moment and what Haptics::fire() asks before it plays one:
 * first the vibration setting, then the platform, then whether the app is in the foreground. Probe
 * supplies these parts as lambdas that count their calls, so a test can see where fire() stopped
 * as well as what was played. The scope test covers the other half, how a widget finds its Haptics
 * through its parents and falls back to the standard instance.
 */
#include "core/haptics.h"

#include "core/storage/fake_app_lifecycle.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

namespace qk {
namespace {

// The counts of 7 expected below are the length of this list, so a moment added here changes them
// too.
constexpr HapticMoment kAllMoments[] = {
    HapticMoment::marginCallOrStopOut, HapticMoment::orderFilled,   HapticMoment::orderRefused,
    HapticMoment::priceAlert,          HapticMoment::swipePastClose, HapticMoment::lineDropped,
    HapticMoment::closeChipPick,
};

// Counts what fire() asks of its parts.
struct Probe {
  bool enabled = true;
  TargetPlatform platform = TargetPlatform::macOS;
  bool foreground = true;
  int enabledCalls = 0;
  int platformCalls = 0;
  int foregroundCalls = 0;
  std::vector<HapticFeel> played;

  // The lambdas hold this probe by pointer, so it must outlive the Haptics and stay where it is.
  // In return, a field changed later is seen by the next fire().
  Haptics haptics() {
    return Haptics(
        [this] {
          ++enabledCalls;
          return enabled;
        },
        [this] {
          ++platformCalls;
          return platform;
        },
        [this] {
          ++foregroundCalls;
          return foreground;
        },
        [this](HapticFeel feel) -> QCoro::Task<void> {
          // Recorded during the call itself, so the feel is counted whether or not the returned
          // task is ever awaited.
          played.push_back(feel);
          return []() -> QCoro::Task<void> { co_return; }();
        });
  }
};

TEST(HapticsTest, MomentsHaveTheirFeelsAndFeelsTheirEffects) {
  const std::pair<HapticMoment, HapticFeel> feels[] = {
      {HapticMoment::marginCallOrStopOut, HapticFeel::strong},
      {HapticMoment::orderFilled, HapticFeel::light},
      {HapticMoment::orderRefused, HapticFeel::medium},
      {HapticMoment::priceAlert, HapticFeel::medium},
      {HapticMoment::swipePastClose, HapticFeel::tick},
      {HapticMoment::lineDropped, HapticFeel::tick},
      {HapticMoment::closeChipPick, HapticFeel::tick},
  };
  for (const auto& [moment, feel] : feels) EXPECT_EQ(hapticFeelOf(moment), feel) << int(moment);

  EXPECT_EQ(platformHapticEffectOf(HapticFeel::strong), PlatformHapticEffect::heavyImpact);
  EXPECT_EQ(platformHapticEffectOf(HapticFeel::medium), PlatformHapticEffect::mediumImpact);
  EXPECT_EQ(platformHapticEffectOf(HapticFeel::light), PlatformHapticEffect::lightImpact);
  EXPECT_EQ(platformHapticEffectOf(HapticFeel::tick), PlatformHapticEffect::selectionClick);
}

TEST(HapticsTest, WithVibrationOffNothingElseIsAsked) {
  Probe probe;
  probe.enabled = false;
  // A platform that could play, so that only the setting can be what stops it.
  probe.platform = TargetPlatform::iOS;
  const Haptics haptics = probe.haptics();
  for (HapticMoment m : kAllMoments) haptics.fire(m);
  EXPECT_EQ(probe.enabledCalls, 7);
  EXPECT_EQ(probe.platformCalls, 0);
  EXPECT_EQ(probe.foregroundCalls, 0);
  EXPECT_TRUE(probe.played.empty());
}

TEST(HapticsTest, OnTheDesktopNothingIsEverPlayed) {
  Probe probe;
  const Haptics haptics = probe.haptics();
  for (HapticMoment m : kAllMoments) haptics.fire(m);
  EXPECT_EQ(probe.platformCalls, 7);
  // The platform was asked 7 times and ended the matter there; the foreground question comes after
  // it.
  EXPECT_EQ(probe.foregroundCalls, 0);
  EXPECT_TRUE(probe.played.empty());

  // The standard parts: macOS and the real lifecycle; nothing to observe but
  // that firing is harmless.
  test::FakeAppLifecycle lifecycle;
  AppLifecycle::setCurrent(&lifecycle);
  for (HapticMoment m : kAllMoments) Haptics::standard()->fire(m);
  Haptics([] { return true; }).fire(HapticMoment::orderFilled);
  // The lifecycle is a local object, so the program-wide pointer to it is cleared before it goes
  // away.
  AppLifecycle::setCurrent(nullptr);
}

TEST(HapticsTest, ElsewhereTheFeelIsPlayedOnlyInTheForeground) {
  Probe probe;
  probe.platform = TargetPlatform::android;
  const Haptics haptics = probe.haptics();
  haptics.fire(HapticMoment::marginCallOrStopOut);
  haptics.fire(HapticMoment::lineDropped);
  // Changed after the Haptics was made. The light feel of orderFilled is therefore missing from
  // the played list, while the two earlier moments are in it.
  probe.foreground = false;
  haptics.fire(HapticMoment::orderFilled);
  EXPECT_EQ(probe.played, (std::vector<HapticFeel>{HapticFeel::strong, HapticFeel::tick}));
}

TEST(HapticsScopeTest, TheNearestScopeAnswersAndOutsideAnyTheStandardOne) {
  QWidget root;
  auto* middle = new QWidget(&root);
  auto* leaf = new QWidget(middle);
  const Haptics* standard = &HapticsScope::of(leaf);
  EXPECT_EQ(standard, Haptics::standard().get());
  EXPECT_EQ(&HapticsScope::of(nullptr), standard) << "the same instance every time";

  auto outer = std::make_shared<const Haptics>([] { return true; });
  auto inner = std::make_shared<const Haptics>([] { return false; });
  auto* rootScope = new HapticsScope(&root, outer);
  EXPECT_EQ(&HapticsScope::of(leaf), outer.get());
  // The scope on the middle widget hides the outer one for the leaf below it; the root, which lies
  // above, still gets the outer one.
  new HapticsScope(middle, inner);
  EXPECT_EQ(&HapticsScope::of(leaf), inner.get());
  EXPECT_EQ(&HapticsScope::of(&root), outer.get());

  int changes = 0;
  QObject::connect(rootScope, &HapticsScope::hapticsChanged, [&] { ++changes; });
  rootScope->setHaptics(outer);
  EXPECT_EQ(changes, 0) << "the same instance tells nobody";
  // Answers true just as outer does but is another object: the signal goes by instance, not by
  // behaviour.
  rootScope->setHaptics(std::make_shared<const Haptics>([] { return true; }));
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace qk
