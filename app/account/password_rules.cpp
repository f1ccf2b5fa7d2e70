/*
 * Turns a typed password into a set of met rules, one bit for each, and that set into at most one
 * error text. checkPasswordRule() scans the text once and sets the bits; passwordRuleError() asks
 * firstUnmet() for the earliest gap, so a failed length is reported before a missing kind.
 */
#include "account/password_rules.h"

#include <QChar>

#include "l10n/app_localizations.h"

namespace qk {

QString passwordLineName(PasswordLine line) {
  switch (line) {
    case PasswordLine::length: return QStringLiteral("length");
    case PasswordLine::capital: return QStringLiteral("capital");
    case PasswordLine::small: return QStringLiteral("small");
    case PasswordLine::number: return QStringLiteral("number");
    case PasswordLine::symbol: return QStringLiteral("symbol");
  }
  return {};
}

std::optional<PasswordLine> PasswordRule::firstUnmet() const {
  for (PasswordLine line : kPasswordLines) {
    if (!has(line)) return line;
  }
  return std::nullopt;
}

// "Abcdef1!" has 8 code points and every kind, so all five bits are set (0x1F). An empty text
// leaves every bit clear.
PasswordRule checkPasswordRule(const QString& password) {
  PasswordRule rule;
  int codePoints = 0;
  const auto meet = [&](PasswordLine line) { rule._met |= PasswordRule::bit(line); };
  for (qsizetype i = 0; i < password.size(); ++i) {
    char32_t c = password.at(i).unicode();
    // A pair is one code point; a lone surrogate stays a surrogate.
    if (QChar::isHighSurrogate(c) && i + 1 < password.size() && password.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(password.at(i), password.at(i + 1));
      // Skips the second half of the pair, so an emoji outside the basic plane adds one to the
      // length, not two.
      ++i;
    }
    ++codePoints;
    switch (QChar::category(c)) {
      case QChar::Letter_Uppercase: meet(PasswordLine::capital); break;
      case QChar::Letter_Lowercase: meet(PasswordLine::small); break;
      case QChar::Number_DecimalDigit:
      case QChar::Number_Letter:
      case QChar::Number_Other: meet(PasswordLine::number); break;
      case QChar::Punctuation_Connector:
      case QChar::Punctuation_Dash:
      case QChar::Punctuation_Open:
      case QChar::Punctuation_Close:
      case QChar::Punctuation_InitialQuote:
      case QChar::Punctuation_FinalQuote:
      case QChar::Punctuation_Other:
      case QChar::Symbol_Math:
      case QChar::Symbol_Currency:
      case QChar::Symbol_Modifier:
      case QChar::Symbol_Other: meet(PasswordLine::symbol); break;
      // Spaces, combining marks and letters without case count towards the length but meet no
      // kind.
      default: break;
    }
  }
  if (codePoints >= 8) meet(PasswordLine::length);
  return rule;
}

std::optional<QString> passwordRuleError(const AppLocalizations& l10n, const PasswordRule& rule,
                                         const QString& tooShort) {
  const auto first = rule.firstUnmet();
  if (!first) return std::nullopt;
  // The caller supplies this text; all missing kinds share the one below.
  if (*first == PasswordLine::length) return tooShort;
  return l10n.passwordRuleKindsMissing();
}

}  // namespace qk
