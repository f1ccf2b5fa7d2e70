#pragma once

// "/two-factor": the 6-digit code of an authenticator app, or a recovery
// code, handed to Connection::submitMfaCode; follows the session state
// until connected, rejected or the network fails. Leaving is the root
// state's business.
//
// Created by the route table as
//   new VerifyScreen(std::nullopt, brandPackOrNull)
// below the ConnectionScope (and the BiometricGateScope for the store).
// exitRequested() is the route's exit ("Back to login", to "/login").

#include <QMetaObject>
#include <optional>

#include "account/screens/mfa_parts.h"
#include "account/session_store.h"
#include "core/secure_screen.h"

namespace qk {

class Connection;
class QkButton;
class MfaHeading;

enum class VerifyPhase { entering, checking, wrong, networkDown };

// Complete when, without whitespace and hyphens, exactly 10 characters remain.
bool recoveryCodeComplete(const QString& text);

class VerifyScreen : public MfaFrame {
  Q_OBJECT
 public:
  // `brand` may be null and must outlive the screen.
  explicit VerifyScreen(std::optional<SessionStore> sessionStore = std::nullopt, const BrandPack* brand = nullptr,
                        QWidget* parent = nullptr);
  ~VerifyScreen() override;

  VerifyPhase phase() const { return _phase; }
  bool recoveryMode() const { return _recovery; }
  const std::optional<QString>& lastCode() const { return _lastCode; }
  void send(const QString& code);

  MfaCodeField* codeField() const { return _codeField; }
  MfaCodeField* recoveryField() const { return _recoveryField; }
  QkButton* recoverySubmit() const { return _recoverySubmit; }
  QkButton* toggleButton() const { return _toggle; }
  QkButton* retryButton() const { return _retry; }
  QkButton* exitButton() const { return _exit; }
  QWidget* checkingLine() const { return _checking; }
  QWidget* networkLine() const { return _network; }
  QWidget* recoveryHint() const { return _hint; }
  QString lostLine() const;

 signals:
  void exitRequested();

 protected:
  void buildContent(QVBoxLayout* column, bool isPhone) override;
  QWidget* topAction(bool isPhone) override;

 private:
  void onConnectionState();
  void stopFollowing();
  void clearWrong();
  void toggleRecovery();
  void setPhase(VerifyPhase phase);
  void sync();

  SensitiveScreen _sensitive;
  std::optional<SessionStore> _sessionStore;
  VerifyPhase _phase = VerifyPhase::entering;
  bool _recovery = false;
  std::optional<QString> _lastCode;
  Connection* _connection = nullptr;
  QMetaObject::Connection _listener;

  MfaHeading* _digitsHeading = nullptr;
  MfaHeading* _recoveryHeading = nullptr;
  MfaCodeField* _codeField = nullptr;
  MfaCodeField* _recoveryField = nullptr;
  QWidget* _checking = nullptr;
  QWidget* _network = nullptr;
  QkButton* _retry = nullptr;
  QkButton* _recoverySubmit = nullptr;
  QWidget* _hint = nullptr;
  QkButton* _toggle = nullptr;
  QkButton* _exit = nullptr;
  QWidget* _lost = nullptr;
};

}  // namespace qk
