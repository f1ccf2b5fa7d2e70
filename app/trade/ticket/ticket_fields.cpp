/*
 * Two input fields for an order ticket: a price with step buttons and an expiration time. Both
 * hold an integer in which 0 means "not set", and keep the last accepted value while the input on
 * screen is unusable. They report through two separate channels, one for new values and one for
 * changes between usable and unusable input. Values set by the owner through setValue() are not
 * reported back through the change callback by that method itself.
 */
#include "trade/ticket/ticket_fields.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/ticket/order_formats.h"

namespace qk {


// ---- TicketPriceField ----

TicketPriceField::TicketPriceField(TicketPriceFieldSpec spec, QWidget* parent)
    : QWidget(parent), _spec(std::move(spec)), _value(_spec.value) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (!_spec.label.isEmpty()) {
    _label = new QkTextView(_spec.label, QkText::ui(12.5, QkUiOptions{.weight = 500}), QkColorRole::textSecondary, this);
    column->addWidget(_label);
  }
  QkStepperFieldSpec s;
  s.decreaseLabel = _spec.decreaseLabel;
  s.increaseLabel = _spec.increaseLabel;
  s.hint = _spec.emptyText;
  s.size = _spec.size;
  s.compact = _spec.compact;
  s.fieldKey = _spec.key;
  s.semanticLabel = _spec.label;
  s.enabled = _spec.enabled;
  s.onDecrease = [this] { step(-1); };
  s.onIncrease = [this] { step(+1); };
  s.onChanged = [this](const QString& t) { onText(t); };
  _stepper = new QkStepperField(s, this);
  _stepper->setText(textOf(_value));
  column->addWidget(_stepper);
  _message = new QkFieldMessage(_spec.message, QkSeverity::neutral, this);
  _message->setVisible(!_spec.message.isEmpty());
  column->addWidget(_message);
  // The filter sees the line edit's focus loss and arrow keys, which do not reach this widget's
  // own handlers first.
  lineEdit()->installEventFilter(this);
}

QkBareLineEdit* TicketPriceField::lineEdit() const { return _stepper->lineEdit(); }

QString TicketPriceField::textOf(int64_t value) const {
  // Zero is shown as an empty field, so the hint appears instead of a price.
  return value == 0 ? QString() : formatScaledPrice(value, _spec.digits);
}

void TicketPriceField::setValue(int64_t value) {
  _value = value;
  _stepper->setText(textOf(value));
  // The text now comes from a stored value, so an earlier unreadable entry no longer counts.
  // Validity is reported only when it flips.
  if (!_valid) {
    _valid = true;
    if (_spec.onValidity) _spec.onValidity(true);
  }
}

void TicketPriceField::setDigits(int digits) {
  if (digits == _spec.digits) return;
  // The stored integer stays the same; only its text is formatted anew.
  _spec.digits = digits;
  _stepper->setText(textOf(_value));
}

void TicketPriceField::setMessage(const QString& message, QkSeverity severity) {
  _message->setMessage(message, severity);
  _message->setVisible(!message.isEmpty());
}

void TicketPriceField::setTexts(const QString& label, const QString& decreaseLabel, const QString& increaseLabel,
                                const QString& emptyText) {
  _spec.label = label;
  _spec.decreaseLabel = decreaseLabel;
  _spec.increaseLabel = increaseLabel;
  _spec.emptyText = emptyText;
  // The label view exists only if the constructor got a non-empty label. Without it, a new label
  // reaches just the accessible name.
  if (_label) _label->setText(label);
  _stepper->decreaseButton()->setAccessibleName(decreaseLabel);
  _stepper->increaseButton()->setAccessibleName(increaseLabel);
  lineEdit()->setHint(emptyText, QkText::ui(14, QkUiOptions{.weight = 500}));
  lineEdit()->setAccessibleName(label);
}

