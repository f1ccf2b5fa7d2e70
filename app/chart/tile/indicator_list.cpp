/*
 * Builds the widget that lists a chart's indicators above a searchable catalogue, and opens it as
 * a dialog or a sheet. Typing in the search field, a change of the tools state and a language
 * change lead to the same full pass: the items are computed again, handed to the keyed rows, and
 * the widget's height is fitted to the result. Clicks travel the other way, from a row to the list
 * and on to a callback of the tile's tools. The list never edits the chart's indicators itself; it
 * shows a change once the state reports it. Actions that close the list first copy what they still
 * need.
 */
#include "chart/tile/picker_header.h"
#include "chart/tile/indicator_list.h"

#include "chart/chart_bridge.h"
#include "chart/indicators/indicator_names.h"
#include "chart/indicators/indicator_settings.h"
#include "chart/tile/chart_tile.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qk {

namespace {

// Plain text keeps a label with angle brackets from being read as rich text. Word wrap makes the
// label's height depend on its width, which _naturalHeight() takes into account.
QLabel* note(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(QkText::ui(12).font);
  qkFollowTextRole(l, QkColorRole::textSecondary);
  return l;
}

}  // namespace

QString indicatorLabel(const AppLocalizations& l10n, const KlineChartItem& row) { return indicatorLabel(l10n, row.id); }

// A row matches when its shown label or its type id contains the search text, with both sides in
// lower case, so an id is found in any language. An empty search returns the whole catalogue.
QList<KlineChartItem> filterIndicatorCatalogue(const AppLocalizations& l10n, const QString& search) {
  const QString q = search.toLower();
  QList<KlineChartItem> out;
  for (const auto& row : indicatorCatalogueItems())
    if (q.isEmpty() || indicatorLabel(l10n, row).toLower().contains(q) || row.id.toLower().contains(q)) out << row;
  return out;
}

// One entry of the list's scrolling part: the "On this chart" heading, an
// instance on the chart, or a catalogue row. Kept by key; `set` updates it.
struct IndicatorListItem {
  enum class Kind { heading, instance, catalogue };
  Kind kind = Kind::catalogue;
  // Identifies the row between two rebuilds, so it has to be unique within one list.
  QString key;
  QString id;     // instance id, or the catalogue row's type id
  QString label;  // shown title
  // Filled for catalogue rows only; pick() receives it.
  KlineChartItem row;
  int instances = 0;
  bool enabled = true;
};

namespace {

// A dense list row of the catalogue: title at the start, the instance count
// at the end, filled while the type is on the chart.
class CatalogueButton : public QToolButton {
 public:
  explicit CatalogueButton(QWidget* parent) : QToolButton(parent) {
    // Checkable because paintEvent() reads isChecked() to choose the fill; the row sets that state
    // from the instance count.
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
  }
  void setTitle(const QString& title, int count) {
    _title = title;
    _count = count;
    // The joined text, such as "RSI   2" for a count of 2, is for the base class, whose size hint
    // uses it. paintEvent() draws the title and the count separately.
    setText(count > 0 ? title + QStringLiteral("   ") + QString::number(count) : title);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = QkStyleContext::qk(this);
    const bool on = isChecked();
    if (on || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(on ? t.selectedRowOverlay() : t.surfaceRaised));
      p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Disabled is tested first, so a type that is on a full chart keeps its fill but gets the
    // disabled text colour.
    const QRgb fg = !isEnabled() ? t.textDisabled : on ? t.accentText : t.textPrimary;
    const QkTextStyle title = QkText::ui(13.5);
    const QRectF inner = QRectF(rect()).adjusted(12, 0, -12, 0);
    // The title ends where the count begins. In a button 328 px wide the inner area runs from 12
    // to 316; a count 7 px wide moves the end to 316 - 7 - 8 = 301, which leaves 289 px for the
    // title.
    double end = inner.right();
    if (_count > 0) {
      const QkTextStyle count = QkText::ui(12);
      const QString n = QString::number(_count);
      const double w = count.width(n);
      count.drawIn(p, QRectF(inner.right() - w, 0, w + 1, height()), n,
                   QColor::fromRgba(isEnabled() ? t.accentText : t.textDisabled), Qt::AlignLeft);
      end -= w + 8;
    }
    // The lower bound of 0 keeps the width from turning negative when the button is narrower than
    // its padding and count.
    title.drawIn(p, QRectF(inner.left(), 0, std::max(0.0, end - inner.left()), height()), _title, QColor::fromRgba(fg),
                 Qt::AlignLeft);
  }

