/*
 * Shows the settings of one indicator as a dialog or a sheet and edits them through an
 * IndicatorEditSession. The tabs work on that session; its changed signal leads to _sync, which
 * refreshes the numbers line, the shown tab and the OK button. OK commits and closes, while
 * leaving in another way cancels the session. Height changes go through _refit, since the route
 * places its content only once. showIndicatorSettings is the way in: it opens the session, picks
 * the form and ties the route to the chart's lifetime.
 */
#include "chart/indicator_settings/indicator_settings_window.h"

#include "chart/adapters/chart_adapter.h"
#include "chart/indicator_settings/indicator_number_text.h"
#include "chart/indicator_settings/indicator_popover.h"
#include "chart/indicator_settings/indicator_style_tab.h"
#include "chart/indicator_settings/indicator_tabs.h"
#include "chart/indicators/indicator_names.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qk {

namespace {

constexpr int kDialogWidth = 416;

// A small painted glyph: a close cross or a chevron (up or down).
class Glyph : public QWidget {
 public:
  enum class Kind { cross, chevronDown, chevronUp };
  Glyph(Kind kind, QWidget* parent) : QWidget(parent), _kind(kind) {
    // Clicks pass through to the pressable the glyph sits in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(14, 14);
  }
  void setKind(Kind kind) {
    _kind = kind;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QkStyleContext::color(this, QkColorRole::textSecondary), 1.5, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = QRectF(rect()).center();
    QPainterPath path;
    if (_kind == Kind::cross) {
      p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
      p.drawLine(c + QPointF(-4.5, 4.5), c + QPointF(4.5, -4.5));
      return;
    }
    // For the chevron pointing down dy is -2: the arms start 2 above the centre and the tip lies 2
    // below it. A dy of 2 mirrors this.
    const double dy = _kind == Kind::chevronDown ? -2 : 2;
    path.moveTo(c.x() - 4, c.y() + dy);
    path.lineTo(c.x(), c.y() - dy);
    path.lineTo(c.x() + 4, c.y() + dy);
    p.drawPath(path);
  }

 private:
  Kind _kind;
};

// The tab area: as tall as the shown tab, scrolling when the window caps it.
class TabScroll : public QScrollArea {
 public:
  explicit TabScroll(QWidget* parent) : QScrollArea(parent) {
    setObjectName("indicator-tab-scroll");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
  }
  // Asks for the content's full height in place of QScrollArea's own bounded hint, so the window
  // can grow with the tab. Without content the size is (-1, -1), which layouts read as no
  // preference.
  QSize sizeHint() const override {
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    return {content.width(), content.height()};
  }
  // The low minimum lets the layout shrink this area when the window's height is capped; the rest
  // is reached by scrolling.
  QSize minimumSizeHint() const override { return {0, 48}; }
  // Runs when the shown tab's size changed (a level added or removed).
  std::function<void()> onContentResized;

 protected:
  bool viewportEvent(QEvent* event) override {
    // The tab's new size reaches the viewport, not the window's layout.
    if (event->type() == QEvent::LayoutRequest) {
      // updateGeometry informs the layout around this area; the callback lets the window change
      // its own height as well.
      updateGeometry();
      if (onContentResized) onContentResized();
    }
    return QScrollArea::viewportEvent(event);
  }
};

}  // namespace

// The shorter side decides: 1200 by 599 gives a sheet, 600 by 600 a dialog.
bool indicatorSettingsAsSheet(QSize window) { return std::min(window.width(), window.height()) < 600; }

IndicatorSettingsWindow::IndicatorSettingsWindow(std::unique_ptr<IndicatorEditSession> session,
                                                 QString symbol, QString timeframeText, bool sheet,
                                                 QWidget* parent)
    : QWidget(parent),
      _session(std::move(session)),
      _symbol(std::move(symbol)),
      _timeframeText(std::move(timeframeText)),
      _sheet(sheet) {
  setObjectName("indicator-settings-window");
  setIndicatorMetrics(this, {sheet});
  setFocusPolicy(Qt::StrongFocus);
  if (!sheet) setFixedWidth(kDialogWidth);
  // An edit makes the "saved" note outdated, so the flag is cleared before _sync reads it.
  connect(_session.get(), &IndicatorEditSession::changed, this, [this] {
    _saved = false;
    _sync();
  });
  // The order matters: showTab needs the tab area and, through _sync, the labels and buttons that
  // _build creates.
  _build();
  showTab(Tab::inputs);
  qkBindTexts(this, [this](const AppLocalizations& l10n) { _applyTexts(l10n); });
}

