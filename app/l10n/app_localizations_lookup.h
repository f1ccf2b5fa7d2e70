#pragma once

#include "l10n/app_localizations.h"
#include "qk_ui/l10n/locale_id.h"

#include <QList>

#include <memory>
#include <stdexcept>

namespace qk {

// Asked for a catalogue of a locale that is neither English nor Chinese.
class UnsupportedLocaleError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A new catalogue for `locale`: zh with script Hant gives Traditional
// Chinese, en gives English, any other zh gives the plain Chinese catalogue
// (English texts). Throws UnsupportedLocaleError for every other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const LocaleId& locale);

// The locales the catalogue supports, in order: en, zh, zh with script Hant.
QList<LocaleId> supportedAppLocales();

// Loads catalogues for the application roots. Stateless; loading does no
// input or output, so the result is there at once.
class AppLocalizationsDelegate {
 public:
  static const AppLocalizationsDelegate& instance();

  // Language "en" or "zh", whatever the script and region.
  bool isSupported(const LocaleId& locale) const;
  std::unique_ptr<AppLocalizations> load(const LocaleId& locale) const;
  bool shouldReload(const AppLocalizationsDelegate& previous) const;
};

}  // namespace qk
