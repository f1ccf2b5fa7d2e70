#pragma once

// The confirmation window of a quick market order or a position close: it
// arms its send button 250 ms after it settles, sends at the price captured
// at the press, follows the stored command until it is filled or refused,
// pauses Enter after 30 s without input and shows a live price.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/connection/price_delay.h"
#include "core/connection/session_state.h"
#include "core/observable.h"
#include "market/quote.h"
#include "core/connection/connection.h"
#include "market/symbol_spec_loader.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/components/qk_routes.h"
#include "trade/confirm/close_amount.h"
#include "trade/confirm/close_parts.h"
#include "trade/outbox_entry.h"
#include "trade/positions_store.h"
#include "trade/server_messages.h"
#include "trade/trade_windows.h"

class QLineEdit;
class QVBoxLayout;
class QHBoxLayout;

namespace qk {

class AppLifecycle;
class AppLocalizations;
class Clock;
class FrameClock;
class OrderOutbox;
class QkButton;
class CloseChips;
class ClosePreview;
class ConfirmLine;
class ConfirmPriceCell;
class QkTag;
class QkTextView;
class SendPressListener;
class Timer;
struct PressEvent;

enum class ConfirmKind { open, close };

// The position a close window closes, as it was when the window opened.
struct ConfirmPosition {
  std::shared_ptr<const v0::Position> position;
  QString currency;  // empty when not known
  Observable<PositionsViewPtr>* positions = nullptr;
};

using SubmitClose = std::function<QCoro::Task<OutboxEntry>(v0::ClosePosition)>;

// Everything the window reads.
struct ConfirmRequest {
  Observable<bool>* pricesDelayed = nullptr;
  Observable<PriceDelayPolicy>* policy = nullptr;
  v0::Side side = v0::SIDE_BUY;
  v0::SymbolBrief brief;
  int64_t volume = 0;
  ServerMessageStream messages;
  Observable<SessionStatePtr>* session = nullptr;
  OrderOutbox* outbox = nullptr;
  QuotePtr quote;
  ConfirmKind kind = ConfirmKind::open;
  std::optional<ConfirmPosition> position;
  std::optional<v0::SymbolSpec> spec;
  SymbolSpecLoader specLoader;
  std::function<void()> onShowTrade;
  bool focusAmount = false;
  SubmitClose submitClose;
  Clock* clock = nullptr;          // null: the system clock
  FrameClock* frames = nullptr;    // null: the program's
  AppLifecycle* lifecycle = nullptr;  // null: the program's
};

// The sizes of one form.
struct ConfirmMetrics {
  double header, closeButton, volumeText, volumeNumbers, liveLeft, livePrice, liveRight, liveNumbers, statusText,
      execText, sendHeight, sendLabel, sendRadius, otherHeight, otherLabel;
  static const ConfirmMetrics& desktop();
  static const ConfirmMetrics& phone();
};

// Announcements for screen readers. Qt 6.4 has no announcement event, so
// they are recorded here and set as the window's accessible description.
class ConfirmAnnouncements {
 public:
  static QStringList& recorded();
  static void say(QWidget* window, const QString& text);
};

class ConfirmSendButton;

class ConfirmWindow : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { ready, sending, checking, unknown, pendingConfirmation, rejected, gone };
  enum class Block { none, notConnected, delayed, noPrice, stale, waiting };

  struct Actions {
    std::function<void()> close;                          // the handle's close
    std::function<void(const OutboxEntry&)> onFilled;
    // Opens the window again with the latest quote and symbol spec.
    std::function<void(QuotePtr quote, std::optional<v0::SymbolSpec> spec)> again;
    std::function<void()> markClosed;
  };

  static constexpr std::chrono::milliseconds kArmDelay{250};
  static constexpr std::chrono::milliseconds kIdle{30000};
  static constexpr std::chrono::milliseconds kAnnounceGap{3000};

  ConfirmWindow(ConfirmRequest request, bool phone, Actions actions, QWidget* parent = nullptr);
  ~ConfirmWindow() override;

  const ConfirmRequest& request() const { return _req; }
  Phase phase() const { return _phase; }
  Block block() const;
  bool canPress() const;
  bool awake() const { return _awake; }
  bool settled() const { return _settled; }
  int requotes() const { return _requotes; }
  const QuotePtr& quote() const { return _quote; }
  const std::optional<v0::SymbolSpec>& spec() const { return _spec; }
  std::optional<int64_t> livePrice() const;
  std::optional<int64_t> shownPrice() const;
  bool frozen() const;
  const std::optional<CloseChoice>& choice() const { return _choice; }
  const std::optional<QString>& message() const { return _message; }
  const std::optional<QString>& notice() const { return _notice; }
  std::optional<QString> followedKey() const { return _followed; }
  QWidget* sendButton() const;
  QLineEdit* amountField() const { return _amountField; }
  QString sendLabel() const;
  // What the window's description reads now: the last announcement while
  // its price is still the live one, else the live price; empty without one.
  QString spokenPrice() const;

