#pragma once

// The Trade tab of the toolbox: open positions, a heading, then the pending
// orders, in one table with header sorting, selection and keys, row menus,
// closes and deletes through the order outbox, a reverse that opens the
// opposite position only once its close is confirmed, and bulk closes and
// deletes that ask first and then wait 2 s for an Undo.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <set>

#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/toolbox_table.h"
#include "trade/outbox_entry.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"
#include "trade/trade_sort_store.h"

class QScrollArea;

namespace qk {

class AppLocalizations;
class Clock;
class Connection;
class FrameClock;
class OrderOutbox;
class QkFrameUpdate;
class QkButton;
class QkConfirmDialog;
class QkTextView;
class QkToast;
class FitWatch;
class QkToolboxTable;
class Timer;

struct ToolboxTradeInputs {
  Connection* connection = nullptr;
  OrderOutbox* outbox = nullptr;
  PositionsStore* positions = nullptr;
  PendingOrdersStore* pendingOrders = nullptr;
  TradeSortStore* sort = nullptr;
  std::function<void(const QString& symbol)> openChart;
  // Where later screens plug in: the confirmation window in close mode (for
  // a close that is not one click), the modify dialog, and the close
  // toasts. Without the first, a close asks in a small dialog here.
  // `anchor`: the pressed Close button (or the row's) on screen.
  std::function<void(const DisplayPosition&, const QRect& anchor)> openCloseWindow;
  std::function<void(const DisplayPosition&)> modifyPosition;
  std::function<void(const DisplayPendingOrder&)> modifyOrder;
  std::function<void(const OutboxEntry&)> closeSent;
  // The digits of a symbol the symbol list does not give (yet): the cached
  // list's; none: such prices show "—".
  std::function<std::optional<int>(const QString&)> cachedDigitsOf;
  Clock* clock = nullptr;  // null: the connection's
  FrameClock* frames = nullptr;  // null: the program's
};

class ToolboxTrade : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kUndoTime{2000};
  static constexpr std::chrono::milliseconds kToastTime{4000};

  explicit ToolboxTrade(ToolboxTradeInputs inputs, QWidget* parent = nullptr);
  ~ToolboxTrade() override;

  QkToolboxTable* table() const { return _table; }
  // The shown toast, the open question, the open row menu; null when none.
  QkToast* toast() const { return _toast; }
  QkConfirmDialog* question() const { return _ask; }
  QWidget* menu() const { return _menu; }
  // Row heights as laid out, for the toolbox's fit measurement.
  QList<double> rowHeights() const;

  // ---- actions, as the row buttons, menus and keys run them ----
  // The row's close button: one click writes at once, otherwise the close
  // window (or a question) comes first.
  void pressClose(uint64_t positionId);
  // Where the close window points for a position: its row's Close button.
  QRect closeAnchor(uint64_t positionId) const;
  // The Delete key and the Delete of a row: always asks first.
  void askClose(uint64_t positionId);
  void pressDelete(uint64_t orderId);
  void askReverse(uint64_t positionId);
  void askCloseAll();
  void askDeleteAll();
  void undoBulk();
  QList<QkMenuItem> positionMenu(uint64_t positionId);
  QList<QkMenuItem> orderMenu(uint64_t orderId);
  void openMenuAt(int row, const QPoint& globalPos);

  std::optional<QString> selectedKey() const { return _selected; }
  void select(const QString& rowKey);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Row {
    QString key;
    DisplayPositionPtr position;
    DisplayPendingOrderPtr order;
  };
  struct Reverse {
    QString symbol;
    v0::Side side = v0::SIDE_BUY;
    int64_t volume = 0;
  };
  struct Bulk {
    bool closing = true;
    std::vector<uint64_t> ids;
    int secondsLeft = 0;
  };
  struct BulkResult {
    bool closing = true;
    int count = 0;    // commands the batch sends
    int writing = 0;  // of them, still being stored
    std::set<QString> keys;
  };

