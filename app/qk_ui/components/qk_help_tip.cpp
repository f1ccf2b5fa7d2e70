/*
 * Implements a help button and its popover, a child of the button's window so that it can lie over
 * everything there. Hover (through two timers), focus, taps and keys all end in _setShown(), which
 * closes a tip open elsewhere, records scroll positions and builds or hides the popover. While the
 * tip is shown, an application-wide event filter handles Escape, presses outside and moves of the
 * button's ancestors. After activation _pinned holds the tip open against the hover timer,
 * _dismissed stops hover from reopening it, and _restoreFocus remembers where the focus goes on
 * closing.
 */
#include "qk_ui/components/qk_help_tip.h"
#include "l10n/localization_scope.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {
constexpr double kLeftSpace = 4;
constexpr double kGlyphBox = 18;
constexpr double kPadH = 12, kPadV = 8;
constexpr double kMaxPopoverWidth = 320;

// The widget that held the focus last, kept so that a press which moves the
// focus onto a tip still knows where the focus was before it.
QPointer<QWidget>& lastFocus() {
  static QPointer<QWidget> last;
  static const bool tracking = [] {
    QObject::connect(qApp, &QApplication::focusChanged, qApp,
                     [](QWidget*, QWidget* now) { lastFocus() = now; });
    return true;
  }();
  (void)tracking;
  return last;
}

QPointer<QkHelpTip>& openRef() {
  static QPointer<QkHelpTip> open;
  return open;
}

bool isEscape(QEvent* e) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease &&
      e->type() != QEvent::ShortcutOverride)
    return false;
  return static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
}
}  // namespace

