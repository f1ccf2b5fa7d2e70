#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace qk {

struct ChartTileTools;
struct KlineChartItem;
class AppLocalizations;

// The user-facing name of a catalogue row's indicator type.
QString indicatorLabel(const AppLocalizations& l10n, const KlineChartItem& row);
// The catalogue rows a search text finds, in catalogue order.
QList<KlineChartItem> filterIndicatorCatalogue(const AppLocalizations& l10n, const QString& search);

// The indicator list of one tile: what is on the chart and the catalogue.
class IndicatorList : public QWidget {
  Q_OBJECT
 public:
  IndicatorList(ChartTileTools& tools, bool compact, QWidget* parent = nullptr);
  QLineEdit* searchField() const { return _search; }
  // Adds the row's type unless the chart holds 5 indicators or more.
  void pick(const KlineChartItem& row);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();
  void _close();

  ChartTileTools& _tools;
  bool _compact;
  QLineEdit* _search;
  QWidget* _body;
  QVBoxLayout* _bodyLayout;
};

// Opens the list as the kit's dialog (or, compact, its sheet).
void showIndicatorList(QWidget* context, ChartTileTools& tools, bool compact);

}  // namespace qk