 private:
  QString _title;
  int _count = 0;
};

}  // namespace

class IndicatorListRow : public QWidget {
 public:
  // Creates only the widgets its kind needs; the others stay null. A row can't change its kind
  // later, because set() fills widgets without creating them.
  IndicatorListRow(const IndicatorListItem& item, IndicatorList* list, QWidget* parent)
      : QWidget(parent), _item(item) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    switch (item.kind) {
      case IndicatorListItem::Kind::heading:
        h->setContentsMargins(0, 8, 0, 4);
        _text = note(QString(), this);
        h->addWidget(_text, 1);
        break;
      case IndicatorListItem::Kind::instance: {
        h->setContentsMargins(12, 2, 4, 2);
        _text = new QLabel(this);
        _text->setTextFormat(Qt::PlainText);
        _text->setFont(QkText::ui(13.5).font);
        h->addWidget(_text, 1);
        _gear = new QToolButton(this);
        _gear->setText(QStringLiteral("⚙"));
        _gear->setAutoRaise(true);
        // The id is read from _item at the time of the click, so the button acts on whatever item
        // set() stored last.
        QObject::connect(_gear, &QToolButton::clicked, list, [this, list] { list->_openSettings(_item.id); });
        _cross = new QToolButton(this);
        _cross->setText(QStringLiteral("×"));
        _cross->setAutoRaise(true);
        QObject::connect(_cross, &QToolButton::clicked, list, [this, list] { list->_removeInstance(_item.id); });
        h->addWidget(_gear);
        h->addWidget(_cross);
        break;
      }
      case IndicatorListItem::Kind::catalogue:
        _button = new CatalogueButton(this);
        QObject::connect(_button, &QToolButton::clicked, list, [this, list] {
          const KlineChartItem row = _item.row;  // a copy: picking may set this row anew
          list->pick(row);
        });
        h->addWidget(_button, 1);
        break;
    }
    set(item);
    qkBindTexts(this, [this](const AppLocalizations& l) { applyTexts(l); });
  }

  void set(const IndicatorListItem& item) {
    // Stored before applyTexts(), which builds the tooltips from _item.
    _item = item;
    applyTexts(textsAt(this));
    switch (item.kind) {
      case IndicatorListItem::Kind::heading: _text->setText(item.label); break;
      case IndicatorListItem::Kind::instance:
        setObjectName(QStringLiteral("chart-indicator-instance-") + item.id);
        _text->setText(item.label);
        _gear->setObjectName(QStringLiteral("chart-indicator-settings-") + item.id);
        _cross->setObjectName(QStringLiteral("chart-indicator-remove-") + item.id);
        break;
      case IndicatorListItem::Kind::catalogue:
        _button->setObjectName(QStringLiteral("chart-indicator-") + item.id);
        _button->setTitle(item.label, item.instances);
        _button->setChecked(item.instances > 0);
        _button->setEnabled(item.enabled);
        _button->setAccessibleName(item.label);
        break;
    }
  }

  // The texts around the item's label; the label itself comes with the item.
  void applyTexts(const AppLocalizations& l) {
    // Each pointer is tested because this runs for every kind of row, and a heading has none of
    // the three.
    if (_gear) _gear->setToolTip(l.chartIndicatorSettingsFor(_item.label));
    if (_cross) _cross->setToolTip(l.chartRemoveIndicator(_item.label));
    if (_button) _button->setAccessibleDescription(_item.instances > 0 ? l.chartIndicatorOnChartAddAnother() : QString());
  }

 private:
  IndicatorListItem _item;
  QLabel* _text = nullptr;
  QToolButton *_gear = nullptr, *_cross = nullptr;
  CatalogueButton* _button = nullptr;
};

