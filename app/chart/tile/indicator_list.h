#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace qk {

struct ChartTileTools;
struct KlineChartItem;
struct IndicatorListItem;
class AppLocalizations;
class IndicatorListRow;
class QkButton;
class QkKeyedColumn;
template <class Item, class Row, class Key>
class QkKeyedRows;

// The user-facing name of a catalogue row's indicator type.
QString indicatorLabel(const AppLocalizations& l10n, const KlineChartItem& row);
// The catalogue rows a search text finds, in catalogue order.
QList<KlineChartItem> filterIndicatorCatalogue(const AppLocalizations& l10n, const QString& search);

// The indicator list of one tile: what is on the chart and the catalogue.
class IndicatorList : public QWidget {
  Q_OBJECT
 public:
  IndicatorList(ChartTileTools& tools, bool compact, QWidget* parent = nullptr);
  ~IndicatorList() override;
  QLineEdit* searchField() const { return _search; }
  // Adds the row's type unless the chart holds 5 indicators or more.
  void pick(const KlineChartItem& row);
  // Its height is the one it fits itself to (see _fitHeight), not one for
  // the width its dialog or sheet gives it.
  bool hasHeightForWidth() const override { return false; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  friend class IndicatorListRow;
  static constexpr int kWidth = 360, kMaxHeight = 480;
  void _rebuild();
  int _naturalHeight(int width) const;
  void _fitHeight(bool centre = false);
  void _close();
  void _openSettings(const QString& id);
  void _removeInstance(const QString& id);

  ChartTileTools& _tools;
  bool _compact;
  bool _focused = false;
  QLineEdit* _search;
  QLabel* _limit;
  QkKeyedColumn* _column;
  std::unique_ptr<QkKeyedRows<IndicatorListItem, IndicatorListRow, QString>> _rows;
};

// Opens the list as the kit's dialog (or, compact, its sheet).
void showIndicatorList(QWidget* context, ChartTileTools& tools, bool compact);

}  // namespace qk
