#pragma once

// "/unlock": confirms the user with local authentication, then resumes the
// stored session with its refresh token. While it is shown the root state
// routes only on Connected; every other terminal state is routed from here.
//
// Created by the route table as
//   new BiometricGate(brandPackOrNull)
// below the ConnectionScope and the BiometricGateScope (store and
// authentication). leave(path, notice) asks for the gate a terminal state
// calls for, with the values for the next login screen; exitRequested() is
// the route's exit ("Log in with password", to "/login").

#include <QMetaObject>
#include <memory>
#include <qcoro/qcorotask.h>

#include "account/screens/login_screen.h"
#include "core/connection/screens/gate_parts.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Connection;
class QkButton;
struct BrandPack;

enum class UnlockPhase { prompting, failed, unavailable, noSession, connecting, networkDown };

class BiometricGate : public GateScreen {
  Q_OBJECT
 public:
  // `brand` may be null and must outlive the screen.
  explicit BiometricGate(const BrandPack* brand = nullptr, QWidget* parent = nullptr);
  ~BiometricGate() override;

  UnlockPhase phase() const { return _phase; }
  bool promptShowing() const { return _promptShowing; }
  QkButton* unlockButton() const { return _unlock; }
  QkButton* passwordButton() const { return _password; }
  GateStatusLine* statusLine() const { return _status; }

 signals:
  void leave(const QString& path, const qk::LoginNotice& notice);
  void exitRequested();

 protected:
  void build(QVBoxLayout* column) override;
  void showEvent(QShowEvent*) override;

 private:
  QCoro::Task<> unlock();
  void release(const QString& refreshToken);
  void onConnectionState();
  void setPhase(UnlockPhase phase);
  void sync();

  const BrandPack* _brand;
  UnlockPhase _phase = UnlockPhase::prompting;
  bool _promptShowing = false;
  bool _unlocking = false;
  bool _started = false;
  Connection* _connection = nullptr;
  QMetaObject::Connection _listener;
  QkButton* _unlock = nullptr;
  QkButton* _password = nullptr;
  GateStatusLine* _status = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
