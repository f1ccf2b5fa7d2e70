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
    addControllingSignal(QStringLiteral("tapped()"));
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (auto* b = qobject_cast<QkButton*>(widget())) s.disabled = !b->isActionEnabled();
    // Pressables drawn from an owner's state (trade tiles) report it here.
    if (widget()->property("_qk_disabled").toBool()) s.disabled = true;
    // Collapsible parts (the symbol information's title bar) say whether open.
    const QVariant expanded = widget()->property("_qk_expanded");
    if (expanded.isValid()) {
      s.expandable = true;
      s.expanded = expanded.toBool();
      s.collapsed = !expanded.toBool();
    }
    if (auto* c = qobject_cast<QkChip*>(widget())) {
      s.checkable = true;
      s.checked = c->isSelected();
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
  return nullptr;
}

}  // namespace

void qkInstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(factory);
}

}  // namespace qk
