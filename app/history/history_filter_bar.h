#pragma once

// The row of controls above the history: view switch, period, symbol,
// Export and (wide) Statements. It holds no state: every choice goes back
// to the screen, which builds the bar again.

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "history/history_filter.h"
#include "qk_ui/components/qk_routes.h"

namespace qk {

class AppLocalizations;
class QkRoute;

struct HistoryFilterBarInputs {
  HistoryFilter filter;
  HistoryView view = HistoryView::positions;
  std::function<void(HistoryView)> onView;  // none while an export runs
  std::function<void()> onStatements;       // none: no statements
  QStringList symbols;
  std::function<void(const HistoryFilter&)> onFilter;
  std::function<void()> onExport;
  bool exporting = false;
  bool wide = true;
  QDateTime now;  // local
};

QString historyPeriodLabel(const AppLocalizations& l, HistoryPeriod period);
QString historyExportLabel(const AppLocalizations& l, HistoryView view);
// "2024.06.03 – 2024.06.09" of a custom period with both dates, else empty.
QString historyRangeText(const HistoryFilter& filter);

class HistoryFilterBar : public QWidget {
  Q_OBJECT
 public:
  HistoryFilterBar(HistoryFilterBarInputs in, QWidget* parent = nullptr);
  const HistoryFilterBarInputs& inputs() const { return _in; }

  // The period choice, as the period control or sheet makes it.
  void choosePeriod(HistoryPeriod period);
  // Opens the symbol choice; its route.
  QkRoute* openSymbolChoice();
  // The open date-range picker's route, or none.
  QkRoute* pickerRoute() const { return _picker; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 private:
  void _build();
  QWidget* _viewSwitch(double height);
  QWidget* _periodSwitch();
  QWidget* _symbolControl(double height);
  QWidget* _exportButton(bool compact);
  void _openPicker();
  void _openPeriodSheet();
  void _openExportMenu(QWidget* button);

  HistoryFilterBarInputs _in;
  QPointer<QkRoute> _picker;
  bool _oneRow = false;
};

}  // namespace qk
