#pragma once

#include "qk/v0/market.pb.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <stdexcept>
#include <string>

namespace qk {

// An argument the chart refuses, with the argument's name.
class ChartArgumentError : public std::invalid_argument {
 public:
  ChartArgumentError(std::string name, const std::string& message)
      : std::invalid_argument(message), _name(std::move(name)) {}
  const std::string& name() const { return _name; }

 private:
  std::string _name;
};

// "M1" ... "MN1"; throws ChartArgumentError("timeframe", "not a chart timeframe").
QString timeframeName(v0::Timeframe timeframe);
// As timeframeName, with "MN" for "MN1".
QString timeframeLabel(v0::Timeframe timeframe);
// M1 to MN1 in wire order.
const QList<v0::Timeframe>& chartTimeframes();
// The colour as "#" + red, green, blue, alpha, two lower-case hex digits each.
QString cssColor(QRgb argb);

}  // namespace qk