void IndicatorSettingsWindow::_build() {
  const IndicatorMetrics m{_sheet};
  const AppLocalizations& l10n = textsAt(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  _title = new QkTextView(title(), QkText::ui(15, {.weight = 600}), QkColorRole::textPrimary, this);
  _title->setObjectName("indicator-window-title");
  _numbers = new QkTextView(numbersLine(), QkText::num(12), QkColorRole::textSecondary, this);
  _numbers->setObjectName("indicator-window-numbers");
  titles->addWidget(_title);
  titles->addWidget(_numbers);
  header->addLayout(titles, 1);
  _close = new IndicatorPressable([this] { _cancel(); }, l10n.indicatorWindowClose(), this);
  _close->setObjectName("indicator-window-close");
  _close->setFixedSize(m.closeSquare(), m.closeSquare());
  auto* closeIn = new QHBoxLayout(_close);
  closeIn->setContentsMargins(0, 0, 0, 0);
  closeIn->addWidget(new Glyph(Glyph::Kind::cross, _close), 0, Qt::AlignCenter);
  header->addWidget(_close, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* tabRow = new QHBoxLayout;
  tabRow->setSpacing(16);
  // The order must match the values of Tab, because _sync and paintEvent use int(_tab) as an index
  // into _tabs. _applyTexts repeats the same order for its labels.
  const std::pair<Tab, QString> tabs[] = {{Tab::inputs, l10n.indicatorTabInputs()},
                                          {Tab::style, l10n.indicatorTabStyle()},
                                          {Tab::visibility, l10n.indicatorTabVisibility()}};
  const char* keys[] = {"indicator-tab-inputs", "indicator-tab-style", "indicator-tab-visibility"};
  for (int i = 0; i < 3; ++i) {
    const Tab t = tabs[i].first;
    auto* p = new IndicatorPressable([this, t] { showTab(t); }, tabs[i].second, this);
    p->setObjectName(keys[i]);
    p->setFixedHeight(m.tabHeight());
    p->setProperty("tabText", tabs[i].second);
    auto* in = new QHBoxLayout(p);
    in->setContentsMargins(0, 0, 0, 0);
    in->addWidget(new QkTextView(tabs[i].second, QkText::ui(13, {.weight = 500}),
                                 QkColorRole::textSecondary, p),
                  0, Qt::AlignVCenter);
    tabRow->addWidget(p);
    _tabs << p;
  }
  tabRow->addStretch(1);
  column->addLayout(tabRow);

  auto* scroll = new TabScroll(this);
  // Queued and not run at once, because the call comes while the viewport is still handling its
  // event.
  scroll->onContentResized = [this] { _queueRefit(); };
  _tabArea = scroll;
  // The only row with stretch, so it takes the height that header, tabs and footer leave.
  column->addWidget(_tabArea, 1);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  _defaults = new IndicatorPressable([this] { _openDefaults(); }, l10n.indicatorDefaults(), this);
  _defaults->setObjectName("indicator-defaults");
  _defaults->setFixedHeight(m.buttonHeight());
  auto* defaultsIn = new QHBoxLayout(_defaults);
  defaultsIn->setContentsMargins(6, 0, 6, 0);
  defaultsIn->addWidget(new QkTextView(l10n.indicatorDefaults(), QkText::ui(13), QkColorRole::textPrimary, _defaults), 0, Qt::AlignVCenter);
  _defaultsGlyph = new Glyph(Glyph::Kind::chevronDown, _defaults);
  defaultsIn->addWidget(_defaultsGlyph, 0, Qt::AlignVCenter);
  footer->addWidget(_defaults);
  _savedNote = new QkTextView(l10n.indicatorSavedAsDefault(), QkText::ui(12), QkColorRole::textSecondary, this);
  _savedNote->setObjectName("indicator-saved");
  _savedNote->hide();
  footer->addWidget(_savedNote, 1, Qt::AlignVCenter);
  footer->addStretch(0);
  _cancelButton = new QkButton(l10n.indicatorWindowCancel(), QkButtonVariant::outlined, this);
  _cancelButton->setObjectName("indicator-window-cancel");
  _cancelButton->setHeight(m.buttonHeight());
  _cancelButton->setOnPressed([this] { _cancel(); });
  // No handler is set here; _sync gives the button one while the session can commit.
  _okButton = new QkButton(l10n.indicatorWindowOk(), QkButtonVariant::primary, this);
  _okButton->setObjectName("indicator-window-ok");
  _okButton->setHeight(m.buttonHeight());
  footer->addWidget(_cancelButton);
  footer->addWidget(_okButton);
  column->addLayout(footer);
}

// The defaults menu is closed because its item texts were fixed when it was built; opening it
// again builds it in the new language.
void IndicatorSettingsWindow::_applyTexts(const AppLocalizations& l10n) {
  // The same widgets take the new texts: what is typed, the focus and the
  // scroll position stay. The tabs follow by themselves.
  if (_defaultsPopover) _defaultsPopover->close();
  _title->setText(title());
  _numbers->setText(numbersLine());
  _close->setAccessibleName(l10n.indicatorWindowClose());
  const QString tabTexts[] = {l10n.indicatorTabInputs(), l10n.indicatorTabStyle(), l10n.indicatorTabVisibility()};
  for (int i = 0; i < _tabs.size() && i < 3; ++i) {
    _tabs[i]->setAccessibleName(tabTexts[i]);
    _tabs[i]->setProperty("tabText", tabTexts[i]);
    if (auto* text = _tabs[i]->findChild<QkTextView*>()) text->setText(tabTexts[i]);
  }
  _defaults->setAccessibleName(l10n.indicatorDefaults());
  if (auto* text = _defaults->findChild<QkTextView*>()) text->setText(l10n.indicatorDefaults());
  _savedNote->setText(l10n.indicatorSavedAsDefault());
  _cancelButton->setLabel(l10n.indicatorWindowCancel());
  _okButton->setLabel(l10n.indicatorWindowOk());
  _queueRefit();
}

void IndicatorSettingsWindow::_refit() {
  // The route places its content once; a new tab or new texts change the
  // height the window needs, so it places itself again the same way.
  auto* route = qobject_cast<QkRoute*>(parentWidget());
  // Only a route that has finished opening is touched, so the geometry is not changed in the
  // middle of its motion. Without a route as parent there is nothing to place against.
  if (!route || route->isClosing() || route->motion() != QkRoute::Motion::open) return;
  // The tab area does not pass its content's new size up by itself.
  if (_tabArea) _tabArea->updateGeometry();
  const QRect area = route->rect();
  // In an area 800 high, a hint of 500 gives a dialog top of 150 and a sheet top of 300.
  // QRect::bottom() is the last row inside, hence the + 1.
  const int h = std::min(sizeHint().height(), area.height());
  const int top = _sheet ? area.bottom() + 1 - h : area.top() + (area.height() - h) / 2;
  setGeometry(geometry().left(), top, width(), h);
}

// The session is disconnected first, so a changed signal from cancel() cannot reach _sync during
// destruction. The popover is closed while the glyph that its callback updates still exists.
// cancel() also runs here after a successful OK, so this relies on it leaving a committed session
// as it is.
IndicatorSettingsWindow::~IndicatorSettingsWindow() {
  // However the window goes, an edit that Ok did not keep is undone.
  disconnect(_session.get(), nullptr, this, nullptr);
  if (_defaultsPopover) _defaultsPopover->close();
  _session->cancel();
}

// The cap applies to the dialog only: in a parent 500 high it stops at 460. A sheet reports its
// full height and is limited to the route's area in _refit.
QSize IndicatorSettingsWindow::sizeHint() const {
  QSize s = QWidget::sizeHint();
  if (_sheet) return s;
  s.setWidth(kDialogWidth);
  // A dialog takes at most 92 % of the height it is shown in; the tab area scrolls.
  if (const QWidget* over = parentWidget()) s.setHeight(std::min(s.height(), int(over->height() * 0.92)));
  return s;
}

QString IndicatorSettingsWindow::title() const {
  const QString type = _session->initial().type;
  // A label equal to the type is taken to mean that no display name exists, so the schema's short
  // name is tried next and the type itself last.
  const QString label = indicatorLabel(textsAt(this), type);
  if (label != type) return label;
  const IndicatorSchema* schema = indicatorSchemaFor(type);
  return schema ? schema->shortName : type;
}

QString IndicatorSettingsWindow::numbersLine() const {
  return indicatorNumbersLine(textsAt(this), _session->current(), _symbol, _timeframeText);
}

// Each switch deletes the old tab and builds a new one on the same session, so an edit has to be
// in the session to survive the change of tab.
void IndicatorSettingsWindow::showTab(Tab tab) {
  _tab = tab;
  delete _tabContent;
  QWidget* content = nullptr;
  switch (tab) {
    case Tab::inputs:
      content = new IndicatorInputsTab(*_session, [this] { _ok(); }, !_sheet, this);
      break;
    case Tab::style: content = new IndicatorStyleTab(*_session, this); break;
    case Tab::visibility: content = new IndicatorVisibilityTab(*_session, this); break;
  }
  _tabContent = content;
  _tabArea->setWidget(content);
  content->setAutoFillBackground(false);
  // Values first, size second: _refit measures the tab after _sync has filled it.
  _sync();
  _refit();
}

// Brings what is visible in line with the session and the current tab. It runs on the session's
// changed signal, so an edit made from here would call it again.
void IndicatorSettingsWindow::_sync() {
  _numbers->setText(numbersLine());
  for (int i = 0; i < _tabs.size(); ++i) {
    const bool on = int(_tab) == i;
    _tabs[i]->setTicked(on);
    if (auto* text = _tabs[i]->findChild<QkTextView*>())
      text->setColorRole(on ? QkColorRole::textPrimary : QkColorRole::textSecondary);
  }
  // At most one of these casts fits, as a single tab exists at a time.
  if (auto* inputs = qobject_cast<IndicatorInputsTab*>(_tabContent)) inputs->sync();
  else if (auto* vis = qobject_cast<IndicatorVisibilityTab*>(_tabContent)) vis->sync();
  else if (auto* style = qobject_cast<IndicatorStyleTab*>(_tabContent)) style->sync();
  // An empty function takes the button's action away while the session cannot commit.
  _okButton->setOnPressed(_session->canCommit() ? std::function<void()>([this] { _ok(); })
                                                : std::function<void()>());
  _savedNote->setVisible(_saved);
  // The window paints the underline of the shown tab itself, so a change of tab needs a repaint.
  update();
}

// Several requests before the event loop runs again end in a single _refit.
void IndicatorSettingsWindow::_queueRefit() {
  if (_refitQueued) return;
  _refitQueued = true;
  // With this as context, Qt drops the call if the window is gone by then. The flag is cleared
  // before _refit, so a request made during it is queued anew.
  QTimer::singleShot(0, this, [this] {
    _refitQueued = false;
    _refit();
  });
}

// In a dialog the first number field gets the focus. In a sheet, or on a tab without such a field,
// the window takes it, so that Escape and Enter still arrive at keyPressEvent.
void IndicatorSettingsWindow::takeInitialFocus() {
  if (auto* inputs = qobject_cast<IndicatorInputsTab*>(_tabContent); inputs && !_sheet)
    if (IndicatorNumberField* first = inputs->firstField()) {
      first->edit()->setFocus(Qt::OtherFocusReason);
      return;
    }
  setFocus(Qt::OtherFocusReason);
}

void IndicatorSettingsWindow::_ok() {
  // A refused commit leaves the window open.
  if (_session->commit()) popOwnRoute(this);
}

void IndicatorSettingsWindow::_cancel() {
  _session->cancel();
  popOwnRoute(this);
}

void IndicatorSettingsWindow::_setDefaultsOpen(bool open) {
  _defaultsOpen = open;
  static_cast<Glyph*>(_defaultsGlyph)->setKind(open ? Glyph::Kind::chevronUp : Glyph::Kind::chevronDown);
}

// The chevron turns up here and down again in the popover's closing callback, whichever way the
// popover closes.
void IndicatorSettingsWindow::_openDefaults() {
  _setDefaultsOpen(true);
  const IndicatorMetrics m{_sheet};
  const AppLocalizations& l10n = textsAt(this);
  // Worked out once, when the menu opens: a session with issues, or one already finished, cannot
  // be saved as default.
  const bool canSave = !_session->finished() && _session->issues().isEmpty();
  _defaultsPopover = showIndicatorPopover(
      _defaults,
      [&](QWidget* parent) -> QWidget* {
        // This builder runs before showIndicatorPopover returns, so it may capture locals by
        // reference. The item handlers run later, which is why they capture only this.
        QList<QkMenuItem> items;
        items << QkMenuItem{.label = l10n.indicatorResetToStandard(), .onTap = _life.guard([this] {
                              if (_defaultsPopover) _defaultsPopover->close();
                              _session->resetToStandard();
                            })};
        items << QkMenuItem{.label = l10n.indicatorSaveAsDefault(),
                            .onTap =
                                _life.guard([this] {
                                  if (_defaultsPopover) _defaultsPopover->close();
                                  // The result arrives through a callback. Only a success sets
                                  // _saved, and _sync then shows the note until the next edit
                                  // hides it.
                                  _session->saveAsMyDefault(_life.guard([this](bool ok) {
                                    if (!ok) return;
                                    _saved = true;
                                    _sync();
                                  }));
                                }),
                            .enabled = canSave};
        // Disabled, so it serves as an explanation and not as a choice.
        items << QkMenuItem{.label = l10n.indicatorDefaultExplain(title()), .enabled = false};
        auto* menu = new QkMenu(m.buttonHeight(), items, std::nullopt, parent);
        menu->setObjectName("indicator-defaults-menu");
        return menu;
      },
      _life.guard([this](std::optional<QVariant>) { _setDefaultsOpen(false); }),
      false, 250);
}

void IndicatorSettingsWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    _cancel();
    e->accept();
    return;
  }
  // The walk goes from the focused widget up to the window. A QkPressable on the way sends the key
  // to the default handling, so it is not taken as OK.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // A focused button or target takes Enter itself.
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
      if (qobject_cast<QkPressable*>(w)) return QWidget::keyPressEvent(e);
    _ok();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void IndicatorSettingsWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(t.surfaceRaised));
  p.drawRoundedRect(rect(), _sheet ? 0 : 12, _sheet ? 0 : 12);
  // The shown tab's underline.
  if (int(_tab) < _tabs.size()) {
    // The tabs are laid out directly in the window, so their geometry is in its coordinates. A tab
    // whose last row is 29 gets a bar from 28 to 30, its bottom two rows.
    const QRect r = _tabs[int(_tab)]->geometry();
    p.setBrush(QColor::fromRgba(t.accentText));
    p.drawRect(QRectF(r.left(), r.bottom() - 1, r.width(), 2));
  }
}

