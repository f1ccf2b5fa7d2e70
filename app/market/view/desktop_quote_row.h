#pragma once

// One row of the desktop quote table: symbol, Bid and Ask through the kit's
// price cell, the chosen optional cells, the favourite star and the closed
// look. Prices reach the row only through its symbol's notifier and a
// display-rate gate; a change updates the row's own cells, never the table.

#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/connection/session_state.h"
#include "market/tick_cache.h"
#include "market/view/desktop_quote_columns.h"
#include "qk_ui/components/display_rate_gate.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/components/qk_price_cell.h"

namespace qk {

class Clock;
class QkTag;
class Timer;
class QuoteFigureCell;
class QkThemeHost;

struct QuoteRowInputs {
  v0::SymbolBrief brief;
  QuoteNotifier* notifier = nullptr;
  bool delayed = false;
  std::optional<QString> closedText;
  SessionStatePtr session;
  DesktopQuoteColumns columns;
  bool favourite = false;
  bool canToggleFavourite = true;  // false while lifted
  double rowHeight = 29;
  bool selected = false;
  bool focusHighlight = false;
  bool menuOpen = false;
  bool lifted = false;
  bool operator==(const QuoteRowInputs& o) const;
};

struct QuoteRowActions {
  std::function<void()> toggleFavourite;
  std::function<void()> select;
  std::function<void()> focusList;
  std::function<void()> tap;        // after select, may be empty
  std::function<void()> doubleTap;  // opens the ticket
  std::function<void(QPoint global)> secondary;
};

// The price state of a shown quote.
QkPriceState quotePriceState(const QuotePtr& quote, const SessionState* session, bool delayed);
// The tick direction after a change from `previous` to `next` shown quotes.
QkTick nextTickDirection(QkTick current, const QuotePtr& previous, const QuotePtr& next);

class DesktopQuoteRow : public QWidget {
  Q_OBJECT
 public:
  DesktopQuoteRow(QuoteRowInputs inputs, QuoteRowActions actions, Clock& clock, QWidget* parent = nullptr);
  ~DesktopQuoteRow() override;

  void setInputs(QuoteRowInputs inputs);
  // The same widget as the row of another symbol, as a new row would be:
  // no tick direction, no flash, no press under way.
  void rebind(QuoteRowInputs inputs, QuoteRowActions actions);
  void setActions(QuoteRowActions actions) { _actions = std::move(actions); }
  // Assistive technology's activation: the double-tap action (the ticket).
  bool canActivate() const { return bool(_actions.doubleTap); }
  void activate() {
    if (_actions.doubleTap) _actions.doubleTap();
  }
  const QuoteRowInputs& inputs() const { return _in; }
  QString symbol() const { return QString::fromStdString(_in.brief.name()); }

  QuotePtr shownQuote() const { return _gate ? _gate->value() : nullptr; }
  QkTick tick() const { return _tick; }
  QkPriceState priceState() const;
  PriceCell* bidCell() const { return _bid; }
  PriceCell* askCell() const { return _ask; }
  QuoteFigureCell* figureCell(MwColumn column) const;
  QkTag* closedTag() const { return _closedTag; }
  QkTag* staleTag() const;
  bool hovered() const { return _hover; }
  bool starShown() const;
  QRectF starBox() const;
  // The label assistive technology reads (also the widget's accessible
  // name, brought up to date when asked for).
  QString semanticLabel() const;
  QRgb backgroundColor() const;
  // The menu outline and focus ring, drawn above the cells; null while
  // neither shows.
  QWidget* outline() const { return _outline; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void _openGate();
  void _onGate();
  void _refreshCells();
  void _refreshPrices();
  void _syncLabel();
  bool _onScreen() const;
  const QkColorTokens& _tokens() const;
  void _layoutCells();
  void _endPress();
  void _syncOutline();

  QuoteRowInputs _in;
  QuoteRowActions _actions;
  Clock& _clock;
  std::unique_ptr<DisplayRateGate<QuotePtr>> _gate;
  QuotePtr _lastShown;
  QkTick _tick = QkTick::unchanged;
  bool _hover = false;
  std::optional<QPointF> _pressAt;
  std::unique_ptr<Timer> _pressTimer;
  bool _pressOnStar = false;
  bool _pricePainted = false;
  bool _labelStale = true;
  bool _pricesDirty = false;
  mutable QPointer<QkThemeHost> _host;
  PriceCell* _bid = nullptr;
  PriceCell* _ask = nullptr;
  QuoteFigureCell* _day = nullptr;
  QuoteFigureCell* _spread = nullptr;
  QuoteFigureCell* _highLow = nullptr;
  QuoteFigureCell* _time = nullptr;
  QkTag* _closedTag = nullptr;
  QWidget* _outline = nullptr;
  // What the last paint measured: the name's and the opening text's widths.
  QString _paintedName;
  const void* _paintedStyles = nullptr;
  QFont _paintedFont;
  double _nameWidth = 0;
  std::optional<QString> _opensText;
  double _opensWidth = 0;
  QkLifetime _life;  // last: ends before the other members go
};

// A right-aligned figure of an optional column (one or two lines), or the
// stale tag in the Day % column.
class QuoteFigureCell : public QWidget {
  Q_OBJECT
 public:
  explicit QuoteFigureCell(QWidget* parent = nullptr);
  void set(QStringList lines, const QkTextStyle& style, QRgb color);
  void setStale(const QString& text);
  void setBase(QRgb base);
  const QStringList& lines() const { return _lines; }
  QRgb color() const { return _color; }
  QkTag* staleTag() const { return _stale; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QStringList _lines;
  QkTextStyle _style;
  QRgb _color = 0;
  QRgb _base = 0;
  QkTag* _stale = nullptr;
  // The lines' widths in the current number font, measured at the first paint.
  bool _measuredValid = false;
  QString _measuredFamily;
  double _measuredHeight = 0;
  QkTextStyle _paintStyle;
  std::vector<double> _widths;
};

}  // namespace qk
