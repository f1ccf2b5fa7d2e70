#pragma once

#include <QString>
#include <QWidget>

#include "l10n/app_localizations.h"

class QLabel;

namespace qk {

class QkButton;
class QkFieldMessage;
class QkTextView;

// Progress of logging in to the new demo account.
enum class SignupLoginPhase { idle, loggingIn, failed };

struct SignupDoneCardSpec {
  QString login;              // the new account's login number
  bool wide = true;
  double buttonHeight = 44;   // the form's submit button
  double buttonTextSize = 15;
  double textScale = 1.0;     // the interface's text scale
  bool loginCopied = false;   // "Copy" was pressed earlier on this screen
};

// The card that replaces the sign-up form once the demo account exists:
// the login number with a copy button, a note and "Log in now". Logging in
// is the screen's work: the card asks for it with logInNowPressed().
class SignupDoneCard : public QWidget {
  Q_OBJECT
 public:
  SignupDoneCard(const AppLocalizations& l10n, const SignupDoneCardSpec& spec, QWidget* parent = nullptr);

  void setPhase(SignupLoginPhase phase);
  // The form's new layout (wide or narrow, its button size) on the same card.
  void setSizes(bool wide, double buttonHeight, double buttonTextSize);
  const SignupDoneCardSpec& spec() const { return _spec; }
  SignupLoginPhase phase() const { return _phase; }
  bool loginCopied() const { return _copied; }
  // True when the copy button stands under the number (large text).
  bool copyUnderNumber() const;

  QLabel* loginView() const { return _login; }
  QkButton* copyButton() const { return _copy; }
  QkButton* logInButton() const { return _logIn; }
  QkFieldMessage* failureView() const { return _failure; }

 signals:
  void logInNowPressed();
  void loginCopiedChanged();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void copyLogin();
  void syncCopy();
  void syncPhase();
  void fitLogin();

  SignupDoneCardSpec _spec;
  SignupLoginPhase _phase = SignupLoginPhase::idle;
  bool _copied = false;
  QWidget* _mark = nullptr;
  QkTextView* _title = nullptr;
  QLabel* _login = nullptr;
  QkButton* _copy = nullptr;
  QkButton* _logIn = nullptr;
  QkFieldMessage* _failure = nullptr;
};

}  // namespace qk
