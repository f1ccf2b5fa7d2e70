/*
 * Holds the pointers to the alert services for a widget subtree and finds them again from any
 * widget below. Replacing a member and a change in the notifications controller come out as the
 * same changed signal, so dependants need one connection.
 */
#include "alerts/alerts_scope.h"

#include <QWidget>

#include "notifications/notifications_controller.h"

namespace qk {

AlertsScope::AlertsScope(QWidget* host) : AlertsScope(host, Members{}) {}

AlertsScope::AlertsScope(QWidget* host, Members members) : QObject(host), _members(members) {
  setObjectName(QStringLiteral("alerts-scope"));
  _follow();
}

AlertsScope* AlertsScope::maybeOf(const QWidget* place) {
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    // Direct children only, so a scope in a sibling's subtree is not taken; the nearest one going
    // up wins.
    if (auto* s = w->findChild<AlertsScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

void AlertsScope::update(Members members) {
  if (members.store == _members.store && members.notifications == _members.notifications &&
      members.push == _members.push && members.links == _members.links) {
    return;
  }
  _members = members;
  _follow();
  emit changed();
}

void AlertsScope::_follow() {
  // The old controller is let go first, or it would go on emitting changed after it was replaced.
  disconnect(_listening);
  if (_members.notifications) {
    _listening = connect(_members.notifications, &NotificationsController::changed, this, &AlertsScope::changed);
  }
}

int AlertsScope::unreadCount() const { return _members.notifications ? _members.notifications->unreadCount() : 0; }

}  // namespace qk
