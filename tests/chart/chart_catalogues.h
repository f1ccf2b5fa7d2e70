#pragma once

// The two catalogues the chart's texts come from, for tests that read a text
// in both languages.

#include "l10n/app_localizations_lookup.h"
#include "l10n/texts_at.h"

namespace qk {

inline const AppLocalizations& zhHantTexts() {
  static const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  return *zh;
}

}  // namespace qk
