/*
 * Turns the demo account options into the sign-up form's controls and reports the user's choices
 * through callbacks. AccountOptionTiles keeps one spec as its state; a new spec, a choice or a
 * language change ends in sync(), which rewrites the existing widgets from it. Taps and keys
 * arrive as an index into the lists of the last sync, are turned into a group id or deposit,
 * stored in the spec and passed on. Below that, ChoiceSet handles focus and keys for its tiles,
 * TileGrid computes only their geometry, and SegmentedFocus does the keyboard part for the
 * currency control.
 */
#include "account/account_option_tiles.h"

#include "l10n/texts_at.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "qk/v0/account.pb.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kAlert = 0xF10B;
constexpr double kTileGap = 8;

// Used both to measure and to paint labels, so column widths and drawn text agree.
QkTextStyle tileStyle() {
  QkNumOptions o;
  o.weight = 600;
  return QkText::num(14, o);
}

bool isKey(QKeyEvent* e, std::initializer_list<int> keys) {
  return std::find(keys.begin(), keys.end(), e->key()) != keys.end();
}

}  // namespace

// The order of the groups is kept and matters later: the first group is the fallback choice, and
// currencies are shown in the order they first occur.
DemoOptionsValue DemoOptionsValue::fromWire(const v0::DemoOptions& wire) {
  DemoOptionsValue v;
  for (const auto& g : wire.groups()) {
    v.groups.append({QString::fromStdString(g.group_id()), QString::fromStdString(g.currency()),
                     g.leverage(), QString::fromStdString(g.risk_warning())});
  }
  for (const int64_t d : wire.deposits_e8()) v.depositsE8.append(d);
  for (const auto& c : wire.countries()) v.countries.append(QString::fromStdString(c));
  v.riskWarning = QString::fromStdString(wire.risk_warning());
  v.termsVersion = QString::fromStdString(wire.terms_version());
  return v;
}

void placeInFocusChainAfter(QWidget* anchor, QWidget* widget) {
  // Returning early when the order already holds makes repeated calls from setOptions() cheap.
  if (!anchor || !widget || anchor->nextInFocusChain() == widget) return;
  // Qt orders only widgets that take focus, and leaves the order alone when
  // nothing focusable lies between the two yet; a later widget could then
  // come between them. So the three involved take focus for the move.
  QList<QPair<QWidget*, Qt::FocusPolicy>> kept;
  auto focusable = [&kept](QWidget* w) {
    if (!w || w->focusPolicy() != Qt::NoFocus) return;
    // Only widgets that refused focus are recorded, so the loop at the end restores just the
    // policies changed here.
    kept.append({w, w->focusPolicy()});
    w->setFocusPolicy(Qt::TabFocus);
  };
  focusable(anchor);
  focusable(widget);
  focusable(widget->previousInFocusChain());
  QWidget::setTabOrder(anchor, widget);
  for (const auto& [w, policy] : kept) w->setFocusPolicy(policy);
}

QString depositLabel(int64_t depositE8, const QString& currency) {
  QString text = formatMoney(depositE8, currency);
  // Removes the three characters of a zero fraction only: "5000.00" becomes "5000", while "99.50"
  // stays whole.
  if (text.endsWith(QLatin1String(".00"))) text.chop(3);
  return text;
}

QString riskWarningOf(const DemoOptionsValue& options, const DemoGroupValue& group) {
  return group.riskWarning.isEmpty() ? options.riskWarning : group.riskWarning;
}

// --- Tile --------------------------------------------------------------

OptionTile::OptionTile(const QString& label, bool selected, double height, const QString& semanticLabel,
                       std::function<void()> onTap, QWidget* parent)
    : QkPressable(parent), _label(label), _selected(selected), _height(height), _onTap(std::move(onTap)) {
  setAccessibleName(semanticLabel.isEmpty() ? label : semanticLabel);
  // A tile built without a tap handler starts with the arrow cursor; setTapEnabled() corrects it
  // once a handler is set.
  setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A tile is no Tab stop by itself; ChoiceSet raises the policy of the one tile that should be.
  setFocusPolicy(Qt::NoFocus);
  _ring = new QkFocusRing(this, 10, 0);
}

OptionTile::~OptionTile() = default;

// Changes only the drawn ring; the keyboard focus itself is not moved.
void OptionTile::setFocused(bool focused) {
  if (focused == _focused) return;
  _focused = focused;
  if (_ring) _ring->setRingVisible(focused);
  update();
}

