#include "shell/shell_toolbar.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <qcoro/qcorotask.h>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_chip.h"
#include "qk_ui/components/qk_focus_follow.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_toast_host.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "settings/view/order_sending_section.h"
#include "shell/shell_texts.h"
#include "trade/ticket/order_styles.h"

namespace qk {

namespace {

constexpr char32_t kIconNewOrder = 0xF45E;
constexpr double kChipHeight = 24;
constexpr double kChipPad = 10;
constexpr double kIconSize = 13;
constexpr double kIconGap = 5;

QkTextStyle chipText() { return QkText::ui(12, {.weight = 500}); }

// One style of the pill: its icon, then its short name.
class StyleChip : public QkChip {
 public:
  StyleChip(OrderStyle style, const QString& text, bool selected, QWidget* parent)
      : QkChip(text, parent), _style(style), _text(text) {
    setObjectName(QStringLiteral("toolbar-order-style-") + orderStyleText(style));
    setCursor(Qt::PointingHandCursor);
    // Each style is a Tab stop of its own, ringed inside its pill; a click
    // chooses it without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    qkRingOnFocus(this, kChipHeight / 2, -2);
    set(text, selected, true);
  }
  // New words or selection; the chip stays, so a press on it survives.
  void set(const QString& text, bool selected, bool recolour = false) {
    if (text != _text) {
      _text = text;
      setLabel(text);
    }
    if (selected != isSelected() || recolour || !_icon) {
      setSelected(selected);
      // The icon takes its colour when made.
      if (_icon) {
        _icon->hide();
        _icon->deleteLater();
      }
      const QkColorRole role = selected ? QkColorRole::textPrimary : QkColorRole::textSecondary;
      _icon = new QuickStyleIcon(_style, kIconSize, QkStyleContext::color(this, role).rgba(), this);
      _icon->move(int(kChipPad), int((kChipHeight - kIconSize) / 2));
      _icon->show();
    }
    setFixedSize(sizeHint());
    update();
  }
  QSize sizeHint() const override {
    return {int(std::ceil(2 * kChipPad + kIconSize + kIconGap + chipText().width(_text))), int(kChipHeight)};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Enter and Space choose the style, as a click does.
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && !(e->modifiers() & ~Qt::KeypadModifier)) {
      e->accept();
      if (!e->isAutoRepeat()) activate();
      return;
    }
    QkChip::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    const double r = box.height() / 2;
    if (isSelected()) {
      qkPaintBoxShadows(p, box, r, t.chipShadow());
      p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
      p.setBrush(t.color(QkColorRole::bg));
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    }
    const QColor c = t.color(isSelected() ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    chipText().drawIn(p, box.adjusted(kChipPad + kIconSize + kIconGap, 0, -kChipPad, 0), _text, c, Qt::AlignLeft);
  }

