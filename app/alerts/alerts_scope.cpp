#include "alerts/alerts_scope.h"

#include <QWidget>

namespace qk {

AlertsScope::AlertsScope(QWidget* host) : QObject(host) { setObjectName(QStringLiteral("alerts-scope")); }

AlertsScope* AlertsScope::maybeOf(const QWidget* place) {
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    if (auto* s = w->findChild<AlertsScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

void AlertsScope::setUnreadCount(int count) {
  count = std::max(0, count);
  if (count == _unread) return;
  _unread = count;
  emit changed();
}

}  // namespace qk
