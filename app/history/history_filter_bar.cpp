/*
 * Builds the history's filter controls and keeps them in step with one set of inputs. `_build`
 * creates the widgets for the wide or narrow form, and `_apply` writes the current texts,
 * selection and visibility into them. A user's choice does not change `_in`: it goes out through a
 * callback, and the bar shows it once `setInputs` brings it back. Dialogs and popups work on
 * copies of the filter and callbacks taken when they open, so new inputs do not alter a choice
 * already under way.
 */
#include "history/history_filter_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/public_demo/public_demo.h"
#include "history/history_date.h"
#include "history/history_date_range_picker.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_action_sheet.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_popup.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "l10n/texts_at.h"

namespace qk {

namespace {

constexpr char32_t kChevronDown = 0xF1F5;
constexpr char32_t kStatements = 0xF2D3;  // file-text

}  // namespace

// A box showing a value and a downward chevron; one button for assistive
// technology, named "caption: value".
class HistorySelectButton : public QkPressable {
 public:
  HistorySelectButton(const QString& caption, const QString& value, bool numeric, double height,
               std::function<void()> onTap, QWidget* parent)
      : QkPressable(parent), _value(value), _numeric(numeric), _height(height), _onTap(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(textsAt(parent).historySelectLabel(caption, value));
    setCursor(Qt::PointingHandCursor);
  }
  QString value() const { return _value; }
  // The accessible name is set before the early return because the caption can change, with the
  // language for instance, while the value stays the same. Only a changed value or font needs a
  // repaint.
  void setValue(const QString& caption, const QString& value, bool numeric) {
    setAccessibleName(textsAt(this).historySelectLabel(caption, value));
    if (value == _value && numeric == _numeric) return;
    _value = value;
    _numeric = numeric;
    update();
  }
  QSize sizeHint() const override { return {160, int(_height)}; }
  // The button may shrink far below its preferred 160 px; the painted value is then elided.
  QSize minimumSizeHint() const override { return {60, int(_height)}; }

 protected:
  void onTap() override {
    if (_onTap) _onTap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) activate();
    else QkPressable::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1-px outline falls on whole pixels and is not cut at
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Keyboard focus shows in the outline and hovering in the fill, so both can be seen at once.
    p.setPen(QPen(QkStyleContext::color(this, hasFocus() ? QkColorRole::accent : QkColorRole::divider), 1));
    p.setBrush(QkStyleContext::color(this, isHovered() ? QkColorRole::surfaceRaised : QkColorRole::surface));
    p.drawRoundedRect(box, 6, 6);
    const QkTextStyle style = _numeric ? QkText::num(13) : QkText::ui(13);
    p.setFont(style.font);
    p.setPen(QkStyleContext::color(this, QkColorRole::textPrimary));
    // The 28 px kept free on the right hold the chevron: its 18-px box starts 24 px from the edge,
    // which leaves 4 px after the text and 6 px before the border.
    const QRectF text = box.adjusted(10, 0, -28, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_value, Qt::ElideRight, int(text.width())));
    qkDrawIcon(p, QRectF(box.right() - 24, box.top(), 18, box.height()), kChevronDown, 14,
               QkStyleContext::color(this, QkColorRole::textSecondary));
  }

 private:
  QString _value;
  bool _numeric;
  double _height;
  std::function<void()> _onTap;
};

QString historyPeriodLabel(const AppLocalizations& l, HistoryPeriod period) {
  switch (period) {
    case HistoryPeriod::today: return l.historyPeriodToday();
    case HistoryPeriod::lastWeek: return l.historyPeriodLastWeek();
    case HistoryPeriod::lastMonth: return l.historyPeriodLastMonth();
    case HistoryPeriod::last3Months: return l.historyPeriodLast3Months();
    case HistoryPeriod::custom: return l.historyPeriodCustom();
  }
  return {};
}

QString historyExportLabel(const AppLocalizations& l, HistoryView view) {
  switch (view) {
    case HistoryView::positions: return l.historyExportPositions();
    case HistoryView::deals: return l.historyExportDeals();
    case HistoryView::money: return l.historyExportMoney();
  }
  return {};
}

// The empty result is also a signal: `_apply` then hides the range text in the wide form and shows
// the period's name in the narrow one.
QString historyRangeText(const HistoryFilter& f) {
  if (f.period != HistoryPeriod::custom || !f.hasCustomDates()) return {};
  return formatHistoryDate(*f.customFrom) + QStringLiteral(" \u2013 ") + formatHistoryDate(*f.customTo);
}

