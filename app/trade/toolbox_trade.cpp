/*
 * Shows open positions and pending orders as one table and turns presses, keys and menu picks on
 * its rows into commands written to an order outbox. Changed data marks a frame update dirty, and
 * _rebuildTable then patches the shown rows where _updateInPlace can, or makes the list, the
 * table's fields and the row indexes anew. Those share one row numbering, so they are replaced
 * together. A command passes a refusal check and then _write, which shows its row as closing;
 * _onEntries reads the outbox's answers for the toasts, the reverses and the bulk results.
 */
#include "trade/toolbox_trade.h"
#include "l10n/localization_scope.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <qcoro/qcorotask.h>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/outside_text.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_popup.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "shell/toolbox_fit.h"
#include "market/quote_figures.h"
#include "trade/confirm/close_parts.h"
#include "trade/date_time_format.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {

// The status line's inset from the panel's edges.
constexpr int kStatusInset = 12;


// The values index tradeColumnNames(), the column list in _fields and the cells made by _cellsOf,
// so the order here must match all three. A column moved in one of them alone would sort by, or
// show, another column's value.
enum Column { cSymbol, cTicket, cTime, cType, cVolume, cOpenPrice, cSl, cTp, cPrice, cSwap, cProfit, cCount };

// What a row sorts by in a column: a text, or a number (none sorts first).
struct SortValue {
  QString text;
  std::optional<int64_t> number;
  // Texts decide first, numbers break the tie. Within one column the rows fill the same part:
  // symbols carry no number and the other columns leave the text empty. So 90 sorts before 100,
  // where the texts "90" and "100" would sort the other way round.
  bool operator<(const SortValue& o) const {
    if (text != o.text) return text < o.text;
    return number < o.number;
  }
};

// Gives the raw figure behind a cell, not its formatted text. _updateInPlace calls it too, to see
// whether a changed record may have moved within the sorted list.
SortValue positionValue(const DisplayPosition& d, int column) {
  const v0::Position& p = *d.position;
  switch (column) {
    case cSymbol: return {QString::fromStdString(p.symbol()), std::nullopt};
    case cTicket: return {{}, int64_t(p.position_id())};
    case cTime: return {{}, p.open_ts_us()};
    case cType: return {{}, int64_t(p.side())};
    case cVolume: return {{}, p.volume()};
    case cOpenPrice: return {{}, p.open_price()};
    case cSl: return {{}, p.sl()};
    case cTp: return {{}, p.tp()};
    case cPrice: return {{}, d.pricedAt()};
    case cSwap: return {{}, p.swap()};
    case cProfit: return {{}, d.profitE8};
    default: return {};
  }
}

// Swap and profit have no value for an order and end in the default. All orders then compare equal
// and the stable sort leaves them as they came, so a sort by profit rearranges the positions
// alone.
SortValue orderValue(const DisplayPendingOrder& o, int column) {
  switch (column) {
    case cSymbol: return {o.symbol, std::nullopt};
    case cTicket: return {{}, int64_t(o.orderId)};
    case cTime: return {{}, o.placedUs};
    case cType: return {{}, int64_t(o.type)};
    case cVolume: return {{}, o.volume};
    case cOpenPrice: return {{}, o.price};
    case cSl: return {{}, o.sl};
    case cTp: return {{}, o.tp};
    case cPrice: return {{}, o.currentPrice};
    default: return {};
  }
}

// Sorts by one saved column. Without a sort, or with a column name that tradeColumnNames() does
// not hold (indexOf gives -1), the list stays as it came. `T` is a pointer type: each item is
// dereferenced to get its value.
template <typename T, typename Value>
void sortBy(std::vector<T>& list, const std::optional<SectionSort>& sort, Value value) {
  if (!sort) return;
  const int column = int(tradeColumnNames().indexOf(sort->column));
  if (column < 0) return;
  // Each row's value once, not once per comparison.
  std::vector<std::pair<SortValue, T>> keyed;
  keyed.reserve(list.size());
  // std::move is only a cast here; the pointer leaves the list when the pair is built, after both
  // arguments have been evaluated. Reading *item in the same call therefore still finds the
  // record.
  for (T& item : list) keyed.emplace_back(value(*item, column), std::move(item));
  // Descending swaps the operands instead of turning the sorted list round, so rows with equal
  // values keep their incoming order both ways. Rows A, B, C with profits 5, 9, 5 give A, C, B
  // ascending and B, A, C descending.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return sort->descending ? b.first < a.first : a.first < b.first;
  });
  for (size_t i = 0; i < list.size(); ++i) list[i] = std::move(keyed[i].second);
}

const QString kPositionPrefix = QStringLiteral("pos-");
const QString kOrderPrefix = QStringLiteral("order-");
// The prefix and the decimal id in one allocation (a full list makes one
// key a row).
QString prefixedId(const QString& prefix, uint64_t id) {
  // Twenty digits hold the largest 64-bit id, 18446744073709551615. They come out lowest first, so
  // 407 is stored as 7, 0, 4 and copied from the end. The do-while gives id 0 its one digit.
  char16_t digits[20];
  int n = 0;
  do {
    digits[n++] = char16_t(u'0' + id % 10);
    id /= 10;
  } while (id != 0);
  // The string starts uninitialized, so its size must be exactly what the two loops below write:
  // "pos-" with id 407 takes 4 + 3 = 7 characters.
  QString key(prefix.size() + n, Qt::Uninitialized);
  QChar* out = key.data();
  for (QChar c : prefix) *out++ = c;
  while (n > 0) *out++ = QChar(digits[--n]);
  return key;
}
QString positionKey(uint64_t id) { return prefixedId(kPositionPrefix, id); }
QString orderKey(uint64_t id) { return prefixedId(kOrderPrefix, id); }

// The row menu's pop-up: Escape closes it, the arrow keys move its
// highlight over the enabled rows (round the ends where the style's menus
// wrap), and Enter or Space runs the highlighted row, as the toolkit's own
// menus behave.
class RowMenu : public QkMenu {
 public:
  RowMenu(const QList<QkMenuItem>& items, std::function<void()> close, QWidget* parent)
      : QkMenu(32, items, std::nullopt, parent), _close(std::move(close)) {
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  bool event(QEvent* e) override {
    // These keys are the menu's while it is open, not the shell's shortcuts.
    if (e->type() == QEvent::ShortcutOverride && ours(static_cast<QKeyEvent*>(e))) {
      // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press, which
      // keyPressEvent then handles.
      e->accept();
      return true;
    }
    return QkMenu::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!ours(e)) {
      QkMenu::keyPressEvent(e);
      return;
    }
    const bool wrap = style()->styleHint(QStyle::SH_Menu_SelectionWrap, nullptr, this);
    switch (e->key()) {
      case Qt::Key_Escape:
        if (_close) _close();
        break;
      case Qt::Key_Down:
      case Qt::Key_Up:
        setHighlighted(nextEnabled(e->key() == Qt::Key_Down ? 1 : -1, wrap));
        break;
      // Of the keys that ours() lets through, Return, Enter and Space are left for this branch. A
      // key added to ours() without a case of its own would run the highlighted row.
      default:
        activateHighlighted();
        break;
    }
    e->accept();
  }

 private:
  // The keypad flag is ignored, so the keypad's Enter and arrows count as the menu's keys. With
  // any other modifier the key is not the menu's: Shift+Down goes on to QkMenu, and Ctrl+Enter
  // stays open to shortcuts.
  static bool ours(const QKeyEvent* k) {
    if (k->modifiers() & ~Qt::KeypadModifier) return false;
    switch (k->key()) {
      case Qt::Key_Escape:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space: return true;
      default: return false;
    }
  }
  // Asks the owner to close the menu; Escape does not hide or delete the menu from in here.
  std::function<void()> _close;
};

}  // namespace

