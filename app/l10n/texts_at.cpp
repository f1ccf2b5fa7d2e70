/*
 * Finds the catalogue a widget takes its texts from and keeps bound widgets up to date with it. A
 * binding is a child of its widget and filters that widget's events. It runs the callback once
 * when bound, again on a texts change, and on a move or show that resolves to a different
 * catalogue.
 */
#include "l10n/texts_at.h"

#include <QEvent>
#include <QWidget>

#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/live_texts.h"

namespace qk {

namespace {

class TextsBinding : public QObject {
 public:
  TextsBinding(QWidget* widget, std::function<void(const AppLocalizations&)> apply)
      : QObject(widget), _widget(widget), _apply(std::move(apply)) {
    widget->installEventFilter(this);
  }

  void apply() {
    const AppLocalizations& now = textsAt(_widget);
    // Compared by address later. It is stored before the callback runs, so a show event raised
    // inside the callback finds the catalogue already recorded and does not apply again.
    _applied = &now;
    _apply(now);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _widget) return false;
    if (live_texts::isTextsChange(event)) {
      apply();
    } else if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Show) &&
               &textsAt(_widget) != _applied) {
      // Placed (or shown) under another scope than when last applied.
      apply();
    }
    // The event is not consumed, so the widget still handles it.
    return false;
  }

 private:
  QWidget* _widget;
  std::function<void(const AppLocalizations&)> _apply;
  const AppLocalizations* _applied = nullptr;
};

}  // namespace

const AppLocalizations& englishTexts() {
  static const auto english = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *english;
}

const AppLocalizations& textsAt(const QWidget* widget) {
  if (const AppLocalizations* l = widget ? AppLocalizations::of(widget) : nullptr) return *l;
  return englishTexts();
}

void qkBindTexts(QWidget* widget, std::function<void(const AppLocalizations&)> apply) {
  if (!widget || !apply) return;
  (new TextsBinding(widget, std::move(apply)))->apply();
}

}  // namespace qk
