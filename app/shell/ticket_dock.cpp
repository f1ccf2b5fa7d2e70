/*
 * Keeps one order ticket alive while it moves between a docked panel and a floating window. The
 * controller holds the builder, the symbol and the ticket; a panel asks for the ticket with its
 * own host widget and parks it again when the panel is destroyed. The docked panel follows the
 * controller's changed() signal, slides in or out, and releases the ticket once it is fully out.
 * The floating panel takes the ticket when it is constructed, and its position is shared by all
 * floating panels of the process.
 */
#include "shell/ticket_dock.h"
#include "l10n/texts_at.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_corner_clip.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "core/widgets/panel_slide.h"
#include "shell/shell_texts.h"

namespace qk {

namespace {

using namespace std::chrono_literals;


// Puts `ticket` as the only child of `host`, filling it.
void adoptInto(QWidget* ticket, QWidget* host) {
  // A null ticket is possible, since the builder's result is passed on unchecked.
  if (!ticket || !host) return;
  if (ticket->parentWidget() != host) ticket->setParent(host);
  // A ticket built with the host as its parent is not in its layout yet.
  if (auto* layout = host->layout(); layout && layout->indexOf(ticket) < 0) layout->addWidget(ticket);
  // setParent() hides a widget and park() hides the ticket too, so it has to be shown again.
  ticket->show();
}

}  // namespace

// ---- TicketDockController ----

TicketDockController::TicketDockController(Middle middle, QObject* parent)
    : QObject(parent), _middle(std::move(middle)) {}

// _parking has no parent, so nothing else deletes it. A ticket parked there goes with it.
TicketDockController::~TicketDockController() {
  _dropTicket();
  delete _parking;
}

// Asking for the symbol that is already open changes nothing, and the new builder is ignored. Any
// other call starts a new slot, even for the same symbol after close(), so the next ticket()
// builds afresh.
void TicketDockController::show(const QString& symbol, Builder builder) {
  if (_open && _symbol == symbol) return;
  _builder = std::move(builder);
  _symbol = symbol;
  _open = true;
  ++_slot;
  emit changed();
}

// The ticket and its builder stay, so that the panel still has content while it slides out;
// release() drops them later.
void TicketDockController::close() {
  if (!_open) return;
  _open = false;
  emit changed();
}

// Does nothing if the dock was opened again in the meantime, or if it was already released. The
// second case also ends the chain of changed() and release() described at _settled().
void TicketDockController::release() {
  if (_open || !_builder) return;
  _builder = nullptr;
  _symbol.reset();
  _dropTicket();
  emit changed();
}

void TicketDockController::_dropTicket() {
  if (_ticket) {
    _ticket->hide();
    _ticket->deleteLater();
  }
  _ticket = nullptr;
  _builtSlot = -1;
}

// Builds lazily, at most one ticket for each slot, and otherwise moves the existing one into
// `host`. If the ticket was built for slot 4 and show() has made it 5, the old one is dropped and
// the builder runs again. Returns null when nothing has been shown or after release().
QWidget* TicketDockController::ticket(QWidget* host) {
  if (!_builder) return nullptr;
  if (_ticket && _builtSlot != _slot) _dropTicket();
  if (!_ticket) {
    _ticket = _builder(host, *this);
    _builtSlot = _slot;
    if (_ticket) _ticket->setObjectName(_ticket->objectName().isEmpty() ? QStringLiteral("ticket-dock-slot")
                                                                         : _ticket->objectName());
  }
  adoptInto(_ticket, host);
  return _ticket;
}

// Saves the ticket from being deleted along with a host that is going away. If another panel has
// already taken the ticket, it is no longer inside `host` and must stay where it is, hence the
// ancestor check.
void TicketDockController::park(QWidget* host) {
  if (!_ticket || !host) return;
  if (_ticket != host && !host->isAncestorOf(_ticket)) return;
  if (!_parking) {
    _parking = new QWidget;
    _parking->setObjectName(QStringLiteral("ticket-parking"));
    _parking->hide();
  }
  _ticket->hide();
  _ticket->setParent(_parking);
}

// ---- DockedTicketPanel ----

DockedTicketPanel::DockedTicketPanel(TicketDockController& dock, Clock* clock, QWidget* parent)
    : QWidget(parent), _dock(&dock) {
  setObjectName(QStringLiteral("ticket-dock"));
  _slide = new PanelSlide(clock ? *clock : Clock::system(), 0, this);
  _content = new QWidget(this);
  _content->setObjectName(QStringLiteral("ticket-dock-content"));
  auto* layout = new QVBoxLayout(_content);
  // The 1 px left margin leaves room for the divider that paintEvent() draws.
  layout->setContentsMargins(1, 0, 0, 0);
  // The overlay shadow falls on the chart beside the ticket. Drawing it
  // costs a blur of the whole panel on every frame, so it is left off while
  // the panel slides and comes back once it rests.
  _shadow = new QkOverlayShadowEffect(this);
  setGraphicsEffect(_shadow);
  connect(_slide, &PanelSlide::ticked, this, [this] {
    _shadow->setEnabled(!_slide->isRunning());
    _place();
    emit shownWidthChanged();
  });
  connect(_slide, &PanelSlide::finished, this, [this] {
    _shadow->setEnabled(true);
    _settled();
  });
  connect(&dock, &TicketDockController::changed, this, [this] { _follow(); });
  // Picks up a dock that was already open before this panel existed; the slide then starts from 0.
  _follow();
}

// Runs before QWidget deletes the children; without parking, the ticket would be destroyed with
// _content.
DockedTicketPanel::~DockedTicketPanel() {
  if (_dock) _dock->park(_content);
}

// The slide's value is the share of the panel that shows: 0.5 gives half of kWidth. The panel only
// reports this width, through shownWidthChanged(), and does not resize itself here.
int DockedTicketPanel::shownWidth() const { return int(std::lround(kWidth * _slide->value())); }

bool DockedTicketPanel::isSliding() const { return _slide->isRunning(); }

// Brings the slide in line with the dock. A closed dock whose panel is already fully out has no
// slide to wait for, so it goes straight to _settled().
void DockedTicketPanel::_follow() {
  if (!_dock) return;
  if (_dock->isOpen()) {
    // Called on each change, not just on opening, because a new symbol needs its new ticket in
    // place of the old one.
    _dock->ticket(_content);
    _slide->moveTo(1, QkMotion::of(this, 240ms), QEasingCurve::OutCubic);
    _shadow->setEnabled(!_slide->isRunning());
  } else if (_slide->value() > 0) {
    _slide->moveTo(0, QkMotion::of(this, 200ms), QEasingCurve::InCubic);
    _shadow->setEnabled(!_slide->isRunning());
  } else {
    _settled();
  }
}

// Passes only when the dock is closed and the panel fully out. The release waits for the event
// loop because this can run inside the controller's changed() signal, and release() emits that
// signal again. That second round comes back here and queues one more release(), which finds no
// builder and stops.
void DockedTicketPanel::_settled() {
  if (!_dock || _dock->isOpen() || _slide->value() > 0) return;
  QTimer::singleShot(0, this, [this] {
    if (_dock) _dock->release();
  });
}

// The content keeps its full width during the slide, so the ticket is not laid out again at each
// step; only the height follows the panel.
void DockedTicketPanel::_place() {
  // Anchored at its left edge and clipped: the ticket is revealed from its
  // left side as the panel widens from the window's right edge.
  _content->setGeometry(0, 0, kWidth, height());
  update();
}

void DockedTicketPanel::resizeEvent(QResizeEvent*) { _place(); }

void DockedTicketPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::overlay));
  p.fillRect(QRect(0, 0, 1, height()), QkStyleContext::color(this, QkColorRole::divider));
}