// The table, the fit watch and the frame update are made before the listeners and before _build.
// The listeners mark the frame update dirty, and _build ends in _rebuildTable, which works on the
// table and reports to the fit watch.
ToolboxTrade::ToolboxTrade(ToolboxTradeInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _clock(_in.clock ? *_in.clock : _in.connection->clock()) {
  setObjectName(QStringLiteral("toolbox-trade"));
  // This widget takes the keyboard focus and the scroll area below does not, so the arrow keys
  // reach keyPressEvent and move the selection instead of scrolling the view.
  setFocusPolicy(Qt::StrongFocus);
  _toastTimer = _clock.createTimer(this);
  connect(_toastTimer.get(), &Timer::timeout, this, [this] { _hideToast(); });
  _bulkTimer = _clock.createTimer(this);
  connect(_bulkTimer.get(), &Timer::timeout, this, [this] { _bulkTick(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("trade-table-scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setFocusPolicy(Qt::NoFocus);
  _table = new QkToolboxTable;
  _table->setObjectName(QStringLiteral("trade-table"));
  _scroll->setWidget(_table);
  layout->addWidget(_scroll, 1);
  // The toolbox can fit its height to the table: the header and a sideways
  // scroll bar scroll with the rows.
  _fit = new FitWatch(_scroll, [this] {
    FitRows rows;
    rows.lead = _table->headerHeight();
    if (_scroll->horizontalScrollBar()->isVisible()) rows.lead += _scroll->horizontalScrollBar()->height();
    rows.lead += _table->sidewaysBand();
    rows.heights = rowHeights();
    return rows;
  });

  // Live data (prices, profits, the outbox) is shown at most once a frame;
  // the trader's own sort applies at once.
  _update = std::make_unique<QkFrameUpdate>(this, [this] { _rebuildTable(); }, _in.frames);
  const auto dirty = [this] { _update->markDirty(); };
  _listeners << connect(&_in.positions->view(), &ObservableBase::changed, this, dirty);
  _listeners << connect(&_in.pendingOrders->orders(), &ObservableBase::changed, this, dirty);
  _listeners << connect(&_in.sort->sort(), &ObservableBase::changed, this, [this] { _rebuildTable(); });
  _listeners << connect(&_in.connection->symbols(), &ObservableBase::changed, this, dirty);
  if (_in.outbox) {
    // Outbox changes are handled at once rather than with the next frame, because a confirmed
    // close may have to send the second half of a reverse. The table still waits for its frame:
    // _onEntries ends by marking the update dirty.
    _listeners << connect(&_in.outbox->entries(), &ObservableBase::changed, this, [this] { _onEntries(); });
  }
  _build();
  qkFollowTexts(this, [this] { _build(); });
}

ToolboxTrade::~ToolboxTrade() {
  // Ended before anything else, so that a coroutine of _write or of a reverse that resumes later
  // finds its token dead and returns without touching this object.
  _life.end();
  // QObject cuts its connections in its own destructor, after the members of this class are gone.
  // Cutting them here keeps a late change from running a handler on destroyed members.
  for (const auto& l : _listeners) disconnect(l);
  // The question's parent is the window, not this widget, so it would outlive the table if it were
  // not deleted here.
  if (_ask) _ask->deleteLater();
  if (_menu) _menu->deleteLater();
}

// Runs from the constructor and again as the callback given to qkFollowTexts, so it must bear
// repeated calls. _updateClosing comes before the rebuild because the row states are read from
// _closing and _deleting.
void ToolboxTrade::_build() {
  // The status line and its Retry are made once and take the new texts;
  // the table keeps its state in this screen.
  if (!_status) {
    _status = new QkTextView(QString(), QkText::ui(12), QkColorRole::textSecondary, this);
    _status->setObjectName(QStringLiteral("trade-status"));
    _retry = new QkButton(QString(), QkButtonVariant::outlined, this);
    _retry->setObjectName(QStringLiteral("trade-retry"));
    _retry->setOnPressed([this] { _in.positions->retry(); });
    // Inset from the panel's edges, as the table's cells are.
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("trade-status-box"));
    auto* inset = new QVBoxLayout(box);
    inset->setContentsMargins(kStatusInset, 10, kStatusInset, 10);
    inset->setSpacing(8);
    _status->setParent(box);
    _retry->setParent(box);
    inset->addWidget(_status);
    inset->addWidget(_retry, 0, Qt::AlignLeft);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Index 0 puts the status line above the scroll area, which the constructor has already added
    // to this layout.
    layout->insertWidget(0, box);
  }
  _retry->setLabel(textsAt(this).tradeRetry());
  _made.reset();  // new texts: every row anew
  _updateClosing();
  _rebuildTable();
}

// The account that came with the positions is asked first, then the connection; with neither the
// currency is an empty string. _updateInPlace compares the result with the one the rows were made
// with, so a currency that arrives later remakes them.
QString ToolboxTrade::_currency() const {
  const auto& view = *_in.positions->view().value();
  if (view.account) return QString::fromStdString(view.account->currency());
  return _in.connection->accountCurrency().value().value_or(QString());
}

std::optional<uint32_t> ToolboxTrade::_listedDigitsOf(const QString& symbol) const {
  return _in.connection->symbolDirectory().digitsOf(symbol);
}

// Listed digits win, and cached ones fill in for a symbol that is not listed. A negative cached
// value counts as unknown: turned into uint32_t, -1 would become 4294967295 digits.
std::optional<uint32_t> ToolboxTrade::_digitsOf(const QString& symbol) const {
  if (const auto listed = _listedDigitsOf(symbol)) return listed;
  if (!_in.cachedDigitsOf) return std::nullopt;
  const auto cached = _in.cachedDigitsOf(symbol);
  return cached && *cached >= 0 ? std::optional<uint32_t>(uint32_t(*cached)) : std::nullopt;
}

// Cached digits do not make a symbol listed. Such a symbol can show its prices, while _refusal
// turns down a close of it and its "open chart" menu item is disabled.
bool ToolboxTrade::_listed(const QString& symbol) const { return _listedDigitsOf(symbol).has_value(); }

QString ToolboxTrade::_lots(int64_t volume) const { return formatLots(volume); }

// Zero stands for "no price", so a position whose stop loss is 0 shows a dash and not a formatted
// zero.
QString ToolboxTrade::_price(const QString& symbol, std::optional<int64_t> value) const {
  if (!value || *value == 0) return QStringLiteral("—");
  // A scaled price without its digits would read as a whole number.
  const auto digits = _digitsOf(symbol);
  if (!digits) return QStringLiteral("—");
  return formatScaledPrice(*value, int(*digits));
}

// Null when the position has left the list. Question, menu and timer callbacks keep an id and ask
// here again, so they work on the present record and not on the one that was shown when they were
// made.
DisplayPositionPtr ToolboxTrade::_position(uint64_t id) const {
  for (const auto& p : _in.positions->view().value()->positions) {
    if (p->id() == id) return p;
  }
  return nullptr;
}

DisplayPendingOrderPtr ToolboxTrade::_order(uint64_t id) const {
  for (const auto& o : *_in.pendingOrders->orders().value()) {
    if (o->orderId == id) return o;
  }
  return nullptr;
}

// Builds the table's order: positions, a heading, then orders, each section sorted by itself. The
// heading appears only when there are orders. Three positions and two orders make six rows, with
// the heading at index 3 and the orders at 4 and 5; the extra 1 in the reserve is for that
// heading.
std::vector<ToolboxTrade::Row> ToolboxTrade::_rows() const {
  const PositionsView& view = *_in.positions->view().value();
  const TradeSort& sort = _in.sort->sort().value();
  // The store's order (by open time) unless a column sorts: no copy then.
  std::vector<DisplayPositionPtr> sorted;
  if (sort.positions) {
    sorted = view.positions;
    sortBy(sorted, sort.positions, positionValue);
  }
  const std::vector<DisplayPositionPtr>& positions = sort.positions ? sorted : view.positions;
  std::vector<DisplayPendingOrderPtr> orders = *_in.pendingOrders->orders().value();
  sortBy(orders, sort.orders, orderValue);
  std::vector<Row> rows;
  rows.reserve(positions.size() + orders.size() + 1);
  for (const auto& p : positions) rows.push_back({positionKey(p->id()), p, nullptr});
  if (!orders.empty()) rows.push_back({QStringLiteral("orders-group"), nullptr, nullptr});
  for (const auto& o : orders) rows.push_back({orderKey(o->orderId), nullptr, o});
  return rows;
}

QkToolboxTableFields ToolboxTrade::_fields(const std::vector<Row>& rows) {
  const AppLocalizations& t = textsAt(this);
  QkToolboxTableFields f;
  f.columns = {{t.tradeColSymbol(), false, true}, {t.tradeColTicket(), true},   {t.tradeColTime(), true},
               {t.tradeColType()},                {t.tradeColVolume(), true},   {t.tradeColOpenPrice(), true},
               {t.tradeColSl(), true},            {t.tradeColTp(), true},       {t.tradeColPrice(), true},
               {t.tradeColSwap(), true},          {t.tradeColProfit(), true}};
  // The header's arrow follows the sort of the positions. _onSort saves the same sort for both
  // sections, so it holds for the orders as well. A saved name that is not a known column shows no
  // arrow.
  if (const auto& s = _in.sort->sort().value().positions) {
    const int column = int(tradeColumnNames().indexOf(s->column));
    if (column >= 0) f.sort = QkTableSort{column, s->descending ? QkSortDirection::descending : QkSortDirection::ascending};
  }
  f.onSort = [this](int column) { _onSort(column); };
  f.sortLabel = [this](const QString& title, std::optional<QkSortDirection> d) {
    if (!d) return textsAt(this).tradeSortBy(title);
    return *d == QkSortDirection::ascending ? textsAt(this).tradeSortedAscending(title) : textsAt(this).tradeSortedDescending(title);
  };
  f.labels = {t.tradeActionClose(),  t.tradeActionDelete(),  t.tradeActionClosePosition(), t.tradeActionDeleteOrder(),
              t.tradeActionModify(), t.tradeActionReverse(), t.tradeDeleteKey(),           t.tradeClosing()};
  const bool compact = SettingsScope::densityOf(this) == QkDensity::compact;
  const QkDensitySizes& sizes = compact ? QkDensitySizes::compact() : QkDensitySizes::standard();
  f.dense = compact;
  f.pinEdges = true;
  f.rowHeight = sizes.rowHeight;
  // Captured by value in cellsOf below, so texts made later, when a row scrolls into view, still
  // use this currency. That is why a changed currency cannot be patched in and makes
  // _updateInPlace give up.
  const QString currency = _currency();
  const bool focused = hasFocus();
  // Filled where they lie: a full list is thousands of rows.
  f.rows.resize(qsizetype(rows.size()));
  QkTableRow* out = f.rows.data();
  for (int i = 0; i < int(rows.size()); ++i) _fillRow(out[i], i, rows[size_t(i)], focused);
  // The texts of a row are made when the table shows it. `_shown` is
  // replaced only together with the table's fields, index for index.
  f.cellsOf = [this, currency](int i) -> QList<QkTableCell> {
    if (i < 0 || i >= int(_shown.size())) return {};
    return _cellsOf(_shown[size_t(i)], currency);
  };
  // Moving the pointer changes a state and no figure, so it waits for the next frame. The row that
  // was left is then found through _statedRows and the one entered through _hover, and just those
  // need a new state.
  f.onHover = [this](std::optional<int> row) {
    if (_hover == row) return;
    _hover = row;
    _update->markDirty();
  };
  // The row is copied before anything runs that may show the table anew
  // (and so replace `_shown`).
  f.onSelect = [this](int row) {
    if (row < 0 || row >= int(_shown.size())) return;
    const QString key = _shown[row].key;
    select(key);
  };
  f.onActivate = [this](int row) {
    if (row < 0 || row >= int(_shown.size())) return;
    _activate(Row(_shown[row]));
  };
  f.onContextMenu = [this](int row, QPoint global) { openMenuAt(row, global); };
  return f;
}

// The order of the tests is the precedence: closing before selected, selected before hover. A
// selected row whose close is under way shows as closing, and the heading stays at rest whatever
// the pointer does.
QkTableRowState ToolboxTrade::_stateOf(int i, const Row& r, bool focused) const {
  if (r.position && _closing.contains(r.position->id())) return QkTableRowState::closing;
  if (r.order && _deleting.contains(r.order->orderId)) return QkTableRowState::closing;
  if (!r.position && !r.order) return QkTableRowState::rest;
  if (_selected == r.key) return focused ? QkTableRowState::focused : QkTableRowState::selected;
  if (_hover == i) return QkTableRowState::hover;
  return QkTableRowState::rest;
}

QkTableRow ToolboxTrade::_tableRow(int i, const Row& r, bool focused) {
  QkTableRow row;
  _fillRow(row, i, r, focused);
  return row;
}

// The callbacks keep the record's id, not the record, and look it up when they run. New figures
// therefore need only new texts; a row has to be filled again when its state changes or an order's
// `described` does, since that decides whether it has a modify action.
void ToolboxTrade::_fillRow(QkTableRow& row, int i, const Row& r, bool focused) {
  row.key = r.key;
  if (r.position) {
    const uint64_t id = r.position->id();
    row.kind = QkRowKind::position;
    row.onClose = [this, id] { pressClose(id); };
    if (_in.modifyPosition) {
      row.onModify = [this, id] {
        if (const auto p = _position(id)) _in.modifyPosition(*p);
      };
    }
    row.onReverse = [this, id] { askReverse(id); };
  } else if (r.order) {
    const DisplayPendingOrder& o = *r.order;
    const uint64_t id = o.orderId;
    row.kind = QkRowKind::order;
    row.onClose = [this, id] { pressDelete(id); };
    if (_in.modifyOrder && o.described) {
      row.onModify = [this, id] {
        if (const auto o = _order(id)) _in.modifyOrder(*o);
      };
    }
  } else {
    row.kind = QkRowKind::group;
    // The heading brings its text along, because _cellsOf returns an empty list for a row with
    // neither a position nor an order.
    row.cells = {textsAt(this).tradePendingGroup()};
  }
  row.state = _stateOf(i, r, focused);
}

// Must run after the table has its new fields, since the states are read back from them. The
// indexes spare _updateInPlace a search per changed record, and _orderRows is part of what
// _rebuildTable compares before it reports a new fit.
void ToolboxTrade::_indexShown() {
  _positionRow.clear();
  _orderRow.clear();
  _statedRows.clear();
  _orderRows = 0;
  _positionRow.reserve(qsizetype(_shown.size()));
  const QList<QkTableRow>& rows = _table->fields().rows;
  for (int i = 0; i < int(_shown.size()); ++i) {
    const Row& r = _shown[size_t(i)];
    if (r.position) _positionRow.insert(r.position->id(), i);
    if (r.order) {
      _orderRow.insert(r.order->orderId, i);
      ++_orderRows;
    }
    // Remembers the rows that are not at rest. _updateInPlace has to look at these again, because
    // a state may have ended, and can leave the many resting rows of a long list alone.
    if (i < rows.size() && rows[i].state != QkTableRowState::rest) _statedRows.push_back(i);
  }
}

// A row key names its record ("pos-" or "order-" and the id): found through
// the id, then checked against the shown key.
std::optional<int> ToolboxTrade::_rowOf(const QString& key) const {
  // The final comparison with the shown key matters because different texts can give the same
  // number: "pos-007" parses to 7, but that row's key is "pos-7", so it is not found. A key
  // without digits after its prefix fails in the parsing.
  const auto find = [&](const QString& prefix, const QHash<uint64_t, int>& index) -> std::optional<int> {
    if (!key.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const uint64_t id = QStringView(key).mid(prefix.size()).toULongLong(&ok);
    if (!ok) return std::nullopt;
    const auto at = index.constFind(id);
    if (at == index.constEnd() || _shown[size_t(*at)].key != key) return std::nullopt;
    return *at;
  };
  if (key.startsWith(kPositionPrefix)) return find(kPositionPrefix, _positionRow);
  if (key.startsWith(kOrderPrefix)) return find(kOrderPrefix, _orderRow);
  // A key with neither prefix can only name a heading, and headings are in no index, so they are
  // searched for one by one.
  for (int i = 0; i < int(_shown.size()); ++i) {
    if (_shown[size_t(i)].position || _shown[size_t(i)].order) continue;
    if (_shown[size_t(i)].key == key) return i;
  }
  return std::nullopt;
}

// Carries new figures into the rows already shown, without a new list. True means the table is up
// to date; false means that _rebuildTable has to make everything anew. Some rows of _shown may
// have been changed before a false is returned, which is of no effect, as the rebuild replaces
// _shown as a whole.
bool ToolboxTrade::_updateInPlace() {
  if (!_made) return false;
  const PositionsViewPtr view = _in.positions->view().value();
  const PendingOrdersList orders = _in.pendingOrders->orders().value();
  const TradeSort& sort = _in.sort->sort().value();
  const bool compact = SettingsScope::densityOf(this) == QkDensity::compact;
  const double rowHeight = (compact ? QkDensitySizes::compact() : QkDensitySizes::standard()).rowHeight;
  const MadeFrom& made = *_made;
  if (!view || !orders || !made.view || !made.orders) return false;
  // These values are built into all the rows or their callbacks, so a change in one of them cannot
  // be patched row by row. The symbol list is among them because it gives the digits that the
  // prices are written with; it is compared by address, not by content.
  if (sort != made.sort || compact != made.dense || rowHeight != made.rowHeight ||
      _in.connection->symbols().value().get() != made.symbols || _currency() != made.currency)
    return false;
  const auto& was = made.view->positions;
  const auto& now = view->positions;
  if (was.size() != now.size() || made.orders->size() != orders->size()) return false;
  const auto column = [](const std::optional<SectionSort>& s) {
    return s ? int(tradeColumnNames().indexOf(s->column)) : -1;
  };
  // SortValue has no equality of its own, so two values count as equal when neither sorts before
  // the other.
  const auto same = [](const SortValue& a, const SortValue& b) { return !(a < b) && !(b < a); };
  // Changed records, in the same places: a sorted column whose value moved
  // needs the list sorted anew.
  const int positionColumn = column(sort.positions);
  std::vector<size_t> changedPositions;
  for (size_t i = 0; i < now.size(); ++i) {
    // The same pointer is taken to mean the same record. A record altered behind an unchanged
    // pointer would keep its old texts here, so new figures have to arrive as a new object.
    if (now[i] == was[i]) continue;
    // Equal sizes do not prove equal lists. Ids 1, 2, 3 becoming 1, 3, 4 still make three rows,
    // but index 1 now names another position, so the rows must be made anew.
    if (now[i]->id() != was[i]->id()) return false;
    // Any change in the sorted column counts, even one that would leave the order as it is. Sorted
    // by profit with 5 and 9 in the list, a change from 5 to 6 also leads to a full rebuild.
    if (positionColumn >= 0 && !same(positionValue(*now[i], positionColumn), positionValue(*was[i], positionColumn)))
      return false;
    changedPositions.push_back(i);
  }
  const int orderColumn = column(sort.orders);
  std::vector<size_t> changedOrders;
  for (size_t i = 0; i < orders->size(); ++i) {
    const auto& a = (*orders)[i];
    const auto& b = (*made.orders)[i];
    if (a == b) continue;
    if (a->orderId != b->orderId) return false;
    if (orderColumn >= 0 && !same(orderValue(*a, orderColumn), orderValue(*b, orderColumn))) return false;
    changedOrders.push_back(i);
  }

  // A selection of a row that is not listed is dropped, as a new list does.
  if (_selected && !_rowOf(*_selected)) _selected.reset();
  const bool focused = hasFocus();
  QList<std::pair<int, QkTableRow>> entries;
  QList<int> texts;
  std::set<int> replaced;
  for (size_t i : changedPositions) {
    // `i` counts in the store's order and the index gives the place in the table; the two differ
    // as soon as a column sorts.
    const auto at = _positionRow.constFind(now[i]->id());
    if (at == _positionRow.constEnd()) return false;
    _shown[size_t(*at)].position = now[i];
    texts << *at;
  }
  for (size_t i : changedOrders) {
    const auto& o = (*orders)[i];
    const auto at = _orderRow.constFind(o->orderId);
    if (at == _orderRow.constEnd()) return false;
    Row& r = _shown[size_t(*at)];
    // Read before the new record replaces the old one on the next line. If the flag changed, the
    // modify action comes or goes and the whole row is replaced; otherwise new texts are enough.
    const bool described = r.order->described;
    r.order = o;
    texts << *at;
    if (described != o->described && replaced.insert(*at).second)
      entries << std::pair(*at, _tableRow(*at, r, focused));
  }
  // States: the rows that were not at rest and those that may not be now.
  std::set<int> candidates(_statedRows.begin(), _statedRows.end());
  if (_selected)
    if (const auto at = _rowOf(*_selected)) candidates.insert(*at);
  if (_hover && *_hover >= 0 && *_hover < int(_shown.size())) candidates.insert(*_hover);
  for (uint64_t id : _closing)
    if (const auto at = _positionRow.constFind(id); at != _positionRow.constEnd()) candidates.insert(*at);
  for (uint64_t id : _deleting)
    if (const auto at = _orderRow.constFind(id); at != _orderRow.constEnd()) candidates.insert(*at);
  std::vector<int> stated;
  for (int i : candidates) {
    const Row& r = _shown[size_t(i)];
    const QkTableRowState want = _stateOf(i, r, focused);
    if (want != QkTableRowState::rest) stated.push_back(i);
    if (want != _table->fields().rows[i].state && replaced.insert(i).second)
      entries << std::pair(i, _tableRow(i, r, focused));
  }
  _statedRows = std::move(stated);
  // The next update compares with these lists. If they were left as they were, every later frame
  // would also rewrite the rows that changed in earlier ones. The other values of _made were found
  // equal above and stay.
  _made->view = view;
  _made->orders = orders;
  if (!entries.isEmpty() || !texts.isEmpty()) _table->updateRows(std::move(entries), texts);
  return true;
}

// The cells follow the order of Column, eleven to a row. The table asks for them through cellsOf
// when it shows a row, so they are made from the record that _shown holds at that moment.
QList<QkTableCell> ToolboxTrade::_cellsOf(const Row& r, const QString& currency) const {
  const AppLocalizations& t = textsAt(this);
  if (r.position) {
    const v0::Position& p = *r.position->position;
    const QString symbol = r.position->symbol();
    return {neutralisedBidi(symbol),
            QString::number(p.position_id()),
            formatDateTimeLocal(p.open_ts_us()),
            p.side() == v0::SIDE_SELL ? t.tradeSideSell() : t.tradeSideBuy(),
            _lots(p.volume()),
            _price(symbol, p.open_price()),
            _price(symbol, p.sl()),
            _price(symbol, p.tp()),
            _price(symbol, r.position->pricedAt()),
            formatSignedMoney(p.swap(), currency),
            formatSignedMoney(r.position->profitE8, currency)};
  }
  if (r.order) {
    const DisplayPendingOrder& o = *r.order;
    QString type = QStringLiteral("—");
    switch (o.type) {
      case v0::ORDER_TYPE_BUY_LIMIT: type = t.tradeTypeBuyLimit(); break;
      case v0::ORDER_TYPE_SELL_LIMIT: type = t.tradeTypeSellLimit(); break;
      case v0::ORDER_TYPE_BUY_STOP: type = t.tradeTypeBuyStop(); break;
      case v0::ORDER_TYPE_SELL_STOP: type = t.tradeTypeSellStop(); break;
      default: break;
    }
    // An order that is not described still has a row: its id is known, while symbol and volume
    // show a dash. A placing time of 0 shows a dash as well. The last two cells, swap and profit,
    // are empty because an order has neither.
    return {o.described ? neutralisedBidi(o.symbol) : QStringLiteral("—"),
            QString::number(o.orderId),
            o.placedUs ? formatDateTimeLocal(o.placedUs) : QStringLiteral("—"),
            type,
            o.described ? _lots(o.volume) : QStringLiteral("—"),
            _price(o.symbol, o.price),
            _price(o.symbol, o.sl),
            _price(o.symbol, o.tp),
            _price(o.symbol, o.currentPrice),
            QString(),
            QString()};
  }
  return {};
}

// The one way by which changes reach the screen: data, selection, focus and closing states all end
// here. The parts below the first block run after an update in place too, since the status line,
// the open question and the focus ring can change without a new list.
void ToolboxTrade::_rebuildTable() {
  const PositionsView& view = *_in.positions->view().value();
  if (!_updateInPlace()) {
    // Records what the rows are about to be made from, for _updateInPlace to compare with next
    // time.
    MadeFrom made;
    made.view = _in.positions->view().value();
    made.orders = _in.pendingOrders->orders().value();
    made.sort = _in.sort->sort().value();
    made.currency = _currency();
    made.symbols = _in.connection->symbols().value().get();
    made.dense = SettingsScope::densityOf(this) == QkDensity::compact;
    made.rowHeight = (made.dense ? QkDensitySizes::compact() : QkDensitySizes::standard()).rowHeight;
    // Scrolled down, the rows in view stay where they are while rows above
    // them leave or arrive: anchored on the first of them still listed.
    QScrollBar* bar = _scroll->verticalScrollBar();
    std::vector<std::pair<QString, double>> anchors;
    if (bar->value() > 0) {
      const double top = bar->value();
      const double bottom = top + _scroll->viewport()->height();
      // The header scrolls along with the rows, so near the top of the scroll range the upper edge
      // of the view lies inside it; the search then starts just below the header. If there is no
      // row at that height, no anchors are kept.
      const int first = _table->rowAt(std::max(top, _table->headerHeight())).value_or(int(_shown.size()));
      for (int i = first; i < int(_shown.size()) && _table->rowTop(i) < bottom; ++i)
        anchors.emplace_back(_shown[size_t(i)].key, _table->rowTop(i) - top);
    }
    // From here on the old row numbers mean nothing. The anchors hold keys and distances from the
    // view's top for that reason.
    _shown = _rows();
    if (_selected && std::none_of(_shown.begin(), _shown.end(), [&](const Row& r) { return r.key == *_selected; })) {
      _selected.reset();
    }
    // The order matters: _fields fills its rows from the new _shown, setFields hands them to the
    // table, and _indexShown reads the states back from the table. _rowOf gives right answers for
    // the anchors only after that.
    _table->setFields(_fields(_shown));
    _indexShown();
    _made = std::move(made);
    for (const auto& [key, offset] : anchors) {
      const auto at = _rowOf(key);
      if (!at) continue;
      // The table's new height first, so the scroll range holds the place.
      _table->resize(_table->width(), std::max(_scroll->viewport()->height(), _table->minimumSizeHint().height()));
      // Puts the anchor back at its old distance from the view's top. Scrolled to 300 with the
      // anchor's top at 310, the offset is 10; if rows of 48 in all leave above it, its top
      // becomes 262 and the bar moves to 252.
      bar->setValue(int(std::lround(_table->rowTop(*at) - offset)));
      break;
    }
  }
  const AppLocalizations& t = textsAt(this);
  QString status;
  // Loading and failure are told even while rows are listed. The text for an empty list appears
  // only when the load is neither running nor failed, so a list still on its way is not called
  // empty.
  if (view.state == PositionsLoadState::loading) status = t.tradeLoading();
  else if (view.state == PositionsLoadState::error) status = t.tradeLoadError();
  else if (_shown.empty()) status = t.tradeEmpty();
  _status->setText(status);
  _status->setVisible(!status.isEmpty());
  _retry->setVisible(view.state == PositionsLoadState::error);
  _status->parentWidget()->setVisible(!status.isEmpty());
  // The fit follows the rows' kinds and the height around them; a frame that
  // only changed figures leaves it as it was.
  const FitKey fit{_shown.size(), _orderRows, _table->fields().rowHeight, _table->headerHeight(),
                   _scroll->horizontalScrollBar()->isVisible() || _table->sidewaysBand() > 0};
  // The key holds what can change the table's height or the space around it. Without the
  // comparison, each frame with a new profit would make the toolbox work out its fit again.
  if (fit != _fitReported) {
    _fitReported = fit;
    _fit->report();
  }
  _refreshAsk();
  // Without a ringed row (nothing to select) the view itself shows the ring.
  if (!_ring) _ring = new QkFocusRing(this, 0, -2);
  _ring->setRingVisible(hasFocus() && QkFocusHighlight::instance().traditional() && _table->focusFrames().isEmpty());
}

// The open question's figures are the rows' live ones.
void ToolboxTrade::_refreshAsk() {
  // A question about orders leaves _askPositions empty and has no live figures. The values must
  // come in the order of the dialog's lines; _askFirst fills both from the same list.
  if (!_ask || _askPositions.empty()) return;
  const QString currency = _currency();
  QStringList values;
  int64_t total = 0;
  for (uint64_t id : _askPositions) {
    const DisplayPositionPtr p = _position(id);
    if (!p) return;  // gone: the question keeps its last figures
    values << formatSignedMoney(p->profitE8, currency);
    total += p->profitE8;
  }
  _ask->setFigures(values, formatSignedMoney(total, currency));
}

QList<double> ToolboxTrade::rowHeights() const {
  QList<double> heights;
  heights.reserve(_table->fields().rows.size());
  for (const auto& r : _table->fields().rows) heights << _table->heightOf(r.kind);
  return heights;
}

// The same header pressed three times gives ascending, descending and no sort; another header
// starts at ascending again. Nothing is shown anew here: the saved sort reports its change, and
// the listener from the constructor rebuilds the table.
void ToolboxTrade::_onSort(int column) {
  if (column < 0 || column >= tradeColumnNames().size()) return;
  const QString name = tradeColumnNames()[column];
  const std::optional<SectionSort>& now = _in.sort->sort().value().positions;
  // Natural order, ascending, descending, natural order again.
  std::optional<SectionSort> next;
  if (!now || now->column != name) next = SectionSort{name, false};
  else if (!now->descending) next = SectionSort{name, true};
  // The same choice goes to both sections, while _rows still sorts each by itself, so orders stay
  // below their heading.
  _in.sort->save(TradeSort{next, next});
}

// Selecting the row that is already selected does nothing, which spares a rebuild. A caller must
// still expect `_shown` to be replaced by this call and copy beforehand what it needs from it.
void ToolboxTrade::select(const QString& rowKey) {
  if (_selected == rowKey) return;
  _selected = rowKey;
  _rebuildTable();
}

void ToolboxTrade::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // Reached by Tab, the table has a current row for the keys to act on.
  if ((e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) && !_selected) {
    for (const Row& r : _shown)
      if (r.position || r.order) {
        _selected = r.key;
        break;
      }
  }
  // The selected row looks different with and without the focus, so both focus handlers show the
  // table anew, even if the selection stays the same.
  _rebuildTable();
}

void ToolboxTrade::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  _rebuildTable();
}

// `at` is a place in `selectable`, not in `_shown`, so the keys step over the heading. With two
// positions and one order, selectable is 0, 1, 3: from row 1, `at` is 1, Down makes it 2, and that
// is row 3.
void ToolboxTrade::keyPressEvent(QKeyEvent* e) {
  std::vector<int> selectable;
  int at = -1;
  for (int i = 0; i < int(_shown.size()); ++i) {
    if (!_shown[i].position && !_shown[i].order) continue;
    if (_selected == _shown[i].key) at = int(selectable.size());
    selectable.push_back(i);
  }
  // Rows are copied: what runs below may show the table anew.
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (selectable.empty()) break;
      // With nothing selected, either arrow picks the first row. The clamp stops the selection at
      // both ends; it does not wrap as the row menu may.
      int next = at < 0 ? 0 : at + (e->key() == Qt::Key_Down ? 1 : -1);
      next = std::clamp(next, 0, int(selectable.size()) - 1);
      const QString key = _shown[selectable[next]].key;
      select(key);
      return;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
      if (at < 0) break;
      const Row r = _shown[selectable[at]];
      // The Delete key always asks, for a position as for an order: in the
      // confirmation window when there is one.
      if (r.position && _in.openCloseWindow) {
        const DisplayPositionPtr p = _position(r.position->id());
        // The window is opened directly, so the checks that askClose makes for itself are made
        // here. _refuse has already told the user why when it returns true.
        if (p && !_closing.contains(p->id()) && !_refuse(p->symbol(), true)) {
          _in.openCloseWindow(*p, closeAnchor(p->id()));
        }
      } else if (r.position) askClose(r.position->id());
      else if (r.order) pressDelete(r.order->orderId);
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (at < 0) break;
      _activate(Row(_shown[selectable[at]]));
      return;
    }
    case Qt::Key_Menu:
    case Qt::Key_F10: {
      // The row menu of the selected row, as a secondary click on it opens.
      if (e->key() == Qt::Key_F10 && e->modifiers() != Qt::ShiftModifier) break;
      // A held key would otherwise open the menu again and again.
      if (at < 0 || e->isAutoRepeat()) break;
      const int row = selectable[at];
      const int below = int(_table->rowTop(row) + _table->heightOf(_table->fields().rows[row].kind));
      openMenuAt(row, _table->mapToGlobal(QPoint(40, below)));
      return;
    }
    default: break;
  }
  QWidget::keyPressEvent(e);
}

// ---- refusals and writes ----

std::optional<QString> ToolboxTrade::_refusal(const QString& symbol, bool close) const {
  // The first reason that applies is given: no connection, then paused closes, then a symbol that
  // is not listed. The empty result means that the command may be sent. Since the answer can
  // change at any time, it is asked both when a question opens and when it is confirmed.
  const AppLocalizations& t = textsAt(this);
  if (!_in.outbox || !_in.connection->currentState().is(SessionState::Kind::connected)) {
    return t.closeNotConnectedNoTime();
  }
  if (closesPaused(_in.connection->pricesDelayed().value(), _in.connection->priceDelayPolicy().value())) {
    return t.pricesDelayedReasonPauseAll();
  }
  // The symbol matters for a close alone. Callers that cancel an order or check for a whole batch
  // pass false, and may then pass an empty symbol.
  if (close && !_listed(symbol)) return t.closeSymbolNotListed(symbol);
  return std::nullopt;
}

// The volume of the given record travels as the expected volume, next to a volume of 0. The
// command and the outbox pointer are captured by value, so submitting it needs neither the record
// nor this widget.
void ToolboxTrade::_writeClose(const DisplayPosition& p, std::function<void(const std::optional<OutboxEntry>&)> then) {
  v0::ClosePosition close;
  close.set_position_id(p.id());
  close.set_volume(0);
  close.set_expected_volume(p.position->volume());
  OrderOutbox* outbox = _in.outbox;
  _write(p.id(), true, [outbox, close] { return outbox->submitClose(close); }, std::move(then));
}

void ToolboxTrade::_writeCancel(uint64_t orderId, std::function<void(const std::optional<OutboxEntry>&)> then) {
  v0::CancelOrder cancel;
  cancel.set_order_id(orderId);
  OrderOutbox* outbox = _in.outbox;
  _write(orderId, false, [outbox, cancel] { return outbox->submitCancel(cancel); }, std::move(then));
}

// The common path of closes and cancels. `writing` holds the ids whose command is being stored
// right now; `inFlight` also holds those stored and not yet finally answered, and it is what the
// row states are read from. `then` gets the stored entry, or nothing if no entry came of this
// call.
void ToolboxTrade::_write(uint64_t id, bool close, std::function<QCoro::Task<OutboxEntry>()> submit,
                          std::function<void(const std::optional<OutboxEntry>&)> then) {
  QSet<uint64_t>& writing = close ? _writingCloses : _writingCancels;
  QSet<uint64_t>& inFlight = close ? _closing : _deleting;
  // A refused second write still calls `then`. The bulk sender counts these calls down, and one
  // left out would keep its count above zero and its result toast from appearing.
  if (writing.contains(id) || inFlight.contains(id)) {  // one write per press
    if (then) then(std::nullopt);
    return;
  }
  writing.insert(id);
  inFlight.insert(id);
  _rebuildTable();
  // The lambda captures nothing and takes everything as a parameter. Parameters are copied into
  // the coroutine's frame and last as long as it does, whereas captures would belong to the lambda
  // object, which is gone once this statement ends.
  [](ToolboxTrade* self, QkLifeToken life, uint64_t id, bool close,
     std::function<QCoro::Task<OutboxEntry>()> submit,
     std::function<void(const std::optional<OutboxEntry>&)> then) -> QCoro::Task<void> {
    std::optional<OutboxEntry> entry;
    try {
      auto submitting = submit();
      entry = co_await std::move(submitting);
    } catch (...) {
      logLine(QStringLiteral("trade: ") + describeError(std::current_exception()) +
              (close ? QStringLiteral(" (while writing a ClosePosition to the outbox)")
                     : QStringLiteral(" (while writing a CancelOrder to the outbox)")));
    }
    // The widget may have been destroyed while the entry was being stored, so the token is tested
    // before the first use of `self`. The command itself is not taken back by that.
    if (!life) co_return;
    (close ? self->_writingCloses : self->_writingCancels).remove(id);
    if (!entry) {
      (close ? self->_closing : self->_deleting).remove(id);
      self->_showToast(textsAt(self).tradeWriteFailed(), true);
    } else if (close && self->_in.closeSent) {
      self->_in.closeSent(*entry);
    }
    // Runs before the closing states are worked out and the table is shown anew, so what `then`
    // changes is already in both.
    if (then) then(entry);
    self->_updateClosing();
    self->_rebuildTable();
  }(this, _life.token(), id, close, std::move(submit), std::move(then));
}

// Both sets are worked out from nothing each time, so an answered command drops out by itself.
// While a close is being stored its id comes from _writingCloses; once stored, the id comes from
// the open outbox entry, and the row stays "closing" without a gap between the two.
void ToolboxTrade::_updateClosing() {
  // A row shows "closing" while a close (or delete) of it is being stored
  // or has no final answer yet.
  QSet<uint64_t> closing = _writingCloses;
  QSet<uint64_t> deleting = _writingCancels;
  if (_in.outbox) {
    const auto account = _in.connection->currentState().accountId();
    for (const OutboxEntry& e : *_in.outbox->entries().value()) {
      // Entries of another account are passed over: their ids could equal those of positions
      // listed here.
      if (!isOpen(e.state) || uint64_t(e.accountId) != account || !_in.outbox->isCurrent(e)) continue;
      if (e.isClose()) closing.insert(e.command->close_position().position_id());
      if (e.command->has_cancel_order()) deleting.insert(e.command->cancel_order().order_id());
    }
  }
  // A closed position leaves the list; an order that is gone is not deleting.
  _closing = closing;
  _deleting = deleting;
}

// Runs on each change of the outbox and also directly from the reverse and bulk callbacks. It has
// to bear being called at any time: work that is still open stays in its list, and work that is
// done is erased as it is handled, so it is not announced twice.
void ToolboxTrade::_onEntries() {
  _updateClosing();
  // One-click closes: the close toast once the outbox confirms them.
  for (auto it = _closeToasts.begin(); it != _closeToasts.end();) {
    const auto entry = _in.outbox ? _in.outbox->entry(it->first) : std::nullopt;
    if (entry && isOpen(entry->state)) {
      ++it;
      continue;
    }
    if (entry && entry->state == OutboxState::confirmed && entry->report) {
      const auto& [symbol, volume] = it->second;
      // A report without a filled volume is taken as a full close. For a volume of 100, a report
      // of 60 gives closed 60 and left 40, and the toast names the rest; a report of 0 gives
      // closed 100 and left 0.
      const int64_t closed = entry->report->filled_volume() > 0 ? entry->report->filled_volume() : volume;
      const int64_t left = volume - closed;
      const auto digits = _digitsOf(symbol);
      showCloseToast(this, false,
                     digits ? formatScaledPriceGrouped(entry->report->fill_price(), int(*digits)) : QStringLiteral("—"),
                     left > 0 ? std::optional<QString>(formatLots(left)) : std::nullopt, symbol, formatLots(closed),
                     _in.clock);
    }
    it = _closeToasts.erase(it);
  }
  // Reverses: the opposite position opens only once its close is confirmed.
  for (auto it = _reverses.begin(); it != _reverses.end();) {
    const auto entry = _in.outbox->entry(it->first);
    if (!entry || isOpen(entry->state)) {
      ++it;
      continue;
    }
    // Copied and erased before anything is sent, so one plan can lead to one order at most, even
    // if this method runs again.
    const Reverse plan = it->second;
    it = _reverses.erase(it);
    const bool filled = entry->state == OutboxState::confirmed && entry->report &&
                        entry->report->status() == v0::ORDER_STATUS_FILLED;
    // The second half needs a close that is confirmed and filled, and a connection that accepts
    // commands now; the time between the two halves may have changed that. Otherwise the reverse
    // ends here, with a toast that says so.
    if (!filled || _refusal(plan.symbol, true)) {
      _showToast(textsAt(this).tradeReverseStopped(plan.symbol), true);
      continue;
    }
    v0::NewOrder order;
    order.set_symbol(plan.symbol.toStdString());
    order.set_side(plan.side);
    order.set_type(v0::ORDER_TYPE_MARKET);
    order.set_volume(plan.volume);
    // A buy takes the second price of the quote and a sell the first. Without a quote the order
    // goes out with no price set.
    if (const auto q = _in.positions->quoteOf(plan.symbol)) {
      order.set_price(plan.side == v0::SIDE_BUY ? q->second : q->first);
    }
    [](ToolboxTrade* self, QkLifeToken life, OrderOutbox* outbox, v0::NewOrder order,
       Reverse plan) -> QCoro::Task<void> {
      bool stored = false;
      try {
        auto submitting = outbox->submitOrder(order);
        co_await std::move(submitting);
        stored = true;
      } catch (...) {
        logLine(QStringLiteral("trade: ") + describeError(std::current_exception()) +
                QStringLiteral(" (while writing a NewOrder to the outbox)"));
      }
      // Tested before the texts are fetched, since these come from the widget. The toast after it
      // depends on whether the order was stored in the outbox.
      if (!life) co_return;
      const AppLocalizations& t = textsAt(self);
      if (!stored) {
        self->_showToast(t.tradeWriteFailed(), true);
        co_return;
      }
      self->_showToast(t.tradeReverseDone(plan.symbol, plan.side == v0::SIDE_SELL ? t.tradeSideSell() : t.tradeSideBuy(),
                                          self->_lots(plan.volume)));
    }(this, _life.token(), _in.outbox, std::move(order), plan);
  }
  // Bulk results: one toast once every command of the batch has its answer.
  for (auto it = _bulkResults.begin(); it != _bulkResults.end();) {
    const BulkResult& r = **it;
    int done = 0;
    // A batch stays open while commands are still being stored, even if those already stored have
    // their answers; otherwise the toast could count too few.
    bool open = r.writing > 0;
    for (const QString& key : r.keys) {
      const auto entry = _in.outbox->entry(key);
      if (entry && isOpen(entry->state)) open = true;
      if (entry && entry->state == OutboxState::confirmed) ++done;
    }
    if (open) {
      ++it;
      continue;
    }
    const AppLocalizations& t = textsAt(this);
    // A command that could not be stored has no key but is part of the count. Of three sent, with
    // one not stored and two confirmed, the toast says 2 of 3 and takes the failed look, as 2 < 3.
    _showToast(r.closing ? t.tradeBulkClosed(done, r.count) : t.tradeBulkDeleted(done, r.count), done < r.count);
    it = _bulkResults.erase(it);
  }
  _update->markDirty();
}

// ---- the actions ----

bool ToolboxTrade::_refuse(const QString& symbol, bool close) {
  const auto why = _refusal(symbol, close);
  if (!why) return false;
  if (!close) {
    _showToast(*why, true);
    return true;
  }
  // A close or a reverse that cannot be sent says why in its notice toast.
  if (!_in.outbox || !_in.connection->currentState().is(SessionState::Kind::connected)) {
    showCloseOffline(this, false, _in.clock);
  } else if (closesPaused(_in.connection->pricesDelayed().value(), _in.connection->priceDelayPolicy().value())) {
    showCloseDelayed(this, false, _in.connection->priceDelayPolicy().value(), _in.clock);
  } else {
    const auto symbols = _in.connection->symbols().value();
    showCloseNotice(this, symbols && !symbols->empty(), false, symbol, _in.clock);
  }
  return true;
}

// The order style set for this volume decides the way: one click writes the close at once,
// otherwise the confirmation window opens if the owner gave one, and the question is the last
// resort. Without settings, the default account settings decide.
void ToolboxTrade::pressClose(uint64_t positionId) {
  const DisplayPositionPtr p = _position(positionId);
  if (!p || _closing.contains(positionId)) return;
  if (_refuse(p->symbol(), true)) return;
  const SettingsController* settings = SettingsScope::maybeOf(this);
  const AccountSettingsValue value =
      settings && settings->accountSettings() ? *settings->accountSettings() : AccountSettingsValue();
  if (value.effectiveStyle(p->position->volume()) == OrderStyle::oneClick) {
    const QString symbol = p->symbol();
    const int64_t volume = p->position->volume();
    // The volume is kept with the entry's key because the position has left the list, or has
    // become smaller, by the time the toast needs it.
    _writeClose(*p, [this, symbol, volume](const std::optional<OutboxEntry>& e) {
      if (e) _closeToasts[e->key] = {symbol, volume};
    });
    return;
  }
  if (_in.openCloseWindow) {
    _in.openCloseWindow(*p, closeAnchor(positionId));
    return;
  }
  askClose(positionId);
}

// Gives the screen rectangle that the close window is placed by: the row's close button if
// visible, else its action cell. A row that is not in view has neither, and the result is a single
// point at the middle of this widget's top edge.
QRect ToolboxTrade::closeAnchor(uint64_t positionId) const {
  for (int i = 0; i < int(_shown.size()); ++i) {
    if (!_shown[i].position || _shown[i].position->id() != positionId) continue;
    QWidget* cell = _table ? _table->actionCellOf(i) : nullptr;
    if (!cell || !cell->isVisible()) break;
    auto* button = cell->findChild<QWidget*>(QStringLiteral("row-action-close"));
    QWidget* at = button && button->isVisible() ? button : cell;
    return QRect(at->mapToGlobal(QPoint()), at->size());
  }
  return QRect(mapToGlobal(QPoint(width() / 2, 0)), QSize(1, 1));
}

// The question may stay open for a while, so confirming it looks the position up again and asks
// _refusal anew. A position that is gone by then, or a lost connection, ends it without a write.
void ToolboxTrade::askClose(uint64_t positionId) {
  const DisplayPositionPtr p = _position(positionId);
  if (!p || _closing.contains(positionId)) return;
  if (_refuse(p->symbol(), true)) return;
  const AppLocalizations& t = textsAt(this);
  _askFirst(t.tradeAskCloseTitle(), QString(), t.tradeActionClose(), {p}, {}, [this, positionId] {
    const DisplayPositionPtr now = _position(positionId);
    if (!now || _refusal(now->symbol(), true)) return;
    _writeClose(*now);
  });
}

void ToolboxTrade::pressDelete(uint64_t orderId) {
  const DisplayPendingOrderPtr o = _order(orderId);
  if (!o || _deleting.contains(orderId)) return;
  if (_refuse(o->symbol, false)) return;
  const AppLocalizations& t = textsAt(this);
  _askFirst(t.tradeAskDeleteTitle(), QString(), t.tradeActionDelete(), {}, {o}, [this, orderId] {
    if (!_order(orderId) || _refusal(QString(), false)) return;
    _writeCancel(orderId);
  });
}

// A reverse is a full close followed by a market order of the same volume on the other side. Side
// and volume are taken at the confirmation, not when the question opened, so a position that was
// reduced meanwhile is reversed at its present size.
void ToolboxTrade::askReverse(uint64_t positionId) {
  const DisplayPositionPtr p = _position(positionId);
  if (!p || _closing.contains(positionId)) return;
  if (_refuse(p->symbol(), true)) return;
  const AppLocalizations& t = textsAt(this);
  _askFirst(t.tradeAskReverseTitle(p->symbol()), t.tradeAskReverseNote(), t.tradeActionReverse(), {p}, {},
       [this, positionId] {
         const DisplayPositionPtr now = _position(positionId);
         if (!now || _refusal(now->symbol(), true)) return;
         Reverse plan{now->symbol(), now->position->side() == v0::SIDE_SELL ? v0::SIDE_BUY : v0::SIDE_SELL,
                      now->position->volume()};
         _writeClose(*now, [this, plan](const std::optional<OutboxEntry>& e) {
           if (!e) return;
           _reverses[e->key] = plan;
           // The close may already have its answer before the plan is noted under its key. Looking
           // at the entries once more finds it; without this the plan would wait for some later
           // change of the outbox.
           _onEntries();
         });
       });
}

void ToolboxTrade::askCloseAll() {
  const auto& positions = _in.positions->view().value()->positions;
  if (positions.empty() || _bulk) return;
  // Passing false leaves out the test for a listed symbol, so one unlisted position does not stop
  // the whole batch. _bulkTick tests each position by itself.
  if (_refuse(positions.front()->symbol(), false)) return;
  const AppLocalizations& t = textsAt(this);
  _askFirst(t.tradeAskCloseAllTitle(int(positions.size())), t.tradeAskBulkNote(), t.tradeMenuCloseAll(), positions, {},
       [this] { _startBulk(true); });
}

void ToolboxTrade::askDeleteAll() {
  const auto& orders = *_in.pendingOrders->orders().value();
  if (orders.empty() || _bulk) return;
  if (_refuse(QString(), false)) return;
  const AppLocalizations& t = textsAt(this);
  _askFirst(t.tradeAskDeleteAllTitle(int(orders.size())), t.tradeAskBulkNote(), t.tradeMenuDeleteAll(), {}, orders,
       [this] { _startBulk(false); });
}

// Nothing is sent yet: the ids are noted and a countdown starts in which the user can undo. The
// list is read now, not when the question opened, and a position opened during the countdown is
// not part of the batch.
void ToolboxTrade::_startBulk(bool closing) {
  Bulk bulk;
  bulk.closing = closing;
  if (closing) {
    for (const auto& p : _in.positions->view().value()->positions) bulk.ids.push_back(p->id());
  } else {
    for (const auto& o : *_in.pendingOrders->orders().value()) bulk.ids.push_back(o->orderId);
  }
  if (bulk.ids.empty()) return;
  // One tick a second: a kUndoTime of 5000 gives 5, the toast counts down through 4, 3, 2 and 1,
  // and the fifth tick sends.
  bulk.secondsLeft = int(kUndoTime.count() / 1000);
  // Set before the toast is shown, because _showToast stops its own timer while a batch is
  // waiting. The countdown would otherwise be hidden before its end.
  _bulk = bulk;
  _bulkTimer->setSingleShot(true);
  _bulkTimer->start(std::chrono::milliseconds(1000));
  const AppLocalizations& t = textsAt(this);
  const int count = int(bulk.ids.size());
  _showToast(closing ? t.tradeCountdownClose(count, bulk.secondsLeft) : t.tradeCountdownDelete(count, bulk.secondsLeft),
             false, [this] { undoBulk(); });
}

void ToolboxTrade::undoBulk() {
  if (!_bulk) return;
  // Reset before the toast for the opposite reason: with no batch waiting, _showToast starts the
  // timer that takes the message away again.
  _bulk.reset();
  _bulkTimer->stop();
  _showToast(textsAt(this).tradeUndone());
}

void ToolboxTrade::_bulkTick() {
  if (!_bulk) return;
  const AppLocalizations& t = textsAt(this);
  if (--_bulk->secondsLeft > 0) {
    const int count = int(_bulk->ids.size());
    _showToast(_bulk->closing ? t.tradeCountdownClose(count, _bulk->secondsLeft)
                              : t.tradeCountdownDelete(count, _bulk->secondsLeft),
               false, [this] { undoBulk(); });
    _bulkTimer->start(std::chrono::milliseconds(1000));
    return;
  }
  // The batch is copied and cleared before anything is sent. From here on undo has nothing to act
  // on, and toasts shown below go away by themselves.
  const Bulk bulk = *_bulk;
  _bulk.reset();
  _hideToast();
  // What is still listed and may be sent now; the rest is not sent.
  std::vector<uint64_t> sendable;
  for (uint64_t id : bulk.ids) {
    if (bulk.closing) {
      const DisplayPositionPtr p = _position(id);
      if (!p || _closing.contains(id)) continue;
      if (_refuse(p->symbol(), true)) continue;
    } else {
      if (!_order(id) || _deleting.contains(id)) continue;
      if (_refuse(QString(), false)) continue;
    }
    sendable.push_back(id);
  }
  if (sendable.empty()) return;
  auto result = std::make_shared<BulkResult>();
  result->closing = bulk.closing;
  // Both counts are set in full before the first write. `collect` can run within the loop, when
  // _write turns a duplicate down, and a count raised step by step could then reach zero before
  // the last command was sent.
  result->count = result->writing = int(sendable.size());
  _bulkResults.push_back(result);
  const auto collect = [this, result](const std::optional<OutboxEntry>& e) {
    --result->writing;
    if (e) result->keys.insert(e->key);
    // The last write to finish looks at the entries itself, because all the answers may have come
    // while the batch still counted as writing, with no further change to follow.
    if (result->writing == 0) _onEntries();
  };
  for (uint64_t id : sendable) {
    if (bulk.closing) _writeClose(*_position(id), collect);
    else _writeCancel(id, collect);
  }
}

void ToolboxTrade::_askFirst(const QString& title, const QString& note, const QString& confirm,
                        const std::vector<DisplayPositionPtr>& positions,
                        const std::vector<DisplayPendingOrderPtr>& orders, std::function<void()> onConfirm) {
  if (_ask) return;  // one question at a time
  const AppLocalizations& t = textsAt(this);
  const QString currency = _currency();
  QkConfirmDialogSpec spec;
  spec.title = title;
  spec.note = note;
  spec.cancelLabel = t.tradeAskCancel();
  spec.confirmLabel = confirm;
  spec.closeTooltip = t.tradeAskDismiss();
  int64_t total = 0;
  for (const auto& p : positions) {
    const v0::Position& pos = *p->position;
    spec.lines << QkConfirmLine{p->symbol(), pos.side() == v0::SIDE_SELL ? t.tradeSideSell() : t.tradeSideBuy(),
                                _lots(pos.volume()), formatSignedMoney(p->profitE8, currency), 0};
    total += p->profitE8;
  }
  for (const auto& o : orders) {
    spec.lines << QkConfirmLine{o->described ? o->symbol : QStringLiteral("#%1").arg(o->orderId), QString(),
                                o->described ? _lots(o->volume) : QString(), _price(o->symbol, o->price), 0};
  }
  // Only a question about positions has a total; orders have no profit to add up.
  if (!positions.empty()) spec.total = QkConfirmTotal{t.tradeAskTotal(), formatSignedMoney(total, currency), {}, currency};
  _askPositions.clear();
  for (const auto& p : positions) _askPositions.push_back(p->id());
  // The callbacks are run by the dialog itself, so it is deleted with deleteLater, once control is
  // back in the event loop. They are guarded because the dialog belongs to the window and could
  // otherwise call a widget that is gone.
  spec.onCancel = _life.guard([this] {
    if (_ask) _ask->deleteLater();
  });
  spec.onConfirm = _life.guard([this, onConfirm] {
    if (_ask) _ask->deleteLater();
    onConfirm();
  });
  _ask = new QkConfirmDialog(spec, window());
  LocalizationScope::openedFrom(_ask, this);
  _ask->setObjectName(QStringLiteral("trade-question"));
  _ask->adjustSize();
  _placeOverlays();
  _ask->show();
  _ask->raise();
  _ask->setFocus();
}

// ---- menus ----

QList<QkMenuItem> ToolboxTrade::positionMenu(uint64_t positionId) {
  const AppLocalizations& t = textsAt(this);
  const DisplayPositionPtr p = _position(positionId);
  if (!p) return {};
  const QString symbol = p->symbol();
  QList<QkMenuItem> items;
  items << QkMenuItem{t.tradeActionModify(), {}, {}, {}, [this, positionId] {
                        if (const auto p = _position(positionId); p && _in.modifyPosition) _in.modifyPosition(*p);
                      }, bool(_in.modifyPosition)};
  items << QkMenuItem{t.tradeActionClose(), {}, {}, {}, [this, positionId] { pressClose(positionId); },
                      !_closing.contains(positionId)};
  items << QkMenuItem{t.tradeActionReverse(), {}, {}, {}, [this, positionId] { askReverse(positionId); },
                      !_closing.contains(positionId)};
  items << QkMenuItem{t.tradeMenuOpenChart(), {}, {}, {}, [this, symbol] {
                        if (_in.openChart) _in.openChart(symbol);
                      }, bool(_in.openChart) && _listed(symbol)};
  items << QkMenuItem{t.tradeMenuCloseAll(), {}, {}, {}, [this] { askCloseAll(); }, !_bulk.has_value()};
  return items;
}

QList<QkMenuItem> ToolboxTrade::orderMenu(uint64_t orderId) {
  const AppLocalizations& t = textsAt(this);
  const DisplayPendingOrderPtr o = _order(orderId);
  if (!o) return {};
  const QString symbol = o->symbol;
  QList<QkMenuItem> items;
  items << QkMenuItem{t.tradeActionModify(), {}, {}, {}, [this, orderId] {
                        if (const auto o = _order(orderId); o && _in.modifyOrder) _in.modifyOrder(*o);
                      }, bool(_in.modifyOrder) && o->described};
  items << QkMenuItem{t.tradeActionDelete(), {}, {}, {}, [this, orderId] { pressDelete(orderId); },
                      !_deleting.contains(orderId)};
  items << QkMenuItem{t.tradeMenuOpenChart(), {}, {}, {}, [this, symbol] {
                        if (_in.openChart) _in.openChart(symbol);
                      }, bool(_in.openChart) && _listed(symbol)};
  items << QkMenuItem{t.tradeMenuDeleteAll(), {}, {}, {}, [this] { askDeleteAll(); }, !_bulk.has_value()};
  return items;
}

void ToolboxTrade::_activate(const Row& r) {
  // `r` is the caller's copy; opening the dialog moves the focus, which
  // shows the table anew.
  if (r.position && _in.modifyPosition) _in.modifyPosition(*r.position);
  else if (r.order && r.order->described && _in.modifyOrder) _in.modifyOrder(*r.order);
}

// The row is selected first, so the menu's actions belong to the row the user sees marked. The
// heading has no items, and the call then ends without a menu. A menu that is still open is closed
// before the new one takes its place in _menu.
void ToolboxTrade::openMenuAt(int row, const QPoint& globalPos) {
  if (row < 0 || row >= int(_shown.size())) return;
  const Row r = _shown[row];  // a copy: select() shows the table anew
  select(r.key);
  QList<QkMenuItem> items = r.position ? positionMenu(r.position->id()) : r.order ? orderMenu(r.order->orderId)
                                                                                  : QList<QkMenuItem>();
  if (items.isEmpty()) return;
  _closeMenu();
  for (auto& item : items) {
    // The menu closes before the action runs, as the action may open a question or a window that
    // needs the focus. `tap` is a copy of the item's own action, which this line overwrites.
    item.onTap = _life.guard([this, tap = item.onTap] {
      _closeMenu();
      if (tap) tap();
    });
  }
  auto* menu = new RowMenu(items, _life.guard([this] { _closeMenu(); }), this);
  menu->setObjectName(QStringLiteral("trade-row-menu"));
  menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  menu->setAttribute(Qt::WA_TranslucentBackground);
  qkRoundPopupWindow(menu);
  menu->adjustSize();
  // Inside the window: above the pointer when there is no room below it.
  menu->move(qkMenuInside(this, globalPos, menu->size(), globalPos.y()));
  menu->show();
  menu->setFocus(Qt::PopupFocusReason);
  _menu = menu;
}

void ToolboxTrade::_closeMenu() {
  if (_menu) {
    // Hidden at once but deleted later, since this is often called from the menu's own key or tap
    // handling.
    _menu->hide();
    _menu->deleteLater();
  }
  _menu = nullptr;
}

// ---- toasts and placement ----

void ToolboxTrade::_showToast(const QString& text, bool failed, std::function<void()> undo) {
  if (_toast) _toast->deleteLater();
  QkToastSpec spec;
  spec.kind = undo ? QkToastKind::progress : failed ? QkToastKind::rejected : QkToastKind::success;
  spec.message = qkPlainSpans(text);
  if (undo) {
    spec.actionKey = QStringLiteral("trade-undo");
    spec.actionLabel = textsAt(this).tradeUndo();
    spec.onAction = std::move(undo);
  }
  _toast = new QkToast(spec, this);
  _toast->setObjectName(QStringLiteral("trade-toast"));
  _toast->adjustSize();
  _placeOverlays();
  _toast->show();
  _toast->raise();
  if (!_bulk) _toastTimer->start(kToastTime);
  else _toastTimer->stop();
}

void ToolboxTrade::_hideToast() {
  if (_toast) _toast->deleteLater();
  _toast = nullptr;
}

void ToolboxTrade::_placeOverlays() {
  if (_toast) {
    // Leaves 8 pixels at either side and below. In a widget 400 wide and 100 high, a toast that
    // wants 500 by 40 becomes 384 wide and stands at x = 8, y = 52.
    const QSize s = _toast->sizeHint().boundedTo(QSize(width() - 16, height()));
    _toast->resize(s);
    _toast->move((width() - s.width()) / 2, std::max(0, height() - s.height() - 8));
  }
  if (_ask && _ask->parentWidget()) {
    const QWidget* host = _ask->parentWidget();
    // The height that the width gives (the note wraps), so the buttons show.
    const int w = std::min(_ask->sizeHint().width(), host->width());
    const int h = _ask->hasHeightForWidth() ? _ask->heightForWidth(w) : _ask->sizeHint().height();
    const QSize s(w, std::min(std::max(h, _ask->minimumSizeHint().height()), host->height()));
    _ask->resize(s);
    _ask->move((host->width() - s.width()) / 2, (host->height() - s.height()) / 2);
  }
}

void ToolboxTrade::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _placeOverlays();
}

}  // namespace qk
