#pragma once

// The account's balance and credit (live) and the period's totals under
// (wide) or above (narrow) the history rows.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/observable.h"
#include "qk/v0/account.pb.h"
#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

class QkFrameUpdate;
class QkTextView;
struct QkAccountValue;

struct HistoryFigure {
  QString label;
  QString text;
  std::optional<QkColorRole> tone;
};

class HistorySummary : public QWidget {
  Q_OBJECT
 public:
  using AccountValue = Observable<std::shared_ptr<const v0::AccountUpdate>>;
  HistorySummary(std::optional<v0::HistoryTotals> totals, AccountValue* account, std::optional<QString> currency,
                 bool wide, QWidget* parent = nullptr);
  ~HistorySummary() override;

  // New period totals (a page or a filter brought them) or currency, shown
  // in the figures already built.
  void setTotals(std::optional<v0::HistoryTotals> totals, std::optional<QString> currency);
  // The figures in order for the current account figures.
  QList<HistoryFigure> figures() const;
  // How many figures the first group holds.
  int leadCount() const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 private:
  void _build();
  void _refresh();
  QWidget* _makeLine(const QList<HistoryFigure>& all);
  void _valuesOf(const QList<HistoryFigure>& all, QList<QkAccountValue>& leading,
                 QList<QkAccountValue>& trailing) const;

  std::optional<v0::HistoryTotals> _totals;
  QPointer<AccountValue> _account;
  std::optional<QString> _currency;
  bool _wide;
  QList<HistoryFigure> _shown;
  std::optional<QString> _currencyShown;
  QkTextView* _currencyText = nullptr;
  QPointer<QWidget> _line;
  QList<QkTextView*> _labels;
  QList<QkTextView*> _values;
  std::unique_ptr<QkFrameUpdate> _update;
};

}  // namespace qk
