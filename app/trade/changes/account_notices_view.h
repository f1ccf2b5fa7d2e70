#pragma once

// The layer between the shell's frame and its content: the account banners
// and notice lines, the triggered-order lines and the held-order cards in a
// column above the content, which takes the rest of the height and stays
// the very same widget as notices come and go. It also opens the stop-out
// sheet once for every new stop-out.

#include <QPointer>
#include <QWidget>
#include <optional>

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
  // The sheets opened so far that are still open.
  QList<QkRoute*> openSheets() const;

 private:
  void _rebuild();
  void _onTradingBannerGone();
  void _maybeShowStopOutSheet();
  void _showStopOutSheet(const StopOutNotice& notice);
  QWidget* _banner(const QString& key, const QString& text, bool warning, std::function<void()> dismiss);
  QWidget* _line(const QString& key, const QString& textKey, const QString& dismissKey, const QString& text,
                 std::function<void()> dismiss);
  QString _t(const char* en, const char* zh) const;

  AccountNoticesViewInputs _in;
  QVBoxLayout* _columnLayout = nullptr;
  QWidget* _column = nullptr;
  QWidget* _tradingSlot = nullptr;
  QPointer<TradingDisabledBanner> _tradingBanner;
  QPointer<HeldOrderCards> _held;
  QList<QWidget*> _built;
  bool _tradingBannerShown = false;
  std::optional<uint64_t> _lastStopOut;
  QList<QPointer<QkRoute>> _sheets;
  QList<QMetaObject::Connection> _listeners;
  QMetaObject::Connection _stateListener;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace qk