HistoryFilterBar::HistoryFilterBar(HistoryFilterBarInputs in, QWidget* parent) : QWidget(parent), _in(std::move(in)) {
  setObjectName(QStringLiteral("history-filter-bar"));
  _build();
}

void HistoryFilterBar::setInputs(HistoryFilterBarInputs in) {
  // Compared before `_in` is overwritten. Only the presence of `onStatements` counts, as it
  // decides whether the button exists; a different callback is simply set again by `_apply`.
  const bool sameShape = in.wide == _in.wide && bool(in.onStatements) == bool(_in.onStatements);
  _in = std::move(in);
  if (sameShape) {
    _apply();
    return;
  }
  // Another form (wide or narrow, with or without Statements): the controls
  // are laid out anew.
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Taken out of the bar at once, so the new controls do not share it with old ones of the same
    // object names. Deletion waits for the event loop because this call may come from a handler of
    // one of these very widgets.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
  }
  // A widget holds one layout at a time, so the old one must go before `_build` installs the next.
  delete layout();
  _build();
  updateGeometry();
}

// The order here is the order of the segments: positions in this list are used as segment indexes
// by `_apply` and by the switch's handler. The keys and texts are listed separately and must
// follow the same order. The public demo has no money view.
QList<HistoryView> HistoryFilterBar::_viewChoices() const {
  QList<HistoryView> views{HistoryView::positions, HistoryView::deals};
  if (!PublicDemoScope::isOn(this)) views << HistoryView::money;
  return views;
}

QkSegmented* HistoryFilterBar::_viewSwitch(double height) {
  QStringList keys{QStringLiteral("history-view-positions"), QStringLiteral("history-view-deals")};
  if (_viewChoices().size() > 2) keys << QStringLiteral("history-view-money");
  auto* s = new QkSegmented({}, this);
  s->setObjectName(QStringLiteral("history-view"));
  s->setSegmentHeight(height);
  // Set before `_applyViewTexts`, which writes through this member.
  _views = s;
  _applyViewTexts();
  s->setKeys(keys);
  // The handler reads `_in` when it runs, so it calls the callback of the latest inputs and does
  // nothing while `onView` is empty.
  s->setOnChanged(_life.guard([this](int i) {
    if (!_in.onView) return;
    const QList<HistoryView> views = _viewChoices();
    if (i >= 0 && i < views.size()) _in.onView(views[i]);
  }));
  return s;
}

void HistoryFilterBar::_applyViewTexts() {
  const AppLocalizations& l = textsAt(this);
  QList<QkSegment> segments{{l.historyViewPositions()}, {l.historyViewDeals()}};
  if (_viewChoices().size() > 2) segments << QkSegment{l.historyViewMoney()};
  _views->setSegments(segments);
}

QkSegmented* HistoryFilterBar::_periodSwitch() {
  QStringList keys;
  for (HistoryPeriod p : kHistoryPeriods) keys << QStringLiteral("history-period-") + historyPeriodName(p);
  auto* s = new QkSegmented({}, this);
  s->setObjectName(QStringLiteral("history-period"));
  s->setSegmentHeight(32);
  _periods = s;
  _applyPeriodTexts();
  s->setKeys(keys);
  // The index is held to 0..4, the five entries of `kHistoryPeriods`. A new period needs this
  // bound raised, and the array must keep the enumeration's order because `_apply` selects by the
  // enumeration value.
  s->setOnChanged(_life.guard([this](int i) { choosePeriod(kHistoryPeriods[std::clamp(i, 0, 4)]); }));
  return s;
}

void HistoryFilterBar::_applyPeriodTexts() {
  const AppLocalizations& l = textsAt(this);
  QList<QkSegment> segments;
  for (HistoryPeriod p : kHistoryPeriods) segments << QkSegment{historyPeriodLabel(l, p)};
  _periods->setSegments(segments);
  _periods->setSemanticLabel(l.historyPeriod());
}

// Makes both the note and the symbol button for either form; `_apply` shows exactly one of them,
// depending on the view. The button starts without a value and gets it there too.
void HistoryFilterBar::_symbolControls(double height) {
  const AppLocalizations& l = textsAt(this);
  // The money view has no symbol: a note stands in the button's place.
  _moneyNoSymbol = new QkTextView(l.historyMoneyNoSymbol(), QkText::ui(13), QkColorRole::textSecondary, this);
  _moneyNoSymbol->setObjectName(QStringLiteral("history-money-no-symbol"));
  _moneyNoSymbol->setMode(QkTextView::Mode::elide);
  _moneyNoSymbol->setFixedHeight(int(height));
  _symbol = new HistorySelectButton(l.historySymbolFilter(), QString(), false, height,
                                    _life.guard([this] { openSymbolChoice(); }), this);
  _symbol->setObjectName(QStringLiteral("history-symbol"));
}