  void _build();
  void _rebuildTable();
  std::vector<Row> _rows() const;
  QkToolboxTableFields _fields(const std::vector<Row>& rows);
  QList<QkTableCell> _cellsOf(const Row& row, const QString& currency) const;
  // The table's entry of shown row i, and the state it shows in.
  QkTableRow _tableRow(int i, const Row& row, bool focused);
  // The same into a row made beforehand (a default row).
  void _fillRow(QkTableRow& out, int i, const Row& row, bool focused);
  QkTableRowState _stateOf(int i, const Row& row, bool focused) const;
  // When the list, its order, the sort and all that every text depends on
  // are as the table was last made from, only the changed rows are handed
  // to it; false when the whole list has to be made anew.
  bool _updateInPlace();
  void _indexShown();
  std::optional<int> _rowOf(const QString& key) const;
  void _onSort(int column);
  void _activate(const Row& row);
  void _onEntries();
  void _updateClosing();
  std::optional<QString> _refusal(const QString& symbol, bool close) const;
  // Shows the refusal, if any; true when there was one.
  bool _refuse(const QString& symbol, bool close);
  bool _listed(const QString& symbol) const;
  std::optional<uint32_t> _listedDigitsOf(const QString& symbol) const;
  // Listed, else cached (the list has not come, or has not got it yet).
  std::optional<uint32_t> _digitsOf(const QString& symbol) const;
  DisplayPositionPtr _position(uint64_t id) const;
  DisplayPendingOrderPtr _order(uint64_t id) const;
  void _writeClose(const DisplayPosition& p, std::function<void(const std::optional<OutboxEntry>&)> then = {});
  void _writeCancel(uint64_t orderId, std::function<void(const std::optional<OutboxEntry>&)> then = {});
  // Stores one close (or delete) of `id` through the outbox, once at a time.
  void _write(uint64_t id, bool close, std::function<QCoro::Task<OutboxEntry>()> submit,
              std::function<void(const std::optional<OutboxEntry>&)> then);
  void _askFirst(const QString& title, const QString& note, const QString& confirm,
            const std::vector<DisplayPositionPtr>& positions, const std::vector<DisplayPendingOrderPtr>& orders,
            std::function<void()> onConfirm);
  void _startBulk(bool closing);
  void _bulkTick();
  void _showToast(const QString& text, bool failed = false, std::function<void()> undo = {});
  void _hideToast();
  void _placeOverlays();
  void _closeMenu();
  QString _lots(int64_t volume) const;
  QString _price(const QString& symbol, std::optional<int64_t> value) const;
  QString _currency() const;
  void _refreshAsk();

  ToolboxTradeInputs _in;
  Clock& _clock;
  QScrollArea* _scroll = nullptr;
  QkToolboxTable* _table = nullptr;
  FitWatch* _fit = nullptr;
  // What the fit was last reported for: rows, order rows, row height, header
  // height, a sideways scroll bar.
  struct FitKey {
    size_t rows = 0;
    size_t orders = 0;
    double rowHeight = -1;
    double header = -1;
    bool sideways = false;
    bool operator==(const FitKey&) const = default;
  };
  FitKey _fitReported;
  QkTextView* _status = nullptr;
  QkButton* _retry = nullptr;
  QPointer<QkToast> _toast;
  QPointer<QkConfirmDialog> _ask;
  // The positions the open question lists: their profits follow the rows.
  std::vector<uint64_t> _askPositions;
  QPointer<QWidget> _menu;
  std::unique_ptr<Timer> _toastTimer;
  std::unique_ptr<Timer> _bulkTimer;
  std::optional<QString> _selected;
  QPointer<QkFocusRing> _ring;
  std::optional<int> _hover;
  QSet<uint64_t> _closing;   // positions with a close being stored or answered
  QSet<uint64_t> _writingCloses;   // positions whose close is being stored
  QSet<uint64_t> _writingCancels;  // orders whose delete is being stored
  QSet<uint64_t> _deleting;  // orders with a delete being stored or answered
  std::map<QString, Reverse> _reverses;
  std::map<QString, std::pair<QString, int64_t>> _closeToasts;  // one-click close key → symbol, volume  // close key → the position to open after it
  std::optional<Bulk> _bulk;
  std::vector<std::shared_ptr<BulkResult>> _bulkResults;
  std::vector<Row> _shown;  // the table's rows as shown, index for index
  // What `_shown` and the table's fields were made from.
  struct MadeFrom {
    PositionsViewPtr view;
    PendingOrdersList orders;
    TradeSort sort;
    QString currency;
    const void* symbols = nullptr;
    bool dense = false;
    double rowHeight = 0;
  };
  std::optional<MadeFrom> _made;  // none: the next showing makes all anew
  QHash<uint64_t, int> _positionRow;  // position id → shown row
  QHash<uint64_t, int> _orderRow;     // order id → shown row
  std::vector<int> _statedRows;  // shown rows not at rest (selected, hover, closing)
  size_t _orderRows = 0;
  std::unique_ptr<QkFrameUpdate> _update;
  QList<QMetaObject::Connection> _listeners;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
