#pragma once

// The Trade view as the toolbox shows it: the Trade tab once the shared
// outbox holds its outbox, a progress indicator while it opens, and the
// order-store text with Retry when the opening failed. Built again whenever
// the shared outbox changes.

#include <QPointer>
#include <QWidget>

#include "qk_ui/components/qk_lifetime.h"
#include "trade/toolbox_trade.h"

namespace qk {

class SharedOutbox;

class TradeSlot : public QWidget {
  Q_OBJECT
 public:
  // `inputs.outbox` is taken from `shared` when it opens.
  TradeSlot(SharedOutbox& shared, ToolboxTradeInputs inputs, QWidget* parent = nullptr);

  ToolboxTrade* trade() const { return _trade; }

 private:
  void _build();
  void _fillChanges(ToolboxTradeInputs& in);

  QPointer<SharedOutbox> _shared;
  ToolboxTradeInputs _in;
  QWidget* _shown = nullptr;
  QPointer<ToolboxTrade> _trade;
  QkLifetime _life;
};

}  // namespace qk
