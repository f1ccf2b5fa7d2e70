#pragma once

// Hands the settings controller down the screen tree. The scope is attached
// to a widget; screens find the nearest one by walking up their parents,
// and every widget that looked it up repaints when the controller notifies.

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "qk_ui/theme/qk_density.h"

class QWidget;

namespace qk {

class SettingsController;

class SettingsScope : public QObject {
  Q_OBJECT
 public:
  // Attaches the scope to `host` (which owns it).
  SettingsScope(QWidget* host, SettingsController* controller);

  SettingsController* controller() const { return _controller; }
  // Carries another controller; dependants hear changed().
  void update(SettingsController* controller);

  // The nearest controller; throws StateError "SettingsScope missing above "
  // followed by the asking widget's class name.
  static SettingsController& of(QWidget* context);
  // The nearest controller, or none.
  static SettingsController* maybeOf(QWidget* context);
  // The nearest controller's density; standard below no scope.
  static QkDensity densityOf(QWidget* context);

 signals:
  void changed();

 private:
  static SettingsScope* nearest(const QWidget* context);
  void depend(QWidget* dependant);
  void listen();

  QPointer<SettingsController> _controller;
  QMetaObject::Connection _listening;
  QHash<QWidget*, QMetaObject::Connection> _dependants;
};

}  // namespace qk
