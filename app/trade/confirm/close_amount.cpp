/*
 * Decides which part of a position may be closed and keeps the amount being chosen. CloseAmount
 * holds the limits and works out amounts from text, percentages and steps; CloseChoice keeps the
 * current volume with its chip, typed text and error. Its setters other than type go through _set,
 * which runs resolve and drops typed text. type keeps the text and changes the volume only when
 * parse accepts it.
 */
#include "trade/confirm/close_amount.h"

#include <QRegularExpression>
#include <algorithm>

namespace qk {

namespace {

template <class... F>
struct Visit : F... {
  using F::operator()...;
};
template <class... F>
Visit(F...) -> Visit<F...>;

}  // namespace

QString closeParseName(const CloseParse& parse) {
  return std::visit(Visit{
                        [](const CloseVolume& v) { return QStringLiteral("CloseVolume(%1)").arg(v.volume); },
                        [](const CloseNotANumber&) { return QStringLiteral("CloseNotANumber"); },
                        [](const CloseOffStep&) { return QStringLiteral("CloseOffStep"); },
                        [](const CloseBelowMin&) { return QStringLiteral("CloseBelowMin"); },
                        [](const CloseAboveHeld&) { return QStringLiteral("CloseAboveHeld"); },
                        [](const CloseLeavesBelowMin& e) {
                          return QStringLiteral("CloseLeavesBelowMin(%1)").arg(e.remaining);
                        },
                    },
                    parse);
}

// The exact overload for CloseVolume wins over the generic one, which takes each kind of error.
std::optional<CloseError> closeErrorOf(const CloseParse& parse) {
  return std::visit(Visit{
                        [](const CloseVolume&) -> std::optional<CloseError> { return std::nullopt; },
                        [](const auto& e) -> std::optional<CloseError> { return CloseError(e); },
                    },
                    parse);
}

CloseAmount::CloseAmount(int64_t held, int64_t min, int64_t step)
    : _held(held), _min(std::max<int64_t>(1, min)), _step(std::max<int64_t>(1, step)) {}

// With 10500 held and a minimum and step of 1000, room is 9500 and the result 9000, which leaves
// 1500.
int64_t CloseAmount::largestPart() const {
  const int64_t room = _held - _min;
  return _step * (room / _step);
}

CloseParse CloseAmount::parse(const QString& text) const {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]*)(?:\\.([0-9]*))?$"));
  const auto m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return CloseNotANumber{};
  const QString whole = m.captured(1);
  QString fraction = m.captured(2);
  if (whole.isEmpty() && fraction.isEmpty()) return CloseNotANumber{};
  // Digits after the fourth are finer than a volume unit, so they must be zeros: 0.50000 passes,
  // 0.00005 is off step.
  if (fraction.size() > 4) {
    for (qsizetype i = 4; i < fraction.size(); ++i) {
      if (fraction[i] != u'0') return CloseOffStep{};
    }
    fraction.truncate(4);
  }
  // The amount's digits in volume units, worked digit by digit so that an
  // integer part of any length neither overflows nor is refused as a number.
  QString digits = whole + fraction.leftJustified(4, u'0');
  // Leading zeros must not count towards the 18 digits below; one digit is kept so that zero stays
  // "0".
  qsizetype first = 0;
  while (first < digits.size() - 1 && digits[first] == u'0') ++first;
  digits = digits.mid(first);
  __int128 remainder = 0;
  for (QChar c : digits) remainder = (remainder * 10 + (c.unicode() - u'0')) % _step;
  // Up to 18 digits fit in 64 bits; a longer amount counts as above the held volume.
  const bool fits = digits.size() <= 18;
  const int64_t value = fits ? digits.toLongLong() : 0;
  const bool isHeld = fits && value == _held;
  // The full held volume is allowed off step, so that an odd-sized position can be closed whole.
  if (!isHeld && remainder != 0) return CloseOffStep{};
  if (fits && value < _min) return CloseBelowMin{};
  if (!fits || value > _held) return CloseAboveHeld{};
  if (value < _held && _held - value < _min) return CloseLeavesBelowMin{_held - value};
  return CloseVolume{value};
}

int64_t CloseAmount::resolve(int64_t v) const {
  if (v >= _held) return _held;
  if (_held - v >= _min) return v;
  return largestPart();
}

bool CloseAmount::canSplit() const { return _held >= 2 * _min && largestPart() >= _min; }

std::optional<int64_t> CloseAmount::chip(int percent) const {
  if (!canSplit()) return std::nullopt;
  // 25% of 10500 with a step of 1000 is 25 × 10500 / 100000 = 2 steps, so 2000; the fraction is
  // dropped.
  const __int128 n = (__int128(percent) * _held) / (__int128(_step) * 100);
  const int64_t raw = int64_t(n) * _step;
  if (raw < _min) return std::nullopt;
  return resolve(raw);
}

int64_t CloseAmount::increment(int64_t v) const {
  if (!canSplit()) return _held;
  const int64_t n = v + _step;
  // From 9000 of 10500, one more step would leave 500, below a minimum of 1000, so it goes to the
  // whole. decrement returns to 9000 through largestPart.
  if (n >= _held || _held - n < _min) return _held;
  return n;
}

int64_t CloseAmount::decrement(int64_t v) const {
  if (!canSplit()) return _held;
  if (v < _held) {
    const int64_t n = v - _step;
    return n < _min ? v : n;
  }
  return largestPart();
}

CloseChoice::CloseChoice(CloseAmount amount) : _amount(amount) { _set(_amount.held(), 100); }

void CloseChoice::_set(int64_t volume, std::optional<int> chip) {
  _volume = _amount.resolve(volume);
  // Stepping up to the whole amount also selects the 100 chip.
  _chip = chip ? chip : (_volume == _amount.held() ? std::optional<int>(100) : std::nullopt);
  _typed.reset();
  _error.reset();
}

bool CloseChoice::pick(int percent) {
  const std::optional<int64_t> v = percent == 100 ? std::optional<int64_t>(_amount.held()) : _amount.chip(percent);
  if (!v) return false;
  _set(*v, percent);
  return true;
}

void CloseChoice::increment() { _set(_amount.increment(_volume), std::nullopt); }
void CloseChoice::decrement() { _set(_amount.decrement(_volume), std::nullopt); }
void CloseChoice::use(int64_t volume) { _set(volume, std::nullopt); }

void CloseChoice::reset(CloseAmount amount) {
  _amount = amount;
  _set(_amount.held(), 100);
}

void CloseChoice::type(const QString& text) {
  _typed = text;
  _chip.reset();
  const CloseParse p = _amount.parse(text);
  // On an error _volume keeps the last valid amount, so error() must be checked before the volume
  // is used.
  if (const auto* v = std::get_if<CloseVolume>(&p)) {
    _volume = v->volume;
    _error.reset();
  } else {
    _error = closeErrorOf(p);
  }
}

void CloseChoice::commitTyped() {
  if (_typed && !_error) _set(_volume, std::nullopt);
}

int64_t partialProfitE8(int64_t profit, int64_t volume, int64_t held) {
  if (held < 1 || volume >= held) return profit;
  // 128 bits: the product of two 64-bit values cannot overflow.
  const __int128 product = __int128(profit) * volume;
  const __int128 q = product / held;
  __int128 r = product - q * held;
  if (r < 0) r = -r;
  if (2 * r < held) return int64_t(q);
  // The remainder is at least half: 5 × 1 / 2 gives q 2 and r 1, so 3, and -5 gives -3.
  return int64_t(product > 0 ? q + 1 : q - 1);
}

}  // namespace qk
