#pragma once

// The row of indicator chips under the info bar: one chip per indicator
// with its live values, a visibility switch, settings and removal.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "chart/chart_events.h"
#include "chart/chart_tools_state.h"
#include "chart/tile/chart_info_bar.h"
#include "core/observable.h"

#include <memory>

class QScrollArea;

namespace qk {

class QkKeyedColumn;
template <class Item, class Row, class Key>
class QkKeyedRows;

// What one chip is given: its indicator, the page's acts, its readout entry.
struct ChartChipItem {
  ChartIndicator indicator;
  ObservableBase* pageActs = nullptr;
  std::optional<ChartChipReadout> readout;
  bool crosshair = false;
};

struct ChartChipActions {
  std::function<void(const QString& id, bool hidden)> setHidden;
  std::function<void(const QString& id)> openSettings;
  std::function<void(const QString& id)> remove;
};

// A small icon button of a chip, its label as tooltip and accessible name.
class ChartChipButton : public QAbstractButton {
  Q_OBJECT
 public:
  ChartChipButton(char32_t icon, QWidget* parent);
  void setLabel(const QString& label);
  void setIcon(char32_t icon);
  QSize sizeHint() const override { return {20, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t _icon;
};

class ChartChip : public QWidget {
  Q_OBJECT
 public:
  ChartChip(const ChartIndicator& indicator, ObservableBase* pageActs, std::optional<ChartChipReadout> readout,
            bool crosshair, ChartChipActions actions, QWidget* parent = nullptr);
  ~ChartChip() override;

  void setInputs(const ChartIndicator& indicator, ObservableBase* pageActs, std::optional<ChartChipReadout> readout,
                 bool crosshair);
  // The keyed rows' update: the same chip shows the item's values.
  void set(const ChartChipItem& item) { setInputs(item.indicator, item.pageActs, item.readout, item.crosshair); }
  bool pinned() const { return _pinned; }
  bool expanded() const { return _hovered || _pinned || hasFocus(); }
  QString label() const;
  // The value texts drawn now (none while collapsed, hidden or without values).
  QStringList shownValues() const;
  ChartChipButton* eyeButton() const { return _eye; }
  ChartChipButton* gearButton() const { return _gear; }
  ChartChipButton* removeButton() const { return _remove; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // A click on the chip: pins it open, or closes a pinned one.
  void _togglePin() { togglePin(); }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void togglePin();
  void close();
  void relayout();
  void listenTo(ObservableBase* pageActs);
  bool showsValues() const;

  ChartIndicator _indicator;
  QPointer<ObservableBase> _pageActs;
  QMetaObject::Connection _pageActsSub;
  std::optional<ChartChipReadout> _readout;
  bool _crosshair = false;
  ChartChipActions _actions;
  bool _hovered = false, _pinned = false, _focusHighlight = false;
  bool _wasExpanded = false;
  ChartChipButton *_eye, *_gear, *_remove;
  double _textEnd = 0;
  // Measured by relayout, so that a paint only draws.
  double _labelWidth = 0;
  // Marks where the values are drawn (element key "chart-chip-values").
  QWidget* _valuesMark = nullptr;
  QList<double> _valueWidths;
};

class ChartChipRow : public QWidget {
  Q_OBJECT
 public:
  ChartChipRow(QList<ChartIndicator> indicators, ChartReadoutValue* readout, ObservableBase* pageActs,
               ChartChipActions actions, QWidget* parent = nullptr);
  ~ChartChipRow() override;
  void setIndicators(QList<ChartIndicator> indicators);
  ChartChip* chip(const QString& id) const;
  QScrollArea* scroller() const { return _scroll; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  // Sets every chip from the indicators and the latest readout, in place.
  void feed();
  QList<ChartIndicator> _indicators;
  QPointer<ChartReadoutValue> _readout;
  QPointer<ObservableBase> _pageActs;
  ChartChipActions _actions;
  QScrollArea* _scroll;
  QkKeyedColumn* _content;
  std::unique_ptr<QkKeyedRows<ChartChipItem, ChartChip, QString>> _chips;
};

}  // namespace qk
