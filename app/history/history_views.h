#pragma once

// The rows of the three history views: the wide tables (positions with
// their part lines, deals, money) and the narrow lists (day-grouped position
// cards, deal and money rows), shown through one lazily built list.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "history/history_filter.h"
#include "history/history_texts.h"
#include "qk_ui/components/qk_pressable.h"

namespace qk {

class HistoryLazyList;
class QkFocusRing;

// The rows a view shows, owned by the screen and appended to in place.
struct HistoryRows {
  std::vector<v0::PositionRow> positions;
  std::vector<v0::DealRow> deals;
  std::vector<v0::LedgerRow> money;
};

struct HistoryViewSpec {
  HistoryView view = HistoryView::positions;
  bool wide = true;
  std::shared_ptr<const HistoryRows> rows;
  HistoryDigits digits;
  std::optional<QString> currency;
  std::set<uint64_t> expanded;
  std::optional<uint64_t> selectedDealId;
  int64_t nowUs = 0;
  // Narrow: the screen's parts above the rows (kept alive by the screen).
  QList<QWidget*> leading;
  // The footer under the rows, or none.
  std::function<QWidget*(QWidget* parent)> footer;
  int footerHeight = 48;
  std::function<void(uint64_t positionId)> onToggle;
  std::function<void(uint64_t positionId)> onTrade;
  std::function<void(const v0::PositionRow&, const v0::DealRow&, int n, int total)> onOpenClose;
};

// Shows `spec` in `list`. With `appended` the items already built stay
// (only rows were added at the end).
void showHistoryView(HistoryLazyList& list, std::shared_ptr<const HistoryViewSpec> spec, bool appended);
// The item index of a deal row in the deals view of `spec`, or -1.
int historyDealItemIndex(const HistoryViewSpec& spec, uint64_t dealId);
// Base column widths of the three tables.
const QList<int>& historyPositionsColumns();
const QList<int>& historyDealsColumns();
const QList<int>& historyMoneyColumns();
// Column widths for an available width: widened in proportion when wider
// than their sum, else kept (the table scrolls sideways).
QList<double> historyColumnWidths(const QList<int>& base, double available);

// A pressable area for every action of a position item: a button or link
// for assistive technology, a focus ring while the keyboard holds focus.
class PositionPressable : public QkPressable {
  Q_OBJECT
 public:
  PositionPressable(std::function<void()> onTap, QString label, std::optional<bool> expanded, bool link,
                    double radius, QWidget* parent = nullptr);
  QString label() const { return _label; }
  std::optional<bool> expanded() const { return _expanded; }
  bool isLink() const { return _link; }
  bool focusShown() const { return _focusShown; }
  // Draws the content; none: the children do.
  std::function<void(QPainter&, const QRect&)> paintContent;

 protected:
  void onTap() override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _follow();
  std::function<void()> _onTap;
  QString _label;
  std::optional<bool> _expanded;
  bool _link;
  QkFocusRing* _ring;
  bool _focusShown = false;
};

// The close-details sheet; true when "Show in Deals" was chosen.
void showPositionCloseSheet(QWidget* context, const v0::PositionRow& position, const v0::DealRow& close, int n,
                            int total, std::optional<QString> currency, HistoryDigits digits,
                            std::function<void(bool showInDeals)> done);

}  // namespace qk
