#pragma once

// A chart host with the trader's lines on it: the host fills the widget,
// one TradeLinesController follows the tile's trading sources, and the
// chip over the chart asks about a dropped line or tells why a change
// failed.

#include "chart/chart_host.h"
#include "chart/tile/chart_trading.h"
#include "chart/trade_lines/trade_lines_controller.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace qk {

class QkButton;
class QkTextView;

struct TradeLinesInputs {
  // None (or no outbox): no lines and no chip.
  std::optional<ChartTrading> trading;
  // True when the order-sending style is one click.
  std::function<bool()> oneClick;
  // The close of a position, anchored at a global 16 × 16 rectangle around
  // the close control when the page told where it is.
  std::function<void(const v0::Position&, std::optional<QRect>)> closePosition;
  std::function<void(const DisplayPendingOrder&)> editOrder;
  // The chip's distance from the bottom of the chart.
  int chipBottom = 36;
};

// The controller's prompt: the question with Cancel and Confirm, or the
// notice with OK; no room without a prompt.
class TradeLinesChip : public QWidget {
  Q_OBJECT
 public:
  explicit TradeLinesChip(QWidget* parent = nullptr);

  void setController(TradeLinesController* controller);
  // Shows the controller's prompt in the same widgets.
  void rebuild();
  // The shown text, for tests and assistive technology.
  QString text() const;
  QkButton* button(const QString& key) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<TradeLinesController> _controller;
  QkTextView* _text = nullptr;
  QkButton *_cancel = nullptr, *_confirm = nullptr, *_dismiss = nullptr;
  // Last: ends before the other members go.
  QkLifetime _life;
};

class TradeLinesChart : public QWidget {
  Q_OBJECT
 public:
  TradeLinesChart(const ChartHostInputs& host, ChartHost::OnLoad onLoad, TradeLinesInputs lines,
                  Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~TradeLinesChart() override;

  ChartHost& host() const { return *_host; }
  // New inputs for the host; a new symbol or digits go to the lines too.
  void setInputs(const ChartHostInputs& inputs);
  // New trading inputs; other sources make a new controller.
  void setLines(TradeLinesInputs lines);

  TradeLinesController* controller() const { return _controller; }
  TradeLinesChip& chip() const { return *_chip; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* event) override;

 private:
  void _syncSources(bool initial);
  void _onLoad(ChartBridge& bridge, const QString& symbol, v0::Timeframe timeframe);
  void _closePosition(const v0::Position& position, std::optional<QPointF> point);
  void _placeChip();
  void _followL10n();

  ChartHost::OnLoad _onLoad_;
  TradeLinesInputs _in;
  std::optional<ChartTrading> _using;
  ChartHost* _host = nullptr;
  TradeLinesChip* _chip = nullptr;
  QPointer<TradeLinesController> _controller;
  QPointer<ChartBridge> _bridge;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
