/*
 * Holds the kit's texts as two shared records and picks one by the locale of the scope around a
 * widget.
 */
#include "qk_ui/l10n/qk_ui_text.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"

#include <utility>

namespace qk {

QkUiText::QkUiText(QString light, QString dark, QString end, QString gap)
    : switchToLightLabel(std::move(light)),
      switchToDarkLabel(std::move(dark)),
      sentenceEnd(std::move(end)),
      sentenceGap(std::move(gap)) {}

const QkUiText& QkUiText::english() {
  // Declared before the record, whose initialiser reads it. Both are built on the first call and
  // stay for the life of the program, so callers may keep the reference.
  static const AppLocalizationsEn l10n;
  static const QkUiText record(l10n.qkUiSwitchToLightLabel(), l10n.qkUiSwitchToDarkLabel(),
                               l10n.qkUiSentenceEnd(), l10n.qkUiSentenceGap());
  return record;
}

const QkUiText& QkUiText::traditionalChinese() {
  static const AppLocalizationsZhHant l10n;
  static const QkUiText record(l10n.qkUiSwitchToLightLabel(), l10n.qkUiSwitchToDarkLabel(),
                               l10n.qkUiSentenceEnd(), l10n.qkUiSentenceGap());
  return record;
}

const QkUiText& QkUiText::of(const QWidget* widget) {
  const LocalizationScope* scope = LocalizationScope::of(widget);
  if (scope == nullptr) return english();
  const LocaleId& locale = scope->locale();
  // A bare "zh" gives English here, although AppLanguage::fromLocale accepts it;
  // AppLanguage::locale() sets the script, so its result matches.
  if (locale.languageCode == u"zh" && locale.scriptCode == u"Hant") return traditionalChinese();
  return english();
}

}  // namespace qk