// The popover box: the message on the overlay colour, drawn in the window
// above everything else.
class QkHelpTipPopover : public QWidget {
 public:
  QkHelpTipPopover(QkHelpTip* owner, QWidget* host) : QWidget(host), _owner(owner) {
    setObjectName(QStringLiteral("qk-help-tip-popover"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setGraphicsEffect(new QkOverlayShadowEffect(this));
    _text = new QkTextView(owner->message(), kit::ui(12, 500, 1.4),
                           QkColorRole::textPrimary, this);
    _text->setMode(QkTextView::Mode::wrap);
  }
  QkTextView* text() const { return _text; }

  QSizeF sizeWithin(const QSizeF& limits) const {
    // The width comes first because the wrapped height depends on it: a text 400 px wide under a
    // limit of 320 gets a box of 320, leaving 296 for the lines, and the height is what those
    // lines need plus 16.
    const double w = std::clamp(_text->naturalWidth() + 2 * kPadH, 0.0, limits.width());
    const double h =
        std::clamp(_text->heightFor(std::max(0.0, w - 2 * kPadH)) + 2 * kPadV, 0.0, limits.height());
    return {std::ceil(w), std::ceil(h)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _text->setGeometry(QRectF(kPadH, kPadV, std::max(0.0, width() - 2 * kPadH),
                              std::max(0.0, height() - 2 * kPadV))
                           .toRect());
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
    p.setBrush(t.color(QkColorRole::overlay));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
  }
  // The popover is no child of the button, so it reports its own hover; otherwise the exit timer
  // could close it under the pointer.
  void enterEvent(QEnterEvent*) override {
    if (_owner) _owner->_enter(QkHelpTip::Part::popover);
  }
  void leaveEvent(QEvent*) override {
    if (_owner) _owner->_exit(QkHelpTip::Part::popover);
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (_owner && rect().contains(e->position().toPoint())) _owner->_dismiss();
  }

 private:
  QPointer<QkHelpTip> _owner;
  QkTextView* _text;
};

QkHelpTip::QkHelpTip(const QString& label, const QString& message, bool largeTarget,
                     QWidget* parent, Clock* clock)
    : QkPressable(parent),
      _label(label),
      _message(message),
      _largeTarget(largeTarget),
      _clock(clock ? clock : &Clock::system()) {
  setObjectName(QStringLiteral("qk-help-tip"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  lastFocus();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
  setAccessibleDescription(message);
  _enterTimer = _clock->createTimer(this);
  _exitTimer = _clock->createTimer(this);
  connect(_enterTimer.get(), &Timer::timeout, this, [this] {
    if (_hoverButton && !_dismissed) _setShown(true);
  });
  connect(_exitTimer.get(), &Timer::timeout, this, [this] {
    if (_hoverButton || _hoverPopover) return;
    if (!hasFocus() && !_pinned) _setShown(false);
  });
  _ring = new QkFocusRing(this, 9, 2);
  connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this, &QkHelpTip::syncRing);
  syncRing();
}

QkHelpTip::~QkHelpTip() {
  _enterTimer.reset();
  _exitTimer.reset();
  if (openRef() == this) openRef() = nullptr;
  _escapeHeld = false;
  _syncKeys(true);
  for (const auto& sb : _watched)
    if (sb) disconnect(sb, nullptr, this, nullptr);
  // The popover's parent is the window, not the tip, so it would stay behind; the pointer is null
  // if the window has deleted it already.
  delete _popover.data();
}

void QkHelpTip::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
}

QWidget* QkHelpTip::popover() const { return _shown ? _popover.data() : nullptr; }

QkHelpTip* QkHelpTip::openTip() { return openRef().data(); }

QSize QkHelpTip::sizeHint() const {
  const int s = int(squareSide());
  return {s + int(kLeftSpace), s};
}

QSizeF QkHelpTip::popoverLimits(const QSizeF& area) {
  return {std::max(0.0, std::min(kMaxPopoverWidth, area.width() - 16)),
          std::max(0.0, area.height() - 16)};
}

// Below the button is preferred; above is taken only when the popover fits there and not below.
// With an area 600 high, a centre at y 580, half height 12 and a popover 50 high, below would end
// at 642, past 592, while above starts at 518, so y is 518. `d` is measured from the centre, so
// the popover touches the button's edge.
QPointF QkHelpTip::placePopover(const QSizeF& area, const QPointF& t, double d, const QSizeF& size) {
  const double W = area.width(), H = area.height(), w = size.width(), h = size.height();
  const bool fitsBelow = t.y() + d + h <= H - 8;
  const bool fitsAbove = t.y() - d - h >= 8;
  const bool above = fitsAbove && !fitsBelow;
  const double y = above ? std::max(t.y() - d - h, 8.0) : std::min(t.y() + d, H - 8);
  const double free = W - w;
  double x;
  // With 16 px or less to spare the popover is centred, as the clamp below needs its lower bound,
  // 8, not to exceed free - 8. Otherwise, for W 400, w 320 and a centre at x 380, 220 is pulled
  // back to 72.
  if (free <= 16) x = free / 2;
  else x = std::clamp(t.x() - w / 2, 8.0, free - 8);
  return {x, y};
}

void QkHelpTip::syncRing() {
  const bool on = hasFocus() && QkFocusHighlight::instance().traditional();
  if (on != _focusRing) {
    _focusRing = on;
    update();
  }
  if (_ring) {
    const double side = squareSide();
    // The same box as in paintEvent(), so both must change together. The ring's radius of 9 is
    // half of 18, which makes it a circle.
    const QRectF box(kLeftSpace + (side - kGlyphBox) / 2, (side - kGlyphBox) / 2, kGlyphBox, kGlyphBox);
    _ring->setTargetRect(box);
    _ring->setRingVisible(_focusRing);
  }
}

void QkHelpTip::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = squareSide();
  const QRectF box(kLeftSpace + (side - kGlyphBox) / 2, (side - kGlyphBox) / 2, kGlyphBox, kGlyphBox);
  qkDrawIcon(p, box, QkGlyph::info, 14,
             t.color(active() ? QkColorRole::textPrimary : QkColorRole::textSecondary));
}

// ---- hover -----------------------------------------------------------------

void QkHelpTip::enterEvent(QEnterEvent* e) {
  QkPressable::enterEvent(e);
  _enter(Part::button);
}

void QkHelpTip::leaveEvent(QEvent* e) {
  QkPressable::leaveEvent(e);
  _exit(Part::button);
}

// Only the button starts the opening delay; reaching either part cancels a pending close, which
// lets the pointer cross from button to popover within 150 ms.
void QkHelpTip::_enter(Part part) {
  if (part == Part::button) {
    _hoverButton = true;
    _exitTimer->stop();
    if (!_shown && !_dismissed) _enterTimer->start(std::chrono::milliseconds(kEnterDelayMs));
  } else {
    _hoverPopover = true;
    _exitTimer->stop();
  }
  update();
}

void QkHelpTip::_exit(Part part) {
  if (part == Part::button) {
    _hoverButton = false;
    _enterTimer->stop();
  } else {
    _hoverPopover = false;
  }
  if (!_hoverButton && !_hoverPopover) {
    // A dismissed tip may open on hover again once the pointer has left both parts.
    _dismissed = false;
    _exitTimer->start(std::chrono::milliseconds(kExitDelayMs));
  }
  update();
}

// ---- activation and focus -----------------------------------------------------

void QkHelpTip::onTap() { _activate(From::pointer); }

bool QkHelpTip::_isActivateKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

void QkHelpTip::keyPressEvent(QKeyEvent* e) {
  if (_isActivateKey(e->key())) {
    e->accept();
    // A held key would otherwise open and close the tip over and over.
    if (!e->isAutoRepeat()) _activate(From::keyboard);
    return;
  }
  QkPressable::keyPressEvent(e);
}

void QkHelpTip::mouseReleaseEvent(QMouseEvent* e) {
  QkPressable::mouseReleaseEvent(e);
  // Cleared after the base class has run, so that a tap it reports during the release can still
  // read them.
  _focusedByPress = false;
  _pressFocusFrom = nullptr;
}

void QkHelpTip::keyReleaseEvent(QKeyEvent* e) {
  if (_isActivateKey(e->key())) {
    e->accept();
    return;
  }
  QkPressable::keyReleaseEvent(e);
}

// Toggles the tip. A first click focuses the button, which already opens the tip through
// focusInEvent(); _focusedByPress makes hadFocus false, so the click pins the tip instead of
// closing it. A second click finds it pinned and dismisses it. From the keyboard, a tip opened by
// focus alone closes at the first Enter.
void QkHelpTip::_activate(From from) {
  // A press that just moved the focus here counts as not having it yet.
  const bool hadFocus = hasFocus() && !(from == From::pointer && _focusedByPress);
  _focusedByPress = false;
  if (_shown && (_pinned || hadFocus)) {
    _dismiss();
    return;
  }
  if (from == From::pointer && !hadFocus) {
    QWidget* current = _pressFocusFrom ? _pressFocusFrom.data()
                       : hasFocus()    ? nullptr
                                       : QApplication::focusWidget();
    _pressFocusFrom = nullptr;
    // Coming from another tip, the place that tip would return to is taken over, so the focus does
    // not go back to a help button.
    if (auto* other = qobject_cast<QkHelpTip*>(current); other && other != this)
      _restoreFocus = other->_restoreFocus;
    else if (current != this)
      _restoreFocus = current;
    else
      _restoreFocus = nullptr;
  }
  _enterTimer->stop();
  _dismissed = false;
  _pinned = true;
  _setShown(true);
  // Tells focusInEvent() that this mouse-reason focus comes from here and not from a press.
  _activating = true;
  setFocus(from == From::pointer ? Qt::MouseFocusReason : Qt::OtherFocusReason);
  _activating = false;
}

void QkHelpTip::focusInEvent(QFocusEvent* e) {
  QkPressable::focusInEvent(e);
  if (e->reason() == Qt::MouseFocusReason && !_activating) {
    _focusedByPress = true;
    // Qt emits focusChanged after the focus events, so lastFocus() still holds the widget that had
    // the focus before.
    _pressFocusFrom = lastFocus();
  }
  syncRing();
  _onFocusChange(true);
}

void QkHelpTip::focusOutEvent(QFocusEvent* e) {
  QkPressable::focusOutEvent(e);
  syncRing();
  // A window losing activation keeps the tip's focus within the window.
  if (e->reason() == Qt::ActiveWindowFocusReason) return;
  _onFocusChange(false);
}

void QkHelpTip::_onFocusChange(bool focused) {
  if (focused) {
    _dismissed = false;
    _setShown(true);
  } else {
    _focusedByPress = false;
    _pressFocusFrom = nullptr;
    _pinned = false;
    _restoreFocus = nullptr;
    _exitTimer->stop();
    _setShown(false);
  }
}

// ---- closing -------------------------------------------------------------------

void QkHelpTip::_dismiss() {
  _enterTimer->stop();
  _exitTimer->stop();
  _dismissed = true;
  _pinned = false;
  _setShown(false);
  _giveFocusBack();
}

void QkHelpTip::_onTapOutside() {
  if (!_shown) return;
  _pinned = false;
  _setShown(false);
  // Deferred until the press has been delivered: if the pressed widget took the focus, hasFocus()
  // is false by then and the focus stays there.
  QTimer::singleShot(0, this, [this] { _giveFocusBack(); });
}

void QkHelpTip::_giveFocusBack() {
  // Taken and cleared first, since setFocus() runs focusOutEvent(), which resets _restoreFocus.
  QPointer<QWidget> target = _restoreFocus;
  _restoreFocus = nullptr;
  if (target && hasFocus() && target->isVisible() && target->window() == window())
    target->setFocus(Qt::OtherFocusReason);
}

void QkHelpTip::_closeForOther() {
  _enterTimer->stop();
  _exitTimer->stop();
  _pinned = false;
  _setShown(false);
}

void QkHelpTip::hideEvent(QHideEvent* e) {
  QkPressable::hideEvent(e);
  _pinned = false;
  _setShown(false);
}

// ---- keys and taps outside ----------------------------------------------------

void QkHelpTip::_syncKeys(bool forceOff) {
  // The filter outlives the popover while Escape is held, so that the repeats and the release of
  // the closing press are swallowed as well.
  const bool want = !forceOff && (_shown || _escapeHeld);
  if (want == _escapeHandlerOn) return;
  _escapeHandlerOn = want;
  if (want) qApp->installEventFilter(this);
  else qApp->removeEventFilter(this);
}

// Accepting the ShortcutOverride makes Qt deliver a key press instead of firing a shortcut. That
// press closes the tip, and its repeats and release return true so that nothing else, such as a
// dialog, reacts to the same key. An Escape that finds no open tip and no hold passes on.
bool QkHelpTip::_onEscape(QKeyEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    if (_shown || _escapeHeld) {
      e->accept();
      return true;
    }
    return false;
  }
  if (e->type() == QEvent::KeyPress) {
    if (_shown && !e->isAutoRepeat()) {
      // Set before _dismiss(), whose _syncKeys() would otherwise remove the filter.
      _escapeHeld = true;
      _dismiss();
      _syncKeys();
      return true;
    }
    if (_escapeHeld) {
      if (e->isAutoRepeat()) return true;
      _escapeHeld = false;  // left over from a release that went elsewhere
      _syncKeys();
      return false;
    }
    return false;
  }
  // Release.
  if (!_escapeHeld) return false;
  if (!e->isAutoRepeat()) {
    _escapeHeld = false;
    _syncKeys();
  }
  return true;
}

bool QkHelpTip::insideGroup(QObject* o) const {
  for (QObject* p = o; p; p = p->parent())
    if (p == this || (_popover && p == _popover.data())) return true;
  return false;
}

bool QkHelpTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _overlayHost.data() && event->type() == QEvent::Resize) {
    if (_shown) placeNow();
    return false;
  }
  if (!_escapeHandlerOn || !watched->isWidgetType()) return false;
  if (isEscape(event)) return _onEscape(static_cast<QKeyEvent*>(event));
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && _shown) {
    // The button moved within the window: follow it.
    auto* w = static_cast<QWidget*>(watched);
    if (w == this || w->isAncestorOf(this)) placeNow();
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress && _shown && !insideGroup(watched)) _onTapOutside();
  return false;
}

