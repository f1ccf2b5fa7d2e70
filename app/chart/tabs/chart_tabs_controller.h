/*
 * Holds the chart tabs of a panel as plain values, with the id of the active tab and a tile layout
 * beside the list. Callers read the state through the getters and address a tab by its id when
 * they change it. changed() carries no arguments, so a listener has to read the state again.
 */
#pragma once

#include "chart/adapters/chart_adapter.h"
#include "qk/v0/market.pb.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace qk {

// One chart tab: what one tile shows.
struct ChartTabState {
  QString id;
  QString symbol;
  v0::Timeframe timeframe = v0::TIMEFRAME_M1;
  ChartStyle style = ChartStyle::candles;
  bool magnet = false;
  bool sellBuyStrip = true;

  // An unset field is distinct from one set to a default value: magnet = false can be told from a
  // magnet that was not mentioned.
  struct Changes {
    std::optional<QString> symbol = std::nullopt;
    std::optional<v0::Timeframe> timeframe = std::nullopt;
    std::optional<ChartStyle> style = std::nullopt;
    std::optional<bool> magnet = std::nullopt;
    std::optional<bool> sellBuyStrip = std::nullopt;
  };
  ChartTabState copyWith(const Changes& c) const;
  // The id takes part in the comparison, so two tabs with the same symbol and settings but
  // different ids are unequal.
  bool operator==(const ChartTabState&) const = default;
};

enum class ChartTileLayout { one, two, four };
int chartTileCount(ChartTileLayout layout);
QString chartTileLayoutName(ChartTileLayout layout);

// The chart tabs of one chart panel and how many of them show side by side.
// In memory only; every change installs a new list and notifies once.
class ChartTabsController : public QObject {
  Q_OBJECT
 public:
  explicit ChartTabsController(const QString& symbol, QObject* parent = nullptr);

  // Hands out a reference, while tabs() returns a list by value; copy the result to keep it across
  // later changes.
  const ChartTabState& active() const;
  QList<ChartTabState> tabs() const { return _tabs; }
  ChartTileLayout layout() const { return _layout; }
  QString activeId() const { return _activeId; }
  QList<ChartTabState> visibleTabs() const;
  bool hasSymbol(const QString& symbol) const;

  void openSymbol(const QString& symbol);
  void showSymbol(const QString& symbol);
  QString addTab(const std::optional<QString>& symbol = std::nullopt);
  void selectTab(const QString& id);
  void setSymbol(const QString& id, const QString& symbol);
  void setTimeframe(const QString& id, v0::Timeframe timeframe);
  void setStyle(const QString& id, ChartStyle style);
  void setMagnet(const QString& id, bool on);
  void setSellBuyStrip(const QString& id, bool on);
  void closeTab(const QString& id);
  void setLayout(ChartTileLayout layout);

 signals:
  void changed();

 private:
  static QString _nextId();
  int _indexOf(const QString& id) const;
  void _replace(const QString& id, const ChartTabState::Changes& change);

  QList<ChartTabState> _tabs;
  // Stored as an id and not as an index, so it does not depend on a tab's position in the list.
  QString _activeId;
  ChartTileLayout _layout = ChartTileLayout::one;
};

}  // namespace qk
