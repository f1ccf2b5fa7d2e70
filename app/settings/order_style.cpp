/*
 * Maps the order style to its stored text and back, falling back to confirm in both directions.
 */
#include "settings/order_style.h"

namespace qk {

QString orderStyleText(OrderStyle style) {
  switch (style) {
    case OrderStyle::oneClick:
      return QStringLiteral("one_click");
    case OrderStyle::ticket:
      return QStringLiteral("ticket");
    case OrderStyle::confirm:
      break;
  }
  return QStringLiteral("confirm");
}

OrderStyle orderStyleFromText(QStringView text) {
  // The match is exact, so "Ticket" with a capital reads as confirm.
  if (text == u"one_click") return OrderStyle::oneClick;
  if (text == u"ticket") return OrderStyle::ticket;
  return OrderStyle::confirm;
}

}  // namespace qk