void OptionTile::setLabel(const QString& label) {
  if (label == _label) return;
  _label = label;
  // The label sets the width in sizeHint(), so the parent must lay out again, not just repaint.
  updateGeometry();
  update();
}

void OptionTile::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  update();
}

// An empty text falls back to the label held at this moment, so setLabel() has to come first when
// both change.
void OptionTile::setSemanticLabel(const QString& label) { setAccessibleName(label.isEmpty() ? _label : label); }

void OptionTile::setTileHeight(double height) {
  if (height == _height) return;
  _height = height;
  updateGeometry();
}

// Refreshes even when the flag is unchanged, because tappable() also depends on the handler and
// setOnTap() updates neither cursor nor opacity.
void OptionTile::setTapEnabled(bool enabled) {
  _tapEnabled = enabled;
  setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

QSize OptionTile::sizeHint() const {
  // The 37 covers what paintEvent() takes from the width, 16 for the sides and 18 for the check
  // mark, with 3 to spare. The hint does not depend on the selection, so choosing a tile never
  // changes the columns.
  return {int(std::ceil(tileStyle().width(_label) + 37)), int(std::ceil(_height))};
}

QSize OptionTile::minimumSizeHint() const { return {40, int(std::ceil(_height))}; }

void OptionTile::onTap() {
  if (tappable()) _onTap();
}

void OptionTile::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!tappable()) p.setOpacity(0.5);
  const double bw = _selected ? 1.5 : 1.0;
  p.setPen(QPen(QColor::fromRgba(_selected ? t.accentText : t.borderStrong), bw));
  p.setBrush(QColor::fromRgba(t.surfaceRaised));
  // The rectangle is inset by half the pen width, 0.75 for a selected tile, so the whole stroke
  // stays inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 10, 10);

  const QkTextStyle style = tileStyle();
  const double inner = width() - 16;
  // The check mark takes 14 plus a gap of 4, and the label is elided to what is left.
  const double mark = _selected ? 14 + 4 : 0;
  const QString text =
      QFontMetricsF(style.font).elidedText(_label, Qt::ElideRight, std::max(0.0, inner - mark));
  const double textWidth = style.width(text);
  // Mark and text are centred as one block. With a width of 120 and a text of 50, a selected tile
  // starts its mark at (120 - 68) / 2 = 26 and its text at 44.
  double x = (width() - (mark + textWidth)) / 2.0;
  if (_selected) {
    qkDrawIcon(p, QRectF(x, (height() - 14) / 2.0, 14, 14), QkGlyph::check, 14, QColor::fromRgba(t.accentText));
    x += mark;
  }
  style.drawIn(p, QRectF(x, 0, textWidth + 1, height()), text,
               QColor::fromRgba(_selected ? t.textPrimary : t.textSecondary), Qt::AlignLeft);
}

// --- Grid --------------------------------------------------------------

