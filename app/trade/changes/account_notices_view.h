#pragma once

// The layer between the shell's frame and its content: the account banners
// and notice lines, the triggered-order lines and the held-order cards in a
// column above the content, which takes the rest of the height and stays
// the very same widget as notices come and go. It also opens the stop-out
// sheet once for every new stop-out.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/changes/account_notices_controller.h"
#include "trade/changes/held_order_card.h"
#include "trade/changes/trading_disabled_banner.h"
#include "trade/pending_orders_store.h"

class QVBoxLayout;

namespace qk {

class AppLocalizations;
class Clock;
class FrameClock;
class HeldOrderCards;
class ClosedPositionLine;
class MarginWarningBody;
class NoticeLine;
class TriggeredOrderLine;
class HeldOrdersStore;
class QkRoute;
class TradingDisabledBanner;

QString triggeredOrderText(const AppLocalizations& l10n, const TriggeredOrder& note, bool demo);

struct AccountNoticesViewInputs {
  AccountNoticesController* controller = nullptr;
  QWidget* child = nullptr;  // the shell content, reparented under the view
  HeldOrdersStore* heldOrders = nullptr;
  PendingOrdersStore* pendingOrders = nullptr;
  bool desktop = true;
  Clock* clock = nullptr;        // null: the system clock
  FrameClock* frames = nullptr;  // null: the program's
};

class AccountNoticesView : public QWidget {
  Q_OBJECT
 public:
  explicit AccountNoticesView(AccountNoticesViewInputs inputs, QWidget* parent = nullptr);
  ~AccountNoticesView() override;

  void setController(AccountNoticesController* controller);
  QWidget* child() const { return _in.child; }
  QWidget* column() const { return _column; }
  bool tradingBannerShown() const { return _tradingBannerShown; }
  TradingDisabledBanner* tradingBanner() const { return _tradingBanner; }
  HeldOrderCards* heldCards() const { return _held; }
  // Applies a pending change now instead of at the next frame.
  void flush();
  // The sheets opened so far that are still open.
  QList<QkRoute*> openSheets() const;

 private:
  void _make();
  void _apply();
  void _onTradingBannerGone();
  void _maybeShowStopOutSheet();
  void _showStopOutSheet(const StopOutNotice& notice);

  AccountNoticesViewInputs _in;
  QVBoxLayout* _columnLayout = nullptr;
  QWidget* _column = nullptr;
  // Made once; shown, hidden and updated in place.
  NoticeLine* _marginCall = nullptr;
  NoticeLine* _marginWarning = nullptr;
  MarginWarningBody* _marginWarningBody = nullptr;
  NoticeLine* _negativeBalance = nullptr;
  QWidget* _tradingSlot = nullptr;
  QPointer<TradingDisabledBanner> _tradingBanner;
  QkKeyedColumn* _closesColumn = nullptr;
  QkKeyedColumn* _triggeredColumn = nullptr;
  std::unique_ptr<QkKeyedRows<ClosedPositionNotice, ClosedPositionLine, uint64_t>> _closes;
  std::unique_ptr<QkKeyedRows<TriggeredOrderPtr, TriggeredOrderLine, uint64_t>> _triggered;
  QPointer<HeldOrderCards> _held;
  std::unique_ptr<QkFrameUpdate> _update;
  bool _tradingBannerShown = false;
  std::optional<uint64_t> _lastStopOut;
  QList<QPointer<QkRoute>> _sheets;
  QList<QMetaObject::Connection> _listeners;
  QMetaObject::Connection _stateListener;
  QkLifetime _life;
};

}  // namespace qk
