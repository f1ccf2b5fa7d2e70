/*
 * Compares and hashes indicator values so that a whole number and a decimal of the same value act
 * as one key, while a text equals only a text.
 */
#include "chart/indicators/indicator_value.h"

#include <QHash>

#include <cmath>
#include <functional>

namespace qk {

std::optional<double> IndicatorValue::number() const {
  if (auto i = std::get_if<int64_t>(&_v)) return double(*i);
  if (auto d = std::get_if<double>(&_v)) return *d;
  return std::nullopt;
}

bool IndicatorValue::operator==(const IndicatorValue& o) const {
  if (isText() || o.isText()) return isText() && o.isText() && *text() == *o.text();
  // Compared as integers to stay exact: as doubles, 2^53 and 2^53 + 1 would be equal.
  if (isInteger() && o.isInteger()) return *integer() == *o.integer();
  return *number() == *o.number();
}

std::size_t IndicatorValue::hash() const {
  if (auto t = text()) return qHash(*t) ^ 0x9e3779b9u;
  double d = *number();
  if (d == 0) d = 0;  // -0.0 and 0.0 are equal
  return std::hash<double>{}(d);
}

}  // namespace qk
