#pragma once

#include "chart/indicator_settings/indicator_controls.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace qk {

class QkTextView;

// One horizontal line of the given width and dash style, in the text colour.
class IndicatorLineSample : public QWidget {
  Q_OBJECT
 public:
  IndicatorLineSample(int width, PlotLine line, double length, QWidget* parent = nullptr);
  void set(int width, PlotLine line);
  int lineWidth() const { return _width; }
  PlotLine line() const { return _line; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _width;
  PlotLine _line;
  double _length;
};

// A 0 to 100 % slider in whole percent steps.
class IndicatorOpacitySlider : public QWidget {
  Q_OBJECT
 public:
  IndicatorOpacitySlider(double value, std::function<void(double)> onMoved, QWidget* parent = nullptr);
  double value() const { return _value; }
  void setValue(double value);
  // The value as the percentage text people read.
  QString valueText() const;
  // Moves as a drag to `x` would.
  void moveTo(double x);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void _move(double value);
  QRectF _track() const;

  double _value;
  std::function<void(double)> _onMoved;
};

// "42%": the opacity times 100, rounded.
QString indicatorPercentText(double opacity);

// The colour and opacity of a plot or fill: palette, hex entry, opacity
// slider and the way back to the theme colour. Every change is reported at
// once; none means the theme colour.
class IndicatorColourPopover : public QWidget {
  Q_OBJECT
 public:
  using OnChange = std::function<void(std::optional<QRgb>, double)>;
  IndicatorColourPopover(std::optional<QRgb> colour, QRgb themeColour, double opacity, OnChange onChange,
                         QWidget* parent = nullptr);

  std::optional<QRgb> colour() const { return _colour; }
  double opacity() const { return _opacity; }
  bool hexEntryShown() const;
  QLineEdit* hexField() const { return _hexField; }
  IndicatorOpacitySlider* slider() const { return _slider; }

 private:
  void _apply(std::optional<QRgb> colour, double opacity);
  void _sync();
  void _toggleHexEntry();
  void _reset();

  std::optional<QRgb> _colour;
  QRgb _theme;
  double _opacity;
  OnChange _onChange;
  QList<IndicatorPressable*> _cells;
  QkTextView* _hexReadout = nullptr;
  QWidget* _hexEntry = nullptr;
  QLineEdit* _hexField = nullptr;
  QkTextView* _percent = nullptr;
  IndicatorOpacitySlider* _slider = nullptr;
  QWidget* _themeText = nullptr;
  QWidget* _resetTarget = nullptr;
};

// The width (1 to 4) and dash style of a line plot.
class IndicatorLinePopover : public QWidget {
  Q_OBJECT
 public:
  using OnChange = std::function<void(int, PlotLine)>;
  IndicatorLinePopover(int width, PlotLine line, OnChange onChange, QWidget* parent = nullptr);
  int lineWidth() const { return _width; }
  PlotLine line() const { return _line; }

 private:
  void _apply(int width, PlotLine line);
  void _sync();

  int _width;
  PlotLine _line;
  OnChange _onChange;
  QList<IndicatorPressable*> _widths;
  QList<IndicatorPressable*> _lines;
};

}  // namespace qk
