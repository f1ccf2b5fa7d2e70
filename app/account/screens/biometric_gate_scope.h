#pragma once

// The scope the root state places above every screen: the session store and
// the local authentication. Sign-in screens find the store through
// storeFor; the unlock gate also takes the authentication from here.
//
// Created by the root state as
//   new BiometricGateScope(rootWidget, sessionStore, &biometricAuth)

#include <QObject>
#include <optional>

#include "account/session_store.h"

class QWidget;

namespace qk {

class BiometricAuth;

class BiometricGateScope : public QObject {
  Q_OBJECT
 public:
  // Attaches the scope to `host` (which owns it). `auth` is not owned and
  // may be null: LocalBiometricAuth over this machine's platform.
  BiometricGateScope(QWidget* host, SessionStore store, BiometricAuth* auth = nullptr);

  const SessionStore& store() const { return _store; }
  BiometricAuth& auth() const;
  // A new store; dependants hear changed().
  void setStore(SessionStore store);

  static BiometricGateScope* maybeOf(const QWidget* context);
  // The explicit store when given, else the scope's, else the default store
  // (this machine's secure storage, persistence always on).
  static SessionStore storeFor(const QWidget* context, const std::optional<SessionStore>& explicitStore = {});

 signals:
  void changed();

 private:
  SessionStore _store;
  BiometricAuth* _auth;
};

}  // namespace qk