QkButton* HistoryFilterBar::_exportButton(bool compact) {
  auto* b = new QkButton(QString(), QkButtonVariant::secondary, this);
  b->setObjectName(QStringLiteral("history-export"));
  b->setIcon(QkGlyph::download);
  b->setHeight(compact ? 44 : 32);
  if (compact) b->setIconOnly(true);
  _export = b;
  return b;
}

void HistoryFilterBar::_applyExport() {
  const AppLocalizations& l = textsAt(this);
  const bool compact = !_in.wide;
  const QString label = historyExportLabel(l, _in.view);
  // Only the wide button has room for the progress text; the compact one shows an icon, and its
  // label, tooltip and accessible name keep naming the export.
  _export->setLabel(_in.exporting && !compact ? l.historyExporting() : label);
  _export->setBusy(_in.exporting);
  if (compact) {
    _export->setSemanticLabel(label);
    _export->setToolTip(label);
  }
  // Without a handler, presses during a running export start no second one. The `_apply` that
  // follows the end of the export sets the handler again.
  if (_in.exporting) {
    _export->setOnPressed({});
    return;
  }
  _export->setOnPressed(_life.guard([this, compact] {
    if (!compact) {
      // Called through a local copy: the export may lead to `setInputs`, which replaces
      // `_in.onExport` while the function is still running.
      if (auto onExport = _in.onExport) onExport();
    } else if (_export) {
      _openExportMenu(_export);
    }
  }));
}

void HistoryFilterBar::_apply() {
  const AppLocalizations& l = textsAt(this);
  _applyViewTexts();
  // A view that is not offered, such as money in the public demo, gives index -1 and falls back to
  // the first segment.
  _views->setSelected(std::max(0, int(_viewChoices().indexOf(_in.view))));
  const QString range = historyRangeText(_in.filter);
  // The period switch and range text exist only in the wide form, the period button only in the
  // narrow one; the pointers tell which form is built.
  if (_periods) {
    _applyPeriodTexts();
    _periods->setSelected(int(_in.filter.period));
  }
  if (_range) {
    _range->setText(range);
    _range->setVisible(!range.isEmpty());
  }
  if (_periodSelect) {
    // A complete custom period shows its dates in the numeric font in place of the period's name.
    _periodSelect->setValue(l.historyPeriod(), range.isEmpty() ? historyPeriodLabel(l, _in.filter.period) : range,
                            !range.isEmpty());
  }
  const bool money = _in.view == HistoryView::money;
  _moneyNoSymbol->setText(l.historyMoneyNoSymbol());
  _moneyNoSymbol->setVisible(money);
  // An empty symbol in the filter stands for all symbols.
  _symbol->setValue(l.historySymbolFilter(), _in.filter.symbol.isEmpty() ? l.historyAllSymbols() : _in.filter.symbol,
                    false);
  _symbol->setVisible(!money);
  _applyExport();
  if (_statements) {
    _statements->setLabel(l.historyStatements());
    _statements->setOnPressed(_in.onStatements);
  }
}

