/*
 * Combines a bare line edit with two stepper buttons inside a painted field box. Typed text is
 * filtered, parsed and reported at once, while steps compute a new value, write it into the text
 * and report it. The owner is expected to hand the accepted value back through setValue, which
 * leaves the text alone if it already means that value. An event filter on the edit supplies the
 * arrow keys, Enter and the focus changes that alter the border.
 */
#include "chart/indicator_settings/indicator_number_field.h"

#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qk {

IndicatorFieldLook indicatorFieldDecoration(const QkColorTokens& tokens, bool focused, bool invalid) {
  // Tested before focus, so an invalid field keeps its border and shows no glow even while it is
  // being edited.
  if (invalid) return {1.5, tokens.textPrimary, false};
  if (focused) return {1.5, tokens.accentText, true};
  return {1, tokens.borderStrong, false};
}

void paintIndicatorFieldBox(QPainter& p, const QWidget* widget, bool focused, bool invalid) {
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(widget);
  const IndicatorFieldLook l = indicatorFieldDecoration(t, focused, invalid);
  // Insets by half the border width to keep the stroke inside the widget. A border of 1.5 on a
  // field 132 wide puts the path at x 0.75 and 131.25.
  const QRectF box = QRectF(widget->rect()).adjusted(l.borderWidth / 2, l.borderWidth / 2,
                                                     -l.borderWidth / 2, -l.borderWidth / 2);
  if (l.glow) {
    // Painted before the box, so the border and the surface fill cover whatever part of the glow
    // falls beneath them.
    QColor glow = QColor::fromRgba(t.accentText);
    glow.setAlphaF(0.25);
    p.setPen(QPen(glow, 3));
    p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 7, 7);
  }
  p.setPen(QPen(QColor::fromRgba(l.border), l.borderWidth));
  p.setBrush(QColor::fromRgba(t.surface));
  p.drawRoundedRect(box, 6, 6);
}

IndicatorStepper::IndicatorStepper(bool up, QWidget* parent) : QAbstractButton(parent), _up(up) {
  // A click on a stepper must not take focus from the text, or the edit would get a focus-out and
  // lose its focused border.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

QSize IndicatorStepper::sizeHint() const { return {22, 14}; }

void IndicatorStepper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = QkStyleContext::color(this, isDown() ? QkColorRole::textPrimary : QkColorRole::textSecondary);
  p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF m = QRectF(rect()).center();
  // The sign turns the chevron over: for up the ends sit 1.5 below the centre and the tip 1.5
  // above, for down the reverse.
  const double dy = _up ? 1.5 : -1.5;
  QPainterPath chevron;
  chevron.moveTo(m.x() - 3.5, m.y() + dy);
  chevron.lineTo(m.x(), m.y() - dy);
  chevron.lineTo(m.x() + 3.5, m.y() + dy);
  p.drawPath(chevron);
}

IndicatorNumberField::IndicatorNumberField(IndicatorNumberFieldSpec spec, const IndicatorValue& value,
                                           QWidget* parent)
    : QWidget(parent), _spec(std::move(spec)), _value(value) {
  setAccessibleName(_spec.label);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 2, 0);
  row->setSpacing(2);
  _edit = new QkBareLineEdit(this);
  _edit->setTextStyle(QkText::num(13));
  _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  _edit->setAccessibleName(_spec.label);
  _edit->setText(_spec.number.format(value));
  // Installed so that this widget sees the edit's keys and focus changes before the edit handles
  // them.
  _edit->installEventFilter(this);
  row->addWidget(_edit, 1);
  auto* steppers = new QVBoxLayout;
  steppers->setContentsMargins(0, 2, 0, 2);
  steppers->setSpacing(0);
  _up = new IndicatorStepper(true, this);
  _down = new IndicatorStepper(false, this);
  _up->setAccessibleName(_spec.increaseLabel);
  _down->setAccessibleName(_spec.decreaseLabel);
  steppers->addWidget(_up, 1);
  steppers->addWidget(_down, 1);
  row->addLayout(steppers);
  setFixedSize(sizeHint());
  // textEdited fires for user edits but not for setText, so the texts this class writes do not
  // come back in as edits.
  connect(_edit, &QLineEdit::textEdited, this, &IndicatorNumberField::_edited);
  connect(_up, &QAbstractButton::clicked, this, [this] { _step(+1); });
  connect(_down, &QAbstractButton::clicked, this, [this] { _step(-1); });
  qkOnThemeChange(this, [this] { update(); });
}

