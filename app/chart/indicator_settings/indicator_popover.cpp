/*
 * Shows content in a raised panel placed by an anchor control, on a transparent layer that covers
 * the anchor's whole window. showIndicatorPopover creates the layer, builds the content and opens
 * it; _place then keeps layer and panel in step with window and anchor. The result callback runs
 * at most once: from close, with a value or none, or from the destructor when the popover goes
 * without being closed.
 */
#include "chart/indicator_settings/indicator_popover.h"

#include "chart/indicator_settings/indicator_controls.h"
#include "l10n/localization_scope.h"
#include "qk_ui/theme/qk_style_context.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qk {

namespace {

// The raised panel holding the content.
class PopoverFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    p.setPen(QPen(QColor::fromRgba(t.divider), 1));
    p.setBrush(QColor::fromRgba(t.surfaceRaised));
    // Half a pixel inward keeps the 1-pixel border inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

}  // namespace

IndicatorPopover::IndicatorPopover(QWidget* anchor, bool alignEnd, std::optional<int> width)
    : QWidget(anchor->window()), _anchor(anchor), _alignEnd(alignEnd), _width(width) {
  setObjectName("indicator-popover");
  // The content takes the size mode of the control it was opened from.
  setIndicatorMetrics(this, indicatorMetricsOf(anchor));
  // Placed on the window, it speaks the language of the control it was
  // opened from, and follows that language's changes while open.
  LocalizationScope::openedFrom(this, anchor);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(parentWidget()->rect());
  // Both are watched, since a resized window or a moved anchor changes where the panel belongs;
  // see eventFilter.
  parentWidget()->installEventFilter(this);
  anchor->installEventFilter(this);
  _frame = new PopoverFrame(this);
  auto* l = new QVBoxLayout(_frame);
  l->setContentsMargins(4, 4, 4, 4);
}

// Covers a window destroyed while the popover is open, so the opener still hears of the end.
IndicatorPopover::~IndicatorPopover() {
  if (!_closed && _onClosed) _onClosed(std::nullopt);
}

void IndicatorPopover::open(QWidget* content, Result onClosed) {
  _content = content;
  _onClosed = std::move(onClosed);
  _frame->layout()->addWidget(content);
  // Read before setFocus below moves the focus here, so that close can give it back.
  _focusBefore = QApplication::focusWidget();
  _place();
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
}

void IndicatorPopover::refit() { _place(); }

QRect IndicatorPopover::contentRect() const { return _frame->geometry(); }

void IndicatorPopover::setBottomInset(double inset) {
  _bottomInset = inset;
  _place();
}

void IndicatorPopover::_place() {
  // The anchor may have been deleted meanwhile; the panel then keeps its last place.
  if (!_anchor) return;
  setGeometry(parentWidget()->rect());
  const QRect a(_anchor->mapTo(parentWidget(), QPoint(0, 0)), _anchor->size());
  QSize want = _frame->sizeHint();
  if (_width) want.setWidth(*_width);
  const QRectF r = indicatorPopoverRect(a, want, size(), _bottomInset, _alignEnd);
  _frame->setGeometry(r.toRect());
}

// A second call does nothing. The callback is moved out and run last, when the layer is hidden and
// the focus is back; deleteLater keeps this object alive until control returns to the event loop.
void IndicatorPopover::close(std::optional<QVariant> value) {
  if (_closed) return;
  _closed = true;
  hide();
  if (_focusBefore) _focusBefore->setFocus(Qt::PopupFocusReason);
  Result done = std::move(_onClosed);
  deleteLater();
  if (done) done(value);
}

void IndicatorPopover::mousePressEvent(QMouseEvent* e) {
  // The press is accepted inside and outside the panel alike, so it does not reach the window
  // below.
  if (!_frame->geometry().contains(e->position().toPoint())) close();
  e->accept();
}

void IndicatorPopover::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();
    e->accept();
    return;
  }
  // Keys the content leaves stay in the popover.
  e->accept();
}

bool IndicatorPopover::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move) _place();
  return QWidget::eventFilter(watched, event);
}

IndicatorPopover* showIndicatorPopover(QWidget* anchor, const std::function<QWidget*(QWidget*)>& build,
                                       IndicatorPopover::Result onClosed, bool alignEnd,
                                       std::optional<int> width) {
  auto* popover = new IndicatorPopover(anchor, alignEnd, width);
  // build gets the popover as parent; open then moves the content into the panel through its
  // layout.
  popover->open(build(popover), std::move(onClosed));
  return popover;
}

IndicatorPopover* indicatorPopoverOf(const QWidget* widget) {
  for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
    if (auto* p = qobject_cast<IndicatorPopover*>(w)) return p;
  return nullptr;
}

}  // namespace qk
