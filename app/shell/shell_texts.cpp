#include "shell/shell_texts.h"

#include <QEvent>
#include <QWidget>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace qk {

namespace {

class TextsFollower : public QObject {
 public:
  TextsFollower(QWidget* w, std::function<void()> refresh) : QObject(w), _refresh(std::move(refresh)) {
    w->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::LanguageChange && _refresh) _refresh();
    return false;
  }

 private:
  std::function<void()> _refresh;
};

}  // namespace

const AppLocalizations& shellTexts(const QWidget* place) {
  if (const auto* l = AppLocalizations::of(place)) return *l;
  static const auto english = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *english;
}

bool shellTextsAreZhHant(const QWidget* place) {
  return dynamic_cast<const AppLocalizationsZhHant*>(AppLocalizations::of(place)) != nullptr;
}

bool shellTextsKnown(const QWidget* place) { return AppLocalizations::of(place) != nullptr; }

void followShellTexts(QWidget* widget, std::function<void()> refresh) {
  new TextsFollower(widget, std::move(refresh));
}

}  // namespace qk