 private:
  OrderStyle _style;
  QString _text;
  QPointer<QuickStyleIcon> _icon;
};

// The raised pill the chips sit in.
class StylePill : public QWidget {
 public:
  explicit StylePill(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("toolbar-order-style-pill")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::color(this, QkColorRole::surfaceRaised));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
};


// The toolbar's middle: scrolls sideways (wheel, or the kit's thin thumb
// along its bottom) and, when too narrow, ends at the last item it shows
// whole, so no tool is cut in half at its end.
class ToolbarMiddle : public QScrollArea {
 public:
  explicit ToolbarMiddle(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _thumb = new QkScrollThumb(Qt::Horizontal, horizontalScrollBar(), this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { fit(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fit(); });
  }
  void watch(QWidget* content) { content->installEventFilter(this); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    fit();
  }
  void wheelEvent(QWheelEvent* e) override {
    QScrollBar* bar = horizontalScrollBar();
    const QPoint d = e->angleDelta();
    const int step = d.x() != 0 ? d.x() : d.y();
    if (bar->maximum() <= 0 || step == 0) return QScrollArea::wheelEvent(e);
    bar->setValue(bar->value() - step / 2);
    e->accept();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) fit();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  // The view's right margin that makes it end at a whole item.
  void fit() {
    _thumb->setGeometry(QkScrollThumb::stripFor(Qt::Horizontal, rect()));
    _thumb->raise();
    QWidget* content = widget();
    const int full = width();
    int end = full;
    // Whether the tools need more than the whole middle, whatever the view's
    // present margin.
    const int needed = content ? std::max(content->minimumSizeHint().width(), content->minimumWidth()) : 0;
    if (content && needed > full) {
      const int from = horizontalScrollBar()->value();
      int best = 0;
      for (QWidget* w : content->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(content) || w->width() <= 0) continue;
        bool leaf = true;
        for (QObject* c : w->children())
          if (c->isWidgetType() && static_cast<QWidget*>(c)->isVisibleTo(content)) leaf = false;
        if (!leaf) continue;
        const int right = w->mapTo(content, QPoint(w->width(), 0)).x() - from;
        if (right <= full && right > best) best = right;
      }
      if (best > 0) end = best;
    }
    if (end != _end) {
      _end = end;
      setViewportMargins(0, 0, full - end, 0);
      // The content and the range follow the view's new width (after the
      // layout pass under way).
      QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    update();
  }
  QkScrollThumb* _thumb;
  int _end = -1;
};

}  // namespace

void showShellNotice(const QWidget* place, const QString& text, const QString& key) {
  QkToastHost* host = QkToastHost::of(place);
  if (!host) return;
  host->hideCurrent();
  QkToastSpec spec;
  spec.message = qkPlainSpans(text);
  spec.icon = QkGlyph::info;
  auto* toast = new QkToast(spec);
  toast->setObjectName(key);
  host->show(toast, {});
}

// ---- OrderStyleControl ----

// Made once: the label and the pill; a settings change updates the chips in
// place, making only those of styles newly offered.
OrderStyleControl::OrderStyleControl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toolbar-order-style"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _label = new QkTextView(QString(), QkText::ui(12), QkColorRole::textSecondary, this);
  _label->setObjectName(QStringLiteral("toolbar-order-style-label"));
  _label->setMode(QkTextView::Mode::singleLine);
  row->addWidget(_label, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  _pill = new StylePill(this);
  _chips = new QHBoxLayout(_pill);
  _chips->setContentsMargins(2, 2, 2, 2);
  _chips->setSpacing(2);
  row->addWidget(_pill, 0, Qt::AlignVCenter);
  followShellTexts(this, [this] { _rebuild(); });
  qkOnThemeChange(this, [this] { _rebuild(true); });
  _rebuild();
}

void OrderStyleControl::_rebuild(bool recolour) {
  SettingsController* settings = SettingsScope::maybeOf(this);
  if (settings != _settings) {
    if (_settings) disconnect(_settings, nullptr, this, nullptr);
    _settings = settings;
    if (settings) connect(settings, &SettingsController::changed, this, [this] { _rebuild(); });
  }
  setVisible(settings != nullptr);
  _styles = settings ? pickableStyles(settings->accountSettings().value_or(AccountSettingsValue())) : QList<OrderStyle>{};
  const AppLocalizations& l = textsAt(this);
  _label->setText(l.orderSendingCardsLabel());
  _pill->setAccessibleName(l.orderSendingCardsLabel());
  const OrderStyle current = settings ? settings->orderStyle() : OrderStyle{};
  QHash<int, QPointer<QWidget>> kept;
  for (OrderStyle style : _styles) {
    QPointer<QWidget> chip = _chipOf.take(int(style));
    const QString text = orderStyleShortName(l, style);
    if (chip) {
      static_cast<StyleChip*>(chip.data())->set(text, style == current, recolour);
    } else {
      auto* made = new StyleChip(style, text, style == current, _pill);
      made->setOnTap([this, style] { choose(style); });
      chip = made;
    }
    kept.insert(int(style), chip);
    // Taken out and put back in order; the widget itself stays.
    _chips->removeWidget(chip);
    _chips->addWidget(chip);
    chip->show();
  }
  for (const QPointer<QWidget>& gone : std::as_const(_chipOf)) {
    if (!gone) continue;
    gone->hide();
    _chips->removeWidget(gone);
    gone->deleteLater();
  }
  _chipOf = std::move(kept);
}

void OrderStyleControl::choose(OrderStyle style) {
  SettingsController* settings = _settings;
  if (!settings || settings->orderStyle() == style) return;
  const QkLifeToken life = _life.token();
  [](OrderStyleControl* self, QkLifeToken life, SettingsController* settings,
     OrderStyle style) -> QCoro::Task<void> {
    const std::optional<SettingsSave> outcome = co_await chooseOrderStyle(self, *settings, style);
    // A failed save is told while the control still shows.
    if (!life || !outcome || *outcome == SettingsSave::saved) co_return;
    showShellNotice(self, settingsSaveSentence(self, *outcome), QStringLiteral("toolbar-order-style-failed"));
  }(this, life, settings, style);
}

// ---- ShellToolbar ----

ShellToolbar::ShellToolbar(std::function<void()> onNewOrder, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shell-toolbar"));
  setFixedHeight(44);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 1);
  row->setSpacing(0);
  _newOrder = new QkButton(QString(), QkButtonVariant::primary, this);
  _newOrder->setObjectName(QStringLiteral("new-order-button"));
  _newOrder->setHeight(32);
  _newOrder->setIcon(kIconNewOrder);
  _newOrder->setKeyCap(QStringLiteral("F9"));
  _newOrder->setOnPressed(std::move(onNewOrder));
  row->addWidget(_newOrder, 0, Qt::AlignVCenter);
  row->addSpacing(10);
  // The middle takes the free width and scrolls sideways when too narrow
  // for the chart's tools, so they never squeeze into each other.
  auto* middleArea = new ToolbarMiddle(this);
  _middle = middleArea;
  _middle->setFocusPolicy(Qt::NoFocus);  // its controls are the stops
  _middle->setObjectName(QStringLiteral("toolbar-middle"));
  _middle->setFrameShape(QFrame::NoFrame);
  _middle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _middle->setWidgetResizable(true);
  _middle->setAutoFillBackground(false);
  _middle->viewport()->setAutoFillBackground(false);
  _middle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("toolbar-middle-content"));
  holder->setAutoFillBackground(false);
  auto* middle = new QHBoxLayout(holder);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  _chartSlot = new QWidget(holder);
  _chartSlot->setObjectName(QStringLiteral("toolbar-chart-slot"));
  auto* chart = new QHBoxLayout(_chartSlot);
  chart->setContentsMargins(0, 0, 0, 0);
  middle->addWidget(_chartSlot, 0, Qt::AlignVCenter);
  middle->addStretch(1);
  _middle->setWidget(holder);
  middleArea->watch(holder);
  // On the bar's own surface (the scroll area fills its content otherwise).
  holder->setAutoFillBackground(false);
  _middle->viewport()->setAutoFillBackground(false);
  row->addWidget(_middle, 1);
  // Shown once the chart panel places its tools in it.
  _chartSlot->hide();
  row->addSpacing(10);
  _styleSlot = new QWidget(this);
  _styleSlot->setObjectName(QStringLiteral("toolbar-order-style-slot"));
  auto* slot = new QHBoxLayout(_styleSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  _style = new OrderStyleControl(_styleSlot);
  slot->addWidget(_style);
  // Never squeezed: the middle gives way first.
  _styleSlot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(_styleSlot, 0, Qt::AlignVCenter);
  _retranslate();
  followShellTexts(this, [this] { _retranslate(); });
}

void ShellToolbar::_retranslate() { _newOrder->setLabel(textsAt(this).shellMenuNewOrder()); }

void ShellToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::surface));
  p.fillRect(QRect(0, height() - 1, width(), 1), QkStyleContext::color(this, QkColorRole::divider));
}

}  // namespace qk
