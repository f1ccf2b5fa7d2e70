#pragma once

// The order fields of order entry: a price field with step buttons that
// reads scaled prices, and the expiration of a pending order.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_field_parts.h"

class QDateTimeEdit;

namespace qk {

class AppLocalizations;
class Clock;
class QkBareLineEdit;
class QkSegmented;
class QkStepperField;
class QkTextView;

struct TicketPriceFieldSpec {
  int digits = 5;
  int64_t value = 0;  // 0 shows an empty field
  std::function<void(int64_t)> onChanged;
  QString decreaseLabel;
  QString increaseLabel;
  std::optional<int64_t> seed;  // where a step starts from an empty field
  QString message;              // under the field; empty: none
  QkFieldSize size = QkFieldSize::regular;
  QString key;                  // the line edit's object name
  std::function<void(bool)> onValidity;
  QString label;
  QString emptyText;
  bool enabled = true;
  bool keyboardStepping = true;
  bool compact = false;
};

class TicketPriceField : public QWidget {
  Q_OBJECT
 public:
  static constexpr int64_t kLargest = int64_t(1) << 62;

  explicit TicketPriceField(TicketPriceFieldSpec spec, QWidget* parent = nullptr);

  int64_t value() const { return _value; }
  bool valid() const { return _valid; }
  // A value from outside (no change reported).
  void setValue(int64_t value);
  void setSeed(std::optional<int64_t> seed) { _spec.seed = seed; }
  // Another symbol's digits; the shown value is written with them.
  void setDigits(int digits);
  void setMessage(const QString& message, QkSeverity severity = QkSeverity::neutral);
  void setEnabledState(bool enabled);
  // New words for the label, the step buttons and the empty field, for a
  // language change; what was typed stays.
  void setTexts(const QString& label, const QString& decreaseLabel, const QString& increaseLabel,
                const QString& emptyText);
  // One point up (+1) or down (-1), as the step buttons do.
  void step(int direction);

  QkBareLineEdit* lineEdit() const;
  QkStepperField* stepper() const { return _stepper; }
  QString messageText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onText(const QString& text);
  QString textOf(int64_t value) const;

  TicketPriceFieldSpec _spec;
  int64_t _value = 0;
  bool _valid = true;
  QkTextView* _label = nullptr;
  QkStepperField* _stepper = nullptr;
  QkFieldMessage* _message = nullptr;
};

class ExpirationField : public QWidget {
  Q_OBJECT
 public:
  // `pastRefused` (the modify dialog): a chosen time that has passed shows
  // "Choose a time in the future." and is not reported.
  ExpirationField(int64_t expirationUs, std::function<void(int64_t)> onChanged, bool pastRefused = false,
                  Clock* clock = nullptr, QWidget* parent = nullptr);

  int64_t value() const { return _value; }
  void setValue(int64_t expirationUs);
  QkSegmented* choice() const { return _choice; }
  QDateTimeEdit* picker() const { return _picker; }
  QString messageText() const;
  // False while the field shows a refused (past) time instead of its value.
  bool showsValue() const { return !_refused; }
  // Told when showsValue changes.
  void setOnValidity(std::function<void(bool)> onValidity) { _onValidity = std::move(onValidity); }

 private:
  void build();
  void applyTexts(const AppLocalizations& l);
  void setRefused(bool refused);
  void choose(bool specified);
  void picked();
  int64_t nowUs() const;

  int64_t _value;
  std::function<void(int64_t)> _onChanged;
  bool _pastRefused;
  bool _refused = false;
  std::function<void(bool)> _onValidity;
  Clock* _clock;
  QkSegmented* _choice = nullptr;
  QDateTimeEdit* _picker = nullptr;
  QkTextView* _note = nullptr;
  QkFieldMessage* _message = nullptr;
  bool _pastShown = false;  // the message says the chosen time has passed
};

}  // namespace qk
