#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_color_tokens.h"

class QWidget;

namespace qk {

class QkThemeController;

// Carries an AppTheme for a widget and everything below it. Kit widgets read
// the tokens at paint time, so changing the theme here repaints them all.
class QkThemeHost : public QObject {
  Q_OBJECT
 public:
  // Attaches a host to `widget` (replacing one already there).
  static QkThemeHost* install(QWidget* widget, const AppTheme& theme);
  // The host on `widget` itself, or none.
  static QkThemeHost* on(const QWidget* widget);
  // The nearest host on the widget or its parents, or none.
  static QkThemeHost* nearest(const QWidget* widget);

  const AppTheme& theme() const { return _theme; }
  void setTheme(const AppTheme& theme);
  // Shows `light` or `dark` as the controller names, now and on every change.
  void follow(QkThemeController* controller, const AppTheme& light, const AppTheme& dark);
  // Makes this host's theme the application's too: the theme of every widget
  // below no host (pop-ups and dialogs parented to the main window, windows of
  // their own) and the application palette (the platform's dialogs, stock
  // widgets in pop-ups). Undone when the host goes.
  void makeApplicationWide();
  bool applicationWide() const { return _applicationWide; }
  QWidget* widget() const;
  ~QkThemeHost() override;

 signals:
  void themeChanged();

 private:
  QkThemeHost(QWidget* widget, const AppTheme& theme);
  void applyToWidget();

  AppTheme _theme;
  QMetaObject::Connection _follow;
  bool _applicationWide = false;
};

// Lookup of the theme in force from any widget.
class QkStyleContext {
 public:
  QkStyleContext() = delete;
  // The tokens of the nearest host, else the application default theme.
  static const QkColorTokens& qk(const QWidget* place);
  // One colour role of the theme in force at `place`.
  static QColor color(const QWidget* place, QkColorRole role) { return qk(place).color(role); }
  static const AppTheme& theme(const QWidget* place);
  // True when a host above `place` carries a theme (screens outside the
  // brand theme check this before putting themselves under a neutral one).
  static bool hasTheme(const QWidget* place);
  static bool qkReduceMotion(const QWidget* place);

  // The theme of widgets below no host: the application-wide host's while
  // there is one (see QkThemeHost::makeApplicationWide), else initially the
  // neutral dark theme.
  static const AppTheme& defaultTheme();
  static void setDefaultTheme(const AppTheme& theme);
  // Notified whenever the default theme or any host's theme changes.
  static QObject* changeNotifier();
};

// Calls `onChange` whenever the theme in force at `widget` may have changed;
// the connection lives as long as `widget`.
void qkOnThemeChange(QWidget* widget, std::function<void()> onChange);

// Draws a stock widget's text (a QLabel's) in `role` of the theme in force
// at it, now and after every theme change.
void qkFollowTextRole(QWidget* widget, QkColorRole role);

}  // namespace qk