// ---- scrolling -------------------------------------------------------------------

void QkHelpTip::_watchScrolling() {
  QList<QPointer<QScrollBar>> now;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      now << area->verticalScrollBar() << area->horizontalScrollBar();
    }
  // Only the difference is connected or disconnected, so a bar seen at the last opening is not
  // connected twice.
  for (const auto& sb : _watched)
    if (sb && !now.contains(sb)) disconnect(sb, nullptr, this, nullptr);
  for (const auto& sb : now)
    if (sb && !_watched.contains(sb))
      connect(sb, &QScrollBar::valueChanged, this, &QkHelpTip::_onScrolled);
  _watched = now;
}

void QkHelpTip::_onScrolled() {
  if (!_shown) return;
  for (auto it = _scrollOrigins.cbegin(); it != _scrollOrigins.cend(); ++it) {
    // The hash keys are raw pointers and may belong to deleted bars, so the bar is reached through
    // its guarded pointer in _watched.
    const auto found = std::find_if(_watched.cbegin(), _watched.cend(),
                                    [&](const QPointer<QScrollBar>& p) { return p == it.key(); });
    if (found == _watched.cend() || !*found) continue;
    if (std::abs((*found)->value() - it.value()) > 0.5) {
      _pinned = false;
      _setShown(false);
      _giveFocusBack();
      return;
    }
  }
}

