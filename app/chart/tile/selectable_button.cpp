/*
 * Gives marked buttons an accessible interface that reports a selected state. The mark is a
 * dynamic property holding the state, so the factory recognises a button by it and the interface
 * reads it anew on each query.
 */
#include "chart/tile/selectable_button.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace qk {

namespace {

const char* const kSelected = "qkSelected";

class SelectableButtonAccessible : public QAccessibleWidget {
 public:
  explicit SelectableButtonAccessible(QAbstractButton* b) : QAccessibleWidget(b, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }
  QString text(QAccessible::Text t) const override {
    QString s = QAccessibleWidget::text(t);
    // An icon-only button has no text, so its tooltip becomes the name.
    if (t == QAccessible::Name && s.isEmpty()) s = button()->text();
    if (t == QAccessible::Name && s.isEmpty()) s = button()->toolTip();
    return s;
  }
  QAccessible::State state() const override {
    QAccessible::State st = QAccessibleWidget::state();
    st.selectable = true;
    st.selected = button()->property(kSelected).toBool();
    return st;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && button()->isEnabled()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* selectableFactory(const QString&, QObject* object) {
  auto* b = qobject_cast<QAbstractButton*>(object);
  // Validity is tested, not the value: a button marked false still qualifies. Null leaves the
  // object to Qt's other factories.
  if (!b || !b->property(kSelected).isValid()) return nullptr;
  return new SelectableButtonAccessible(b);
}

}  // namespace

void markSelectable(QAbstractButton* button, bool selected) {
  // The static initialiser runs once, so repeated calls install one factory.
  static const bool installed = (QAccessible::installFactory(selectableFactory), true);
  (void)installed;
  button->setProperty(kSelected, selected);
}

}  // namespace qk
