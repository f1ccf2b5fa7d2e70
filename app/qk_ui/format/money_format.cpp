/*
 * Turns scaled integers into text and typed amounts back into scaled integers, without floating
 * point. Formatting splits a value into sign and unsigned magnitude, rounds money half to even,
 * places the decimal point and then groups the digits. Parsing checks the shape of the text first,
 * calculates in wide integers and narrows to 64 bits only after the range check.
 */
#include "qk_ui/format/money_format.h"

#include <QRegularExpression>

#include <boost/multiprecision/cpp_int.hpp>

#include <limits>

namespace qk {
namespace {

using boost::multiprecision::cpp_int;

// Magnitudes are unsigned so that INT64_MIN has one.
uint64_t magnitude(int64_t v) {
  // Subtracting in unsigned arithmetic avoids the overflow of -v for INT64_MIN, whose magnitude is
  // 2^63.
  return v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

int64_t withSign(bool negative, uint64_t mag) {
  // Two's complement wrap is defined (C++20) and gives INT64_MIN for 2^63.
  return negative ? static_cast<int64_t>(uint64_t(0) - mag) : static_cast<int64_t>(mag);
}

QString scaledMagnitude(bool negative, uint64_t mag, int digits) {
  if (digits < 0) digits = 0;
  QString s = QString::number(mag);
  // Pads so that at least one digit stands before the point: 5 with 2 digits becomes "005" and
  // then "0.05".
  if (s.size() < digits + 1) s = QString(digits + 1 - s.size(), u'0') + s;
  const qsizetype intLen = s.size() - digits;
  QString out = negative ? QStringLiteral("-") : QString();
  out += QStringView(s).left(intLen);
  if (digits > 0) {
    out += u'.';
    out += QStringView(s).mid(intLen);
  }
  return out;
}

// Drops the digits below the wanted decimals, ties to even. With 2 decimals the divisor is 10^6:
// 250,500,000 leaves exactly half and 250 is even, so it stays 250, while 251,500,000 goes from
// 251 up to 252.
uint64_t roundMagnitude(uint64_t mag, int decimals) {
  if (decimals >= 8) return mag;
  const int exponent = 8 - decimals;
  // 10^20 exceeds twice any magnitude: everything rounds to 0.
  if (exponent >= 20) return 0;
  // The exponent is at most 19 here, and 10^19 still fits in 64 unsigned bits.
  uint64_t divisor = 1;
  for (int i = 0; i < exponent; ++i) divisor *= 10;
  uint64_t q = mag / divisor;
  const uint64_t r = mag % divisor;
  // 2r compared with the divisor without overflowing.
  const uint64_t rest = divisor - r;
  if (r > rest || (r == rest && (q & 1u) != 0)) ++q;
  return q;
}

QString moneyMagnitude(bool negative, uint64_t mag, const QString& currency) {
  const int d = minorUnitDecimals(currency);
  const uint64_t rounded = roundMagnitude(mag, d);
  // An amount that rounds to zero is a plain zero, without a sign.
  return withThousands(scaledMagnitude(negative && rounded != 0, rounded, d));
}

// The whole text must match, with commas either absent or in exact groups of three. "1,234.5"
// passes; "12,34", ".5" and "5." do not. Only ASCII digits are accepted, which decimalInt() relies
// on.
const QRegularExpression& typedAmount() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(
      QStringLiteral("([0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)(?:\\.([0-9]+))?")));
  return re;
}

const cpp_int& e8PerUnit() {
  static const cpp_int v(100'000'000);
  return v;
}

const cpp_int& i64Max() {
  static const cpp_int v(std::numeric_limits<int64_t>::max());
  return v;
}

// Expects digits only; an empty view gives 0.
cpp_int decimalInt(QStringView digits) {
  // Built digit by digit: cpp_int's string constructor reads a leading 0 as
  // octal.
  cpp_int v = 0;
  for (QChar c : digits) v = v * 10 + (c.unicode() - u'0');
  return v;
}

}  // namespace

QString formatScaledPrice(int64_t value, int digits) {
  return scaledMagnitude(value < 0, magnitude(value), digits);
}

