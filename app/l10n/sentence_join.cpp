/*
 * Joins, ends and cuts sentences with the catalogue's own end mark and gap.
 */
#include "l10n/sentence_join.h"

namespace qk {

QString SentenceJoin::joinSentences(const AppLocalizations& l10n, const QStringList& texts) {
  return texts.join(l10n.qkUiSentenceGap());
}

QString SentenceJoin::endSentence(const AppLocalizations& l10n, const QString& text) {
  return text + l10n.qkUiSentenceEnd();
}

QString SentenceJoin::firstSentence(const AppLocalizations& l10n, const QString& text) {
  const QString end = l10n.qkUiSentenceEnd();
  // With end "." and gap " ", "Up 1.5. Sell." gives "Up 1.5.", as the decimal point has no gap
  // after it.
  const qsizetype at = text.indexOf(end + l10n.qkUiSentenceGap());
  if (at < 0) return text;
  return text.left(at + end.size());
}

}  // namespace qk
