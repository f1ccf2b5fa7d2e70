#include "qk_ui/l10n/live_texts.h"

#include <QApplication>
#include <QHash>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace qk {

namespace {

class TextsFollower : public QObject {
 public:
  TextsFollower(QWidget* widget, std::function<void()> refresh)
      : QObject(widget), _widget(widget), _refresh(std::move(refresh)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _widget && live_texts::isTextsChange(event) && _refresh) _refresh();
    return false;
  }

 private:
  QWidget* _widget;
  std::function<void()> _refresh;
};

void sendDown(QWidget* widget, QEvent* event) {
  QPointer<QWidget> guard(widget);
  QCoreApplication::sendEvent(widget, event);
  if (!guard) return;
  widget->updateGeometry();
  widget->update();
  QList<QPointer<QWidget>> children;
  for (QObject* o : widget->children())
    if (o->isWidgetType()) children << static_cast<QWidget*>(o);
  for (const QPointer<QWidget>& child : children)
    if (child) sendDown(child, event);
}

}  // namespace

namespace live_texts {

QEvent::Type numberFontChange() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

bool isTextsChange(const QEvent* event) {
  return event->type() == QEvent::LanguageChange || event->type() == numberFontChange();
}

void sendLanguageChange(QWidget* root) {
  if (!root) return;
  QEvent event(QEvent::LanguageChange);
  QCoreApplication::sendEvent(root, &event);
}

void sendNumberFontChange() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QEvent event(numberFontChange());
  QList<QPointer<QWidget>> tops;
  for (QWidget* top : QApplication::topLevelWidgets()) tops << top;
  for (const QPointer<QWidget>& top : tops)
    if (top) sendDown(top, &event);
}

}  // namespace live_texts

void qkFollowTexts(QWidget* widget, std::function<void()> refresh) {
  new TextsFollower(widget, std::move(refresh));
}

void qkRebuildKeeping(QWidget* container, const std::function<void()>& build) {
  struct Typed {
    QString text;
    int cursor;
  };
  QHash<QString, Typed> typed;
  for (QLineEdit* edit : container->findChildren<QLineEdit*>())
    if (!edit->objectName().isEmpty()) typed.insert(edit->objectName(), {edit->text(), edit->cursorPosition()});
  QString focused;
  if (QWidget* f = QApplication::focusWidget(); f && container->isAncestorOf(f)) focused = f->objectName();

  delete container->layout();
  // A child may delete a sibling it made (a kit button its focus ring).
  QList<QPointer<QWidget>> kids;
  for (QObject* o : container->children())
    if (o->isWidgetType()) kids << static_cast<QWidget*>(o);
  for (const QPointer<QWidget>& w : kids) delete w.data();
  build();
  // Qt shows a widget added to a shown parent's layout only from a later
  // event-loop turn: until then the container would be blank, with nothing
  // to give the focus back to. Show the new content with the rebuild.
  if (container->isVisible()) {
    for (QObject* o : container->children()) {
      if (!o->isWidgetType()) continue;
      auto* w = static_cast<QWidget*>(o);
      if (!w->isWindow() && !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))) w->show();
    }
  }

  for (QLineEdit* edit : container->findChildren<QLineEdit*>()) {
    auto it = typed.constFind(edit->objectName());
    if (it == typed.constEnd()) continue;
    if (edit->text() != it->text) edit->setText(it->text);
    edit->setCursorPosition(it->cursor);
  }
  if (!focused.isEmpty()) {
    if (auto* w = container->findChild<QWidget*>(focused); w && w->isVisibleTo(container)) w->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace qk
