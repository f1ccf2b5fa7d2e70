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
#include "l10n/texts_at.h"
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

namespace qk {

namespace {

constexpr char32_t kChevronDown = 0xF1F5;
constexpr char32_t kStatements = 0xF2D3;  // file-text

// A box showing a value and a downward chevron; one button for assistive
// technology, named "caption: value".
class SelectButton : public QkPressable {
 public:
  SelectButton(const QString& caption, const QString& value, bool numeric, double height,
               std::function<void()> onTap, QWidget* parent)
      : QkPressable(parent), _value(value), _numeric(numeric), _height(height), _onTap(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(textsAt(parent).historySelectLabel(caption, value));
    setCursor(Qt::PointingHandCursor);
  }
  QString value() const { return _value; }
  QSize sizeHint() const override { return {160, int(_height)}; }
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
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QkStyleContext::color(this, hasFocus() ? QkColorRole::accent : QkColorRole::divider), 1));
    p.setBrush(QkStyleContext::color(this, isHovered() ? QkColorRole::surfaceRaised : QkColorRole::surface));
    p.drawRoundedRect(box, 6, 6);
    const QkTextStyle style = _numeric ? QkText::num(13) : QkText::ui(13);
    p.setFont(style.font);
    p.setPen(QkStyleContext::color(this, QkColorRole::textPrimary));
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

}  // namespace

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

QString historyRangeText(const HistoryFilter& f) {
  if (f.period != HistoryPeriod::custom || !f.hasCustomDates()) return {};
  return formatHistoryDate(*f.customFrom) + QStringLiteral(" \u2013 ") + formatHistoryDate(*f.customTo);
}

HistoryFilterBar::HistoryFilterBar(HistoryFilterBarInputs in, QWidget* parent) : QWidget(parent), _in(std::move(in)) {
  setObjectName(QStringLiteral("history-filter-bar"));
  _build();
}

QWidget* HistoryFilterBar::_viewSwitch(double height) {
  const AppLocalizations& l = textsAt(this);
  const bool demo = PublicDemoScope::isOn(this);
  QList<QkSegment> segments{{l.historyViewPositions()}, {l.historyViewDeals()}};
  QStringList keys{QStringLiteral("history-view-positions"), QStringLiteral("history-view-deals")};
  QList<HistoryView> views{HistoryView::positions, HistoryView::deals};
  if (!demo) {
    segments << QkSegment{l.historyViewMoney()};
    keys << QStringLiteral("history-view-money");
    views << HistoryView::money;
  }
  auto* s = new QkSegmented(segments, this);
  s->setObjectName(QStringLiteral("history-view"));
  s->setKeys(keys);
  s->setSegmentHeight(height);
  s->setSelected(std::max(0, int(views.indexOf(_in.view))));
  auto onView = _in.onView;
  s->setOnChanged([onView, views](int i) {
    if (onView && i >= 0 && i < views.size()) onView(views[i]);
  });
  return s;
}

QWidget* HistoryFilterBar::_periodSwitch() {
  const AppLocalizations& l = textsAt(this);
  QList<QkSegment> segments;
  QStringList keys;
  for (HistoryPeriod p : kHistoryPeriods) {
    segments << QkSegment{historyPeriodLabel(l, p)};
    keys << QStringLiteral("history-period-") + historyPeriodName(p);
  }
  auto* s = new QkSegmented(segments, this);
  s->setObjectName(QStringLiteral("history-period"));
  s->setKeys(keys);
  s->setSemanticLabel(l.historyPeriod());
  s->setSegmentHeight(32);
  s->setSelected(int(_in.filter.period));
  QPointer<HistoryFilterBar> self(this);
  s->setOnChanged([self](int i) {
    if (self) self->choosePeriod(kHistoryPeriods[std::clamp(i, 0, 4)]);
  });
  return s;
}

QWidget* HistoryFilterBar::_symbolControl(double height) {
  const AppLocalizations& l = textsAt(this);
  if (_in.view == HistoryView::money) {
    auto* t = new QkTextView(l.historyMoneyNoSymbol(), QkText::ui(13), QkColorRole::textSecondary, this);
    t->setObjectName(QStringLiteral("history-money-no-symbol"));
    t->setMode(QkTextView::Mode::elide);
    t->setFixedHeight(int(height));
    return t;
  }
  QPointer<HistoryFilterBar> self(this);
  auto* b = new SelectButton(l.historySymbolFilter(), _in.filter.symbol.isEmpty() ? l.historyAllSymbols() : _in.filter.symbol,
                             false, height, [self] {
                               if (self) self->openSymbolChoice();
                             },
                             this);
  b->setObjectName(QStringLiteral("history-symbol"));
  return b;
}

QWidget* HistoryFilterBar::_exportButton(bool compact) {
  const AppLocalizations& l = textsAt(this);
  const QString label = historyExportLabel(l, _in.view);
  auto* b = new QkButton(_in.exporting && !compact ? l.historyExporting() : label, QkButtonVariant::secondary, this);
  b->setObjectName(QStringLiteral("history-export"));
  b->setIcon(QkGlyph::download);
  b->setHeight(compact ? 44 : 32);
  b->setBusy(_in.exporting);
  if (compact) {
    b->setIconOnly(true);
    b->setSemanticLabel(label);
    b->setToolTip(label);
  }
  QPointer<HistoryFilterBar> self(this);
  QPointer<QkButton> button(b);
  if (!_in.exporting) {
    auto onExport = _in.onExport;
    b->setOnPressed([self, button, compact, onExport] {
      if (!compact) {
        if (onExport) onExport();
      } else if (self && button) {
        self->_openExportMenu(button);
      }
    });
  }
  return b;
}

