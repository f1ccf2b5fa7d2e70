#pragma once

// The desktop Market Watch panel: the header with its menus, the search
// line, the connection banner, the quote table (column header, rows, offer
// rows, loading / failure / empty states), selection and keys, drag
// reordering, the add-symbol footer and the symbol information block. The
// data side is MarketWatchScreenState.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <qcoro/qcorotask.h>

#include "market/market_watch_state.h"
#include "market/view/desktop_quote_columns.h"
#include "market/view/desktop_quote_row.h"
#include "market/watchlist_sort.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/display_rate_gate.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/theme/qk_color_tokens.h"

#include <QMenu>
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace qk {

class AppLocalizations;

class QkIconButton;

class QkTextView;

class Clock;
class ConnectionBanner;
struct ConnectionBannerParams;
class QkFrameUpdate;
class DesktopQuoteHeader;
class DesktopQuoteRow;
class ListToast;
class OrderOutbox;
class QuickVolumes;
class SettingsController;
class PanelDivider;
class SymbolInfoBlock;
class Timer;
class WatchlistSearchField;
struct PanelResize;
struct PanelLimits;

struct MarketWatchScreenInputs {
  Connection* connection = nullptr;            // required
  Watchlist* watchlist = nullptr;              // required
  MarketWatchColumnsStore* columns = nullptr;  // null: kept in memory
  QuoteCache* quoteCache = nullptr;
  AppLifecycle* lifecycle = nullptr;
  FrameClock* frames = nullptr;
  Clock* clock = nullptr;
  // Asks the shell to widen the panel to this width.
  std::function<void(double)> widen;
  std::function<void(const QString&)> showChart;  // a single click on a row
  std::function<void(const QString&)> openChart;  // the row menu's Open chart
  std::function<bool(const QString&)> chartHasTab;
  std::function<std::set<QString>()> positionSymbols;
  std::function<std::set<QString>()> pendingOrderSymbols;
  // The journal's list-change line: kind ("listReset", "listSorted",
  // "listHidden") and target.
  std::function<void(const QString&, const QString&)> journalListChange;
  // The symbol-information part of the layout.
  std::optional<bool> infoOpen;
  std::function<void(bool)> setInfoOpen;
  std::optional<double> infoHeight;
  std::function<void(std::optional<double>)> setInfoHeight;
  std::function<void()> commitLayout;
  // Shows the order ticket for a symbol (the shell's ticket dock); none: a
  // placeholder panel of the market watch's own.
  std::function<void(const v0::SymbolBrief&, std::optional<v0::Side>, std::optional<int64_t>)> showTicket;
  // Opens (or gives) the order outbox; throws when it cannot be opened. The
  // row menu waits for it (no quick entries on a failure, none without an
  // opener) and so does the ticket (a note instead of the ticket on a
  // failure).
  std::function<QCoro::Task<OrderOutbox*>()> outbox;
  // The shell's show-trade action (the confirmation window's "Show in Trade").
  std::function<void()> showTrade;
  SettingsController* settings = nullptr;  // the account's order settings
  QuickVolumes* quickVolumes = nullptr;    // null: the program's one store
};

// A pop-up menu entry: a line with icon, label, detail, hint and chevron.
struct MenuEntry {
  enum class Kind { item, divider, title, widget };
  Kind kind = Kind::item;
  int value = -1;
  QString key;
  QString label;
  std::optional<char32_t> icon;
  std::optional<QkColorRole> iconRole;  // none: the label's colour
  QString hint;
  QString detail;
  bool chevron = false;
  bool enabled = true;
  // A trailing text in the accent colour ("Show").
  QString accentHint;
  double dividerHeight = 0;  // 0: the standard divider
  // A widget entry's content.
  std::function<QWidget*(QWidget* parent, std::function<void()> close)> build;
};

class MarketWatchScreen : public QWidget {
  Q_OBJECT
 public:
  explicit MarketWatchScreen(MarketWatchScreenInputs inputs, QWidget* parent = nullptr);
  ~MarketWatchScreen() override;

  MarketWatchScreenState& state() const { return *_state; }
  void setInputs(MarketWatchScreenInputs inputs);

  // ---- what the shell calls ----
  void focusSearch();
  // True when the symbol is listed and the ticket was asked to open.
  bool openTicketFor(const QString& symbol, std::optional<v0::Side> side = std::nullopt,
                     std::optional<int64_t> volumeUnits = std::nullopt);
  Observable<std::optional<double>>& fitWidth() { return _fitWidth; }

  // ---- the table ----
  // A list of rows shared with the watchlist where it is the watchlist's
  // own (no copy of a long list per change); read like a vector.
  class SharedRows {
   public:
    SharedRows() : _p(std::make_shared<const SymbolBriefs>()) {}
    SharedRows(SymbolBriefsPtr p) : _p(p ? std::move(p) : std::make_shared<const SymbolBriefs>()) {}
    SharedRows(SymbolBriefs rows) : _p(std::make_shared<const SymbolBriefs>(std::move(rows))) {}
    size_t size() const { return _p->size(); }
    bool empty() const { return _p->empty(); }
    const v0::SymbolBrief& operator[](size_t i) const { return (*_p)[i]; }
    const v0::SymbolBrief& front() const { return _p->front(); }
    SymbolBriefs::const_iterator begin() const { return _p->begin(); }
    SymbolBriefs::const_iterator end() const { return _p->end(); }
    const SymbolBriefs& list() const { return *_p; }

   private:
    SymbolBriefsPtr _p;
  };
  struct ListView {
    SharedRows rows;
    SymbolBriefs hidden, addable;
    enum class None { noMatch, nothingToAdd, emptyList };
    std::optional<None> none;
    bool reorderable = false;
  };
  struct Offer {
    QString heading;
    bool hidden = false;
    std::optional<v0::SymbolBrief> symbol;
  };
  ListView listView();
  std::vector<Offer> offers(const ListView& view) const;
  DesktopQuoteRow* rowOf(const QString& symbol) const;
  QWidget* table() const { return _tableFocus; }
  QScrollArea* list() const { return _list; }
  DesktopQuoteHeader* header() const { return _header; }
  WatchlistSearchField* searchField() const { return _search; }
  const DesktopQuoteColumns& columns() const { return _columns; }
  double rowHeight() const;
  double headerHeight() const;
  double topHeight() const { return _topHeight; }
  double minimumPanelHeight() const;
  bool adding() const { return _adding; }
  std::optional<QString> rowMenuSymbol() const { return _rowMenuSymbol; }
  bool columnsMenuOpen() const { return _columnsMenuOpen; }
  QMenu* openMenu() const { return _menu; }
  ListToast* listToast() const { return _toast; }
  QPoint keyboardMenuPoint();
  // The focus ring shows: the table has the focus in keyboard highlight mode.
  bool focusRingShown() const;

  // ---- operations ----
  void select(const QString& symbol);
  void moveSelection(int step);
  void reveal(int index);
  void resetList();
  void sortList(WatchlistSort sort);
  void toggleColumn(MwColumn column);
  void resetColumns();
  void swapDayAndSpread();
  void hideSymbol(const QString& symbol);
  std::optional<QString> hideReason(const QString& symbol) const;
  void addSymbol(const QString& symbol);
  void submitSearch(const QString& text);
  void cancelSearch();
  void closeSearch();
  void startAdding();
  void openSpecification(const QString& symbol);

  // ---- menus (each at a global point) ----
  void showPanelMenu(QPoint at);
  void showColumnsMenu(QPoint at, std::optional<int> flipBottom = std::nullopt);
  void showSortMenu(QPoint at, std::optional<int> flipBottom = std::nullopt);
  void showHiddenMenu(QPoint at);
  // `row`: the row's bounds (a secondary click); none from the keyboard.
  void showRowMenu(QPoint at, const QString& symbol, std::optional<QRect> row = std::nullopt);

  // ---- drag ----
  std::optional<int> dragOrigin() const { return _dragOrigin; }
  std::optional<int> dropIndex() const { return _dropIndex; }
  void beginDrag(int index, double grabOffset);
  void trackDrag(double y, double rowHeight);
  void endDrag(bool apply);
  void cancelDrag();
  QWidget* dropLine() const { return _dropLine; }
  QWidget* dragProxy() const;

  // ---- information area ----
  SymbolInfoBlock* infoBlock() const { return _info; }
  PanelDivider* infoDivider() const { return _infoDivider; }
  void setInfoCollapsed(bool collapsed);
  void setInfoHeight(std::optional<double> height);
  std::optional<double> infoHeightStored() const;
  // The owner's layout changed as a whole (a reset, its undo): show its
  // information block state.
  void followLayoutInfo(bool open, std::optional<double> height);
  PanelLimits infoLimits() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class MarketWatchMenus;
  void _build();
  void _rebuild();
  void _scheduleRebuild();
  void _layout();
  void _rebuildTop();
  void _buildHeaderLine();
  void _applyTexts(const AppLocalizations& l);
  ConnectionBannerParams _bannerParams();
  void _refreshBanner();
  void _rebuildTable();
  std::shared_ptr<const ListView> _viewNow();
  void _syncShownRows();
  // The column heads, shown unless adding, with the columns in force.
  void _showHeader();
  // True when a new list (or font) started its symbol column's measuring.
  bool _measure(const SymbolBriefsPtr& drawn);
  void _publishFit();
  void _syncInfo();
  void _onInfoResize(const PanelResize& resize);
  bool _tableKey(QKeyEvent* e);
  void _openTicket(const v0::SymbolBrief& brief, std::optional<v0::Side> side, std::optional<int64_t> volume);
  void _showRowMenu(QPoint at, const QString& symbol, OrderOutbox* outbox, std::optional<QRect> row);
  std::vector<MenuEntry> _quickEntries(const v0::SymbolBrief& brief, OrderOutbox* outbox);
  void _quickPress(const v0::SymbolBrief& brief, v0::Side side, std::optional<QRect> row, OrderOutbox* opened);
  QuickVolumes& _quickVolumes() const;
  // The menu's top left at `at`, inside the window: ending at `flipBottom`
  // when there is no room below (none: at `at`'s height).
  void _popup(QPoint at, std::vector<MenuEntry> entries, std::function<void(int)> chosen,
              std::function<void()> closed = {}, std::optional<int> flipBottom = std::nullopt);
  void _onRowPress(DesktopQuoteRow* row, QMouseEvent* e);
  void _onDragTimer();
  void _updateDropLine();
  void _updateFades();
  // The list's vertical scroll bar width when the rows overflow a table this high.
  int _listBarWidth(double tableHeight) const;
  QuoteRowInputs _rowInputs(const v0::SymbolBrief& brief) const;
  QuoteRowActions _rowActions(const QString& symbol);

  MarketWatchScreenInputs _in;
  Clock* _clock = nullptr;
  std::unique_ptr<MarketWatchScreenState> _state;
  Observable<std::optional<double>> _fitWidth;

  // view state
  bool _adding = false;
  QString _searchText;
  std::optional<QString> _rowMenuSymbol;
  bool _columnsMenuOpen = false;
  bool _widenOnce = false;
  double _topHeight = 0;
  double _footerHeight = 0;
  std::optional<double> _ownInfoHeight;
  std::optional<double> _infoContentHeight;
  std::optional<double> _infoShownHeight;
  bool _rebuildQueued = false;
  bool _keyboardHighlight = false;

  // columns measurement cache
  struct MeasureKey {
    SymbolBriefsPtr drawn;
    QuoteWidths widths;
    MwColumns chosen;
    QString locale;
    QString numberFamily;
    double symbolWidth = 0;
    bool operator==(const MeasureKey&) const = default;
  };
  SymbolColumnWidth _symbolWidth;
  bool _symbolWidthQueued = false;
  bool _marginQueued = false;  // the rows beside the view, after this frame
  bool _marginPass = false;
  // The table's rows made out of sight while the skeleton still shows; the
  // skeleton gives way to them in the next turn.
  bool _tableStaged = false;
  bool _searchShown = false;
  void _stepSymbolWidth();
  std::optional<MeasureKey> _measured;
  DesktopQuoteColumns _columns;

  // drag
  std::optional<int> _dragOrigin;
  std::optional<int> _dropIndex;
  double _grabOffset = 0;
  int _lastTarget = 0;
  std::unique_ptr<Timer> _holdTimer;
  std::optional<int> _holdIndex;
  std::optional<QPointF> _holdPoint;
  DesktopQuoteRow* _proxy = nullptr;

  // widgets
  QWidget* _top = nullptr;
  QWidget* _headerLine = nullptr;
  std::unique_ptr<QkFrameUpdate> _bannerUpdate;
  std::optional<QString> _bannerAsOf;
  WatchlistSearchField* _search = nullptr;
  QWidget* _searchLine = nullptr;
  ConnectionBanner* _banner = nullptr;
  QWidget* _area = nullptr;
  QScrollArea* _panelScroll = nullptr;
  QWidget* _panelBody = nullptr;
  QScrollArea* _sideways = nullptr;
  QWidget* _fadeLeft = nullptr;
  QWidget* _fadeRight = nullptr;
  QWidget* _tableFocus = nullptr;
  DesktopQuoteHeader* _header = nullptr;
  QScrollArea* _list = nullptr;
  QWidget* _listBody = nullptr;
  QWidget* _stateBlock = nullptr;  // skeleton, failure or message
  std::function<void(const AppLocalizations&)> _stateTexts;  // gives it its texts
  QkTextView* _title = nullptr;
  QkIconButton* _menuButton = nullptr;
  QWidget* _dropLine = nullptr;
  QWidget* _footer = nullptr;
  SymbolInfoBlock* _info = nullptr;
  PanelDivider* _infoDivider = nullptr;
  // The rows in view (and a few around them), each at its list index.
  struct ShownQuote {
    int index = 0;
    QuoteRowInputs in;
  };
  struct ShownOffer {
    int index = 0;
    QString key;
    Offer offer;
  };
  void _placeRow(QWidget* row, int index) const;
  std::unique_ptr<QkKeyedRows<ShownQuote, DesktopQuoteRow>> _quoteRows;  // by symbol
  std::unique_ptr<QkKeyedRows<ShownOffer, QWidget>> _offerRows;           // by offer key
  // The row last announced as focused to assistive technology.
  QString _announcedRow;
  std::shared_ptr<const ListView> _shownView;  // the list the rows show
  int _shownHeight = -1;                       // the list's view height they were made for
  std::shared_ptr<const ListView> _cachedView;  // the last list view made, for
  uint64_t _cachedGeneration = 0;               // this list generation,
  QString _cachedText;                          // search text
  bool _cachedAdding = false;                   // and mode
  uint64_t _listGeneration = 0;                 // bumped on every list change
  QPointer<QMenu> _menu;
  ListToast* _toast = nullptr;
  QString _stateKey;
  QString _infoSymbol;
  std::unique_ptr<DisplayRateGate<QuotePtr>> _infoGate;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
