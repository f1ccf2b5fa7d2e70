#pragma once

// The strip at the top of the signed-in window: the brand mark and name,
// the signed-in account as a pill that opens the account switcher, the
// connection and the notifications bell.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_lifetime.h"
#include "shell/shell_status_bar.h"

#include <QMenu>
class QScrollArea;
class QVBoxLayout;

namespace qk {

struct SavedAccount;
class QkTextView;
class SavedAccounts;

struct AccountSwitcherEntry {
  int64_t id = 0;
  QString label;
  std::optional<QString> login;
  std::optional<QString> currency;
  bool demo = false;
  bool current = false;
  bool removable = false;
};

struct AccountSwitcher {
  QList<AccountSwitcherEntry> entries;
  std::function<void(int64_t)> switchTo;
  std::function<void()> addAccount;
  std::function<void()> openAccount;
  std::function<void(int64_t)> remove;

  // The entries of the saved accounts for the current account id; none
  // when no list is offered or it could not be read.
  static std::optional<QList<AccountSwitcherEntry>> entriesOf(const SavedAccounts* accounts, int64_t currentId,
                                                              const class AppLocalizations& l);
  // Acts on a chosen menu value: −1 add, −2 open, below −3 remove the id
  // −v − 3, otherwise switch to that account unless it is current.
  void choose(int64_t value) const;
};

// The bell's spoken label and its badge text (empty: no badge).
QString shellBellLabel(const class AppLocalizations& l, int unread);
QString shellBellBadge(int unread);

struct ShellTitleRowParams {
  std::optional<QString> brandName;
  QString logoPath;
  ShellConnection connection;
  std::optional<int64_t> accountId;
  std::optional<QString> login;
  std::optional<QString> currency;
  bool demo = false;
  std::optional<AccountSwitcher> switcher;
  double inset = 0;
  // The bell, when alerts are offered: the unread count, the open flag and the toggle.
  struct Bell {
    int unread = 0;
    bool open = false;
    std::function<void()> onToggle;
  };
  std::optional<Bell> bell;
};

class ShellTitleRow : public QWidget {
  Q_OBJECT
 public:
  explicit ShellTitleRow(QWidget* parent = nullptr);
  void setParams(ShellTitleRowParams params);
  const ShellTitleRowParams& params() const { return _params; }
  // The open switcher menu, or null.
  QMenu* switcherMenu() const { return _menu; }
  void openSwitcher();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _apply();
  void _placeBadge();
  ShellTitleRowParams _params;
  QPointer<QMenu> _menu;
  QWidget* _brandMark = nullptr;
  QWidget* _nameBox = nullptr;
  QkTextView* _brandName = nullptr;
  QWidget* _filler = nullptr;
  QWidget* _pillBox = nullptr;
  QWidget* _pill = nullptr;
  QWidget* _demoTag = nullptr;
  QkTextView* _login = nullptr;
  QkTextView* _currency = nullptr;
  QWidget* _openMenu = nullptr;
  QWidget* _connectionIcon = nullptr;
  QkTextView* _connection = nullptr;
  QWidget* _bellBox = nullptr;
  QWidget* _bell = nullptr;
  QWidget* _badge = nullptr;
  // Last: ends before the other members go.
  QkLifetime _life;
};

// The body of the switcher menu: the accounts scroll under a height limit,
// the two actions below them stay in view.
class SwitcherMenuBody : public QWidget {
  Q_OBJECT
 public:
  SwitcherMenuBody(const QList<AccountSwitcherEntry>& entries, double screenHeight,
                   std::function<void(int64_t)> onValue, QWidget* parent = nullptr);
  QScrollArea* accounts() const { return _scroll; }
  QWidget* actions() const { return _actions; }
  double accountsMaxHeight() const;
  std::optional<double> measuredActions() const { return _measured; }
  // The estimate before the actions were laid out.
  static double estimatedActions(int items, double textScale);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _measure();
  double _screenHeight;
  QScrollArea* _scroll = nullptr;
  QWidget* _actions = nullptr;
  QVBoxLayout* _actionsLayout = nullptr;
  std::optional<double> _measured;
};

}  // namespace qk