QkRoute* showIndicatorSettings(QWidget* context, ChartAdapter& bridge, const QString& instanceId,
                               IndicatorDefaultsSaver defaults, const QString& symbol,
                               const QString& timeframeText, std::function<void()> closed) {
  auto session = IndicatorEditSession::open(bridge, std::move(defaults), instanceId);
  // closed runs here too, so a caller waiting for the end of the settings is told even when none
  // could be shown.
  if (!session) {
    if (closed) closed();
    return nullptr;
  }
  const bool sheet = indicatorSettingsAsSheet(context->window()->size());
  // std::function needs a copyable callable and a unique_ptr can only be moved, so the session
  // travels in a shared holder. build moves it out and must therefore run just once.
  auto shared = std::make_shared<std::unique_ptr<IndicatorEditSession>>(std::move(session));
  auto build = [shared, symbol, timeframeText, sheet](QWidget* parent) -> QWidget* {
    return new IndicatorSettingsWindow(std::move(*shared), symbol, timeframeText, sheet, parent);
  };
  QkRoute* route = sheet ? showQkSheet(context, build, {.isScrollControlled = true, .useSafeArea = true})
                         : showQkDialog(context, build, false);
  // The window exists only once the route has run build, so the focus is set afterwards.
  if (route)
    if (auto* w = route->findChild<IndicatorSettingsWindow*>()) w->takeInitialFocus();
  if (route && closed) route->onClosed([closed](std::optional<QVariant>) { closed(); });
  // A chart that goes away (its tile closed) takes its open settings with it.
  if (auto* chart = dynamic_cast<QObject*>(&bridge); route && chart) {
    QPointer<QkRoute> shown(route);
    // With the route as context, the connection ends when the route does; a route already closing
    // is not dismissed again.
    QObject::connect(chart, &QObject::destroyed, route, [shown] {
      if (shown && !shown->isClosing()) shown->dismiss();
    });
  }
  return route;
}

}  // namespace qk
