#pragma once

#include <QString>

#include <cstdint>
#include <cstddef>
#include <optional>
#include <variant>

namespace qk {

// One input value of an indicator: a whole number, a decimal or a text.
// Numbers compare by value (2 equals 2.0) and hash alike.
class IndicatorValue {
 public:
  IndicatorValue() : _v(int64_t{0}) {}
  IndicatorValue(int v) : _v(int64_t{v}) {}
  IndicatorValue(int64_t v) : _v(v) {}
  IndicatorValue(double v) : _v(v) {}
  IndicatorValue(QString v) : _v(std::move(v)) {}
  IndicatorValue(const char* v) : _v(QString::fromUtf8(v)) {}

  bool isInteger() const { return std::holds_alternative<int64_t>(_v); }
  bool isDecimal() const { return std::holds_alternative<double>(_v); }
  bool isNumber() const { return !isText(); }
  bool isText() const { return std::holds_alternative<QString>(_v); }

  // The number as a double; none for text.
  std::optional<double> number() const;
  const QString* text() const { return std::get_if<QString>(&_v); }
  const int64_t* integer() const { return std::get_if<int64_t>(&_v); }

  bool operator==(const IndicatorValue& o) const;
  std::size_t hash() const;

 private:
  std::variant<int64_t, double, QString> _v;
};

}  // namespace qk
