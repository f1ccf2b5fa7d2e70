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

#include <QHash>
#include <chrono>
#include <memory>
#include <optional>
#include "market/market_watch_columns_store.h"
#include "qk_ui/theme/qk_text.h"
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
  // `symbolWidth`, when given, is the symbol column's width already found
  // for `rows` (SymbolColumnWidth); otherwise every name is measured.
  static DesktopQuoteColumns measure(const QuoteColumnTitles& titles, const MwColumns& chosen,
                                     const std::vector<v0::SymbolBrief>& rows, int widestPrice,
                                     std::optional<double> symbolWidth = std::nullopt);
  // The symbol column's width for names whose widest is `widestName`.
  // The symbol column fits the widest name, from 60 px up to
  // kMaxSymbolWidth: a longer name fades at the column's end rather than
  // widen the list past its prices.
  static constexpr double kMaxSymbolWidth = 120;
  static double symbolWidthFor(double widestName);
  static QkTextStyle symbolStyle();

  std::vector<MwColumn> order() const;
  bool swappable() const;
  double widthOf(MwColumn column) const;
  double minWidth() const;
  friend bool operator==(const DesktopQuoteColumns& a, const DesktopQuoteColumns& b);
};

size_t qHash(const DesktopQuoteColumns& c, size_t seed = 0);

// The symbol column's width over a long list without measuring every name
// before the first frame. The names are put in order of a cheap estimate
// (the sum of their characters' own widths); the likeliest widest ones and
// the first rows are measured at once, the rest in later steps. The width
// only grows as names are measured and ends where measuring every name ends.
class SymbolColumnWidth {
 public:
  using Rows = std::shared_ptr<const std::vector<v0::SymbolBrief>>;
  // A new list, or the same under another font: starts again.
  void start(Rows rows);
  // Measures more names for about `budget`; true when the width grew.
  bool step(std::chrono::microseconds budget);
  bool done() const { return _rows && _next >= _order.size(); }
  // The column's width for the names measured so far.
  double width() const { return DesktopQuoteColumns::symbolWidthFor(_widest); }
  const Rows& rows() const { return _rows; }
  const QString& fontKey() const { return _fontKey; }
  static QString currentFontKey();

 private:
  double _measured(const std::string& name);
  Rows _rows;
  QString _fontKey;
  std::vector<uint32_t> _order;  // row indexes, likeliest widest first
  size_t _next = 0;
  double _widest = 0;
  QHash<QString, double> _known;  // measured names, for this font
  QHash<char32_t, double> _advance;
};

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