IndicatorList::IndicatorList(ChartTileTools& tools, bool compact, QWidget* parent)
    : QWidget(parent), _tools(tools), _compact(compact) {
  setObjectName(QStringLiteral("chart-indicator-list"));
  // Only the dialog has a fixed width. A sheet takes its width from outside and gets only its
  // height from _fitHeight().
  if (!compact) setFixedSize(kWidth, kMaxHeight);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 12);
  col->setSpacing(8);
  _search = addPickerHeader(
      col, this, parent ? parent : this, [](const AppLocalizations& l) { return l.chartAddIndicator(); },
      QStringLiteral("chart-indicator-search"), [](const AppLocalizations& l) { return l.chartSearch(); });
  // The limit note stands above the scrolling part, shown only when full.
  _limit = note(QString(), this);
  qkBindText(_limit, [](const AppLocalizations& l) { return l.chartIndicatorLimit(); });
  _limit->setObjectName(QStringLiteral("chart-indicators-limit"));
  _limit->hide();
  col->addWidget(_limit);
  _column = new QkKeyedColumn(this, QkKeyedColumn::Scrolling::vertical);
  // The factory passes the list to each new row, since the row's clicks call the list's private
  // methods.
  _rows = std::make_unique<QkKeyedRows<IndicatorListItem, IndicatorListRow>>(
      _column, [this](const IndicatorListItem& it, QWidget* parent) { return new IndicatorListRow(it, this, parent); });
  // The scrolling part shrinks to nothing when no row matches.
  _column->outer()->setMinimumHeight(1);
  col->addWidget(_column->outer(), 1);
  // The line with the kit's tip that tells what is kept.
  const AppLocalizations& l = textsAt(this);
  auto* kept = new TextWithTip(l.chartIndicatorsKept(), l.chartAddIndicator(), l.chartIndicatorsKeptMore(), this);
  qkBindTexts(kept, [kept](const AppLocalizations& l) {
    kept->textView()->setText(l.chartIndicatorsKept());
    kept->tip()->setTexts(l.chartAddIndicator(), l.chartIndicatorsKeptMore());
  });
  kept->setObjectName(QStringLiteral("chart-indicators-kept"));
  QkTextStyle keptStyle = QkText::ui(12);
  keptStyle.color = QkStyleContext::qk(parent ? parent : this).textSecondary;
  kept->setStyle(keptStyle);
  col->addWidget(kept);
  auto* row = new QHBoxLayout();
  auto* removeAll = new QkButton(l.chartRemoveAllIndicators(), QkButtonVariant::quiet, this);
  qkBindTexts(removeAll, [removeAll](const AppLocalizations& l) { removeAll->setLabel(l.chartRemoveAllIndicators()); });
  removeAll->setObjectName(QStringLiteral("chart-indicators-remove-all"));
  removeAll->setOnPressed([this] {
    // Copied to a local first, so that nothing after _close() reads a member of a list that
    // closing may have taken down.
    auto remove = _tools.removeIndicators;
    _close();
    if (remove) remove();
  });
  auto* close = new QkButton(l.chartClose(), QkButtonVariant::quiet, this);
  qkBindTexts(close, [close](const AppLocalizations& l) { close->setLabel(l.chartClose()); });
  close->setObjectName(QStringLiteral("chart-indicators-close"));
  close->setOnPressed([this] { _close(); });
  row->addWidget(removeAll);
  row->addStretch(1);
  row->addWidget(close);
  col->addLayout(row);
  // Connected only after the search field, the limit note and the rows exist, because _rebuild()
  // uses all three.
  connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });
  // Enter picks the first match in catalogue order; with an empty field that is the first row of
  // the catalogue.
  connect(_search, &QLineEdit::returnPressed, this, [this] {
    const auto rows = filterIndicatorCatalogue(textsAt(this), _search->text());
    if (!rows.isEmpty()) pick(rows.first());
  });
  // Without a state the list still works: the chart then counts as empty.
  if (_tools.state) connect(_tools.state, &ObservableBase::changed, this, [this] { _rebuild(); });
  // The rows' labels come from the catalogue: a language change sets them anew.
  qkBindTexts(this, [this](const AppLocalizations&) { _rebuild(); });
}

