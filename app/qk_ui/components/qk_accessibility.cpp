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
  explicit PressableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {
    addControllingSignal(QStringLiteral("tapped()"));
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (auto* b = qobject_cast<QkButton*>(widget())) s.disabled = !b->isActionEnabled();
    if (auto* c = qobject_cast<QkChip*>(widget())) {
      s.checkable = true;
      s.checked = c->isSelected();
    }
    return s;
  }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* p = qobject_cast<QkPressable*>(object)) return new PressableAccessible(p);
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