void HistoryFilterBar::_build() {
  const AppLocalizations& l = textsAt(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(_in.wide ? 12 : 16, 8, _in.wide ? 12 : 16, 8);
  col->setSpacing(8);
  if (_in.wide) {
    auto* views = _viewSwitch(32);
    auto* periods = _periodSwitch();
    QkTextView* range = nullptr;
    if (const QString r = historyRangeText(_in.filter); !r.isEmpty()) {
      range = new QkTextView(r, QkText::num(13), QkColorRole::textPrimary, this);
      range->setObjectName(QStringLiteral("history-custom-range"));
      range->setMode(QkTextView::Mode::singleLine);
    }
    auto* symbol = _symbolControl(32);
    symbol->setFixedWidth(180);
    auto* exportButton = _exportButton(false);
    QkButton* statements = nullptr;
    if (_in.onStatements) {
      statements = new QkButton(l.historyStatements(), QkButtonVariant::ghost, this);
      statements->setObjectName(QStringLiteral("history-statements"));
      statements->setIcon(kStatements);
      statements->setHeight(32);
      statements->setOnPressed(_in.onStatements);
    }
    const int width = parentWidget() ? parentWidget()->width() : 1400;
    _oneRow = width >= 1250 + (statements ? 130 : 0);
    auto* first = new QHBoxLayout();
    first->setSpacing(12);
    first->addWidget(views);
    first->addWidget(periods);
    if (range) first->addWidget(range);
    first->addStretch(1);
    if (_oneRow) {
      first->addWidget(symbol);
      first->addWidget(exportButton);
      if (statements) first->addWidget(statements);
      col->addLayout(first);
    } else {
      col->addLayout(first);
      auto* second = new QHBoxLayout();
      second->setSpacing(12);
      second->addWidget(symbol);
      second->addWidget(exportButton);
      if (statements) second->addWidget(statements);
      second->addStretch(1);
      col->addLayout(second);
    }
    return;
  }
  auto* views = _viewSwitch(44);
  static_cast<QkSegmented*>(views)->setFill(true);
  col->addWidget(views);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  const QString range = historyRangeText(_in.filter);
  QPointer<HistoryFilterBar> self(this);
  auto* period = new SelectButton(l.historyPeriod(), range.isEmpty() ? historyPeriodLabel(l, _in.filter.period) : range,
                                  !range.isEmpty(), 44, [self] {
                                    if (self) self->_openPeriodSheet();
                                  },
                                  this);
  period->setObjectName(QStringLiteral("history-period-select"));
  row->addWidget(period, 1);
  row->addWidget(_symbolControl(44), 1);
  row->addWidget(_exportButton(true));
  col->addLayout(row);
}

bool HistoryFilterBar::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }
int HistoryFilterBar::heightForWidth(int w) const {
  if (!layout()) return 0;
  return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
}
QSize HistoryFilterBar::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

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
  spec.first = QDate(today.year() - 5, 1, 1);
  spec.last = today;
  spec.current = today;
  if (_in.filter.hasCustomDates()) spec.proposal = std::make_pair(*_in.filter.customFrom, *_in.filter.customTo);
  // The platform's locale when it speaks the interface's language.
  const QLocale system = QLocale::system();
  const QLocale ui(l.localeName());
  spec.locale = system.language() == ui.language() ? system : ui;
  const HistoryFilter filter = _in.filter;
  auto onFilter = _in.onFilter;
  QWidget* window = this->window();
  const QSize size = HistoryDateRangePicker::sizeFor(window->size());
  auto route = std::make_shared<QPointer<QkRoute>>();
  *route = showQkDialog(this, [spec, filter, onFilter, size, route](QWidget* parent) -> QWidget* {
    auto* picker = new HistoryDateRangePicker(
        spec,
        [filter, onFilter, route](QDate from, QDate to) {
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
    item.value = int(p);
    item.key = QStringLiteral("history-period-option-") + historyPeriodName(p);
    item.selected = p == _in.filter.period;
    items << item;
  }
  QkRoute* route = showActionSheet(this, l.historyCancel(), items, l.historyPeriod());
  QPointer<HistoryFilterBar> self(this);
  route->onClosed([self](std::optional<QVariant> v) {
    if (self && v) self->choosePeriod(HistoryPeriod(v->toInt()));
  });
}

QkRoute* HistoryFilterBar::openSymbolChoice() {
  const AppLocalizations& l = textsAt(this);
  const QString current = _in.filter.symbol;
  const QStringList symbols = _in.symbols;
  std::optional<int> selected;
  if (current.isEmpty()) selected = 0;
  else if (const qsizetype i = symbols.indexOf(current); i >= 0) selected = int(i) + 1;
  const QString all = l.historyAllSymbols();
  auto route = std::make_shared<QPointer<QkRoute>>();
  *route = showQkDialog(this, [route, symbols, all, selected](QWidget* parent) -> QWidget* {
    QList<QkMenuItem> items;
    QkMenuItem first;
    first.label = all;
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
    scroll->setFixedSize(320, std::min(480, int(44 * items.size()) + 8));
    return scroll;
  });
  QPointer<HistoryFilterBar> self(this);
  const HistoryFilter filter = _in.filter;
  auto onFilter = _in.onFilter;
  (*route)->onClosed([filter, onFilter](std::optional<QVariant> v) {
    if (!v) return;
    const QString answer = v->toString();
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
