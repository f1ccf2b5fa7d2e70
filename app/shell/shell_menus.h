#pragma once

// The signed-in window's menus as plain data, the host that holds the
// published menus for the whole run, and the platform menu bar that shows
// them. On Linux the platform menu bar is a QMenuBar on the main window:
// global where the desktop offers one, otherwise at the top of the window.
// The shortcuts are bound once, by the window's own key bindings; the menu
// only shows them beside the items.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

class QMenuBar;

namespace qk {

// One key with its modifiers; `meta` is the primary modifier of the
// platform's own naming (Command on macOS).
struct ShellKey {
  Qt::Key key = Qt::Key_unknown;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  QKeySequence sequence() const;
  bool operator==(const ShellKey&) const = default;
};

// The primary-modifier activator of a key: Command on macOS, Control elsewhere.
ShellKey shellPrimaryKey(Qt::Key key);
// "Ctrl", "Cmd", "Alt" and "Shift" as set, then the key, joined by "+".
QString shortcutLabel(const ShellKey& key);

struct ShellMenuAction {
  QString label;
  std::function<void()> onSelected;  // none: shown disabled
  std::optional<ShellKey> shortcut;
  QString key;
};
struct ShellMenuDivider {};
using ShellMenuEntry = std::variant<ShellMenuAction, ShellMenuDivider>;

struct ShellMenu {
  QString label;
  QList<ShellMenuEntry> entries;
  QString key;
};

class ShellMenuHost : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const QList<ShellMenu>& menus() const { return _menus; }
  bool active() const { return _active; }
  const QObject* owner() const { return _owner; }
  const QString& signature() const { return _signature; }
  bool isDisposed() const { return _disposed; }

  void publish(const QObject* owner, QList<ShellMenu> menus, bool active);
  void withdraw(const QObject* owner);
  void dispose();

  static QString signatureOf(const QList<ShellMenu>& menus, bool active);

 signals:
  void changed();

 private:
  QList<ShellMenu> _menus;
  bool _active = true;
  QPointer<const QObject> _owner;
  bool _ownerSet = false;
  QString _signature;
  bool _disposed = false;
};

// Fills `bar` with the application menu and one menu per ShellMenu; items
// act only while `active`. Dividers at the ends or side by side leave no
// empty group.
void fillShellMenuBar(QMenuBar* bar, const QList<ShellMenu>& menus, const QString& appName, const QString& quitLabel,
                      bool active);

// Wraps the application's navigator; installs the platform menu bar with
// the published menus, and with the application menu alone while none are.
class ShellMenuBarHost : public QWidget {
  Q_OBJECT
 public:
  ShellMenuBarHost(ShellMenuHost* host, QString appName, QWidget* child, QWidget* parent = nullptr);
  QMenuBar* menuBar() const { return _bar; }
  QWidget* child() const { return _child; }

 private:
  void _sync();
  bool _published() const;
  QPointer<ShellMenuHost> _host;
  QString _appName;
  QWidget* _child;
  QMenuBar* _bar = nullptr;
};

}  // namespace qk
