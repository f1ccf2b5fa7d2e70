#pragma once

#include "chart/indicator_settings/indicator_style_rules.h"
#include "qk_ui/components/qk_pressable.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qk {

class QkTextView;

// The window's size mode as set on a widget or its nearest parent; the
// compact mode when none is set.
IndicatorMetrics indicatorMetricsOf(const QWidget* place);
void setIndicatorMetrics(QWidget* scope, IndicatorMetrics metrics);

// A target of the settings window: runs its action on a tap or on Enter or
// Space while focused; a button (ticked or not) to accessibility.
class IndicatorPressable : public QkPressable {
  Q_OBJECT
 public:
  IndicatorPressable(std::function<void()> onTap, const QString& label = {},
                     QWidget* parent = nullptr);
  void setTicked(std::optional<bool> ticked);
  std::optional<bool> ticked() const { return _ticked; }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  // Runs the tap as a click would.
  void press() { activate(); }

 protected:
  void onTap() override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  std::function<void()> _onTap;
  std::optional<bool> _ticked;
  bool _focusShown = false;
};

// A tick box followed by its label; a tap anywhere flips it.
class IndicatorCheckRow : public IndicatorPressable {
  Q_OBJECT
 public:
  IndicatorCheckRow(const QString& label, bool value, std::function<void(bool)> onChanged,
                    bool numeric, bool dimWhenOff, QWidget* parent = nullptr);
  bool value() const { return _value; }
  void setValue(bool value);
  void setLabel(const QString& label);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString _label;
  bool _value;
  bool _numeric;
  bool _dimWhenOff;
};

// A tick box centred in its hit area (44 high in the touch mode).
class IndicatorCheckbox : public IndicatorPressable {
  Q_OBJECT
 public:
  IndicatorCheckbox(bool on, std::function<void(bool)> onToggle, const QString& label,
                    QWidget* parent = nullptr);
  bool on() const { return _on; }
  void setOn(bool on);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool _on;
};

// A colour square centred in its row; a tap runs its action.
class IndicatorSwatch : public IndicatorPressable {
  Q_OBJECT
 public:
  IndicatorSwatch(QRgb colour, std::function<void()> onTap, const QString& label,
                  QWidget* parent = nullptr);
  QRgb colour() const { return _colour; }
  void setColour(QRgb colour);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QRgb _colour;
};

// A section heading, upper-cased.
class IndicatorSectionLabel : public QWidget {
  Q_OBJECT
 public:
  explicit IndicatorSectionLabel(const QString& text, QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);

 private:
  QkTextView* _text;
};

// Paints the tick box of a check row or tick box.
void paintIndicatorTickBox(QPainter& p, const QRectF& box, bool on, const QkColorTokens& t);

}  // namespace qk
