#pragma once

// "/open-demo": opens a demo account before anyone has signed in. Loads the
// brand's demo options, collects the form, hands the request to the
// process-wide sign-up outbox and follows its status; once the account
// exists it shows the done card, whose "Log in now" signs in to the new
// account through the one Connection.
//
// Created by the route table as
//   new SignupScreen(sharedSignupOutboxOrNull, sharedSignupApiOrNull, brandPackOrNull)
// below the ConnectionScope (connection and pre-login updates), the
// SavedAccountsScope and the BiometricGateScope (the session store).
// navigateTo(path) asks for "/login" (Back), "/limited-notice" (sign-ups
// paused; only while something listens to navigateTo, else the paused
// banner stays) or "/update-required-before-login" (the version is refused).

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "account/account_option_tiles.h"
#include "account/signup/signup_outbox.h"
#include "account/signup_done_card.h"
#include "qk_ui/components/qk_lifetime.h"

class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace qk {

class AppLocalizations;
class Connection;
class CountryField;
class PasswordChecklist;
class QkBanner;
class QkButton;
class QkTag;
class QkTextInput;
class QkTextView;
class SignupTermsBox;
class TextWithTip;
struct BrandPack;

// The e-mail shape the form asks for, of an already trimmed text.
bool signupEmailShape(const QString& email);

class SignupScreen : public QWidget {
  Q_OBJECT
 public:
  // `outbox` and `api` null: no sign-up in this process. `brand` may be null.
  // All three must outlive the screen.
  SignupScreen(SignupOutbox* outbox, SignupApi* api, const BrandPack* brand, QWidget* parent = nullptr);
  ~SignupScreen() override;

  const DemoOptionsState& options() const { return _options; }
  const std::optional<QString>& country() const { return _country; }
  void setCountry(const QString& code);
  const QString& groupId() const { return _groupId; }
  const std::optional<int64_t>& deposit() const { return _deposit; }
  bool tried() const { return _tried; }
  bool termsTicked() const;
  bool termsBoxApplies() const;
  SignupLoginPhase loginPhase() const { return _loginPhase; }
  bool wide() const { return _wide; }

  void submit();
  void logInNow();

  QkTextInput* nameField() const { return _name; }
  QkTextInput* emailField() const { return _email; }
  QkTextInput* passwordField() const { return _password; }
  QkTextInput* passwordAgainField() const { return _again; }
  QkButton* submitButton() const { return _submit; }
  SignupDoneCard* doneCard() const { return _card; }

 signals:
  void navigateTo(const QString& path);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void attach();
  void loadOptions();
  QCoro::Task<void> loadOptionsNow();
  QCoro::Task<void> askVersion();
  void onOutboxStatus();
  SignupStatus status() const;
  // The result whose done card shows: the kept one, else the outbox's.
  std::shared_ptr<const v0::SignupResult> shownResult() const;
  bool busy() const;
  bool sending() const;
  bool packHasTermsLink() const;
  std::optional<QString> emailError() const;
  std::optional<QString> passwordError() const;
  std::optional<QString> passwordAgainError() const;
  std::optional<QString> countryError() const;
  void pickCountry();
  void openDocument(const QString& link);
  void toggleTerms();
  void back();
  void onConnectionState();
  void stopListening();
  void rememberAsDemo(const v0::SignupResult& result);

  void buildFrame();
  void applyTexts(const AppLocalizations& l);
  void buildForm();
  void buildBanners(QVBoxLayout* column);
  void placePasswords();
  void sync();
  void syncBody();
  void syncCountry();
  void syncTerms();
  void syncBanner();

  // One status banner, made with the form and shown while its status lasts.
  struct StatusBanner {
    QWidget* root = nullptr;  // the banner, or the banner with its tip
    QkBanner* banner = nullptr;
    QkButton* button = nullptr;
    TextWithTip* tip = nullptr;
  };

  SignupOutbox* _outbox;
  SignupApi* _api;
  const BrandPack* _brand;
  bool _attached = false;
  DemoOptionsState _options{DemoOptionsState::Phase::loading, false, {}};
  std::optional<QString> _country;
  QString _groupId;
  std::optional<int64_t> _deposit;
  QString _termsVersion;
  std::optional<QString> _tickedTermsVersion;
  bool _termsRefused = false;
  std::optional<QString> _failedLink;
  bool _versionAsked = false;
  bool _tried = false;
  bool _loginCopied = false;
  SignupLoginPhase _loginPhase = SignupLoginPhase::idle;
  std::shared_ptr<const v0::SignupResult> _keptResult;
  Connection* _connection = nullptr;
  QMetaObject::Connection _connectionListener;
  QMetaObject::Connection _outboxListener;
  bool _wide = true;

  QScrollArea* _scroll = nullptr;
  QWidget* _bodyCard = nullptr;
  QVBoxLayout* _bodyColumn = nullptr;
  QWidget* _form = nullptr;
  QkButton* _backButton = nullptr;
  QkTag* _tag = nullptr;
  QkTextView* _title = nullptr;
  TextWithTip* _subtitle = nullptr;
  SignupDoneCard* _card = nullptr;
  std::shared_ptr<const v0::SignupResult> _cardFor;
  QkTextInput* _name = nullptr;
  QkTextInput* _email = nullptr;
  QkTextInput* _password = nullptr;
  QkTextInput* _again = nullptr;
  PasswordChecklist* _checklist = nullptr;
  QGridLayout* _passwords = nullptr;
  CountryField* _countryField = nullptr;
  AccountOptionTiles* _choices = nullptr;
  SignupTermsBox* _terms = nullptr;
  QWidget* _bannerBox = nullptr;
  QList<std::pair<QString, StatusBanner>> _banners;  // by key
  QkButton* _submit = nullptr;
  QWidget* _note = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
