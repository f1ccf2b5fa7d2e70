#pragma once

// Two guards around the application's navigator: one closes open pop-up
// menus when the theme switches between light and dark and tells screens
// about the switch; the other watches the navigator and puts a route back
// when its stack has run empty.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>

#include "core/routing/gate_routes.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

// Notifies (changed) after each light/dark switch.
class ThemeChanges : public QObject {
  Q_OBJECT
 signals:
  void changed();
};

class ThemeChangeScope {
 public:
  // The nearest CloseMenusOnTheme's notifier, or none.
  static ThemeChanges* maybeOf(const QWidget* place);
};

class CloseMenusOnTheme : public QWidget {
  Q_OBJECT
 public:
  // `child` is taken over and fills this widget.
  CloseMenusOnTheme(Navigator* navigator, QWidget* child, QWidget* parent = nullptr);
  ThemeChanges* changes() const { return _changes; }

 private:
  void _onTheme();
  void _closeMenus();

  QPointer<Navigator> _navigator;
  ThemeChanges* _changes;
  std::optional<QkBrightness> _brightness;
};

class NavigationSafetyNet : public NavigatorObserver {
 public:
  using Log = std::function<void(const QString&)>;
  static constexpr int kEventLimit = 10;

  explicit NavigationSafetyNet(std::function<void()> restore, Log log = {});
  ~NavigationSafetyNet() override;

  // Makes this the navigator's only observer.
  void attach(Navigator* navigator);

  void didPush(const QString* route, const QString* previous) override;
  void didPop(const QString* route, const QString* previous) override;
  void didRemove(const QString* route, const QString* previous) override;
  void didReplace(const QString* newRoute, const QString* oldRoute) override;

  QStringList events() const { return QStringList(_events.begin(), _events.end()); }
  static QString _name(const QString* route);

 private:
  void _record(const QString& text);
  void _check();

  std::function<void()> _restore;
  Log _log;
  std::deque<QString> _events;
  bool _checkScheduled = false;
  QPointer<Navigator> _navigator;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
