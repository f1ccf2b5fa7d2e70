#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qk {

// A locale as the interface asks for it: language, optional script and
// optional region, kept exactly as given. (QLocale fills in likely scripts
// and regions, which would turn a bare "zh" into "zh_Hans_CN".)
struct LocaleId {
  QString languageCode;  // "en", "zh", ...
  QString scriptCode;    // "Hant", "Hans" or empty
  QString countryCode;   // "TW", "419" or empty

  // Parses a BCP 47 or POSIX-style tag ("zh-Hant-TW", "en_US",
  // "zh_TW.UTF-8"): language lower-cased with deprecated codes replaced,
  // script title-cased, region upper-cased; extensions are ignored.
  static LocaleId fromTag(QStringView tag);

  // The platform's preferred interface languages, most preferred first.
  static QList<LocaleId> platformPreferred();

  // "zh_Hant_TW" style name.
  QString toString() const;

  friend bool operator==(const LocaleId&, const LocaleId&) = default;
};

}  // namespace qk
