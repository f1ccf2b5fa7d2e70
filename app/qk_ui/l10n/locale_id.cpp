/*
 * Splits language tags into language, script and region by position, adding nothing that the tag
 * does not say. The parser reads left to right and leaves absent subtags empty. The platform's
 * list goes through the same parser, so its locales follow the same rules.
 */
#include "qk_ui/l10n/locale_id.h"

#include <QLocale>

namespace qk {
namespace {

// Accepts ASCII letters only. An empty string passes, so the callers test the size first.
bool allLetters(QStringView s) {
  for (QChar c : s) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  }
  return true;
}

bool allDigits(QStringView s) {
  for (QChar c : s) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// Deprecated language subtags and their current replacements.
QString replaceDeprecated(const QString& language) {
  if (language == u"in") return QStringLiteral("id");
  if (language == u"iw") return QStringLiteral("he");
  if (language == u"ji") return QStringLiteral("yi");
  if (language == u"jw") return QStringLiteral("jv");
  if (language == u"mo") return QStringLiteral("ro");
  return language;
}

}  // namespace

LocaleId LocaleId::fromTag(QStringView tag) {
  QString text = tag.trimmed().toString();
  // POSIX forms carry an encoding or modifier after "." or "@".
  for (QChar stop : {u'.', u'@'}) {
    const qsizetype at = text.indexOf(stop);
    if (at >= 0) text.truncate(at);
  }
  text.replace(u'_', u'-');
  const QStringList parts = text.split(u'-', Qt::SkipEmptyParts);
  LocaleId id;
  // A blank tag gives an id with all three fields empty.
  if (parts.isEmpty()) return id;
  id.languageCode = replaceDeprecated(parts[0].toLower());
  qsizetype i = 1;
  // Without a script, i stays at 1 and the same subtag is tried as a region: "en-US" skips this
  // step, while "zh-Hant-TW" moves on to "TW".
  if (i < parts.size() && parts[i].size() == 4 && allLetters(parts[i])) {
    id.scriptCode = parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
    ++i;
  }
  // A region is two letters or three digits, as in "es-419". Any other subtag here leaves the
  // region empty, and later ones are not read.
  if (i < parts.size() && ((parts[i].size() == 2 && allLetters(parts[i])) ||
                           (parts[i].size() == 3 && allDigits(parts[i])))) {
    id.countryCode = parts[i].toUpper();
  }
  return id;
}

QList<LocaleId> LocaleId::platformPreferred() {
  QList<LocaleId> out;
  for (const QString& tag : QLocale::system().uiLanguages()) {
    out.append(fromTag(tag));
  }
  return out;
}

QString LocaleId::toString() const {
  QString s = languageCode;
  if (!scriptCode.isEmpty()) s += QLatin1Char('_') + scriptCode;
  if (!countryCode.isEmpty()) s += QLatin1Char('_') + countryCode;
  return s;
}

}  // namespace qk