// Made once for its form; a change of inputs shows in the same controls.
void HistoryFilterBar::_build() {
  const AppLocalizations& l = textsAt(this);
  // These four controls depend on the form, so pointers to widgets of the previous form must be
  // cleared before `_apply` tests them. The other control pointers are assigned anew in both
  // forms.
  _periods = nullptr;
  _range = nullptr;
  _periodSelect = nullptr;
  _statements = nullptr;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(_in.wide ? 12 : 16, 8, _in.wide ? 12 : 16, 8);
  col->setSpacing(8);
  if (_in.wide) {
    auto* views = _viewSwitch(32);
    auto* periods = _periodSwitch();
    _range = new QkTextView(QString(), QkText::num(13), QkColorRole::textPrimary, this);
    _range->setObjectName(QStringLiteral("history-custom-range"));
    _range->setMode(QkTextView::Mode::singleLine);
    _symbolControls(32);
    _symbol->setFixedWidth(180);
    _moneyNoSymbol->setFixedWidth(180);
    auto* exportButton = _exportButton(false);
    if (_in.onStatements) {
      _statements = new QkButton(l.historyStatements(), QkButtonVariant::ghost, this);
      _statements->setObjectName(QStringLiteral("history-statements"));
      _statements->setIcon(kStatements);
      _statements->setHeight(32);
    }
    // The bar has not been laid out yet, so the parent's width is used. Without a parent, 1400 is
    // enough for one row in either case.
    const int width = parentWidget() ? parentWidget()->width() : 1400;
    // One row needs 1250 px, or 1380 px with the Statements button. The width is read here only,
    // so the choice holds until the next build.
    _oneRow = width >= 1250 + (_statements ? 130 : 0);
    auto* first = new QHBoxLayout();
    first->setSpacing(12);
    first->addWidget(views);
    first->addWidget(periods);
    first->addWidget(_range);
    first->addStretch(1);
    // With one row, `tail` is the first row itself and its controls land right of the stretch.
    // With two, it becomes a second row whose own stretch comes last, keeping the controls at the
    // left.
    QHBoxLayout* tail = first;
    if (!_oneRow) {
      col->addLayout(first);
      tail = new QHBoxLayout();
      tail->setSpacing(12);
    }
    tail->addWidget(_symbol);
    tail->addWidget(_moneyNoSymbol);
    tail->addWidget(exportButton);
    if (_statements) tail->addWidget(_statements);
    if (_oneRow) {
      col->addLayout(first);
    } else {
      tail->addStretch(1);
      col->addLayout(tail);
    }
    _apply();
    return;
  }
  // The narrow form: a full-width view switch, and below it the period, the symbol and an
  // icon-only export button. The symbol button and the money note have equal stretch, and since
  // the hidden one takes no space, the other always gets the same share of the row.
  auto* views = _viewSwitch(44);
  views->setFill(true);
  col->addWidget(views);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  _periodSelect = new HistorySelectButton(l.historyPeriod(), QString(), false, 44,
                                          _life.guard([this] { _openPeriodSheet(); }), this);
  _periodSelect->setObjectName(QStringLiteral("history-period-select"));
  row->addWidget(_periodSelect, 1);
  _symbolControls(44);
  row->addWidget(_symbol, 1);
  row->addWidget(_moneyNoSymbol, 1);
  row->addWidget(_exportButton(true));
  col->addLayout(row);
  _apply();
}

bool HistoryFilterBar::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }
int HistoryFilterBar::heightForWidth(int w) const {
  if (!layout()) return 0;
  // A layout whose height does not depend on its width answers with its preferred height.
  return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
}
QSize HistoryFilterBar::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

// Choosing the fixed period already in use sends nothing. Custom opens the picker even when it is
// already selected, so that its dates can be changed; the filter is sent only once the dates are
// confirmed.
void HistoryFilterBar::choosePeriod(HistoryPeriod period) {
  if (period != HistoryPeriod::custom) {
    if (period != _in.filter.period && _in.onFilter) _in.onFilter(_in.filter.withPeriod(period));
    return;
  }
  _openPicker();
}

void HistoryFilterBar::_openPicker() {
  const AppLocalizations& l = textsAt(this);
  DateRangePickerSpec spec;
  spec.help = l.historySelectDates();
  spec.confirm = l.historyApply();
  spec.cancel = l.historyCancel();
  const QDate today = _in.now.date();
  // Whole calendar years: for any day in 2024 the first selectable date is 1 January 2019. Today
  // is the last.
  spec.first = QDate(today.year() - 5, 1, 1);
  spec.last = today;
  spec.current = today;
  if (_in.filter.hasCustomDates()) spec.proposal = std::make_pair(*_in.filter.customFrom, *_in.filter.customTo);
  // The platform's locale when it speaks the interface's language.
  const QLocale system = QLocale::system();
  const QLocale ui(l.localeName());
  // The system locale can carry regional habits that a bare interface language lacks, so it is
  // preferred when the languages agree.
  spec.locale = system.language() == ui.language() ? system : ui;
  // Copied so that the picker's callbacks touch no member of the bar. The confirmed dates are
  // added to the filter as it was when the picker opened, its symbol included.
  const HistoryFilter filter = _in.filter;
  auto onFilter = _in.onFilter;
  QWidget* window = this->window();
  const QSize size = HistoryDateRangePicker::sizeFor(window->size());
  // The callbacks need the route, which exists only after `showQkDialog` returns. They share this
  // holder, filled by then, and the `QPointer` in it becomes null if the route is deleted first.
  auto route = std::make_shared<QPointer<QkRoute>>();
  *route = showQkDialog(this, [spec, filter, onFilter, size, route](QWidget* parent) -> QWidget* {
    auto* picker = new HistoryDateRangePicker(
        spec,
        [filter, onFilter, route](QDate from, QDate to) {
          // The dialog is closed before the new filter is sent, so the screen's response does not
          // run under an open picker.
          if (*route) (*route)->close(true);
          if (onFilter) onFilter(filter.withCustom(from, to));
        },
        [route] {
          if (*route) (*route)->dismiss();
        },
        parent);
    picker->setFixedSize(size);
    return picker;
  });
  _picker = *route;
}

