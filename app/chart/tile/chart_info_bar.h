#pragma once

// The bar above a chart: the legend of the last reported bar, the
// price-origin tag and, from the quick panel, the Sell/Buy strip.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "chart/chart_events.h"
#include "chart/tile/chart_bar_plan.h"
#include "core/observable.h"

namespace qk {

using ChartReadoutValue = Observable<std::optional<ChartReadout>>;

// The price-origin tag: a pill cut with an ellipsis, the whole text as tooltip.
class ChartBarTag : public QWidget {
  Q_OBJECT
 public:
  explicit ChartBarTag(const QString& text, QWidget* parent = nullptr);
  const QString& text() const { return _text; }
  // The words drawn at the present width.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  QString _text;
};

// One line: the description, then the bar's figures; redrawn on every readout.
class ChartBarLegend : public QWidget {
  Q_OBJECT
 public:
  ChartBarLegend(const QString& description, ChartReadoutValue* readout, const ChartBarPlan& plan,
                 QWidget* parent = nullptr);
  // The whole line as drawn before any cut.
  QString lineText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Piece {
    QString text;
    bool number;
    bool primary;
  };
  QList<Piece> pieces() const;
  // The bar values drawn last: a readout with the same ones (chips or the
  // crosshair flag changed) repaints nothing here.
  std::optional<ChartBarReadout> shownBar() const;
  QString _description;
  QPointer<ChartReadoutValue> _readout;
  ChartBarPlan _plan;
  std::optional<ChartBarReadout> _drawnBar;
};

class ChartInfoBar : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of the legend, tag and strip.
  ChartInfoBar(const ChartBarPlan& plan, ChartBarLegend* legend, QWidget* tag, QWidget* strip,
               QWidget* parent = nullptr);
  bool twoRows() const { return _twoRows; }
  // The widest the tag may be drawn at this bar's width.
  double tagLimit() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place();
  ChartBarPlan _plan;
  QPointer<ChartBarLegend> _legend;
  QPointer<QWidget> _tag, _strip;
  bool _twoRows = false;
};

}  // namespace qk