// isVisible() is also false while a parent is hidden, so this returns the message only when the
// field itself is showing.
QString TicketPriceField::messageText() const { return _message->isVisible() ? _message->message() : QString(); }

void TicketPriceField::setEnabledState(bool enabled) {
  // step() checks this flag, so it also stops steps that come from the arrow keys.
  _spec.enabled = enabled;
  _stepper->setEnabledState(enabled);
}

// Unreadable text leaves _value at the last good price and reports invalid once, however many more
// bad edits follow. When the text can be read again, validity is reported first, and the price
// only if it differs from _value.
void TicketPriceField::onText(const QString& text) {
  const auto read = parseScaledPrice(text, _spec.digits);
  if (read.has_value() != _valid) {
    _valid = read.has_value();
    if (_spec.onValidity) _spec.onValidity(_valid);
  }
  if (read && *read != _value) {
    _value = *read;
    if (_spec.onChanged) _spec.onChanged(_value);
  }
}

void TicketPriceField::step(int direction) {
  if (!_spec.enabled) return;
  // Steps start from the text on screen. If it is unreadable or zero, the seed takes over, and
  // without a seed of at least 0 nothing happens. An empty field with seed 110250 goes to 110251
  // on a step up and 110249 on a step down.
  int64_t base = parseScaledPrice(lineEdit()->text(), _spec.digits).value_or(0);
  if (base == 0) {
    if (!_spec.seed || *_spec.seed < 0) return;
    base = *_spec.seed;
  }
  // One step is one unit of the scaled integer. Stepping down from 1 gives 0, which empties the
  // field; stepping down again stays at 0.
  const int64_t next = std::clamp<int64_t>(base + direction, 0, kLargest);
  _stepper->setText(textOf(next));
  if (!_valid) {
    _valid = true;
    if (_spec.onValidity) _spec.onValidity(true);
  }
  _value = next;
  if (_spec.onChanged) _spec.onChanged(next);
}

bool TicketPriceField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit()) {
    // Leaving the field with unreadable text puts the last good price back. The event still goes
    // on to the line edit, because only the arrow keys return true.
    if (event->type() == QEvent::FocusOut && !parseScaledPrice(lineEdit()->text(), _spec.digits)) {
      _stepper->setText(textOf(_value));
      if (!_valid) {
        _valid = true;
        if (_spec.onValidity) _spec.onValidity(true);
      }
    } else if (event->type() == QEvent::KeyPress && _spec.keyboardStepping) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        step(key == Qt::Key_Up ? +1 : -1);
        // The key is consumed even when step() changed nothing, so the line edit does not act on
        // it as well.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- ExpirationField ----

ExpirationField::ExpirationField(int64_t expirationUs, std::function<void(int64_t)> onChanged, bool pastRefused,
                                 Clock* clock, QWidget* parent)
    : QWidget(parent), _value(expirationUs), _onChanged(std::move(onChanged)), _pastRefused(pastRefused),
      _clock(clock) {
  build();
  qkBindTexts(this, [this](const AppLocalizations& l) { applyTexts(l); });
}

int64_t ExpirationField::nowUs() const { return (_clock ? *_clock : Clock::system()).nowUs(); }

void ExpirationField::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const AppLocalizations& l = textsAt(this);
  _choice = new QkSegmented({{l.expirationGtc()}, {l.expirationSpecified()}}, this);
  _choice->setObjectName(QStringLiteral("expiration-choice"));
  _choice->setKeys({QStringLiteral("gtc"), QStringLiteral("specified")});
  // Segment 0 stands for no expiration and segment 1 for a given time, matching the test in the
  // callback below.
  _choice->setSelected(_value == 0 ? 0 : 1);
  _choice->setOnChanged([this](int i) { choose(i == 1); });
  column->addWidget(_choice);
  _picker = new QDateTimeEdit(this);
  _picker->setObjectName(QStringLiteral("expiration-picker"));
  _picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  _picker->setTimeSpec(Qt::LocalTime);
  // Set before the signal is connected, so the initial time does not run picked() and is neither
  // checked nor reported. The value is in microseconds, Qt takes milliseconds.
  if (_value != 0) _picker->setDateTime(QDateTime::fromMSecsSinceEpoch(_value / 1000).toLocalTime());
  connect(_picker, &QDateTimeEdit::dateTimeChanged, this, [this] { picked(); });
  _picker->setVisible(_value != 0);
  column->addWidget(_picker);
  _note = new QkTextView(l.expirationNote(), QkText::ui(12), QkColorRole::textSecondary, this);
  _note->setVisible(_value != 0);
  column->addWidget(_note);
  _message = new QkFieldMessage(QString(), QkSeverity::danger, this);
  _message->setVisible(false);
  column->addWidget(_message);
}