void HistoryFilterBar::_openPeriodSheet() {
  const AppLocalizations& l = textsAt(this);
  QList<ActionSheetItem> items;
  for (HistoryPeriod p : kHistoryPeriods) {
    ActionSheetItem item;
    item.label = historyPeriodLabel(l, p);
    // The enumeration value travels as an int and is cast back in the closing handler below.
    item.value = int(p);
    item.key = QStringLiteral("history-period-option-") + historyPeriodName(p);
    item.selected = p == _in.filter.period;
    items << item;
  }
  QkRoute* route = showActionSheet(this, l.historyCancel(), items, l.historyPeriod());
  route->onClosed(_life.guard([this](std::optional<QVariant> v) {
    // No value means the sheet was closed without a choice, and the period stays as it is.
    if (v) choosePeriod(HistoryPeriod(v->toInt()));
  }));
}

QkRoute* HistoryFilterBar::openSymbolChoice() {
  const AppLocalizations& l = textsAt(this);
  const QString current = _in.filter.symbol;
  const QStringList symbols = _in.symbols;
  std::optional<int> selected;
  // Row 0 is "all symbols", so the symbol at index 2 is row 3. A current symbol that is missing
  // from the list leaves no row selected.
  if (current.isEmpty()) selected = 0;
  else if (const qsizetype i = symbols.indexOf(current); i >= 0) selected = int(i) + 1;
  const QString all = l.historyAllSymbols();
  auto route = std::make_shared<QPointer<QkRoute>>();
  *route = showQkDialog(this, [route, symbols, all, selected](QWidget* parent) -> QWidget* {
    QList<QkMenuItem> items;
    QkMenuItem first;
    first.label = all;
    // Closing with an empty string is a real answer, all symbols; it differs from closing with no
    // value, which the handler below ignores.
    first.onTap = [route] {
      if (*route) (*route)->close(QString());
    };
    items << first;
    for (const QString& s : symbols) {
      QkMenuItem item;
      item.label = s;
      item.onTap = [route, s] {
        if (*route) (*route)->close(s);
      };
      items << item;
    }
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("history-symbol-choice"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* menu = new QkMenu(44, items, selected, scroll);
    scroll->setWidget(menu);
    // 44 px a row plus 8, up to 480: five symbols make six rows and 272 px, while eleven rows
    // would need 492 and scroll instead.
    scroll->setFixedSize(320, std::min(480, int(44 * items.size()) + 8));
    return scroll;
  });
  // The closing handler works on these copies alone and needs no lifetime guard.
  const HistoryFilter filter = _in.filter;
  auto onFilter = _in.onFilter;
  (*route)->onClosed([filter, onFilter](std::optional<QVariant> v) {
    if (!v) return;
    const QString answer = v->toString();
    // Picking the symbol already in use sends nothing.
    if (answer != filter.symbol && onFilter) onFilter(filter.withSymbol(answer));
  });
  return *route;
}

void HistoryFilterBar::_openExportMenu(QWidget* button) {
  const QString label = historyExportLabel(textsAt(this), _in.view);
  auto onExport = _in.onExport;
  // One 44-px row in the menu's 6-px panel.
  const QSize size(220, 44 + 2 * 6);
  QMenu* popup = openQkPopup(
      button,
      [label, onExport, size](std::function<void()> close, QWidget* parent) -> QWidget* {
        QkMenuItem item;
        item.label = label;
        item.onTap = [close, onExport] {
          // Copied out first because `close` may destroy the menu and this lambda with its
          // captures. The export then starts with the popup already closed.
          const auto run = onExport;
          close();
          if (run) run();
        };
        auto* menu = new QkMenu(44, {item}, std::nullopt, parent);
        menu->setObjectName(QStringLiteral("history-export-menu"));
        menu->setAccessibleName(label);
        menu->setFixedSize(size);
        return menu;
      },
      [button](QSize shown) { return qkPopupBelowRightOf(button, shown, 4, 8); },
      QStringLiteral("history-export-popup"));
  popup->setAccessibleName(label);
}

}  // namespace qk
