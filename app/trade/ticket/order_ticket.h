#pragma once

// The order ticket: a market order on the live Sell and Buy prices, or a
// pending order at a price, with volume, stop loss and take profit, the
// margin it takes, one send per press and the outcome card. It holds its
// symbol's quotes while it lives and counts as an open trade window.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/connection/price_delay.h"
#include "core/connection/session_state.h"
#include "core/observable.h"
#include "market/tick_cache.h"
#include "market/trading_sessions.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/outbox_entry.h"
#include "trade/server_messages.h"
#include "trade/trade_windows.h"

class QVBoxLayout;

namespace qk {

class AppLocalizations;
class QkRoute;
class QkTextView;

class Clock;
class OrderOutbox;
class QkLivePreview;
class QkPlaceButton;
class QkReasonLine;
class QkResultCard;
class QkSegmented;
class QkSlTpResult;
class QkStepperField;
class QkTicketHeader;
class QkTradeTile;
class QkButton;
class SymbolHolds;
class TicketButton;
class TicketPriceField;

using SymbolListPtr = std::shared_ptr<const std::vector<v0::SymbolBrief>>;
using MarketStateMap = QHash<QString, MarketState>;

struct OrderTicketInputs {
  ServerMessageStream messages;
  Observable<SessionStatePtr>* session = nullptr;
  OrderOutbox* outbox = nullptr;
  v0::SymbolBrief brief;
  Observable<SymbolListPtr>* symbols = nullptr;
  Observable<std::optional<QString>>* accountCurrency = nullptr;
  std::function<LiveOnly(const QString&)> liveQuote;
  std::function<void()> showTrade;
  std::function<void()> retryNow;
  Observable<bool>* pricesDelayed = nullptr;
  Observable<PriceDelayPolicy>* policy = nullptr;
  Observable<std::shared_ptr<const v0::AccountUpdate>>* account = nullptr;
  std::function<void(const QString&)> openChart;
  // From the ticket dock when docked; without a close action the ticket
  // closes the route it sits in.
  std::function<void()> close;
  std::function<QWidget*(QWidget* parent, const QString& symbol, const std::optional<QString>& note)> middle;
  std::function<void(const QString&)> symbolChanged;
  SymbolHolds* holds = nullptr;
  std::optional<v0::Side> side;
  std::optional<int64_t> volumeUnits;
  Observable<MarketStateMap>* marketStates = nullptr;
  bool demo = false;
  Clock* clock = nullptr;
};

class OrderTicket : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { market, pending };
  enum class Phase { form, sending, result };

  explicit OrderTicket(OrderTicketInputs inputs, QWidget* parent = nullptr);
  ~OrderTicket() override;

  const v0::SymbolBrief& brief() const { return _in.brief; }
  QString symbol() const { return QString::fromStdString(_in.brief.name()); }
  Kind kind() const { return _kind; }
  v0::OrderType pendingType() const { return _pendingType; }
  Phase phase() const { return _phase; }
  // Why sending is off now, or none.
  std::optional<QString> reason() const;
  // The sent order's key, once sent.
  const std::optional<QString>& sentKey() const { return _sentKey; }

  // ---- what the user does ----
  void setKind(Kind kind);
  void setPendingType(v0::OrderType type);
  void setSymbol(const QString& symbol);
  void setVolumeText(const QString& text);
  void setPriceValue(int64_t price);
  void setSl(int64_t level);
  void setTp(int64_t level);
  // A press of Sell / Buy (market) or Place (pending).
  void press(v0::Side side);
  void placePending();
  void newOrder();

  // ---- what it shows ----
  std::optional<int64_t> volume() const;
  QString volumeMessage() const { return _volumeMessage; }
  QString slMessage() const { return _slMessage; }
  TicketPriceField* slField() const { return _slField; }
  QkSlTpResult* slResult() const { return _slResult; }
  QString tpMessage() const { return _tpMessage; }
  QString priceMessage() const { return _priceMessage; }
  std::optional<int64_t> marginE8() const;
  QkTradeTile* tile(v0::Side side) const { return side == v0::SIDE_SELL ? _sell : _buy; }
  QkPlaceButton* placeButton() const { return _place; }
  // The ticket's own buttons around the tiles and the place button: they
  // take the focus and the activate keys.
  QWidget* tileButton(v0::Side side) const;
  QWidget* placeControl() const;
  QkResultCard* resultCard() const { return _result; }
  QkReasonLine* reasonLine() const { return _reasonLine; }
  QkLivePreview* preview() const { return _preview; }
  QkTicketHeader* header() const { return _header; }

