/*
 * Converts the confirm-above volume between its stored integer and typed lots, at 10,000 units a
 * lot.
 */
#include "settings/guard_lots.h"

#include <QRegularExpression>
#include <limits>

namespace qk {

QString formatGuardLots(int64_t volume) {
  if (volume < 1) return {};
  const int64_t whole = volume / 10000;
  const int64_t rest = volume % 10000;
  // Three or four decimals are needed here: 12340 leaves rest 2340, and dropping the end zero
  // gives 1.234. The other path pads hundredths, so 10500 becomes 1.05.
  if (volume % 100 != 0) {
    QString digits = QStringLiteral("%1").arg(rest, 4, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    return QStringLiteral("%1.%2").arg(whole).arg(digits);
  }
  return QStringLiteral("%1.%2").arg(whole).arg(rest / 100, 2, 10, QLatin1Char('0'));
}

GuardParse parseGuardLots(QStringView input) {
  const QString text = input.trimmed().toString();
  if (text.isEmpty()) return GuardOk{0};

  if (text.startsWith(QLatin1Char('-'))) {
    static const QRegularExpression negative(QStringLiteral("^-[0-9]*\\.?[0-9]*$"));
    if (text.size() > 1 && negative.match(text).hasMatch()) return GuardNegative{};
    return GuardNotANumber{};
  }

  static const QRegularExpression number(QStringLiteral("^([0-9]+)(?:\\.([0-9]*))?$"));
  const auto match = number.match(text);
  if (!match.hasMatch()) return GuardNotANumber{};

  QString decimals = match.captured(2);
  while (decimals.size() > 2 && decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
  // End zeros are already gone, so 1.500 passes and 1.234 is off step.
  if (decimals.size() > 2) return GuardOffStep{};
  while (decimals.size() < 2) decimals.append(QLatin1Char('0'));

  // Hundredths of a lot, then times 100; any length of digits may come in,
  // so stop as soon as the value passes the largest volume.
  constexpr unsigned __int128 kMax = std::numeric_limits<int64_t>::max();
  unsigned __int128 value = 0;
  for (const QChar c : match.captured(1) + decimals) {
    value = value * 10 + unsigned(c.unicode() - u'0');
    // Testing after each digit keeps the 128-bit value far from overflow. For "1.5" the digits 150
    // give 15000; the largest value accepted is 922337203685477.58 lots.
    if (value * 100 > kMax) return GuardTooLarge{};
  }
  return GuardOk{int64_t(value * 100)};
}

}  // namespace qk
