#pragma once

// The settings view of the signed-in window.
//
// Use: the shell creates a SettingsView over its body (the view covers it
// and sits on top) below a SettingsScope (required) and, for texts, a
// LocalizationScope. `SettingsView::open(section)` shows it on a section,
// starting a fresh view state; `close()` hides it and drops that state;
// the 32 × 32 close control ("settings-close") closes it too. The inputs
// (account and log-out actions, optional reset-layout action, the symbol
// list, brand pack, public-demo flag, version) are given once with
// `setInputs` and used by every view opened afterwards.
//
// SettingsScreen is the view itself (section list on the left, the pane on
// the right); it has no close control of its own.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "brand/brand_pack.h"
#include "core/observable.h"
#include "qk/v0/market.pb.h"
#include "settings/settings_save.h"
#include "qk_ui/components/qk_lifetime.h"

class QScrollArea;
class QVBoxLayout;

namespace qk {

class AppLocalizations;
class LocalizationScope;
class SettingsController;
class QkIconButton;

using SymbolList = std::shared_ptr<const std::vector<v0::SymbolBrief>>;

struct SettingsScreenInputs {
  std::function<void()> onAccount;
  std::function<void()> onLogOut;
  std::function<void()> onResetLayout;           // empty: no Layout row
  Observable<SymbolList>* symbols = nullptr;      // the connection's symbol list
  std::optional<BrandPack> brand;
  bool publicDemo = false;
  QString appVersion;
  // Opens a link in the system browser; openExternalLink when empty.
  std::function<QCoro::Task<bool>(QString)> openLink;
  // Shows the licence notices page; the kit's licence page when empty.
  std::function<void(QWidget* context)> openLicences;
};

class SettingsAppearancePane;
class SettingsAboutPane;
class QkFrameUpdate;

// The view is built once per section: a settings, profile, saved-accounts
// or symbol-list change updates the shown pane's controls in place (at most
// once a frame), and a language or numbers-font change re-applies their
// texts in place, so focus, scroll, typing and a press in flight survive.
// Only opening another section makes that section's pane.
class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  SettingsScreen(SettingsSection section, SettingsScreenInputs inputs, QWidget* parent);
  ~SettingsScreen() override;

  SettingsSection section() const { return _section; }
  void showSection(SettingsSection section);
  std::optional<SettingsSave> themeOutcome() const { return _themeOutcome; }
  std::optional<SettingsSave> languageOutcome() const { return _languageOutcome; }
  std::optional<QString> failedLink() const { return _failedLink; }
  QWidget* pane() const { return _pane; }
  // Applies a pending change now (normally at the next frame).
  void syncNow();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  friend struct SettingsScreenTasks;
  friend class SettingsAppearancePane;
  friend class SettingsAboutPane;
  struct NavParts;
  void buildNav();
  // The list's state after a change, in place.
  void syncNav();
  // The list's texts in the language now in force, in place.
  void retextNav(const AppLocalizations& l);
  // The login the Delete account entry offers to delete, or none.
  std::optional<QString> deleteAccountLogin() const;
  // Makes the pane of the shown section (on opening and on navigation).
  void makePane();
  bool apiAccessOff() const;
  void openChangePassword();
  void chooseTheme(bool light);
  void chooseLanguage(int index);
  void openLink(const QString& link);
  SettingsController& controller() const;

  SettingsSection _section;
  SettingsScreenInputs _inputs;
  std::optional<SettingsSave> _themeOutcome;
  std::optional<SettingsSave> _languageOutcome;
  std::optional<QString> _failedLink;
  uint64_t _linkGeneration = 0;
  std::unique_ptr<QkFrameUpdate> _update;
  QWidget* _nav = nullptr;
  QVBoxLayout* _navList = nullptr;
  // The list's items, made once and updated in place.
  std::unique_ptr<NavParts> _navParts;
  QScrollArea* _scroll = nullptr;
  QWidget* _pane = nullptr;
  QPointer<SettingsAppearancePane> _appearance;
  QPointer<SettingsAboutPane> _about;
  QkLifetime _life;  // last: ends before the other members go
};

// The overlay that holds a SettingsScreen over the shell's body.
class SettingsView : public QWidget {
  Q_OBJECT
 public:
  // Covers `body` (a child of it, kept at its size); hidden until opened.
  explicit SettingsView(QWidget* body);
  void setInputs(SettingsScreenInputs inputs);
  void open(SettingsSection section);
  void close();
  bool isOpen() const { return _screen != nullptr; }
  SettingsScreen* screen() const { return _screen; }
  QkIconButton* closeControl() const { return _close; }

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  SettingsScreenInputs _inputs;
  QPointer<SettingsScreen> _screen;
  QkIconButton* _close = nullptr;
};

// Keeps `scope` on the controller's interface language: now and whenever
// the controller notifies. The connection lives as long as `scope`.
void followAppLocale(LocalizationScope& scope, SettingsController& controller);

}  // namespace qk