// Defined here because destroying _rows needs the complete row type, which the header only
// declares.
IndicatorList::~IndicatorList() = default;

void IndicatorList::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  _fitHeight(true);
  // The field takes the focus once the list is on screen (not in a sheet).
  if (_compact || _focused) return;
  _focused = true;
  QPointer<QLineEdit> field = _search;
  // The zero timer lets the current show event finish before the focus moves. The guarded pointer
  // and the visibility test cover a list closed in the meantime.
  QTimer::singleShot(0, this, [field] {
    if (field && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
  });
}

void IndicatorList::_close() {
  // Hides the widget when there is no route of its own to pop.
  if (!popOwnRoute(this)) hide();
}

void IndicatorList::_openSettings(const QString& id) {
  auto open = _tools.openIndicatorSettings;
  // The id refers to a field of the clicked row, which may go away with the list on closing.
  const QString copy = id;
  _close();
  if (open) open(copy);
}

void IndicatorList::_removeInstance(const QString& id) {
  // The list stays open here, and the removal may rebuild the rows while the callback still uses
  // the id, hence the copy.
  const QString copy = id;
  if (_tools.removeIndicatorInstance) _tools.removeIndicatorInstance(copy);
}

void IndicatorList::pick(const KlineChartItem& row) {
  // The limit is tested here as well as in the rows, because Enter in the search field gets here
  // without passing a disabled button.
  const int count = _tools.state ? int(_tools.state->value().indicators.size()) : 0;
  if (count >= ChartBridge::kMaxIndicators) return;
  // The caller's row may not survive _close(), so the callback gets this copy.
  const KlineChartItem copy = row;
  auto add = _tools.addIndicator;
  _close();
  if (add) add(copy);
}

// Puts the items in display order: heading, instances, catalogue. The search narrows the catalogue
// only; instances on the chart stay listed whatever is typed.
void IndicatorList::_rebuild() {
  const AppLocalizations& l = textsAt(this);
  const QList<ChartIndicator> on = _tools.state ? _tools.state->value().indicators : QList<ChartIndicator>{};
  const bool full = on.size() >= ChartBridge::kMaxIndicators;
  _limit->setVisible(full);
  QList<IndicatorListItem> items;
  if (!on.isEmpty()) {
    IndicatorListItem heading;
    heading.kind = IndicatorListItem::Kind::heading;
    heading.key = QStringLiteral("heading");
    heading.label = l.chartOnThisChart();
    items << heading;
    for (const ChartIndicator& c : on) {
      IndicatorListItem it;
      it.kind = IndicatorListItem::Kind::instance;
      it.id = c.id();
      // The prefixes "instance:" and "type:" keep an instance and a catalogue row with equal ids
      // from sharing a key, and so a key from changing its kind.
      it.key = QStringLiteral("instance:") + it.id;
      const auto settings = c.resolved();
      // Falls back to the stored name when the settings can't be resolved, so the instance can
      // still be seen and removed.
      it.label = settings ? settings->label() : c.name;
      items << it;
    }
  }
  for (const KlineChartItem& row : filterIndicatorCatalogue(l, _search->text())) {
    IndicatorListItem it;
    it.kind = IndicatorListItem::Kind::catalogue;
    it.id = row.id;
    it.key = QStringLiteral("type:") + row.id;
    it.row = row;
    it.label = indicatorLabel(l, row);
    // Each comparison adds 0 or 1: with two instances of this type among three indicators the
    // count is 2.
    for (const auto& c : on) it.instances += c.name == row.id;
    // At the limit every catalogue row is disabled, including types already on the chart.
    it.enabled = !full;
    items << it;
  }
  _rows->setItems(items, [](const IndicatorListItem& it) { return it.key; });
  _fitHeight();
}

