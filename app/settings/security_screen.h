#pragma once

// The Security pane: what is known of two-step verification for the
// current account, setting it up (the enrolment screen) or switching it off
// (a dialog asking for a current or recovery code), biometric unlock of
// this device, and, when the host gives the action, Change password. The
// same pane stands alone as the SecurityScreen page.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/platform/local_auth.h"
#include "settings/mfa_known.h"
#include "settings/security_api.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "settings/security_parts.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class BiometricAuth;
class QkTextView;
class SessionStore;
class SettingsController;
class SettingsSubScreen;

class SecurityContent : public QWidget {
  Q_OBJECT
 public:
  // `controller` may be null: the nearest SettingsScope's (which may be absent too).
  SecurityContent(SettingsController* controller, std::function<void()> changePassword, QWidget* parent = nullptr);
  ~SecurityContent() override;

  std::optional<bool> biometricOn() const { return _biometricOn; }
  bool busy() const { return _busy; }
  std::optional<QString> twoStepMessage() const;
  std::optional<QString> biometricMessage() const;
  MfaKnown mfaKnown() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  struct Parts;
  void start();
  void build();
  void _refresh();
  SettingsController* _controller() const;
  QCoro::Task<void> _readBiometric();
  QCoro::Task<void> _setBiometric(bool on);
  QCoro::Task<void> _setUp();
  QCoro::Task<void> _turnOff();

  QPointer<SettingsController> _given;
  std::function<void()> _changePassword;
  bool _started = false;
  std::shared_ptr<SessionStore> _store;
  BiometricAuth* _auth = nullptr;
  std::unique_ptr<BiometricAuth> _ownAuth;
  std::shared_ptr<MfaSwitchApi> _switch;
  std::optional<bool> _biometricOn;
  bool _busy = false;
  std::optional<BiometricResult> _biometricRefusal;  // why the last switch-on did not happen
  bool _twoStepOff = false;                          // a switch-off was just confirmed
  std::unique_ptr<Parts> _parts;
  QkFrameUpdate _update;
  QkLifetime _life;  // last: ends before the other members go
};

// The pane as a page of its own, titled "Security", with Back.
class SecurityScreen : public QWidget {
  Q_OBJECT
 public:
  SecurityScreen(SettingsController* controller, std::function<void()> changePassword, QWidget* parent = nullptr);
  SecurityContent* content() const { return _content; }

  // Shows the page over the nearest navigator (else the window) for
  // `controller`, without Change password; finishes when it is closed.
  static QCoro::Task<void> open(QWidget* context, SettingsController* controller);

 signals:
  void closed();

 private:
  SettingsSubScreen* _frame;
  SecurityContent* _content;
};

// Shows `page` over the nearest navigator (else the window), kept at its
// size, until the page is deleted.
void coverAsPage(QWidget* context, QWidget* page);
// Hides a page shown by coverAsPage and deletes it after the event being
// handled; anything else is left alone.
void closeCoveringPage(QWidget* page);
// The pages shown by coverAsPage over the nearest navigator of `context`
// (else its window) and visible now, lowest first.
QList<QWidget*> shownCoveringPages(QWidget* context);
// Pops the nearest navigator to its first route, closing every page shown
// over it by coverAsPage.
void popToFirstRoute(QWidget* context);
// Opens two-step enrolment as a page; true when enrolment was finished.
QCoro::Task<bool> openEnrollScreen(QWidget* context);

}  // namespace qk
