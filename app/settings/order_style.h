#pragma once

#include <QString>
#include <QStringView>

namespace qk {

// How a quick Buy or Sell press sends an order.
enum class OrderStyle { oneClick, confirm, ticket };

// The text kept on the wire and in the settings database: "one_click",
// "confirm" or "ticket".
QString orderStyleText(OrderStyle style);
// "one_click" and "ticket" read as themselves; every other text, "" too,
// reads as confirm (the safe default).
OrderStyle orderStyleFromText(QStringView text);

}  // namespace qk
