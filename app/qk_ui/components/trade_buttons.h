#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <functional>

#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_price_cell.h"

class QVariantAnimation;

namespace qk {

class QkSpinner;

enum class QkSide { buy, sell };
enum class QkTileState { rest, pressed, armed, sending, disabled };

// Text sizes and minimum height of a trade tile.
struct TradeButtonMetrics {
  double minHeight;
  double labelSize;
  double priceSize;

  // The larger of minHeight and the two lines at this text scale.
  double heightFor(double textScale) const;
  // The ticket's two forms: with keyboard shortcuts shown, and without.
  static const TradeButtonMetrics& withShortcuts();
  static const TradeButtonMetrics& regular();
};

struct QkTileContent {
  QString label;      // "Buy by market"
  QString priceText;  // "—" when there is none
  QkTileState state = QkTileState::rest;
  QString sendingText;
  bool focused = false;
};

// The colours a trade button draws with in a state.
struct QkTradeColors {
  QRgb fill;
  QRgb border;
  QRgb content;
  static QkTradeColors of(const QkColorTokens& t, QkSide side, QkTileState state);
};

// The large buy or sell tile: side label over the live price. Drawn from the
// state its owner decides; a tap runs onPressed unless disabled. The widget
// keeps 4 px around the tile for the armed halo and the focus ring.
class QkTradeTile : public QkPressable {
  Q_OBJECT
 public:
  explicit QkTradeTile(QkSide side = QkSide::buy, QWidget* parent = nullptr);
  ~QkTradeTile() override;

  void setSide(QkSide side);
  void setContent(const QkTileContent& content);
  void setPrice(int digits, QkTick tick, QkPriceState priceState);
  void setSizes(double labelSize, double priceSize);
  void setOnPressed(std::function<void()> onPressed);

  QkSide side() const { return _side; }
  const QkTileContent& content() const { return _content; }
  // The tile's box inside the widget (without halo space).
  QRectF tileRect() const;
  double drawScale() const { return _scale; }
  QkPriceCell* priceCell() const { return _price; }
  // The price line's rectangle inside the tile and the scale it is drawn at.
  QRectF priceRect() const;
  double priceFit() const;

  static constexpr double kOutside = 4;
  static constexpr double kRadius = 12;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool canTap() const override { return _content.state != QkTileState::disabled; }
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QkTextStyle labelStyle() const;
  QkTextStyle sendingStyle() const;
  // Height of the line under the label: the price, the sending row, or the
  // empty 13 px line while armed.
  double secondLineHeight() const;
  void layoutSpinner();
  void sync();

  QkSide _side;
  QkTileContent _content;
  double _labelSize = 13;
  double _priceSize = 22;
  std::function<void()> _onPressed;
  QkPriceCell* _price;  // not shown: drawn into the tile
  QkSpinner* _spinner;
  double _scale = 1;
  QPointer<QVariantAnimation> _anim;
};

// The full-width button that places a pending order.
class QkPlaceButton : public QkPressable {
  Q_OBJECT
 public:
  explicit QkPlaceButton(QkSide side = QkSide::buy, QWidget* parent = nullptr);

  void setSide(QkSide side);
  void setLabel(const QString& label);
  void setPriceText(const QString& priceText);  // empty: none
  void setState(QkTileState state);
  void setSendingText(const QString& text);
  void setFocused(bool focused);
  void setOnPressed(std::function<void()> onPressed);
  QkTileState state() const { return _state; }
  QRectF buttonRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool canTap() const override { return _state != QkTileState::disabled; }
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void sync();
  QkSide _side;
  QString _label;
  QString _priceText;
  QkTileState _state = QkTileState::rest;
  QString _sendingText;
  bool _focused = false;
  std::function<void()> _onPressed;
  QkSpinner* _spinner;
};

}  // namespace qk
