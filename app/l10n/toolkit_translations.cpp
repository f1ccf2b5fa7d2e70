/*
 * Keeps at most one Qt translator installed for the process, matching the chosen locale. Applying
 * a locale first takes out the previous translator, then installs a new one only once its
 * catalogue has loaded, so a failed load leaves none installed.
 */
#include "l10n/toolkit_translations.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qk {

ToolkitTranslations::ToolkitTranslations() = default;

ToolkitTranslations::~ToolkitTranslations() { remove(); }

void ToolkitTranslations::remove() {
  if (_translator) {
    QCoreApplication::removeTranslator(_translator.get());
    _translator.reset();
  }
}

bool ToolkitTranslations::apply(const LocaleId& locale, const QString& directory) {
  remove();
  // Both parts must match: "zh" without the script "Hant" counts as success with no translator.
  if (locale.languageCode != u"zh" || locale.scriptCode != u"Hant") return true;
  const QString dir =
      directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
  auto translator = std::make_unique<QTranslator>();
  // "qt_zh_TW" gathers the catalogues of every Qt module.
  if (!translator->load(QStringLiteral("qt_zh_TW"), dir)) {
    logLine(QStringLiteral("l10n: WARNING: no Qt translations for zh_Hant in ") + dir);
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  _translator = std::move(translator);
  return true;
}

}  // namespace qk
