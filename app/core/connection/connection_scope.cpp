#include "core/connection/connection_scope.h"

#include <QWidget>

namespace qk {

ConnectionScope::ConnectionScope(QWidget* host, Members members)
    : QObject(host), _members(std::move(members)) {}

void ConnectionScope::update(Members members) {
  const bool notify = members.connection != _members.connection || members.updateLink != _members.updateLink ||
                      members.preLogin != _members.preLogin;
  _members = std::move(members);
  if (notify) emit changed();
}

ConnectionScope* ConnectionScope::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* s = w->findChild<ConnectionScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

ConnectionScope& ConnectionScope::of(const QWidget* context) {
  if (auto* s = maybeOf(context)) return *s;
  const char* type = context ? context->metaObject()->className() : "null";
  throw StateError(std::string("ConnectionScope missing above ") + type);
}

PreLoginUpdates* ConnectionScope::preLoginOf(const QWidget* context) {
  auto* s = maybeOf(context);
  return s ? s->preLogin() : nullptr;
}

}  // namespace qk
