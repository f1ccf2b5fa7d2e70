/*
 * Checks how widgets reach the settings controller through a scope placed above them, and how
 * reduced-motion readings travel to the controller through a follower widget. The follower passes
 * readings on from the event loop, so those checks have to pump events before they look.
 */
#include "settings/settings_scope.h"

#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/connection/connection_scope.h"
#include "settings/reduce_motion_follower.h"
#include "settings/settings_controller_fixture.h"

namespace qk::test {
namespace {

class SettingsScopeTest : public SettingsControllerFixture {};

TEST_F(SettingsScopeTest, ScreensFindTheNearestControllerAndRepaintOnChange) {
  QWidget lone;
  EXPECT_EQ(SettingsScope::maybeOf(&lone), nullptr);
  // Without a scope the density has a fallback, while of() throws and names the widget's class.
  EXPECT_EQ(SettingsScope::densityOf(&lone), QkDensity::standard);
  try {
    SettingsScope::of(&lone);
    ADD_FAILURE() << "no scope, no controller";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "SettingsScope missing above QWidget");
  }

  makeController();
  QWidget root;
  auto* scope = new SettingsScope(&root, controller.get());
  // A plain widget sits between the screen and the root, so the lookup has to climb more than one
  // parent.
  auto* screen = new QWidget(new QWidget(&root));
  EXPECT_EQ(&SettingsScope::of(screen), controller.get());
  QSignalSpy changed(scope, &SettingsScope::changed);
  controller->setDensity(QkDensity::compact);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(SettingsScope::densityOf(screen), QkDensity::compact);
}

TEST_F(SettingsScopeTest, ReduceMotionFollowerPassesEveryReadingOnAfterItsEvent) {
  makeController();
  QSignalSpy rate(&controller->displayRate(), &ObservableBase::changed);
  // Made without a parent: the follower adopts it, so resetting the follower deletes it too.
  auto* child = new QWidget;
  auto follower = std::make_unique<ReduceMotionFollower>(*controller, child);
  EXPECT_EQ(follower->child(), child);
  EXPECT_EQ(child->parentWidget(), follower.get());

  // On and off again within one event: both readings go on, each later.
  QkMotion::setReduceMotion(true);
  QkMotion::setReduceMotion(false);
  EXPECT_EQ(rate.count(), 0);
  pump(20);
  EXPECT_EQ(rate.count(), 2);
  EXPECT_EQ(controller->displayRate().value(), SettingsDisplayRate::live);

  // Gone before its event: nothing is passed on.
  QkMotion::setReduceMotion(true);
  // Destroyed while a reading is still waiting for its event.
  follower.reset();
  pump(20);
  EXPECT_EQ(controller->displayRate().value(), SettingsDisplayRate::live);
}

}  // namespace
}  // namespace qk::test
