#pragma once

#include "qk_ui/l10n/locale_id.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace qk {

// The interface languages, in order: English and Traditional Chinese.
class AppLanguage {
 public:
  enum Member { en, zhHant };

  constexpr AppLanguage(Member member) : _member(member) {}
  constexpr operator Member() const { return _member; }

  // "en" or "zh-Hant".
  QString tag() const;
  // The locale the application asks for: "en", or "zh" with script "Hant".
  LocaleId locale() const;

  // Both members, in order.
  static QList<AppLanguage> values();

  // A language tag from settings or the build: trimmed, lower-cased, "_"
  // read as "-". "en" and "en-*" give en; "zh", "zh-hant", "zh-hant-*",
  // "zh-tw", "zh-hk" and "zh-mo" give zhHant; anything else gives nothing.
  static std::optional<AppLanguage> fromTag(QStringView tag);

  // A platform locale: "en" gives en; "zh" with script "Hant" gives zhHant;
  // "zh" without a script gives zhHant for no region or TW, HK and MO;
  // everything else (Simplified Chinese included) gives nothing.
  static std::optional<AppLanguage> fromLocale(const LocaleId& locale);

 private:
  Member _member;
};

// The language the interface uses: the chosen tag's language when offered,
// else the first preferred locale whose language is offered, else English.
AppLanguage resolveLanguage(const QList<LocaleId>& preferred, const QList<AppLanguage>& offered,
                            const std::optional<QString>& chosenTag = std::nullopt);

// The languages this build offers. `languageList` is the build's
// comma-separated tag list (unknown tags dropped, repeats removed); when it
// names none, the "demo" brand offers both languages and every other brand
// English alone.
QList<AppLanguage> offeredLanguages(const QString& brandId, const QString& languageList);

// The same, with the build's own language list.
QList<AppLanguage> offeredLanguages(const QString& brandId);

}  // namespace qk
