#pragma once

// The one place to change an open position's stops and trailing distance,
// or a pending order's price, stops and expiration, or to delete it. It
// keeps edited copies, writes exactly one command to the order outbox per
// press and then follows that command until the user closes it.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/changes/modify_parts.h"
#include "trade/outbox_entry.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"

namespace qk {

class AppLocalizations;
class ExpirationField;
class ModifyStatusContent;
class OrderOutbox;
class QkButton;
class QkRoute;
class TicketPriceField;

enum class ModifyTarget { position, pendingOrder };
enum class ModifyAction { modify, remove };

using ProfitAt = std::function<std::optional<int64_t>(const QString& symbol, v0::Side side, int64_t volumeUnits,
                                                      int64_t openPrice, int64_t closePrice)>;

struct ModifyDialogInputs {
  ModifyTarget target = ModifyTarget::position;
  std::optional<v0::Position> position;
  Observable<PositionsViewPtr>* positions = nullptr;  // followed while shown
  std::optional<int64_t> nowPrice;
  std::optional<DisplayPendingOrder> order;
  ProfitAt profitAt;
  QString accountCurrency;
  OrderOutbox* outbox = nullptr;
  std::optional<v0::SymbolBrief> brief;
};

// Opens the dialog above the window of `context`.
QkRoute* showModifyDialog(QWidget* context, ModifyDialogInputs inputs);

class ModifyDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ModifyDialog(ModifyDialogInputs inputs, QWidget* parent = nullptr);
  ~ModifyDialog() override;

  // ---- state, as the screen and the tests read it ----
  int64_t price() const { return _price; }
  int64_t sl() const { return _sl; }
  int64_t tp() const { return _tp; }
  int64_t expirationUs() const { return _expirationUs; }
  uint32_t trailingPoints() const { return _trailingPoints; }
  bool slEdited() const { return _slEdited; }
  bool busy() const { return _busy; }
  bool saveFailed() const { return _saveFailed; }
  bool enterHeld() const { return _enterHeld; }
  std::optional<ModifyAction> sentAction() const { return _sentAction; }
  std::optional<QString> sentKey() const { return _sentKey; }
  bool canSend() const { return _canSend(); }
  bool changed() const { return _changed(); }
  ModifyFrame* frame() const { return _frame; }
  TicketPriceField* slField() const { return _slField; }
  TicketPriceField* tpField() const { return _tpField; }
  TicketPriceField* priceField() const { return _priceField; }
  ModifyTrailingField* trailingField() const { return _trailing; }
  ExpirationField* expirationField() const { return _expiration; }

  // ---- actions, as the buttons run them ----
  void pressModify();
  void pressDelete();
  void pressBreakEven();

  // It covers the whole window; its card is centred in it and follows the
  // body's height.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  v0::Side _side() const;
  int _digits() const;
  std::optional<int64_t> _referencePrice() const;
  std::optional<int64_t> _stopsSeed() const;
  int64_t _entryPrice() const;
  QString _currency() const;
  DisplayPositionPtr _liveDisplay() const;
  const v0::Position* _livePosition() const;
  bool _described() const;
  bool _stopValid(bool sl) const;
  bool _fieldsValid() const;
  bool _changed() const;
  bool _canSend() const;
  void _editSl(int64_t value);
  void _followLiveSl();
  void _submit(ModifyAction action, std::function<QCoro::Task<OutboxEntry>()> write);
  void _submitModify();
  void _submitDelete();
  bool _onKeyEvent(QKeyEvent* e, bool down);
  void _onEnter();
  void _close();
  void _backToEditing();

  QString _title(const AppLocalizations& l) const;
  void _frameTexts(const AppLocalizations& l);
  void _make();
  void _buildEditing();
  void _showPage();
  QWidget* _tradeBlock();
  std::optional<ModifyHintParts> _hint(bool sl) const;
  QString _breakdown(const RoundedNet& net) const;
  void _refresh();
  void _place();

  ModifyDialogInputs _in;
  int64_t _price = 0;
  int64_t _sl = 0;
  int64_t _tp = 0;
  int64_t _expirationUs = 0;
  uint32_t _trailingPoints = 0;
  QString _trailingText;
  bool _slEdited = false;
  bool _priceValid = true, _slValid = true, _tpValid = true, _trailingValid = true;
  bool _busy = false;
  bool _saveFailed = false;
  std::optional<ModifyAction> _sentAction;
  std::optional<QString> _sentKey;
  bool _enterHeld = false;
  bool _expirationValid = true;

  ModifyFrame* _frame = nullptr;
  // The two pages, each made once: editing, and the status of what was sent.
  QWidget* _editBody = nullptr;
  QWidget* _editButtons = nullptr;
  ModifyStatusContent* _status = nullptr;
  QWidget* _statusButtons = nullptr;
  QWidget* _saveFailedLine = nullptr;
  TicketPriceField* _priceField = nullptr;
  TicketPriceField* _slField = nullptr;
  TicketPriceField* _tpField = nullptr;
  ModifyHint* _slHint = nullptr;
  ModifyHint* _tpHint = nullptr;
  ModifyTrailingField* _trailing = nullptr;
  ExpirationField* _expiration = nullptr;
  QkButton* _modify = nullptr;
  QkButton* _delete = nullptr;
  QkTextView* _now = nullptr;
  QkTextView* _pnl = nullptr;
  QkTextView* _pnlBreakdown = nullptr;
  QWidget* _footnote = nullptr;
  QMetaObject::Connection _positionsListener;
  QkLifetime _life;
};

// What the status view shows for the written command; follows the outbox's
// entries while it lives.
class ModifyStatusContent : public QWidget {
  Q_OBJECT
 public:
  ModifyStatusContent(ModifyAction action, QString entryKey, OrderOutbox& outbox, std::function<void()> onBack,
                      QWidget* parent = nullptr);
  QString text() const;
  QkButton* tryAgain() const { return _tryAgain; }
  // Follows another written command from now on.
  void setEntry(ModifyAction action, const QString& entryKey);

 private:
  void _onChanged();

  ModifyAction _action;
  QString _key;
  OrderOutbox& _outbox;
  std::function<void()> _onBack;
  QkTextView* _line = nullptr;
  QkButton* _tryAgain = nullptr;
};

}  // namespace qk
