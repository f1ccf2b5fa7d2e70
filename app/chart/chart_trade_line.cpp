/*
 * Writes a trade line as an ordered JSON object, leaving out the optional fields that hold
 * nothing.
 */
#include "chart/chart_trade_line.h"

namespace qk {

nlohmann::ordered_json ChartTradeLine::toJson() const {
  // Indexed by the enum's value, so the order must match Kind: stopLoss is 2 and gives "stopLoss".
  static const char* kinds[] = {"positionOpen", "orderPrice", "stopLoss", "takeProfit"};
  nlohmann::ordered_json j;
  j["id"] = id.toStdString();
  j["kind"] = kinds[int(kind)];
  j["buy"] = buy;
  j["price"] = price;
  j["label"] = label.toStdString();
  j["draggable"] = draggable;
  j["pending"] = pending;
  auto text = [&](const char* key, const std::optional<QString>& v) {
    if (v) j[key] = v->toStdString();
  };
  text("word", word);
  text("volume", volume);
  text("profit", profit);
  if (profitUp) j["profitUp"] = *profitUp;
  text("detail", detail);
  j["closable"] = closable;
  text("slWord", slWord);
  text("tpWord", tpWord);
  return j;
}

}  // namespace qk
