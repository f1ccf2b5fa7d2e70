/*
 * Derives the account figures from the positions view, decides which changes may not wait for the
 * display rate, and formats the margin level.
 */
#include "trade/changes/account_card.h"

#include "qk_ui/format/money_format.h"

namespace qk {

AccountFigures accountFiguresOf(const PositionsView& view) {
  AccountFigures f;
  f.account = view.account;
  // Sums exist only once positions are loaded; a loaded but empty list gives 0, not none.
  if (view.state == PositionsLoadState::ready) {
    int64_t profit = 0;
    int64_t swap = 0;
    for (const DisplayPositionPtr& p : view.positions) {
      if (!p || !p->position) continue;
      profit += p->profitE8;
      swap += p->position->swap();
    }
    f.floatingProfitE8 = profit;
    f.swapE8 = swap;
  }
  return f;
}

bool accountFiguresShownAtOnce(const AccountFigures& p, const AccountFigures& n) {
  if (!p.account && n.account) return true;
  const bool pHas = bool(p.account), nHas = bool(n.account);
  // Losing the account counts too, as does a different id below.
  if (pHas != nHas) return true;
  if (pHas && p.account->account_id() != n.account->account_id()) return true;
  return (!p.floatingProfitE8 && n.floatingProfitE8) || (!p.swapE8 && n.swapE8);
}

QString marginLevelFigure(const v0::AccountUpdate* account) {
  // Zero margin has no meaningful level, so it shows the dash.
  if (!account || account->margin() == 0) return QStringLiteral("\u2014");
  return formatMarginLevelPercent(account->margin_level_bp()) + QStringLiteral("%");
}

}  // namespace qk
