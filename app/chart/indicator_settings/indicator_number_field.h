#pragma once

#include "chart/indicator_settings/indicator_number_text.h"
#include "chart/indicator_settings/indicator_style_rules.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QPainter;

namespace qk {

class QkBareLineEdit;

// The border of a settings field: invalid wins over focused.
struct IndicatorFieldLook {
  double borderWidth = 1;
  QRgb border = 0;
  bool glow = false;
};
IndicatorFieldLook indicatorFieldDecoration(const QkColorTokens& tokens, bool focused, bool invalid);
// Paints the box of a field (border, glow and fill) in `rect` of `widget`.
void paintIndicatorFieldBox(QPainter& p, const QWidget* widget, bool focused, bool invalid);

// One chevron stepper of a number field.
class IndicatorStepper : public QAbstractButton {
  Q_OBJECT
 public:
  IndicatorStepper(bool up, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _up;
};

struct IndicatorNumberFieldSpec {
  IndicatorNumberSpec number;
  QString label;
  QString increaseLabel;
  QString decreaseLabel;
  bool invalid = false;
  bool autofocus = false;
  IndicatorMetrics metrics;
  std::function<void(const IndicatorValue&)> onChanged;
  std::function<void()> onSubmit;
};

// A number box with two steppers: reports every edit and step at once and
// hands up text that is no number, so the settings can report it.
class IndicatorNumberField : public QWidget {
  Q_OBJECT
 public:
  IndicatorNumberField(IndicatorNumberFieldSpec spec, const IndicatorValue& value,
                       QWidget* parent = nullptr);

  // The caller's value after a change: the text follows unless it already
  // means that value.
  void setValue(const IndicatorValue& value);
  void setInvalid(bool invalid);
  bool invalid() const { return _spec.invalid; }
  QString text() const;
  QkBareLineEdit* edit() const { return _edit; }
  IndicatorStepper* increase() const { return _up; }
  IndicatorStepper* decrease() const { return _down; }
  IndicatorFieldLook look() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent*) override;

 private:
  void _edited(const QString& text);
  void _step(int direction);

  IndicatorNumberFieldSpec _spec;
  IndicatorValue _value;
  QkBareLineEdit* _edit;
  IndicatorStepper* _up;
  IndicatorStepper* _down;
  bool _focusedOnce = false;
};

}  // namespace qk