  // The send button's presses (from its SendPressListener).
  void _down(const PressEvent& e);
  void _move(const PressEvent& e);
  void _up(const PressEvent& e);
  void _cancelHold();
  void _activate();
  void _close();
  void _touched();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent*) override;

 private:
  bool _isClose() const { return _req.kind == ConfirmKind::close; }
  int64_t _volume() const;
  bool _showsAsk() const;
  bool _instant() const;
  bool _market() const;
  bool _paused() const;
  bool _inPlace() const { return true; }
  CloseAmount _amountFor(const v0::Position& p) const;
  int64_t _wholeProfitE8() const;
  const AppLocalizations& _l() const;
  QString _priceName() const;
  QString _format(int64_t price) const;
  int64_t _now() const;

  void _settle();
  void _onRoute(QkRoute::Motion motion);
  void _rearm();
  void _opened();
  void _loadSpec();
  void _say(const QString& text, std::optional<int64_t> price);
  void _onMessage(const v0::ServerMessage& m);
  void _priceMoved();
  void _speakPrice(int64_t price);
  void _onPosition(const v0::Position& p);
  void _onSession();
  void _onDelayed();
  void _onPolicy();
  void _waitForPause();
  bool _computeWaiting() const;
  void _onOutbox();
  void _send(int64_t price);
  void _follow();
  QString _rejectReason(const OutboxEntry& e) const;
  std::optional<QString> _rejectTip(const OutboxEntry& e) const;
  void _closeToast(const OutboxEntry& e);
  bool _insideSend(const QPointF& global) const;
  void _bumpIdle();
  void _disarm();
  bool _onAmountKey(QKeyEvent* e);
  void _amount(const std::function<void(CloseChoice&)>& change);
  void _syncAmount(bool force = false);
  void _onAmountTyped(const QString& text);

  void _build();
  void _render();
  void _renderLiveBox();
  void _renderAmount();
  void _renderLines();
  void _renderButtons();

  ConfirmRequest _req;
  bool _phone;
  Actions _actions;
  const ConfirmMetrics& _m;
  TradeWindowMark _mark;
  Clock& _clock;
  FrameClock& _frames;

  Phase _phase = Phase::ready;
  QuotePtr _quote;
  QkTick _tick = QkTick::unchanged;
  std::optional<v0::SymbolSpec> _spec;
  std::optional<int64_t> _armedAtUs;
  bool _settled = false;
  bool _held = false;
  bool _heldForPause = false;
  bool _waiting = false;
  struct Hold {
    int pointer;
    int64_t price;
    QRect button;  // the send button on screen when pressed
  };
  std::optional<Hold> _hold;
  std::optional<QString> _message;
  std::optional<QString> _tip;
  bool _tradingDisabled = false;
  std::optional<QString> _followed;
  int _requotes = 0;
  bool _awake = true;
  bool _keepPauseLine = false;
  bool _closed = false;
  std::unique_ptr<Timer> _idleTimer;
  std::unique_ptr<Timer> _announceTimer;
  std::optional<int64_t> _lastAnnouncedUs;
  std::optional<int64_t> _lastAnnouncedPrice;
  std::shared_ptr<const v0::Position> _pos;
  std::optional<CloseChoice> _choice;
  int64_t _sentAmount = 0;
  int64_t _heldAtSend = 0;
  std::optional<QString> _notice;
  QPointer<QWidget> _rootWindow;
  // The widget of the language scope in force here: what this window hands
  // on after it has gone (the close toast, the order it kept following)
  // speaks that language.
  QPointer<QWidget> _textsHost;
  bool _rendering = false;

  std::function<void()> _unsubscribe;

  // view
  QVBoxLayout* _column = nullptr;
  QkTextView* _header = nullptr;
  QWidget* _headerArrow = nullptr;
  QkButton* _closeX = nullptr;
  QkTextView* _volumeLine = nullptr;
  QWidget* _liveBox = nullptr;
  QkTextView* _liveLeft = nullptr;
  QkTag* _liveTag = nullptr;
  ConfirmPriceCell* _price = nullptr;
  QString _priceShown;  // the last price drawn, to flash only on a change
  QkTextView* _liveRightLabel = nullptr;
  QkTextView* _liveRightValue = nullptr;
  QWidget* _amountRow = nullptr;
  QkButton* _dec = nullptr;
  QkButton* _inc = nullptr;
  QLineEdit* _amountField = nullptr;
  QkTextView* _ofLots = nullptr;
  QWidget* _chipsHost = nullptr;
  CloseChips* _chips = nullptr;
  ClosePreview* _preview = nullptr;
  QkKeyedColumn* _reasons = nullptr;
  std::unique_ptr<QkKeyedRows<CloseReason, CloseReasonBox>> _reasonBoxes;  // by key, updated in place
  QWidget* _lines = nullptr;
  QHash<QString, ConfirmLine*> _lineOf;  // the status lines, built once, by key
  QkButton* _dismiss = nullptr;
  ConfirmSendButton* _sendFace = nullptr;
  SendPressListener* _sendListener = nullptr;
  QkButton* _tryAgain = nullptr;
  QkButton* _showTrade = nullptr;

  QkLifetime _life;
};

// The program-wide cache of `SymbolSpec`s, per session and symbol;
// nothing is kept or found while not connected.
std::optional<v0::SymbolSpec> confirmCachedSpec(const SessionState& session, const QString& symbol);
void confirmRememberSpec(const SessionState& session, const QString& symbol, const v0::SymbolSpec& spec);

// True for a mouse press whose buttons are not exactly the primary one.
bool confirmIgnoredPointer(const PressEvent& e);

}  // namespace qk
