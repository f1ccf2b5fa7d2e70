#pragma once

// Turning on two-step verification for the signed-in account.
//
// Inputs: the connection of the nearest ConnectionScope (looked up when the
// screen is first shown or first sends), the file-saving operation handed
// on to the recovery codes (saveCodesFile by default) and the clock that
// dates that file.
// Exit: left(enrolled). enrolled is true only after "Done" on the recovery
// codes; "Back" (disabled while a code is being checked) leaves with false.
// While the recovery codes show there is no way back.
//
// Steps: the current password, then the key as a QR code and as grouped
// text with a concealed copy, then the first 6-digit code, then the
// recovery codes. The screen keeps its content out of screenshots while it
// exists.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/mfa/mfa_api.h"
#include "account/mfa/recovery_codes_screen.h"
#include "core/secure_screen.h"
#include "qk_ui/components/qk_lifetime.h"

class QLabel;
class QVBoxLayout;

namespace qk {

class AppLocalizations;
class Clock;
class QkButton;
class QkTextInput;
class QrView;
class RecoveryCodesScreen;

class MfaCodeField;
class MfaFrame;
class MfaHeading;
class MfaHint;
class MfaStatusLine;

enum class EnrollPhase { password, loading, loadFailed, ready, confirming, codes };

class EnrollScreen : public QWidget {
  Q_OBJECT
 public:
  explicit EnrollScreen(QWidget* parent = nullptr, SaveCodesFile saveFile = {}, Clock* clock = nullptr);
  ~EnrollScreen() override;

  EnrollPhase phase() const { return _phase; }
  const std::optional<MfaChallenge>& challenge() const { return _challenge; }
  const std::optional<MfaFailure>& failure() const { return _failure; }
  const QStringList& codes() const { return _codes; }
  bool copied() const { return _copied; }
  bool copyFailed() const { return _copyFailed; }
  // The recovery-codes screen while the phase is codes, else none.
  RecoveryCodesScreen* recoveryScreen() const { return _recovery; }

  // The Base32 key in groups of four joined by one space.
  static QString grouped(const QString& secret);

 signals:
  void left(bool enrolled);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  MfaApi& api();
  QString _failureText(MfaFailure failure) const;
  void _submitPassword();
  void _confirm();
  void _copyKey();
  void _exit();
  QCoro::Task<void> _start();
  QCoro::Task<void> confirmNow();
  QCoro::Task<void> copyNow();
  void _copyDone(bool ok);
  void sync();
  void build();
  void showCodes();

  SensitiveScreen _sensitive;
  SaveCodesFile _saveFile;
  Clock* _clock;
  bool _phone;
  std::unique_ptr<MfaApi> _api;
  EnrollPhase _phase = EnrollPhase::password;
  std::optional<MfaChallenge> _challenge;
  std::optional<MfaFailure> _failure;
  QStringList _codes;
  bool _copied = false;
  bool _copyFailed = false;

  MfaFrame* _frame = nullptr;
  QkButton* _topExit = nullptr;
  QWidget* _mark = nullptr;
  MfaHeading* _headingPassword = nullptr;
  MfaHeading* _headingKey = nullptr;
  QWidget* _passwordBlock = nullptr;
  QkTextInput* _password = nullptr;
  QkButton* _continue = nullptr;
  MfaStatusLine* _loading = nullptr;
  QWidget* _loadFailedBlock = nullptr;
  MfaStatusLine* _loadFailedLine = nullptr;
  QWidget* _retryBlock = nullptr;
  QkButton* _retry = nullptr;
  QWidget* _keyBlock = nullptr;
  QrView* _qr = nullptr;
  QLabel* _key = nullptr;
  QkButton* _copyKeyButton = nullptr;
  QWidget* _copyFailedBlock = nullptr;
  MfaCodeField* _code = nullptr;
  QWidget* _confirmFailedBlock = nullptr;
  MfaStatusLine* _confirmFailedLine = nullptr;
  QWidget* _checkingBlock = nullptr;
  QkButton* _confirmButton = nullptr;
  MfaHint* _codeHint = nullptr;
  QWidget* _bottomExitBlock = nullptr;
  QkButton* _bottomExit = nullptr;
  QPointer<RecoveryCodesScreen> _recovery;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
