#include "shell/shell_menus.h"
#include "l10n/texts_at.h"

#include <QApplication>
#include <QMenu>
#include <QKeySequence>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "shell/shell_texts.h"

namespace qk {

QKeySequence ShellKey::sequence() const {
  Qt::KeyboardModifiers mods;
#ifdef Q_OS_MACOS
  // Qt's Ctrl is Command on macOS and its Meta the Control key.
  if (control) mods |= Qt::MetaModifier;
  if (meta) mods |= Qt::ControlModifier;
#else
  if (control) mods |= Qt::ControlModifier;
  if (meta) mods |= Qt::MetaModifier;
#endif
  if (shift) mods |= Qt::ShiftModifier;
  if (alt) mods |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(mods, key));
}

ShellKey shellPrimaryKey(Qt::Key key) {
#ifdef Q_OS_MACOS
  return ShellKey{.key = key, .meta = true};
#else
  return ShellKey{.key = key, .control = true};
#endif
}

namespace {
QString keyName(Qt::Key key) {
  switch (key) {
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Escape: return QStringLiteral("Esc");
    case Qt::Key_Delete: return QStringLiteral("Del");
    default: return QKeySequence(key).toString(QKeySequence::PortableText);
  }
}
}  // namespace

QString shortcutLabel(const ShellKey& k) {
  QStringList parts;
  if (k.control) parts << QStringLiteral("Ctrl");
  if (k.meta) parts << QStringLiteral("Cmd");
  if (k.alt) parts << QStringLiteral("Alt");
  if (k.shift) parts << QStringLiteral("Shift");
  parts << keyName(k.key);
  return parts.join(QLatin1Char('+'));
}

// ---- ShellMenuHost ----

QString ShellMenuHost::signatureOf(const QList<ShellMenu>& menus, bool active) {
  QStringList lines{active ? QStringLiteral("true") : QStringLiteral("false")};
  for (const ShellMenu& menu : menus) {
    lines << menu.label;
    for (const ShellMenuEntry& entry : menu.entries) {
      if (const auto* a = std::get_if<ShellMenuAction>(&entry)) {
        lines << a->label + QLatin1Char('|') + (a->shortcut ? shortcutLabel(*a->shortcut) : QString()) +
                     QLatin1Char('|') + (a->onSelected ? QStringLiteral("true") : QStringLiteral("false"));
      } else {
        lines << QStringLiteral("-");
      }
    }
  }
  return lines.join(QLatin1Char('\n'));
}

void ShellMenuHost::publish(const QObject* owner, QList<ShellMenu> menus, bool active) {
  if (_disposed) return;
  const QString signature = signatureOf(menus, active);
  if (_ownerSet && _owner == owner && signature == _signature) return;
  _owner = owner;
  _ownerSet = owner != nullptr;
  _menus = std::move(menus);
  _active = active;
  _signature = signature;
  emit changed();
}

void ShellMenuHost::withdraw(const QObject* owner) {
  if (_disposed || !_ownerSet || _owner != owner) return;
  _owner = nullptr;
  _ownerSet = false;
  _menus.clear();
  _signature.clear();
  QTimer::singleShot(0, this, [this] {
    if (!_disposed) emit changed();
  });
}

void ShellMenuHost::dispose() {
  _disposed = true;
  _menus.clear();
}

// ---- the platform menu bar ----

void fillShellMenuBar(QMenuBar* bar, const QList<ShellMenu>& menus, const QString& appName, const QString& quitLabel,
                      bool active) {
  // The menus of the last fill go with their items; one may still be open
  // while its item runs, so it goes later and can no longer be found.
  const QList<QMenu*> old = bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  bar->clear();
  for (QMenu* m : old) {
    m->setObjectName(QString());
    m->menuAction()->setObjectName(QString());
    m->deleteLater();
  }
  // The application menu: quit only, hide and show all belong to macOS.
  QMenu* app = bar->addMenu(appName);
  app->setObjectName(QStringLiteral("menu-app"));
  QAction* quit = app->addAction(quitLabel);
  quit->setObjectName(QStringLiteral("menu-app-quit"));
  quit->setMenuRole(QAction::QuitRole);
  // The platform's Quit key (Ctrl+Q on Linux) is the item's own: the key
  // and the menu quit by one road.
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (quitKeys.isEmpty()) quitKeys << QKeySequence(Qt::CTRL | Qt::Key_Q);
  quit->setShortcuts(quitKeys);
  QObject::connect(quit, &QAction::triggered, qApp, [] { QApplication::closeAllWindows(); });
  for (const ShellMenu& menu : menus) {
    QMenu* m = bar->addMenu(menu.label);
    m->setObjectName(menu.key);
    m->menuAction()->setObjectName(menu.key);
    bool groupHasItems = false;
    bool separatorDue = false;
    for (const ShellMenuEntry& entry : menu.entries) {
      if (const auto* a = std::get_if<ShellMenuAction>(&entry)) {
        if (separatorDue) m->addSeparator();
        separatorDue = false;
        groupHasItems = true;
        // The shortcut is shown, not bound: the window's own bindings act.
        QString text = a->label;
        if (a->shortcut) text += QLatin1Char('\t') + shortcutLabel(*a->shortcut);
        QAction* item = m->addAction(text);
        item->setObjectName(a->key);
        item->setMenuRole(QAction::NoRole);
        const bool enabled = active && a->onSelected;
        item->setEnabled(enabled);
        if (enabled) QObject::connect(item, &QAction::triggered, item, a->onSelected);
      } else if (groupHasItems) {
        groupHasItems = false;
        separatorDue = true;
      }
    }
  }
}

ShellMenuBarHost::ShellMenuBarHost(ShellMenuHost* host, QString appName, QWidget* child, QWidget* parent)
    : QWidget(parent), _host(host), _appName(std::move(appName)), _child(child) {
  setObjectName(QStringLiteral("shell-menu-bar-host"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  child->setParent(this);
  layout->addWidget(child);
  if (_host) connect(_host, &ShellMenuHost::changed, this, [this] { _sync(); });
  // Fills the bar now. Later, a published shell republishes in the new
  // language itself; the default bar's Quit follows here.
  qkBindTexts(this, [this](const AppLocalizations&) {
    if (!_bar || !_published()) _sync();
  });
}

bool ShellMenuBarHost::_published() const {
  return _host && !_host->isDisposed() && !_host->menus().isEmpty();
}

void ShellMenuBarHost::_sync() {
  // The bar stays while nothing is published, holding the application menu
  // alone as the platform's default bar does, so the window below it never
  // moves between the gate screens and the shell.
  const bool published = _published();
  if (!_bar) {
    _bar = new QMenuBar(this);
    _bar->setObjectName(QStringLiteral("shell-platform-menu-bar"));
    layout()->setMenuBar(_bar);
  }
  fillShellMenuBar(_bar, published ? _host->menus() : QList<ShellMenu>{}, _appName,
                   textsAt(this).shellMenuQuit(_appName), !published || _host->active());
}

}  // namespace qk
