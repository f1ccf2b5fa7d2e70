/*
 * Carries language and numbers-font changes to widgets and runs a callback on either. For a
 * language change, one event to the root is enough because QWidget passes it on; Qt does not do
 * that for a custom event type, so sendDown walks the tree itself. TextsFollower listens for both
 * through an event filter.
 */
#include "qk_ui/l10n/live_texts.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace qk {

namespace {

class TextsFollower : public QObject {
 public:
  TextsFollower(QWidget* widget, std::function<void()> refresh)
      : QObject(widget), _widget(widget), _refresh(std::move(refresh)) {
    // The follower is also a child of the widget, so both end together and nobody has to delete
    // it.
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _widget && live_texts::isTextsChange(event) && _refresh) _refresh();
    // False lets the widget's own handler see the event too.
    return false;
  }

 private:
  QWidget* _widget;
  std::function<void()> _refresh;
};

void sendDown(QWidget* widget, QEvent* event) {
  // A handler may delete its widget; the guard is then null and the walk stops here.
  QPointer<QWidget> guard(widget);
  QCoreApplication::sendEvent(widget, event);
  if (!guard) return;
  widget->updateGeometry();
  widget->update();
  // Handlers can add or delete children during the walk, so it runs over a guarded copy.
  QList<QPointer<QWidget>> children;
  for (QObject* o : widget->children())
    if (o->isWidgetType()) children << static_cast<QWidget*>(o);
  for (const QPointer<QWidget>& child : children)
    if (child) sendDown(child, event);
}

}  // namespace

namespace live_texts {

QEvent::Type numberFontChange() {
  // Each registerEventType call takes a new number; the static keeps one for the whole program.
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

}  // namespace qk
