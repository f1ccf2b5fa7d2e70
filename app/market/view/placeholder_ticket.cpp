/*
 * Builds one line of text from an optional side, an optional volume and the symbol, keeps it for
 * text() and shows it at the top of the widget.
 */
#include "market/view/placeholder_ticket.h"

#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "trade/ticket/order_formats.h"
#include "market/view/market_texts.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

PlaceholderTicket::PlaceholderTicket(const QString& symbol, std::optional<v0::Side> side,
                                     std::optional<int64_t> volume, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("placeholder-ticket"));
  const AppLocalizations& l = marketTextsAt(parent);
  const QString sideText = !side ? l.mwTicketOrder() : *side == v0::SIDE_BUY ? l.mwTicketBuy() : l.mwTicketSell();
  // A missing volume goes in as an empty string; simplified() then trims the ends and folds the
  // doubled spaces it can leave into one.
  _text = l.mwTicketPlaceholder(sideText, volume ? formatLots(*volume) : QString(), symbol).simplified();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->addWidget(new QkTextView(_text, QkText::ui(15, {.weight = 600}), QkColorRole::textPrimary, this));
  col->addStretch();
}

}  // namespace qk
