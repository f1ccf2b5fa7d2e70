/*
 * Finds the settings controller for a widget by walking up its parents to the first one that holds
 * a SettingsScope as a direct child. A lookup that finds a controller also registers the asking
 * widget, so a later changed() makes it lay out and repaint. update() swaps the controller and
 * moves the one connection over to it.
 */
#include "settings/settings_scope.h"

#include <QWidget>
#include <string>

#include "core/connection/connection_scope.h"
#include "settings/settings_controller.h"

namespace qk {

SettingsScope::SettingsScope(QWidget* host, SettingsController* controller)
    : QObject(host), _controller(controller) {
  listen();
}

void SettingsScope::listen() {
  // The first call has an empty handle, which disconnects nothing; later calls cut off the former
  // controller.
  disconnect(_listening);
  if (_controller) _listening = connect(_controller, &SettingsController::changed, this, &SettingsScope::changed);
}

void SettingsScope::update(SettingsController* controller) {
  if (controller == _controller) return;
  _controller = controller;
  listen();
  emit changed();
}

SettingsScope* SettingsScope::nearest(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* s = w->findChild<SettingsScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

void SettingsScope::depend(QWidget* dependant) {
  // One connection per widget, however often it asks.
  if (!dependant || _dependants.contains(dependant)) return;
  _dependants.insert(dependant, connect(this, &SettingsScope::changed, dependant, [dependant] {
                       dependant->updateGeometry();
                       dependant->update();
                     }));
  // The key is a raw pointer, so it must go with the widget: a new widget at the same address
  // could not register otherwise.
  connect(dependant, &QObject::destroyed, this, [this, dependant] { _dependants.remove(dependant); });
}

SettingsController* SettingsScope::maybeOf(QWidget* context) {
  SettingsScope* scope = nearest(context);
  if (!scope || !scope->_controller) return nullptr;
  scope->depend(context);
  return scope->_controller;
}

SettingsController& SettingsScope::of(QWidget* context) {
  if (auto* controller = maybeOf(context)) return *controller;
  const char* type = context ? context->metaObject()->className() : "null";
  throw StateError(std::string("SettingsScope missing above ") + type);
}

QkDensity SettingsScope::densityOf(QWidget* context) {
  auto* controller = maybeOf(context);
  return controller ? controller->density() : QkDensity::standard;
}

}  // namespace qk
