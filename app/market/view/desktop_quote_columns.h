#pragma once

// The quote table's fixed columns: every width measured once from the texts
// that can appear in it, so prices line up and never jump; and the header
// row with its titles, tooltips, the Day % / Spread swap and the right-click
// that opens the columns picker.

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "market/market_watch_columns_store.h"
#include "qk/v0/market.pb.h"

namespace qk {

class AppLocalizations;

// The seven column titles in the current language.
struct QuoteColumnTitles {
  QString symbol, bid, ask, day, spread, highLow, time;
  static QuoteColumnTitles of(const AppLocalizations& l);
  QString of(MwColumn column) const;
};

struct DesktopQuoteColumns {
  double symbolWidth = 60;
  double priceWidth = 0;
  MwColumns chosen;
  double dayWidth = 0, spreadWidth = 0, highLowWidth = 0, timeWidth = 0;

  // `widestPrice`: the widest price text seen so far, in characters.
  static DesktopQuoteColumns measure(const QuoteColumnTitles& titles, const MwColumns& chosen,
                                     const std::vector<v0::SymbolBrief>& rows, int widestPrice);

  std::vector<MwColumn> order() const;
  bool swappable() const;
  double widthOf(MwColumn column) const;
  double minWidth() const;
  friend bool operator==(const DesktopQuoteColumns& a, const DesktopQuoteColumns& b);
};

size_t qHash(const DesktopQuoteColumns& c, size_t seed = 0);

class DesktopQuoteHeader : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    DesktopQuoteColumns columns;
    double height = 24;
    bool menuOpen = false;
    std::function<void()> onSwap;
    std::function<void(QPoint anchor)> onPickColumns;  // global position
  };
  DesktopQuoteHeader(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return _in; }

  // The heads from left to right: key ("mw-col-…") and box.
  struct Head {
    QString key;
    QString title;
    QRectF box;
    bool swap = false;
    Qt::Alignment align = Qt::AlignRight;
  };
  std::vector<Head> heads() const;
  // The tooltip of the head with this key.
  QString tooltipOf(const QString& key) const;
  // The head whose tooltip is waiting or shown, empty when none.
  const QString& tipKey() const { return _tipKey; }
  bool tipWaiting() const { return _tipTimer.isActive(); }
  // What a head's "Columns" action and a right-click on it do: the columns
  // picker under the header at the head's left edge.
  void pickColumnsAt(const QString& key);
  void swap() {
    if (_in.onSwap) _in.onSwap();
  }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  bool event(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  const Head* _headAt(QPointF p, std::vector<Head>& heads) const;
  void _showTip();
  Inputs _in;
  QuoteColumnTitles _titles;
  QTimer _tipTimer;
  QString _tipKey;
  QPoint _tipAt;
};

}  // namespace qk
