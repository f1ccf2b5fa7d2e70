/*
 * Lets the user pick a first and last day on a single calendar and hands both to a callback.
 * Calendar presses go through choose, which updates the optional start and end and then calls
 * _refresh to redraw the marks, the range text and the state of Apply from those two values. An
 * end is never set without a start, and the start is never after the end as long as the proposal
 * keeps that order. The widget does not close itself; that is left to the callbacks.
 */
#include "history/history_date_range_picker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "history/history_date.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// Paints the rounded background itself; the corners outside the curve are left unpainted.
class PickerSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::color(this, QkColorRole::surfaceRaised));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

}  // namespace

// A 1000 × 700 window has a shorter side of 700, so the result is 420 × 624, the height being cut
// to 700 - 76. A 400 × 800 window gives 368 × 768. In the small case max keeps a tiny window from
// giving a negative size.
QSize HistoryDateRangePicker::sizeFor(const QSize& window) {
  if (std::min(window.width(), window.height()) >= 600) {
    return {std::min(420, window.width() - 32), std::min(640, window.height() - 76)};
  }
  return {std::max(0, window.width() - 32), std::max(0, window.height() - 32)};
}

HistoryDateRangePicker::HistoryDateRangePicker(DateRangePickerSpec spec, std::function<void(QDate, QDate)> onApply,
                                               std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), _spec(std::move(spec)), _onApply(std::move(onApply)), _onCancel(std::move(onCancel)) {
  setObjectName(QStringLiteral("history-date-range"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* surface = new PickerSurface(this);
  outer->addWidget(surface);
  auto* col = new QVBoxLayout(surface);
  col->setContentsMargins(20, 18, 20, 16);
  col->setSpacing(12);
  auto* help = new QkTextView(_spec.help, QkText::ui(13), QkColorRole::textSecondary, surface);
  help->setObjectName(QStringLiteral("history-date-range-help"));
  col->addWidget(help);
  _range = new QkTextView(QString(), QkText::num(20), QkColorRole::textPrimary, surface);
  _range->setObjectName(QStringLiteral("history-date-range-text"));
  col->addWidget(_range);
  _calendar = new QCalendarWidget(surface);
  _calendar->setObjectName(QStringLiteral("history-date-range-calendar"));
  _calendar->setLocale(_spec.locale);
  _calendar->setDateRange(_spec.first, _spec.last);
  _calendar->setGridVisible(false);
  _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // Selecting the proposal's end opens the calendar on that month.
  _calendar->setSelectedDate(_spec.proposal ? _spec.proposal->second : _spec.current);
  col->addWidget(_calendar, 1);
  // clicked reports the user's presses, so the selection set in code above does not count as
  // choosing a day.
  connect(_calendar, &QCalendarWidget::clicked, this, [this](QDate d) { choose(d); });
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QkButton(_spec.cancel, QkButtonVariant::quiet, surface);
  cancel->setObjectName(QStringLiteral("history-date-range-cancel"));
  cancel->setOnPressed([this] {
    if (_onCancel) _onCancel();
  });
  buttons->addWidget(cancel);
  _apply = new QkButton(_spec.confirm, QkButtonVariant::primary, surface);
  _apply->setObjectName(QStringLiteral("history-date-range-apply"));
  _apply->setOnPressed([this] {
    if (_start && _end && _onApply) _onApply(*_start, *_end);
  });
  buttons->addWidget(_apply);
  col->addLayout(buttons);
  // The proposal is taken over directly, without the range check in choose. _refresh must come
  // last because it uses the calendar, the text and the Apply button.
  if (_spec.proposal) {
    _start = _spec.proposal->first;
    _end = _spec.proposal->second;
  }
  _refresh();
}

void HistoryDateRangePicker::choose(const QDate& day) {
  if (!day.isValid() || day < _spec.first || day > _spec.last) return;
  // With no start yet, or a finished range, the press begins a new range. Otherwise it completes
  // one: 10 then 5 swaps to 5 to 10, and pressing the same day twice gives a one-day range.
  if (!_start || _end) {
    _start = day;
    _end.reset();
  } else if (day < *_start) {
    _end = _start;
    _start = day;
  } else {
    _end = day;
  }
  _refresh();
}

void HistoryDateRangePicker::_refresh() {
  // A null date clears the formats of all dates; without this the marks of the previous range
  // would remain.
  _calendar->setDateTextFormat(QDate(), QTextCharFormat());
  if (_start) {
    QTextCharFormat marked;
    marked.setBackground(QkStyleContext::color(this, QkColorRole::accent));
    marked.setForeground(QkStyleContext::color(this, QkColorRole::onAccent));
    // While the end is missing, only the start day is marked.
    const QDate last = _end.value_or(*_start);
    for (QDate d = *_start; d <= last; d = d.addDays(1)) _calendar->setDateTextFormat(d, marked);
  }
  QString text;
  // With only a start the text ends in the dash, showing that a second day is awaited.
  if (_start) text = formatHistoryDate(*_start) + QStringLiteral(" \u2013 ");
  if (_end) text += formatHistoryDate(*_end);
  _range->setText(text);
  _apply->setEnabled(_start.has_value() && _end.has_value());
}

}  // namespace qk
