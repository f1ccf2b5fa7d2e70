/*
 * Closes pop-up menus when the theme's brightness changes, and puts a route back when the
 * navigator is left with none. Both parts react to a notification but do their work from a zero
 * timer, after the current call stack has unwound. The safety net also keeps a bounded list of
 * recent navigation events, which it logs before calling the restore callback.
 */
#include "shell/navigation_guards.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

#include "core/log.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

// ---- theme change ----

ThemeChanges* ThemeChangeScope::maybeOf(const QWidget* place) {
  // The search starts at the place itself, so the nearest enclosing guard wins. The returned
  // object is a child of that guard and dies with it.
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    if (auto* guard = qobject_cast<const CloseMenusOnTheme*>(w)) return guard->changes();
  }
  return nullptr;
}

CloseMenusOnTheme::CloseMenusOnTheme(Navigator* navigator, QWidget* child, QWidget* parent)
    : QWidget(parent), _navigator(navigator), _changes(new ThemeChanges) {
  _changes->setParent(this);
  setObjectName(QStringLiteral("close-menus-on-theme"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  qkOnThemeChange(this, [this] { _onTheme(); });
  _onTheme();
}

void CloseMenusOnTheme::_onTheme() {
  const QkBrightness now = QkStyleContext::theme(this).brightness();
  const std::optional<QkBrightness> before = _brightness;
  // Stored before the early return, so the constructor's call just records the starting
  // brightness, and a theme change that keeps the brightness closes nothing.
  _brightness = now;
  if (!before || *before == now) return;
  QTimer::singleShot(0, this, [this] {
    _closeMenus();
    emit _changes->changed();
  });
}

void CloseMenusOnTheme::_closeMenus() {
  // Pop-up menus and drop-down lists close; the kit's dialogs and sheets
  // (and whatever lies beneath them) stay.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    // A popup still active after close() would otherwise keep this loop running forever.
    if (QApplication::activePopupWidget() == popup) break;
  }
  if (!_navigator) return;
  if (QkRouteStack* stack = QkRouteStack::of(_navigator->window())) {
    while (QkRoute* top = stack->top()) {
      if (top->kind() == QkRoute::Kind::dialog || top->kind() == QkRoute::Kind::sheet) break;
      top->dismiss();
    }
  }
}

// ---- navigation safety net ----

NavigationSafetyNet::NavigationSafetyNet(std::function<void()> restore, Log log)
    : _restore(std::move(restore)), _log(log ? std::move(log) : Log([](const QString& l) { logLine(l); })) {}

NavigationSafetyNet::~NavigationSafetyNet() {
  // Queued checks hold a raw this and test the life token first; ending it here turns them into
  // no-ops.
  _life.end();
  if (_navigator && _navigator->observer() == this) _navigator->setObserver(nullptr);
}

void NavigationSafetyNet::attach(Navigator* navigator) {
  _navigator = navigator;
  if (navigator) navigator->setObserver(this);
}

QString NavigationSafetyNet::_name(const QString* route) {
  if (!route) return QStringLiteral("nothing");
  QString name = *route;
  // The cut falls at whichever of ? and # comes first and is -1 when neither occurs:
  // "/run?seed=5#top" is logged as "/run".
  const int cut = [&] {
    const int q = name.indexOf(u'?');
    const int h = name.indexOf(u'#');
    if (q < 0) return h;
    if (h < 0) return q;
    return std::min(q, h);
  }();
  if (cut >= 0) name = name.left(cut);
  if (name.isEmpty()) name = QStringLiteral("PageRoute");
  return name.left(60);
}

void NavigationSafetyNet::didPush(const QString* route, const QString* previous) {
  _record(QStringLiteral("push ") + _name(route) + QStringLiteral(" over ") + _name(previous));
}
void NavigationSafetyNet::didPop(const QString* route, const QString* previous) {
  _record(QStringLiteral("pop ") + _name(route) + QStringLiteral(" back to ") + _name(previous));
}
void NavigationSafetyNet::didRemove(const QString* route, const QString* previous) {
  _record(QStringLiteral("remove ") + _name(route) + QStringLiteral(" above ") + _name(previous));
}
void NavigationSafetyNet::didReplace(const QString* newRoute, const QString* oldRoute) {
  _record(QStringLiteral("replace ") + _name(oldRoute) + QStringLiteral(" with ") + _name(newRoute));
}

void NavigationSafetyNet::_record(const QString& text) {
  // Skips the ten date characters and the T, keeping hours to milliseconds, such as 12:34:56.789.
  const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).mid(11, 12);
  _events.push_back(time + QStringLiteral(" ") + text);
  while (int(_events.size()) > kEventLimit) _events.pop_front();
  // A burst of events shares one check, which runs after the burst, so a pop followed at once by a
  // push does not count as empty.
  if (_checkScheduled) return;
  _checkScheduled = true;
  const QkLifeToken life = _life.token();
  QTimer::singleShot(0, [this, life] {
    if (life) _check();
  });
}

void NavigationSafetyNet::_check() {
  // Cleared first, so that navigation events raised by the restore below can schedule a fresh
  // check.
  _checkScheduled = false;
  if (!_navigator) return;
  if (_navigator->depth() > 0) return;
  _log(QStringLiteral("NAVIGATOR EMPTY: the app had no route; putting one back. The last %1 navigation events, "
                      "oldest first:")
           .arg(_events.size()));
  for (const QString& e : _events) _log(QStringLiteral("nav: ") + e);
  // Exceptions are caught here because Qt does not support throwing through its event loop.
  try {
    if (_restore) _restore();
  } catch (const std::exception& e) {
    _log(QStringLiteral("NAVIGATOR EMPTY: could not restore a route: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    _log(QStringLiteral("NAVIGATOR EMPTY: could not restore a route: unknown error"));
  }
}

}  // namespace qk