QString withThousands(const QString& text) {
  QStringView rest(text);
  const bool negative = rest.startsWith(u'-');
  if (negative) rest = rest.mid(1);
  const qsizetype dot = rest.indexOf(u'.');
  const QStringView integer = dot < 0 ? rest : rest.left(dot);
  const QStringView tail = dot < 0 ? QStringView() : rest.mid(dot);
  QString out;
  out.reserve(text.size() + integer.size() / 3 + 1);
  if (negative) out += u'-';
  for (qsizetype i = 0; i < integer.size(); ++i) {
    // A comma goes in when the digits left are a multiple of three: in "1234567" that is before
    // the 2 and before the 5.
    if (i > 0 && (integer.size() - i) % 3 == 0) out += u',';
    out += integer[i];
  }
  out += tail;
  return out;
}

int minorUnitDecimals(const QString& currency) { return currency == u"JPY" ? 0 : 2; }

int64_t roundHalfEvenToMinorUnit(int64_t amountE8, int decimals) {
  return withSign(amountE8 < 0, roundMagnitude(magnitude(amountE8), decimals));
}

QString formatMoney(int64_t amountE8, const QString& currency) {
  return moneyMagnitude(amountE8 < 0, magnitude(amountE8), currency);
}

QString formatSignedMoney(int64_t amountE8, const QString& currency) {
  // Asked for without a sign, since this function adds its own.
  const QString text = moneyMagnitude(false, magnitude(amountE8), currency);
  // Zero is judged on the rounded text, not on the amount: -400,000 prints as "0.00" and so gets
  // no minus.
  bool zero = true;
  for (QChar c : text) {
    if (c != u'0' && c != u'.' && c != u',') {
      zero = false;
      break;
    }
  }
  if (zero) return text;
  return (amountE8 < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + text;
}

QString formatMarginLevelPercent(int64_t levelHundredths) {
  return withThousands(formatScaledPrice(levelHundredths, 2));
}

MoneyParse parseMoneyToE8(const QString& typed, const QString& currency) {
  QString text = typed.trimmed();
  const bool negative = text.startsWith(u'-');
  if (negative) text.remove(0, 1);
  const QRegularExpressionMatch m = typedAmount().match(text);
  if (!m.hasMatch()) return MoneyRefused{MoneyProblem::invalid};
  // Tested after the shape, so "-abc" is invalid while "-5" and "-0" are not positive.
  if (negative) return MoneyRefused{MoneyProblem::notPositive};
  const QString fraction = m.captured(2);
  // Counts the digits as typed, zeros included, so "5.0" is refused for JPY.
  if (fraction.size() > minorUnitDecimals(currency)) {
    return MoneyRefused{MoneyProblem::tooManyDecimals};
  }
  QString integer = m.captured(1);
  integer.remove(u',');
  // More than 11 significant integer digits is at least 10^19 units of
  // 10^-8, beyond the largest amount; deciding it here keeps a pasted
  // thousand-digit text cheap.
  qsizetype lead = 0;
  while (lead < integer.size() && integer[lead] == u'0') ++lead;
  if (integer.size() - lead > 11) return MoneyRefused{MoneyProblem::tooLarge};
  QString padded = fraction;
  // Fraction digits beyond 8 cannot get here (minor units are 0 or 2).
  if (padded.size() < 8) padded += QString(8 - padded.size(), u'0');
  // "1,234.5" gives 1234 * 10^8 + 50,000,000 = 123,450,000,000.
  const cpp_int amount = decimalInt(QStringView(integer).mid(lead)) * e8PerUnit() + decimalInt(padded);
  if (amount <= 0) return MoneyRefused{MoneyProblem::notPositive};
  // Still needed after the digit count: 99,999,999,999 has 11 digits but exceeds the 64-bit limit
  // of about 9.22 * 10^18 once scaled.
  if (amount > i64Max()) return MoneyRefused{MoneyProblem::tooLarge};
  return MoneyOk{static_cast<int64_t>(amount)};
}

}  // namespace qk
