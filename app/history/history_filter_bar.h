#pragma once

// The row of controls above the history: view switch, period, symbol,
// Export and (wide) Statements. Every choice goes back to the screen, which
// hands the bar its new inputs; the bar shows them in the same controls.

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "history/history_filter.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class AppLocalizations;
class QkButton;
class QkRoute;
class QkSegmented;
class QkTextView;
class HistorySelectButton;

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
  // New inputs, shown in place; a wide/narrow change or Statements coming or
  // going lays the controls out anew.
  void setInputs(HistoryFilterBarInputs in);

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
  void _apply();
  QList<HistoryView> _viewChoices() const;
  QkSegmented* _viewSwitch(double height);
  void _applyViewTexts();
  QkSegmented* _periodSwitch();
  void _applyPeriodTexts();
  void _symbolControls(double height);
  QkButton* _exportButton(bool compact);
  void _applyExport();
  void _openPicker();
  void _openPeriodSheet();
  void _openExportMenu(QWidget* button);

  HistoryFilterBarInputs _in;
  QPointer<QkRoute> _picker;
  bool _oneRow = false;
  QkSegmented* _views = nullptr;
  QkSegmented* _periods = nullptr;
  QkTextView* _range = nullptr;
  HistorySelectButton* _periodSelect = nullptr;
  HistorySelectButton* _symbol = nullptr;
  QkTextView* _moneyNoSymbol = nullptr;
  QkButton* _export = nullptr;
  QkButton* _statements = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