// ---- FloatingTicketSpot ----

double& FloatingTicketSpot::fromRight() {
  static double v = 8;
  return v;
}
double& FloatingTicketSpot::fromTop() {
  static double v = 8;
  return v;
}

// ---- FloatingTicketPanel ----

namespace {

// Only paints the handle; the panel's event filter does the dragging.
class Grip : public QWidget {
 public:
  explicit Grip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ticket-floating-grip"));
    setCursor(Qt::OpenHandCursor);
    setFixedHeight(FloatingTicketPanel::kGrip);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::color(this, QkColorRole::borderStrong));
    p.drawRoundedRect(QRectF((width() - 38) / 2.0, (height() - 4) / 2.0, 38, 4), 2, 2);
  }
};

}  // namespace

FloatingTicketPanel::FloatingTicketPanel(TicketDockController& dock, QWidget* chartPane)
    : QWidget(chartPane), _dock(&dock) {
  setObjectName(QStringLiteral("ticket-floating"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 0, 1, 1);
  column->setSpacing(0);
  _grip = new Grip(this);
  _grip->installEventFilter(this);
  column->addWidget(_grip);
  // On a short chart area the ticket scrolls here: its edges fade where
  // more lies beyond, so no line is cut hard at the window's bottom edge.
  auto* body = new QkScrollEdgeFades(Qt::Vertical, QStringLiteral("ticket-floating-body"), this);
  _scroll = body->controller();
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->setObjectName(QStringLiteral("ticket-floating-scroll"));
  _holder = new QWidget;
  _holder->setObjectName(QStringLiteral("ticket-floating-holder"));
  auto* holderLayout = new QVBoxLayout(_holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  body->setContent(_holder);
  column->addWidget(body, 1);
  // The ticket under the grip is clipped to the window's rounded corners
  // (12, less the 1 px border).
  qkClipToCorners(body, 11, false);
  // The pane's resizes have to be seen here, since the window's size and position depend on it.
  if (chartPane) chartPane->installEventFilter(this);
  _retranslate();
  followShellTexts(this, [this] { _retranslate(); });
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  dock.ticket(_holder);
  _place();
  show();
  raise();
}

FloatingTicketPanel::~FloatingTicketPanel() {
  if (_dock) _dock->park(_holder);
}

void FloatingTicketPanel::_retranslate() {
  _grip->setAccessibleName(textsAt(this).shellMoveOrderWindow());
}

// Leaves 16 px of the area free in each direction until the maximum size is reached. In an area
// 200 px wide, if kMaxWidth allows it, w is 184; a stored distance of 8 gives x = 200 - 184 - 8 =
// 8, and one of 50 is limited to 16, so x = 0. The stored spot is not changed, so the window
// returns to it when the area grows.
QRect FloatingTicketPanel::windowRect(QSize area) {
  const double a = area.width();
  const double b = area.height();
  const double w = std::clamp(a - 16, 0.0, double(kMaxWidth));
  const double h = std::clamp(b - 16, 0.0, double(kMaxHeight));
  const double right = std::clamp(FloatingTicketSpot::fromRight(), 0.0, std::max(0.0, a - w));
  const double top = std::clamp(FloatingTicketSpot::fromTop(), 0.0, std::max(0.0, b - h));
  return QRect(int(std::lround(a - w - right)), int(std::lround(top)), int(std::lround(w)), int(std::lround(h)));
}

void FloatingTicketPanel::_place() {
  QWidget* pane = parentWidget();
  if (!pane) return;
  const QRect r = windowRect(pane->size());
  setGeometry(r);
  // The holder fills the space below the grip, less the 1 px bottom margin, but never gets lower
  // than the ticket's minimum; on a short pane it is then taller than the view and scrolls.
  _holder->setMinimumHeight(std::max(r.height() - kGrip - 1, kMinTicketHeight));
}

void FloatingTicketPanel::dragBy(double dx, double dy) {
  QWidget* pane = parentWidget();
  if (!pane) return;
  const QRect r = windowRect(pane->size());
  // QRect::right() is x + width - 1, hence the extra 1: in a 1000 px pane, x = 692 and width 300
  // give 1000 - 991 - 1 = 8. Starting from the shown position, not the stored one, makes the
  // window move at once even if the stored spot had been limited.
  const double shownRight = pane->width() - r.right() - 1;
  const double w = r.width();
  const double h = r.height();
  // Moving right lowers the distance from the right edge, so dx is subtracted: dragging by -20
  // turns 8 into 28.
  FloatingTicketSpot::fromRight() = std::clamp(shownRight - dx, 0.0, std::max(0.0, pane->width() - w));
  FloatingTicketSpot::fromTop() = std::clamp(r.top() + dy, 0.0, std::max(0.0, pane->height() - h));
  _place();
}

bool FloatingTicketPanel::eventFilter(QObject* watched, QEvent* event) {
  // Not consumed, so the pane still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
  if (watched == _grip) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::LeftButton) break;
        _dragging = true;
        _dragFrom = m->globalPosition();
        _grip->setCursor(Qt::ClosedHandCursor);
        return true;
      }
      case QEvent::MouseMove: {
        if (!_dragging) break;
        auto* m = static_cast<QMouseEvent*>(event);
        // Global coordinates are needed because the grip moves along with the window. _dragFrom
        // advances with each event, so dragBy() gets one step and not the distance since the
        // press.
        const QPointF d = m->globalPosition() - _dragFrom;
        _dragFrom = m->globalPosition();
        dragBy(d.x(), d.y());
        return true;
      }
      case QEvent::MouseButtonRelease:
        _dragging = false;
        _grip->setCursor(Qt::OpenHandCursor);
        return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FloatingTicketPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QkStyleContext::color(this, QkColorRole::divider), 1));
  p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
  // The half-pixel inset centres the 1 px border on whole pixels, which keeps its straight edges
  // sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace qk
