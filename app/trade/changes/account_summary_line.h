#pragma once

// The one line of account figures under the desktop trade table, repainted
// no faster than the display rate except for changes that must show at once.

#include <QPointer>
#include <QWidget>

#include "qk_ui/components/display_rate_gate.h"
#include "trade/changes/account_card.h"

namespace qk {

struct AccountSummaryValue {
  AccountFigures figures;
  bool connected = false;
  bool operator==(const AccountSummaryValue&) const = default;
};

class AccountSummaryLine : public QWidget {
  Q_OBJECT
 public:
  AccountSummaryLine(const AccountFigures& figures, bool connected, QWidget* parent = nullptr);
  void setFigures(const AccountFigures& figures, bool connected);
  DisplayRated<AccountSummaryValue>* rated() const { return _rated; }
  // The shown line; each shown value goes into it in place.
  QWidget* line() const { return _line; }

 private:
  void _desktopLine(QWidget* place, const AccountSummaryValue& value);
  DisplayRated<AccountSummaryValue>* _rated = nullptr;
  QPointer<QWidget> _line;
};

}  // namespace qk