TileGrid::TileGrid(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Tiles left out of the new list are neither hidden nor deleted here; that is up to whoever made
// them. The list must hold no null pointers.
void TileGrid::setTiles(int maxColumns, const QStringList& labels, const QList<QWidget*>& tiles) {
  _maxColumns = std::max(1, maxColumns);
  _labels = labels;
  _tiles.clear();
  for (QWidget* t : tiles) {
    // setParent() hides a widget, and a child added to a visible parent stays hidden too, hence
    // the show() that follows.
    if (t->parentWidget() != this) t->setParent(this);
    t->show();
    _tiles.append(t);
  }
  updateGeometry();
  place();
}

double TileGrid::narrowestTile() const {
  const QkTextStyle style = tileStyle();
  double widest = 0;
  for (const QString& l : _labels) widest = std::max(widest, style.width(l));
  return widest + 37;
}

int TileGrid::columnsFor(double width) const {
  // n columns need n tiles and n - 1 gaps, so one gap is added to the width before dividing. With
  // a narrowest tile of 92 and a width of 400, 408 / 100 gives 4 columns, which need 392. The
  // clamp keeps at least one column, so callers can divide by the result.
  const int n = int(std::floor((width + kTileGap) / (narrowestTile() + kTileGap)));
  return std::clamp(n, 1, _maxColumns);
}

int TileGrid::heightForWidth(int width) const {
  if (_tiles.isEmpty() || !_tiles.front()) return 0;
  const int cols = columnsFor(width);
  // Rounds up: 5 tiles in 4 columns give (5 + 3) / 4 = 2 rows, which at a tile height of 40 make
  // 88 with the gap.
  const int rows = int((_tiles.size() + cols - 1) / cols);
  // The first tile stands for all of them, so the tiles of one grid must share a height. place()
  // relies on the same rule for its row offsets.
  const int tileHeight = _tiles.front()->sizeHint().height();
  return rows * tileHeight + (rows - 1) * int(kTileGap);
}

QSize TileGrid::sizeHint() const {
  // Counts one gap more than needed, so columnsFor() on this width yields the full number of
  // columns.
  const int w = int(std::ceil(std::min<qsizetype>(_tiles.size(), _maxColumns) * (narrowestTile() + kTileGap)));
  return {w, heightForWidth(std::max(w, 1))};
}

QSize TileGrid::minimumSizeHint() const {
  // At the narrowest width there is a single column, so this height is that of all tiles stacked.
  return {int(std::ceil(narrowestTile())), heightForWidth(int(std::ceil(narrowestTile())))};
}

void TileGrid::resizeEvent(QResizeEvent*) { place(); }

bool TileGrid::event(QEvent* e) {
  // A tile took a new height or label.
  if (e->type() == QEvent::LayoutRequest) {
    // The grid has no QLayout, so Qt reports a child's updateGeometry() as this event and the
    // tiles must be placed by hand.
    updateGeometry();
    place();
  }
  return QWidget::event(e);
}

void TileGrid::place() {
  if (_tiles.isEmpty()) return;
  const int cols = columnsFor(width());
  const double tileWidth = (width() - (cols - 1) * kTileGap) / cols;
  for (int i = 0; i < _tiles.size(); ++i) {
    // A tile deleted since setTiles() leaves a null pointer; its cell stays empty and the others
    // keep their places.
    if (!_tiles[i]) continue;
    const int tileHeight = _tiles[i]->sizeHint().height();
    const int row = i / cols;
    const int col = i % cols;
    const double x = col * (tileWidth + kTileGap);
    // Both edges are rounded, not the width, so rounding errors do not add up and the last column
    // ends at the grid's edge. At width 401 with 4 columns a tile is 94.25 wide, and the tiles
    // come out 94, 95, 94 and 94.
    const int left = int(std::round(x));
    const int right = int(std::round(x + tileWidth));
    _tiles[i]->setGeometry(left, row * (tileHeight + int(kTileGap)), right - left, tileHeight);
  }
}

// --- Choice set --------------------------------------------------------

// A tile kept by its key; it reads its option through set().
class ChoiceTile final : public OptionTile {
 public:
  // The height and the missing handler are placeholders: the set's make function adds the handler,
  // and setOptions() then gives the real height.
  ChoiceTile(const ChoiceOption& o, QWidget* parent) : OptionTile(o.label, o.selected, 40, o.semanticLabel, {}, parent) {
    setObjectName(o.key);
  }
  void set(const ChoiceOption& o) {
    // The label goes first because an empty semantic label falls back to it.
    setLabel(o.label);
    setSelected(o.selected);
    setSemanticLabel(o.semanticLabel);
  }
};

// Keeps the keyed-rows template out of the header. As the type is complete only here, the
// destructor of ChoiceSet must be defined in this file too.
struct ChoiceSet::Tiles {
  Tiles(QWidget* parent, QkKeyedRows<ChoiceOption, ChoiceTile>::Make make) : rows(parent, std::move(make)) {}
  QkKeyedRows<ChoiceOption, ChoiceTile> rows;
};

ChoiceSet::ChoiceSet(std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _onSelect(std::move(onSelect)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  _grid = new TileGrid(this);
  col->addWidget(_grid);
  _tiles = std::make_unique<Tiles>(_grid, [this](const ChoiceOption& o, QWidget* parent) {
    auto* tile = new ChoiceTile(o, parent);
    // The handler holds its own tile weakly, so it does nothing once the tile is gone.
    QPointer<ChoiceTile> self(tile);
    tile->setOnTap([this, self] {
      if (self) tapped(self);
    });
    // Focus and key events go to the tile that has the focus; the filter lets the set handle them
    // in one place.
    tile->installEventFilter(this);
    return tile;
  });
}

ChoiceSet::~ChoiceSet() = default;

int ChoiceSet::count() const { return _tiles->rows.count(); }

OptionTile* ChoiceSet::tile(int index) const {
  const QList<ChoiceTile*> tiles = _tiles->rows.rows();
  return index >= 0 && index < tiles.size() ? tiles[index] : nullptr;
}

void ChoiceSet::setOptions(const QList<ChoiceOption>& options, int selected, bool enabled, double tileHeight,
                           int maxColumns) {
  // Matches tiles to options by key, so a tile that stays keeps its focus. Keys must be unique
  // within one set.
  _tiles->rows.setItems(options, [](const ChoiceOption& o) { return o.key; });
  const QList<ChoiceTile*> tiles = _tiles->rows.rows();
  // The index is clamped, so 7 with 3 tiles becomes 2, and an empty set gives 0. It names the Tab
  // stop only; which tile is drawn as chosen comes from each option's own flag, so there can be a
  // Tab stop with nothing chosen.
  _selected = tiles.isEmpty() ? 0 : std::clamp(selected, 0, int(tiles.size()) - 1);
  _enabled = enabled;
  QStringList labels;
  QList<QWidget*> widgets;
  // The chain starts at the grid and each tile goes after the one before it, so focus order
  // follows option order even when a new tile was created last.
  QWidget* before = _grid;
  for (int i = 0; i < tiles.size(); ++i) {
    ChoiceTile* t = tiles[i];
    placeInFocusChainAfter(before, t);
    before = t;
    t->setTileHeight(tileHeight);
    t->setTapEnabled(enabled);
    // Only the selected option is a Tab stop, and only while enabled.
    t->setFocusPolicy(enabled && i == _selected ? Qt::StrongFocus : Qt::NoFocus);
    labels.append(t->label());
    widgets.append(t);
  }
  // Comes after the loop because the grid reads the tile heights and labels set there.
  _grid->setTiles(maxColumns, labels, widgets);
}

void ChoiceSet::tapped(OptionTile* tile) {
  // The index is looked up at the time of the tap, since options may have been reordered after the
  // tile was made. A tile no longer in the set gives -1 and is ignored.
  const int index = int(_tiles->rows.rows().indexOf(static_cast<ChoiceTile*>(tile)));
  if (index >= 0 && _enabled && _onSelect) _onSelect(index);
}

bool ChoiceSet::eventFilter(QObject* watched, QEvent* event) {
  auto* tile = qobject_cast<OptionTile*>(watched);
  const int index = tile ? int(_tiles->rows.rows().indexOf(static_cast<ChoiceTile*>(tile))) : -1;
  if (index < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // The ring appears only while the app is in its traditional highlight mode; losing focus
      // always clears it. Returning false lets the tile see the event as well.
      tile->setFocused(event->type() == QEvent::FocusIn && QkFocusHighlight::instance().traditional());
      return false;
    case QEvent::KeyPress: {
      // While disabled, keys are left to the tile and its parents.
      if (!_enabled) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      if (isKey(key, {Qt::Key_Right, Qt::Key_Down})) {
        // The key is consumed even when there is no tile to move to, so an arrow at either end
        // does not reach the surrounding widgets.
        move(index + 1);
        return true;
      }
      if (isKey(key, {Qt::Key_Left, Qt::Key_Up})) {
        move(index - 1);
        return true;
      }
      if (isKey(key, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})) {
        // A held key selects once; its repeats are swallowed without another call.
        if (!key->isAutoRepeat() && _onSelect) _onSelect(index);
        return true;
      }
      return false;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void ChoiceSet::move(int target) {
  if (target < 0 || target >= count()) return;  // handled: nothing beyond the ends
  // The owner is expected to answer by calling setOptions(), which moves the Tab stop. The target
  // tile is therefore looked up after this call, not before.
  if (_onSelect) _onSelect(target);
  // The selection follows the arrow at once; the focus after the next frame.
  QPointer<OptionTile> next(tile(target));
  // By the time this runs the owner has had its chance to update. If the target did not become the
  // Tab stop, its policy is still NoFocus and the focus stays put. Passing `this` as context
  // cancels the call if the set is destroyed first.
  QTimer::singleShot(0, this, [this, next] {
    if (next && isVisible() && next->focusPolicy() != Qt::NoFocus) next->setFocus(Qt::OtherFocusReason);
  });
}

// --- Segmented focus ---------------------------------------------------

SegmentedFocus::SegmentedFocus(std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("segmented"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  _control = new QkSegmented({}, this);
  // The inner control refuses focus so that the wrapper is the only Tab stop.
  _control->setFocusPolicy(Qt::NoFocus);
  col->addWidget(_control);
  _fade = new QGraphicsOpacityEffect(this);
  _fade->setOpacity(0.5);
  setGraphicsEffect(_fade);
  setState(0, 0, true);
}

void SegmentedFocus::setState(int count, int selected, bool enabled) {
  // Only the keyboard state is kept here; the caller updates the segments of the control itself.
  _count = count;
  _selected = selected;
  _enabled = enabled;
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  // Half opacity while disabled.
  _fade->setEnabled(!enabled);
  syncFocus();
}

void SegmentedFocus::keyPressEvent(QKeyEvent* e) {
  if (!_enabled) return QWidget::keyPressEvent(e);
  int target;
  if (isKey(e, {Qt::Key_Right, Qt::Key_Down})) {
    target = _selected + 1;
  } else if (isKey(e, {Qt::Key_Left, Qt::Key_Up})) {
    target = _selected - 1;
  } else {
    return QWidget::keyPressEvent(e);
  }
  // Accepted before the range check, so an arrow at either end is used up and not passed to the
  // parent.
  e->accept();
  // `_selected` is not changed here: it moves only when the owner answers through setState(). With
  // a count of 2 and 1 selected, Right gives 2 and nothing is reported.
  if (target >= 0 && target < _count && _onSelect) _onSelect(target);
}

void SegmentedFocus::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  syncFocus();
}

void SegmentedFocus::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  syncFocus();
}

void SegmentedFocus::syncFocus() {
  // Must run again after a change of focus or of `_selected`, or the ring would stay on the old
  // segment; -1 shows it on none.
  const bool show = hasFocus() && QkFocusHighlight::instance().traditional();
  _control->setFocusedIndex(show ? _selected : -1);
}

// --- Section -----------------------------------------------------------

namespace {

// A gap is a widget and not layout spacing, so it can be hidden together with the part it follows.
// sync() gives it its real height.
QWidget* gapWidget(QWidget* parent) {
  auto* gap = new QWidget(parent);
  gap->setFixedHeight(0);
  return gap;
}

QkFieldLabel* fieldLabel(QWidget* trailing, QWidget* parent) {
  auto* label = new QkFieldLabel(QString(), trailing, parent);
  label->setContentsMargins(0, 0, 0, 8);
  return label;
}

}  // namespace

AccountOptionTiles::AccountOptionTiles(const AccountOptionTilesSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("signup-options"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  _currencyLabel = fieldLabel(nullptr, this);
  col->addWidget(_currencyLabel);
  _currency = new SegmentedFocus([this](int i) { chooseCurrency(i); }, this);
  _currency->setObjectName(QStringLiteral("signup-currency"));
  // Pointer input comes through the control and arrow keys through the wrapper; both end in
  // chooseCurrency().
  _currency->control()->setOnChanged([this](int i) { chooseCurrency(i); });
  col->addWidget(_currency);
  _currencyGap = gapWidget(this);
  col->addWidget(_currencyGap);

  _leverageLabel = fieldLabel(nullptr, this);
  col->addWidget(_leverageLabel);
  _loading = new QkSkeletonRows(3, QString(), this);
  col->addWidget(_loading);
  _failed = new QkLoadFailed(QString(), QString(), QString(), [this] {
    // The callback is read from the spec at the time of the click, so one replaced by setSpec()
    // takes effect without rebuilding this part.
    if (_spec.onRetry) _spec.onRetry();
  }, this);
  col->addWidget(_failed);
  _empty = new QkEmptyState(QString(), {}, {}, this);
  col->addWidget(_empty);
  _leverage = new ChoiceSet([this](int i) {
    // The index refers to `_groups` as the last sync filled it, the groups of the current
    // currency, and not to the full list in the spec.
    if (i >= 0 && i < _groups.size()) chooseGroup(_groups[i].groupId);
  }, this);
  _leverage->setObjectName(QStringLiteral("signup-groups"));
  col->addWidget(_leverage);
  _leverageGap = gapWidget(this);
  col->addWidget(_leverageGap);

  _depositCode = new QkTextView(QString(), QkText::num(13), QkColorRole::textSecondary, this);
  _depositCode->setMode(QkTextView::Mode::singleLine);
  _depositLabel = fieldLabel(_depositCode, this);
  col->addWidget(_depositLabel);
  _deposits = new ChoiceSet([this](int i) { chooseDeposit(i); }, this);
  _deposits->setObjectName(QStringLiteral("signup-deposits"));
  col->addWidget(_deposits);
  _riskGap = gapWidget(this);
  col->addWidget(_riskGap);
  _risk = new QkNoticeBox({}, kAlert, QkSeverity::danger, this);
  _risk->setObjectName(QStringLiteral("signup-risk-warning"));
  col->addWidget(_risk);

  // The words follow the language in force; the same parts stay.
  qkBindTexts(this, [this](const AppLocalizations&) { sync(); });
}

void AccountOptionTiles::setSpec(const AccountOptionTilesSpec& spec) {
  // This replaces choices made here as well, so the owner has to send back the group id and
  // deposit it was told about.
  _spec = spec;
  sync();
}

std::optional<DemoGroupValue> AccountOptionTiles::currentGroup() const {
  if (_spec.state.phase != DemoOptionsState::Phase::loaded) return std::nullopt;
  const auto& groups = _spec.state.options.groups;
  if (groups.isEmpty()) return std::nullopt;
  for (const auto& g : groups) {
    if (g.groupId == _spec.groupId) return g;
  }
  // An unknown or empty group id falls back to the first group. The fallback decides currency and
  // risk warning but is not stored, so no leverage tile is drawn as chosen until the user picks
  // one.
  return groups.front();
}

void AccountOptionTiles::chooseGroup(const QString& groupId) {
  // The choice is stored before the owner is told and shown by sync() afterwards, so the section
  // updates even when the owner sends no new spec.
  _spec.groupId = groupId;
  if (_spec.onGroupChosen) _spec.onGroupChosen(groupId);
  sync();
}

void AccountOptionTiles::chooseCurrency(int index) {
  if (_spec.busy || index < 0 || index >= _currencies.size()) return;
  const std::optional<DemoGroupValue> current = currentGroup();
  const QString chosen = _currencies[index];
  // Choosing the current currency again changes nothing, so it does not reset the leverage already
  // picked.
  if (!current || chosen == current->currency) return;
  for (const DemoGroupValue& g : _spec.state.options.groups) {
    // Takes the first group in the new currency. With EUR 30, USD 50 and USD 100, switching to USD
    // picks the group with 50.
    if (g.currency == chosen) {
      chooseGroup(g.groupId);
      return;
    }
  }
}

void AccountOptionTiles::chooseDeposit(int index) {
  const QList<int64_t>& deposits = _spec.state.options.depositsE8;
  // The deposit tiles are built from this same list in the same order, so the tile index can be
  // used directly.
  if (index < 0 || index >= deposits.size()) return;
  const int64_t deposit = deposits[index];
  _spec.depositE8 = deposit;
  if (_spec.onDepositChosen) _spec.onDepositChosen(deposit);
  sync();
}

// Rewrites every part from `_spec`, so it can run any number of times. Parts that do not fit the
// phase are hidden, not destroyed, and choice sets keep their tiles while hidden.
void AccountOptionTiles::sync() {
  const AppLocalizations& l = textsAt(this);
  using Phase = DemoOptionsState::Phase;
  const DemoOptionsState& state = _spec.state;
  const bool wide = _spec.wide;
  const int gap = wide ? 16 : 20;
  const double tileHeight = wide ? 40 : 48;
  const bool busy = _spec.busy;
  const std::optional<DemoGroupValue> current = currentGroup();

  // The label over every state but the loaded one is the leverage label.
  _leverageLabel->setVisible(state.phase != Phase::unavailable);
  _leverageLabel->text()->setText(l.signupLeverageLabel());
  _loading->setVisible(state.phase == Phase::loading);
  _loading->setSemanticLabel(l.signupOptionsLoading());
  _failed->setVisible(state.phase == Phase::loadFailed);
  _failed->setTexts(state.notVerified ? l.signupOptionsNotVerifiedTitle() : l.signupOptionsFailedTitle(),
                    l.signupOptionsRetry());
  _failed->setMessage(state.notVerified ? l.signupOptionsNotVerifiedBody() : l.signupOptionsFailedBody());
  // Options that loaded without a single group show the empty state, since there is then no
  // current group.
  _empty->setVisible(state.phase == Phase::loaded && !current);
  _empty->setTexts(l.signupOptionsNone());

  // Currencies, in the order they first occur.
  _currencies.clear();
  if (current) {
    for (const auto& g : state.options.groups) {
      if (!_currencies.contains(g.currency)) _currencies.append(g.currency);
    }
  }
  // With a single currency there is nothing to choose. Groups in USD, EUR and USD give two
  // entries, so the control appears.
  const bool currencyShown = current && _currencies.size() >= 2;
  _currencyLabel->setVisible(currencyShown);
  _currency->setVisible(currencyShown);
  _currencyGap->setVisible(currencyShown);
  _currencyGap->setFixedHeight(gap);
  _currencyLabel->text()->setText(l.signupCurrencyLabel());
  if (currencyShown) {
    // Always found, because the current group comes from the same list the currencies were
    // collected from.
    const int selected = int(_currencies.indexOf(current->currency));
    QList<QkSegment> segments;
    QStringList keys;
    for (const QString& c : _currencies) {
      segments.append({c, {}});
      keys.append(QStringLiteral("signup-currency-") + c);
    }
    QkSegmented* seg = _currency->control();
    seg->setSegments(segments);
    seg->setKeys(keys);
    seg->setSelected(selected);
    seg->setSegmentHeight(tileHeight);
    seg->setSemanticLabel(l.signupCurrencyLabel());
    // An empty callback stops pointer input while busy; the setState() call below does the same
    // for the keyboard and fades the control.
    seg->setOnChanged(busy ? std::function<void(int)>() : [this](int i) { chooseCurrency(i); });
    // Comes after the new segments are set, because it also puts the focus ring back on one of
    // them.
    _currency->setState(int(_currencies.size()), selected, !busy);
  }

  // Leverage: the groups of the current currency.
  _groups.clear();
  if (current) {
    for (const auto& g : state.options.groups) {
      if (g.currency == current->currency) _groups.append(g);
    }
  }
  QList<ChoiceOption> leverage;
  // Stays 0 when the chosen id is not among these groups, so the first tile is the Tab stop
  // without being drawn as chosen.
  int groupSelected = 0;
  for (int i = 0; i < _groups.size(); ++i) {
    const DemoGroupValue& g = _groups[i];
    if (g.groupId == _spec.groupId) groupSelected = i;
    leverage.append({QStringLiteral("signup-group-") + g.groupId, l.signupLeverageTile(qint64(g.leverage)), {},
                     g.groupId == _spec.groupId});
  }
  // Hidden while there are no groups; the tiles are kept for the next load.
  if (current) _leverage->setOptions(leverage, groupSelected, !busy, tileHeight, 4);
  _leverage->setVisible(bool(current));
  _leverageGap->setVisible(bool(current));
  _leverageGap->setFixedHeight(gap);

  // Starting balance.
  const QString currency = current ? current->currency : QString();
  _depositLabel->setVisible(bool(current));
  _depositLabel->text()->setText(l.signupDepositLabel());
  _depositCode->setText(currency);
  const QList<int64_t>& deposits = state.options.depositsE8;
  QList<ChoiceOption> depositOptions;
  int depositSelected = 0;
  for (int i = 0; i < deposits.size(); ++i) {
    const int64_t d = deposits[i];
    // An unset deposit equals no value, so no tile is drawn as chosen and the Tab stop stays on
    // the first one.
    if (_spec.depositE8 == d) depositSelected = i;
    // The tile shows the shortened amount, while the accessible name has the full amount followed
    // by the currency.
    depositOptions.append({QStringLiteral("signup-deposit-") + QString::number(d), depositLabel(d, currency),
                           formatMoney(d, currency) + QLatin1Char(' ') + currency, _spec.depositE8 == d});
  }
  if (current) _deposits->setOptions(depositOptions, depositSelected, !busy, tileHeight, wide ? 5 : 3);
  _deposits->setVisible(bool(current));

  // Risk warning of the current group.
  const QString warning = current ? riskWarningOf(state.options, *current) : QString();
  _riskGap->setVisible(!warning.isEmpty());
  _riskGap->setFixedHeight(wide ? 12 : 16);
  _risk->setVisible(!warning.isEmpty());
  if (!warning.isEmpty()) {
    QkUiOptions lead;
    lead.weight = 700;
    _risk->setMessage({QkSpan{l.signupRiskWarningLead() + QLatin1Char(' '), QkText::ui(13, lead), QkColorRole::sell,
                              std::nullopt},
                       QkSpan{warning, std::nullopt, std::nullopt, std::nullopt}});
  }
}

}  // namespace qk
