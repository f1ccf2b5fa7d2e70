#pragma once

// "/login": login and password, "Log in", and one note that says why the
// user is here. Signs in through Connection::submitLogin and follows the
// session state only while its own attempt is in flight; moving on is the
// root state's business.
//
// Created by the route table as
//   new LoginScreen(pendingLoginNotice /* taken once */, brandPackOrNull)
// below the ConnectionScope (and the BiometricGateScope for the store).
// navigateTo(path) asks for "/reset-password", "/open-demo" or
// "/update-required"; exitRequested() is the route's exit ("Close app").

#include "core/routing/login_notice.h"
#include <QMetaObject>
#include <memory>
#include <optional>

#include "core/connection/screens/gate_parts.h"
#include "core/secure_screen.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Connection;
class QkButton;
class QkTextInput;
class QkTextView;
class TextWithTip;
struct BrandPack;


class LoginScreen : public GateScreen {
  Q_OBJECT
 public:
  enum class Phase {
    idle,
    submitting,
    wrongCredentials,
    expired,
    rateLimited,
    networkDown,
    updateRequired,
    storeUnreadable,
    temporaryId,
    deleted,
  };

  // `brand` may be null and must outlive the screen.
  explicit LoginScreen(LoginNotice notice = {}, const BrandPack* brand = nullptr, QWidget* parent = nullptr);
  ~LoginScreen() override;

  Phase phase() const { return _phase; }
  bool fieldsEnabled() const { return _phase != Phase::submitting; }
  void submit();

  QkTextInput* loginField() const { return _login; }
  QkTextInput* passwordField() const { return _password; }
  QkButton* logInButton() const { return _logIn; }
  // The note of the phase; none in idle and submitting.
  QWidget* note() const;
  QString noteText() const;

 signals:
  void navigateTo(const QString& path);
  void exitRequested();

 protected:
  void build(QVBoxLayout* column) override;
  void showEvent(QShowEvent* e) override;

 private:
  void onConnectionState();
  void stopListening();
  void setPhase(Phase phase);
  void buildNote(QVBoxLayout* column);
  // The phase's note, in the language in force, on the same widgets.
  void syncNote();
  void syncEnabled();

  SensitiveScreen _sensitive;
  LoginNotice _notice;
  const BrandPack* _brand;
  Phase _phase = Phase::idle;
  bool _asked = false;
  Connection* _connection = nullptr;
  QMetaObject::Connection _listener;
  QkTextInput* _login = nullptr;
  QkTextInput* _password = nullptr;
  QkButton* _logIn = nullptr;
  QWidget* _note = nullptr;
  TextWithTip* _noteWithTip = nullptr;  // the wrong-credentials note
  QkTextView* _noteText = nullptr;      // every other note
  GateSelectableText* _support = nullptr;  // none without a support contact
  QkButton* _retry = nullptr;
  QkButton* _getUpdate = nullptr;
  bool _cleared = false;
  bool _focusedOnce = false;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
