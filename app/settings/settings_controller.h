#pragma once

// The one owner of everything the user can set: the device preferences and
// the connected account's settings, cached per server and account in
// settings.sqlite and written to the gateway with SetAccountSettings.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>

#include "core/observable.h"
#include "qk_ui/l10n/app_language.h"
#include "qk_ui/l10n/locale_id.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "settings/account_settings_value.h"
#include "qk_ui/components/display_rate_gate.h"
#include "settings/mfa_known.h"
#include "settings/number_font.h"
#include "settings/settings_db.h"
#include "settings/settings_save.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Connection;

namespace v0 {
class AccountSettings;
}

class SettingsController : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kWriteLimit{10000};

  // What the controller fixes for itself; tests replace them.
  struct Collaborators {
    SettingsDbOpening::Opener openDatabase;          // SettingsDb::openDefault
    std::function<int64_t()> nowUs;                  // the system clock, UTC µs
    std::function<QString()> newRequestId;           // a UUID version 4
    std::function<void()> rebuild;                   // rebuildEverything
    std::function<QList<LocaleId>()> platformLocales;  // LocaleId::platformPreferred
  };

  // `server` answers the server key (the gateway URL the connection dials).
  SettingsController(Connection& connection, QList<AppLanguage> languages,
                     std::function<QString()> server, QkThemeController& themeController,
                     Collaborators collaborators = {}, QObject* parent = nullptr);
  ~SettingsController() override;

  // ---- account settings (each write answers its outcome; only saved
  // changes anything local) ----
  QCoro::Task<SettingsSave> setOrderStyle(OrderStyle style, bool consent);
  QCoro::Task<SettingsSave> setConfirmAbove(int64_t volume);
  QCoro::Task<SettingsSave> setLocale(QString tag);
  // The interface language changes at once, whatever the gateway answers.
  QCoro::Task<SettingsSave> setLanguage(AppLanguage language);
  QCoro::Task<SettingsSave> setTheme(QkThemeMode mode);
  bool canWrite() const;
  OrderStyle orderStyle() const;
  const std::optional<AccountSettingsValue>& accountSettings() const { return _accountSettings; }
  int64_t accountId() const { return _accountId; }
  bool serverKnown() const { return _serverKnown; }

  // ---- device preferences ----
  void setDensity(QkDensity density);
  void setNumberFont(NumberFont font);
  void setDisplayRate(DisplayRate rate);
  void followReduceMotion(bool on);
  QkDensity density() const { return _density; }
  bool isPhone() const { return false; }
  NumberFont numberFont() const { return _numberFont; }
  const QString& languageTag() const { return _languageTag; }
  bool vibration() const { return _vibration; }
  std::optional<DisplayRate> displayRateChoice() const { return _displayRateChoice; }
  // The rate in force: the choice, else calm while reduce motion is on, else live.
  Observable<DisplayRate>& displayRate() { return _displayRate; }
  QkThemeController& themeController() const { return _themeController; }

  // ---- language ----
  // The offered interface languages, in order.
  const QList<AppLanguage>& languages() const { return _languages; }
  std::optional<LocaleId> appLocale() const;
  QString pushLanguageTag() const;

  // ---- what this run learned about the current account ----
  MfaKnown mfaKnown() const;
  void markMfa(MfaKnown known);
  bool apiAccessRefused() const;
  void markApiAccessRefused();

  // ---- other ----
  // The settings database, opened on first use; null when it cannot be opened.
  QCoro::Task<std::shared_ptr<SettingsDb>> database();
  QCoro::Task<void> forgetAccount(int64_t accountId);
  void dispose();
  bool isDisposed() const { return _disposed; }

  // The outcome of a theme send, shared by every caller that waits for it.
  struct SharedSave;

 signals:
  void changed();

 private:
  // What a continuation belongs to: the account (by generation) and server.
  struct Belonging {
    uint64_t account;
    QString server;
  };
  Belonging _belonging() const { return {_accountGeneration, _server()}; }
  bool _stillBelongs(const Belonging& b) const;

  QCoro::Task<void> _startupLoad();
  QCoro::Task<void> _loadAccountRow(int64_t accountId, Belonging belonging);
  void _onSession(bool fromStartup = false);
  void _onServer();
  void _onTheme();
  void _switchAccount(int64_t accountId);
  std::shared_ptr<SharedSave> _themeSyncNow(bool marking);
  QCoro::Task<void> _sendLoop(std::shared_ptr<SharedSave> outcome);
  QCoro::Task<SettingsSave> _write(v0::AccountSettings settings, std::optional<int64_t> confirmAbove);
  void _writeRow();
  void _storePref(const QString& key, const QString& value);
  void _makeFontCurrent(NumberFont font);
  void _recomputeDisplayRate();
  QString _currentThemeText() const;
  void _applyTheme(const QString& theme);
  AccountSettingsValue _current() const { return _accountSettings.value_or(AccountSettingsValue()); }
  void _notify();

  Connection& _connection;
  QList<AppLanguage> _languages;
  std::function<QString()> _server;
  QkThemeController& _themeController;
  Collaborators _with;
  SettingsDbOpening _opening;

  std::optional<AccountSettingsValue> _accountSettings;
  int64_t _accountId = 0;
  uint64_t _accountGeneration = 0;
  bool _serverKnown = false;
  bool _themeDirty = false;
  bool _applyingTheme = false;
  QkDensity _density = QkDensity::standard;
  NumberFont _numberFont = NumberFont::inter;
  QString _languageTag;
  bool _vibration = true;
  std::optional<DisplayRate> _displayRateChoice;
  bool _reduceMotion = false;
  Observable<DisplayRate> _displayRate{DisplayRate::live};
  std::map<int64_t, MfaKnown> _mfa;
  std::set<int64_t> _apiRefused;
  std::optional<QString> _lastSessionId;
  std::shared_ptr<SharedSave> _themeSync;
  std::shared_ptr<SharedSave> _runningSend;
  bool _rebuildScheduled = false;
  bool _disposed = false;
  QMetaObject::Connection _serverListening, _sessionListening, _themeListening;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
