#pragma once

// Picking the first and last day of a custom history period: one calendar,
// a first press for the start and a second for the end, and Apply.

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QCalendarWidget;

namespace qk {

class QkButton;
class QkTextView;

struct DateRangePickerSpec {
  QString help;         // "Select dates"
  QString confirm;      // "Apply"
  QString cancel;
  QDate first;          // first selectable date
  QDate last;           // last selectable date
  QDate current;        // the date shown when nothing is proposed
  std::optional<std::pair<QDate, QDate>> proposal;
  QLocale locale;
};

class HistoryDateRangePicker : public QWidget {
  Q_OBJECT
 public:
  HistoryDateRangePicker(DateRangePickerSpec spec, std::function<void(QDate, QDate)> onApply,
                         std::function<void()> onCancel, QWidget* parent = nullptr);

  // A press on a day, as the calendar reports it.
  void choose(const QDate& day);
  std::optional<QDate> start() const { return _start; }
  std::optional<QDate> end() const { return _end; }
  QCalendarWidget* calendar() const { return _calendar; }
  QkButton* applyButton() const { return _apply; }

  // The dialog's size for a window: at most 420 × 640 when its shorter side
  // is at least 600, else the window less its margins.
  static QSize sizeFor(const QSize& window);
  // Its size is fixed by the opener.
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override { return size(); }

 private:
  void _refresh();

  DateRangePickerSpec _spec;
  std::function<void(QDate, QDate)> _onApply;
  std::function<void()> _onCancel;
  std::optional<QDate> _start;
  std::optional<QDate> _end;
  QCalendarWidget* _calendar;
  QkTextView* _range;
  QkButton* _apply;
};

}  // namespace qk
