#include "qk_ui/components/qk_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_chip.h"
#include "qk_ui/components/qk_painted_parts_accessible.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_segmented.h"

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
  // A kit pressable is pressed as a click at its middle does it (its tap
  // runs on the release of a press that began on it).
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (qobject_cast<QkPressable*>(widget()) && widget()->isEnabled() && !state().disabled)
      names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name != pressAction() || !qobject_cast<QkPressable*>(widget())) {
      QAccessibleWidget::doAction(name);
      return;
    }
    if (state().disabled) return;
    QPointer<QWidget> w = widget();
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    if (!w) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
  }
};

// A segmented control: one container labelled with its semantic label, each
// segment a button of its own, selected when chosen.
QAccessibleInterface* segmentedAccessible(QkSegmented* track) {
  QPointer<QkSegmented> guard(track);
  QkPaintedParts parts;
  parts.count = [guard] { return guard ? guard->segmentCount() : 0; };
  parts.part = [guard](int i) {
    QkPaintedPart part;
    if (!guard) return part;
    part.role = QAccessible::Button;
    part.name = guard->segmentLabel(i);
    part.state.selectable = true;
    part.state.selected = guard->selected() == i;
    part.state.focused = guard->hasFocus() && guard->focusedIndex() == i;
    part.state.disabled = !guard->choosable() || !guard->isEnabled();
    const QList<QRectF> rects = guard->segmentRects();
    if (i < rects.size()) part.rect = rects[i].toAlignedRect();
    part.press = [guard, i] {
      if (guard) guard->choose(i);
    };
    return part;
  };
  return new QkPaintedPartsAccessible(track, QAccessible::Grouping, std::move(parts));
}

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* track = qobject_cast<QkSegmented*>(object)) return segmentedAccessible(track);
  if (auto* p = qobject_cast<QkPressable*>(object)) {
    // Inline links are announced as links, every other pressable as a button.
    const bool link = p->property("_qk_link").toBool();
    return new PressableAccessible(p, link ? QAccessible::Link : QAccessible::Button);
  }
  if (auto* w = qobject_cast<QWidget*>(object);
      w && (w->property(kQkSelected).isValid() || w->property(kQkExpanded).isValid())) {
    return new PressableAccessible(w);
  }
  if (auto* w = qobject_cast<QWidget*>(object); w && w->property(kQkRole).isValid())
    return new QAccessibleWidget(w, QAccessible::Role(w->property(kQkRole).toInt()));
  return nullptr;
}

}  // namespace

void qkInstallAccessibility() {
  // Qt's own widget factory, installed with the application, answers for a
  // widget class without a meta-object of its own before any factory that
  // came earlier: once the application exists ours goes in again, so it is
  // asked first.
  static bool afterApplication = false;
  if (afterApplication) return;
  // A factory is kept once: out and in again moves it to the end.
  QAccessible::removeFactory(factory);
  QAccessible::installFactory(factory);
  afterApplication = QCoreApplication::instance() != nullptr;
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