void ExpirationField::applyTexts(const AppLocalizations& l) {
  _choice->setSegments({{l.expirationGtc()}, {l.expirationSpecified()}});
  _note->setText(l.expirationNote());
  // The past-time warning is translated again only while it applies; _pastShown keeps track of
  // that.
  if (_pastShown) _message->setMessage(l.expirationInPast(), QkSeverity::danger);
}

void ExpirationField::setRefused(bool refused) {
  // Only a flip is reported, so repeated refused picks call the listener once.
  if (refused == _refused) return;
  _refused = refused;
  if (_onValidity) _onValidity(!refused);
}

void ExpirationField::setValue(int64_t expirationUs) {
  _value = expirationUs;
  _choice->setSelected(_value == 0 ? 0 : 1);
  _picker->setVisible(_value != 0);
  _note->setVisible(_value != 0);
  if (_value != 0) {
    // Without the blocker, setDateTime() would run picked(), which could refuse the owner's value
    // or report it back as a user's choice.
    const QSignalBlocker quiet(_picker);
    _picker->setDateTime(QDateTime::fromMSecsSinceEpoch(_value / 1000).toLocalTime());
  }
}

void ExpirationField::choose(bool specified) {
  _message->setVisible(false);
  _pastShown = false;
  // Either choice replaces the refused time, so the warning and the refusal are cleared before the
  // new value is reported.
  setRefused(false);
  if (!specified) {
    setValue(0);
    if (_onChanged) _onChanged(0);
    return;
  }
  // One hour from now, local time, seconds cleared.
  QDateTime at = QDateTime::fromMSecsSinceEpoch((nowUs() / 1000) + 3'600'000).toLocalTime();
  // Clearing the seconds matches the picker's minute format. At 14:20:35 the proposal is 15:20:00,
  // so it lies between 59 and 60 minutes ahead.
  at.setTime(QTime(at.time().hour(), at.time().minute()));
  const int64_t us = at.toMSecsSinceEpoch() * 1000;
  setValue(us);
  if (_onChanged) _onChanged(us);
}

void ExpirationField::picked() {
  QDateTime at = _picker->dateTime();
  at.setTime(QTime(at.time().hour(), at.time().minute()));
  const int64_t us = at.toMSecsSinceEpoch() * 1000;
  // A time equal to now is refused too. At 14:20:35, picking 14:20 is refused and 14:21 accepted.
  // On refusal _value keeps the last accepted time and _onChanged is not called, though the picker
  // still shows the refused one.
  if (_pastRefused && us <= nowUs()) {
    _message->setMessage(textsAt(this).expirationInPast(), QkSeverity::danger);
    _message->setVisible(true);
    _pastShown = true;
    setRefused(true);
    return;
  }
  _message->setVisible(false);
  _pastShown = false;
  setRefused(false);
  // Going back from a refused time to the accepted one clears the warning above but reports no new
  // value.
  if (us == _value) return;
  _value = us;
  if (_onChanged) _onChanged(us);
}

QString ExpirationField::messageText() const {
  return _message->isVisible() ? _message->message() : QString();
}

}  // namespace qk
