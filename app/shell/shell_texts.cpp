#include "shell/shell_texts.h"

#include <QEvent>
#include <QWidget>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/live_texts.h"

namespace qk {


const AppLocalizations& shellTexts(const QWidget* place) {
  if (const auto* l = AppLocalizations::of(place)) return *l;
  static const auto english = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *english;
}

bool shellTextsAreZhHant(const QWidget* place) {
  return dynamic_cast<const AppLocalizationsZhHant*>(AppLocalizations::of(place)) != nullptr;
}

bool shellTextsKnown(const QWidget* place) { return AppLocalizations::of(place) != nullptr; }

void followShellTexts(QWidget* widget, std::function<void()> refresh) { qkFollowTexts(widget, std::move(refresh)); }

}  // namespace qk
