/*
 * Hangs the session store and the authentication on a widget as a QObject child, so a screen finds
 * them by walking up its parents, with this machine's own storage and authentication as the
 * defaults.
 */
#include "account/screens/biometric_gate_scope.h"

#include <QWidget>

#include "core/platform/keychain_secure_storage.h"
#include "core/platform/local_auth.h"

namespace qk {

BiometricGateScope::BiometricGateScope(QWidget* host, SessionStore store, BiometricAuth* auth)
    : QObject(host), _store(std::move(store)), _auth(auth) {}

BiometricAuth& BiometricGateScope::auth() const {
  if (_auth) return *_auth;
  static LocalBiometricAuth local;
  return local;
}

void BiometricGateScope::setStore(SessionStore store) {
  _store = std::move(store);
  emit changed();
}

BiometricGateScope* BiometricGateScope::maybeOf(const QWidget* context) {
  // The context itself is looked at first, so the nearest scope wins; FindDirectChildrenOnly keeps
  // scopes in sibling subtrees out.
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* s = w->findChild<BiometricGateScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

SessionStore BiometricGateScope::storeFor(const QWidget* context, const std::optional<SessionStore>& explicitStore) {
  if (explicitStore) return *explicitStore;
  if (auto* scope = maybeOf(context)) return scope->store();
  static KeychainSecureStorage storage;
  return SessionStore(storage);
}

}  // namespace qk
