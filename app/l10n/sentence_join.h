#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <QStringList>

namespace qk {

// Sentence punctuation of the catalogue's language: English ends with "."
// and joins with a space; Traditional Chinese ends with the ideographic full stop and joins with
// nothing. The plain Chinese catalogue punctuates as English.
class SentenceJoin {
 public:
  // The texts in order, joined with the language's sentence gap.
  static QString joinSentences(const AppLocalizations& l10n, const QStringList& texts);
  // The text followed by the sentence end; the text is not inspected.
  static QString endSentence(const AppLocalizations& l10n, const QString& text);
  // The text up to and including the end of its first sentence (the end
  // mark followed by the gap); the whole text when there is none.
  static QString firstSentence(const AppLocalizations& l10n, const QString& text);
};

}  // namespace qk