  // Gives the volume field the focus with its text selected, ready to type.
  void takeFocus();

 signals:
  void stateChanged();

 protected:
  // Opened, the ticket takes the keyboard focus once, as a route does.
  void showEvent(QShowEvent* e) override;

 private:
  void build();
  void makeMiddle();
  void buildForm(QVBoxLayout* column);
  void buildResult(QVBoxLayout* column);
  void applyTexts(const AppLocalizations& l);
  void applyHeader(const AppLocalizations& l);
  void applyVolumeLimits(const AppLocalizations& l);
  void reshape();
  void listen();
  void listenQuote();
  void sync();
  void follow();
  QuotePtr quote() const;
  int64_t referencePrice(v0::Side side) const;
  v0::Side pendingSide() const;
  bool validate(v0::Side side, int64_t price);
  void submit(v0::NewOrder order);
  std::optional<QString> stopMessage(bool sl, v0::Side side, int64_t ref, int64_t level) const;
  QString slTpResultText(bool sl, v0::Side side, int64_t ref, int64_t level, bool* gain) const;
  void closeTicket();

  OrderTicketInputs _in;
  TradeWindowMark _mark;
  Kind _kind = Kind::market;
  v0::OrderType _pendingType = v0::ORDER_TYPE_BUY_LIMIT;
  Phase _phase = Phase::form;
  QString _volumeText;
  int64_t _price = 0;
  int64_t _sl = 0;
  int64_t _tp = 0;
  QString _volumeMessage, _slMessage, _tpMessage, _priceMessage;
  std::optional<v0::Side> _sendingSide;
  std::optional<QString> _sentKey;
  std::optional<OutboxEntry> _outcome;
  QMetaObject::Connection _quoteListening;
  QList<QMetaObject::Connection> _listening;

  QkTicketHeader* _header = nullptr;
  QWidget* _middle = nullptr;
  QkSegmented* _kindChoice = nullptr;
  QkReasonLine* _reasonLine = nullptr;
  QkButton* _retry = nullptr;
  QkTradeTile* _sell = nullptr;
  QkTradeTile* _buy = nullptr;
  QkStepperField* _volumeField = nullptr;
  TicketPriceField* _priceField = nullptr;
  TicketPriceField* _slField = nullptr;
  TicketPriceField* _tpField = nullptr;
  QkSlTpResult* _slResult = nullptr;
  QkSlTpResult* _tpResult = nullptr;
  QkLivePreview* _preview = nullptr;
  QkPlaceButton* _place = nullptr;
  TicketButton* _sellButton = nullptr;
  TicketButton* _buyButton = nullptr;
  TicketButton* _placeButton = nullptr;
  QkResultCard* _result = nullptr;
  QWidget* _pendingLine = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _inner = nullptr;
  QWidget* _form = nullptr;
  QWidget* _tiles = nullptr;
  QWidget* _resultSlot = nullptr;
  QkTextView* _volumeLabel = nullptr;
  bool _focusTaken = false;
  QkLifetime _life;
};

// Slides a 344-pixel panel holding the ticket in from the right over a
// dimmed barrier that closes it when pressed (240 ms in, 200 ms out, none
// with reduced motion). The builder gets the panel as parent.
QWidget* showOrderTicketPanel(QWidget* context, const std::function<QWidget*(QWidget* parent)>& builder,
                              Clock* clock = nullptr);

// The phone's bottom sheet of the ticket: at most the window height minus
// 56, elevation 12.
QkRoute* showOrderTicketSheet(QWidget* context, const std::function<QWidget*(QWidget* parent)>& builder);

}  // namespace qk
