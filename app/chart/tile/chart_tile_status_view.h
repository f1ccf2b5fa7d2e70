#pragma once

#include <QWidget>

class QLabel;

namespace qk {

class ChartTile;
class QkButton;
class QkSpinner;

// The history-load views over a tile's chart area: a spinner while loading, the
// failure with Retry, the empty period, and the "Latest" chip.
class ChartTileStatusView : public QWidget {
  Q_OBJECT
 public:
  // Lies over `area`, the tile's chart area.
  ChartTileStatusView(ChartTile* tile, QWidget* area);
  // Shows what the tile's status asks for.
  void sync();
  QLabel* text() const { return _text; }
  QkButton* retryButton() const { return _retry; }
  QWidget* latestChip() const { return _latest; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _retranslate();
  void _place();

  ChartTile* _tile;
  QWidget* _box;
  QkSpinner* _spinner;
  QLabel* _text;
  QkButton* _retry;
  QWidget* _latest;
};

}  // namespace qk