QSize IndicatorNumberField::sizeHint() const { return {132, _spec.metrics.fieldHeight()}; }

QString IndicatorNumberField::text() const { return _edit->text(); }

void IndicatorNumberField::setValue(const IndicatorValue& value) {
  // Stored even when the text stays as it is, because the next step is computed from both the text
  // and this value.
  _value = value;
  // Rewriting text that already means the value would reformat it under the user and throw the
  // caret to the end.
  if (_spec.number.matches(_edit->text(), value)) return;
  _edit->setText(_spec.number.format(value));
  _edit->setCursorPosition(int(_edit->text().size()));
}

void IndicatorNumberField::setInvalid(bool invalid) {
  if (_spec.invalid == invalid) return;
  _spec.invalid = invalid;
  update();
}

IndicatorFieldLook IndicatorNumberField::look() const {
  return indicatorFieldDecoration(QkStyleContext::qk(this), _edit->hasFocus(), _spec.invalid);
}

void IndicatorNumberField::_edited(const QString& text) {
  const QString kept = indicatorNumberCharacters(text);
  if (kept != text) {
    // Counts the characters removed before the caret so that it stays at the same place in the
    // kept text. If "12a3" loses its letter with the caret at 3, "12a" shrinks to "12", one is
    // dropped, and the caret lands at 2 in "123".
    const int dropped = int(text.left(_edit->cursorPosition()).size() -
                            indicatorNumberCharacters(text.left(_edit->cursorPosition())).size());
    const int caret = _edit->cursorPosition() - dropped;
    _edit->setText(kept);
    _edit->setCursorPosition(caret);
  }
  // Reported even when the text is no number, which lets the owner mark the field invalid.
  if (_spec.onChanged) _spec.onChanged(_spec.number.parse(kept));
}

void IndicatorNumberField::_step(int direction) {
  // Takes the text as it stands now, along with the last value from the owner. `_value` is not
  // updated here; that waits for setValue.
  const IndicatorValue next = _spec.number.stepBy(_edit->text(), _value, direction);
  _edit->setText(_spec.number.format(next));
  _edit->setCursorPosition(int(_edit->text().size()));
  if (_spec.onChanged) _spec.onChanged(next);
}

bool IndicatorNumberField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _edit) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        _step(key->key() == Qt::Key_Up ? +1 : -1);
        // Consumes the key so that the line edit does not act on it as well.
        return true;
      }
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (_spec.onSubmit) _spec.onSubmit();
        // Enter is consumed even when no submit action is set, so it does not travel on to the
        // parent widgets.
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the field shows a number in its formatted form; nothing is reported.
      const IndicatorValue parsed = _spec.number.parse(_edit->text());
      // Text that does not parse as a number stays as typed, so the user can come back and correct
      // it.
      if (parsed.isNumber()) _edit->setText(_spec.number.format(parsed));
      update();
    } else if (event->type() == QEvent::FocusIn) {
      // The border is painted by this widget but depends on the edit's focus, so a focus change
      // there has to request a repaint here.
      update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void IndicatorNumberField::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Focus is taken on the first show only; hiding and showing the field again does not pull it
  // away from another widget.
  if (_spec.autofocus && !_focusedOnce) {
    _focusedOnce = true;
    _edit->setFocus(Qt::OtherFocusReason);
  }
}

void IndicatorNumberField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintIndicatorFieldBox(p, this, _edit->hasFocus(), _spec.invalid);
}

}  // namespace qk
