#pragma once

// The five password rules every new-password field checks while typing.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace qk {

class AppLocalizations;

// In checklist order, which is also the order of the first unmet rule.
enum class PasswordLine { length, capital, small, number, symbol };

inline constexpr std::array<PasswordLine, 5> kPasswordLines{
    PasswordLine::length, PasswordLine::capital, PasswordLine::small, PasswordLine::number,
    PasswordLine::symbol};

// "length", "capital", ...
QString passwordLineName(PasswordLine line);

// The rules one password meets.
class PasswordRule {
 public:
  bool has(PasswordLine line) const { return _met & bit(line); }
  std::optional<PasswordLine> firstUnmet() const;
  bool allMet() const { return _met == 0x1F; }
  bool operator==(const PasswordRule&) const = default;

 private:
  friend PasswordRule checkPasswordRule(const QString& password);
  static uint8_t bit(PasswordLine line) { return uint8_t(1u << int(line)); }
  uint8_t _met = 0;
};

// Length in code points; kinds by Unicode category. The text is used as typed.
PasswordRule checkPasswordRule(const QString& password);

// The too-short text while the length rule fails, the kinds text while a
// kind is missing, none when all rules hold.
std::optional<QString> passwordRuleError(const AppLocalizations& l10n, const PasswordRule& rule,
                                         const QString& tooShort);

// The gateway's refusals of a password (ERROR_CODE_BAD_REQUEST messages).
inline const QString kGatewayPasswordTooShort = QStringLiteral("password must be at least 8 characters");
inline const QString kGatewayPasswordKinds =
    QStringLiteral("password needs a capital letter, a small letter, a number and a symbol");
inline const QString kGatewayPasswordCommon = QStringLiteral("password is too common, choose another");

}  // namespace qk
