/*
 * Tells whether a widget or one of its ancestors has a WindowBannerScope as a direct child,
 * searching from the widget upwards.
 */
#include "core/widgets/window_banner_scope.h"

#include <QWidget>

namespace qk {

WindowBannerScope::WindowBannerScope(QWidget* host) : QObject(host) {}

bool WindowBannerScope::covers(const QWidget* place) {
  for (const QWidget* w = place; w != nullptr; w = w->parentWidget()) {
    if (w->findChild<WindowBannerScope*>(QString(), Qt::FindDirectChildrenOnly)) return true;
  }
  return false;
}

}  // namespace qk
