#include "qk_ui/components/qk_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_chip.h"
#include "qk_ui/components/qk_pressable.h"

namespace qk {

namespace {

class PressableAccessible : public QAccessibleWidget {
 public:
  explicit PressableAccessible(QWidget* w, QAccessible::Role role = QAccessible::Button)
      : QAccessibleWidget(w, role) {
    if (w->metaObject()->indexOfSignal("tapped()") >= 0) addControllingSignal(QStringLiteral("tapped()"));
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (auto* b = qobject_cast<QkButton*>(widget())) s.disabled = !b->isActionEnabled();
    // Pressables drawn from an owner's state (trade tiles) report it here.
    if (widget()->property("_qk_disabled").toBool()) s.disabled = true;
    // Collapsible parts (the symbol information's title bar) say whether open.
    const QVariant expanded = widget()->property(kQkExpanded);
    if (expanded.isValid()) {
      s.expandable = true;
      s.expanded = expanded.toBool();
      s.collapsed = !expanded.toBool();
    }
    if (auto* c = qobject_cast<QkChip*>(widget())) {
      s.checkable = true;
      s.checked = c->isSelected();
    }
    // Widgets drawn from a selected or checked flag of their own (tool
    // buttons, tabs, check lines) say so through these properties.
    const QVariant selected = widget()->property(kQkSelected);
    if (selected.isValid()) {
      s.selectable = true;
      s.selected = selected.toBool();
    }
    const QVariant checked = widget()->property(kQkChecked);
    if (checked.isValid()) {
      s.checkable = true;
      s.checked = checked.toBool();
    }
    return s;
  }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* p = qobject_cast<QkPressable*>(object)) {
    // Inline links are announced as links, every other pressable as a button.
    const bool link = p->property("_qk_link").toBool();
    return new PressableAccessible(p, link ? QAccessible::Link : QAccessible::Button);
  }
  if (auto* w = qobject_cast<QWidget*>(object);
      w && (w->property(kQkSelected).isValid() || w->property(kQkExpanded).isValid())) {
    return new PressableAccessible(w);
  }
  return nullptr;
}

}  // namespace

void qkInstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(factory);
}

namespace {
// Installed with the library, before any interface of a widget can be made
// (an interface made before would stay the plain one).
const bool kInstalled = [] {
  qkInstallAccessibility();
  return true;
}();
}  // namespace

}  // namespace qk
