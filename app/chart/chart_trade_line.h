#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace qk {

// One line of a position or pending order on the chart, as the page shows it.
struct ChartTradeLine {
  enum class Kind { positionOpen, orderPrice, stopLoss, takeProfit };

  QString id;
  Kind kind = Kind::positionOpen;
  bool buy = true;
  int64_t price = 0;
  QString label;
  bool draggable = false;
  bool pending = false;
  std::optional<QString> word, volume, profit;
  std::optional<bool> profitUp;
  std::optional<QString> detail;
  bool closable = false;
  std::optional<QString> slWord, tpWord;

  bool operator==(const ChartTradeLine&) const = default;
  nlohmann::ordered_json toJson() const;
};

}  // namespace qk