// ---- showing -------------------------------------------------------------------

void QkHelpTip::_setShown(bool shown) {
  if (shown == _shown) return;
  if (shown) {
    // The other tip closes first and clears the shared slot, then this one claims it, which keeps
    // at most one tip open.
    if (QkHelpTip* other = openRef(); other && other != this) other->_closeForOther();
    openRef() = this;
    _watchScrolling();
    _scrollOrigins.clear();
    for (const auto& sb : _watched)
      if (sb) _scrollOrigins.insert(sb.data(), sb->value());
    _shown = true;
    _buildPopover();
  } else {
    if (openRef() == this) openRef() = nullptr;
    _shown = false;
    if (_popover) _popover->hide();
  }
  _syncKeys();
  update();
}

void QkHelpTip::_buildPopover() {
  QWidget* host = window();
  // The popover is kept between openings and rebuilt only when the tip has moved to another
  // window; deleting it clears the guarded pointer, which leads into the branch below.
  if (_popover && _popover->parentWidget() != host) delete _popover.data();
  if (!_popover) {
    _popover = new QkHelpTipPopover(this, host);
    LocalizationScope::openedFrom(_popover, this);
    if (_overlayHost) _overlayHost->removeEventFilter(this);
    _overlayHost = host;
    host->installEventFilter(this);
  }
  placeNow();
}

void QkHelpTip::placeNow() {
  if (!_popover) return;
  QWidget* host = _popover->parentWidget();
  // A button scaled to nothing has no place to point at.
  if (width() <= 0 || height() <= 0 || !host) {
    // Only the popover goes: _shown stays true, so a later resize of the button places it again.
    _popover->hide();
    return;
  }
  const QSizeF area(host->width(), host->height());
  const QPointF t = QPointF(mapTo(host, QPoint(0, 0))) + QRectF(rect()).center();
  const QSizeF size = _popover->sizeWithin(popoverLimits(area));
  const QPointF at = placePopover(area, t, height() / 2.0, size);
  _popover->setGeometry(QRectF(at, size).toAlignedRect());
  _popover->show();
  _popover->raise();
}

bool QkHelpTip::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange && _shown) {
    // The popover and the watched scroll bars belong to the old place; the next opening finds the
    // new ones.
    _setShown(false);
  }
  return QkPressable::event(e);
}

}  // namespace qk