// The height the list needs for what it shows now at `width`: its fixed
// parts and every row of the scrolling part.
int IndicatorList::_naturalHeight(int width) const {
  // Spacing counts only between visible parts: four of them add 3 * 8 = 24 px. Wrapped texts are
  // measured at the inner width, 360 - 32 = 328 px in a dialog.
  auto* col = layout();
  const QMargins m = col->contentsMargins();
  const int inner = width - m.left() - m.right();
  int h = m.top() + m.bottom(), shown = 0;
  for (int i = 0; i < col->count(); ++i) {
    QLayoutItem* item = col->itemAt(i);
    if (item->widget() && item->widget()->isHidden()) continue;  // the limit note while hidden
    // The scrolling part counts with the full height of its rows, not with that of its outer
    // widget, which may shrink to 1 px.
    if (item->widget() == _column->outer()) h += _column->sizeHint().height();
    else if (item->hasHeightForWidth()) h += item->heightForWidth(inner);
    else h += item->sizeHint().height();
    ++shown;
  }
  return h + col->spacing() * std::max(0, shown - 1);
}

// The list is as high as its rows, up to its box: 480 px as a dialog, 70 %
// of the window's height as a sheet. So a search with one result leaves no
// tall empty area under it. Measured only while shown (rows not shown yet
// measure nothing). A dialog is centred when it first shows, then keeps its
// top, so the field stays where the user types; a sheet keeps its bottom at
// the window's (while it slides in, the route places it).
void IndicatorList::_fitHeight(bool centre) {
  if (!isVisible()) return;
  // In a window 800 px high a sheet may grow to 560 px.
  const int limit = _compact ? window()->height() * 7 / 10 : kMaxHeight;
  const int h = std::min(limit, _naturalHeight(_compact ? width() : kWidth));
  // Nothing to do if the height is already fixed at this value, except on showing, when the
  // position must still be set.
  if (!centre && minimumHeight() == h && maximumHeight() == h) return;
  // Read before the size changes, since fixing the size can alter the geometry used below.
  const QRect before = geometry();
  if (_compact) setFixedHeight(h);
  else setFixedSize(kWidth, h);
  auto* route = qobject_cast<QkRoute*>(parentWidget());
  // Placed by hand only as the content of a route; with any other parent just the size is set.
  if (!route || route->content() != this) return;
  const QRect area = route->rect();
  const int height = std::min(h, area.height());
  if (_compact) {
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: with an area of 0 to
    // 799 and a height of 560 the top lands at 240.
    if (route->motion() == QkRoute::Motion::open)
      setGeometry(before.left(), area.bottom() + 1 - height, before.width(), height);
    return;
  }
  // In an area 700 px high a 480 px dialog opens at 110; when a search shrinks it to 200 px, the
  // top stays at 110. The clamp needs its lower bound not to exceed its upper one, which holds
  // because `height` was cut to the area's height.
  const int top = centre ? area.top() + (area.height() - height) / 2
                         : std::clamp(before.top(), area.top(), area.bottom() + 1 - height);
  setGeometry(area.left() + (area.width() - kWidth) / 2, top, kWidth, height);
}

void IndicatorList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
  p.drawRoundedRect(rect(), 12, 12);
}

void showIndicatorList(QWidget* context, ChartTileTools& tools, bool compact) {
  // The list keeps a reference to the tools, so they must outlive it.
  ChartTileTools* t = &tools;
  if (compact) {
    QkSheetOptions o;
    o.isScrollControlled = true;
    o.showDragHandle = true;
    showQkSheet(context, [t](QWidget* parent) -> QWidget* { return new IndicatorList(*t, true, parent); }, o);
  } else {
    showQkDialog(context, [t](QWidget* parent) -> QWidget* { return new IndicatorList(*t, false, parent); });
  }
}

}  // namespace qk
