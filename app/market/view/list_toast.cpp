/*
 * Shows a confirmation with an undo button in the corner of the owner's window. show() fades out
 * the toast before it, builds a FadeEntry around a QkToast, places it and starts the timer; the
 * timer, the undo button and the destructor all end in dismiss(). The entry is a child of the
 * window rather than of ListToast, so dismiss() forgets it at once and its deletion follows later.
 */
#include "market/view/list_toast.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_toast_host.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_motion.h"

namespace qk {

namespace {

constexpr auto kFade = std::chrono::milliseconds(160);
constexpr auto kShown = std::chrono::seconds(4);

// Fades its content in when made and out before it goes.
class FadeEntry : public QWidget {
 public:
  FadeEntry(QWidget* parent, std::chrono::milliseconds fade) : QWidget(parent), _fade(fade) {
    setObjectName(QStringLiteral("list-toast-entry"));
    if (fade.count() == 0) return;  // reduced motion: no fading at all
    _opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(_opacity);
    _animation = new QPropertyAnimation(_opacity, "opacity", this);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    _animation->setDuration(int(fade.count()));
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    // The effect goes once faded in, so the toast paints as any widget.
    connect(_animation, &QPropertyAnimation::finished, this, [this] {
      // Both fades end in this signal, so the end value tells them apart: 1 drops the effect, 0
      // leaves the entry to the deletion connected in fadeOut().
      if (_animation->endValue().toDouble() == 1.0) {
        setGraphicsEffect(nullptr);
        _opacity = nullptr;
      }
    });
    _animation->start();
  }
  void fadeOut() {
    if (_fade.count() == 0) {
      deleteLater();
      return;
    }
    // The effect is gone once the fade-in has ended, so a new one is made and the animation
    // pointed at it.
    if (!_opacity) {
      _opacity = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(_opacity);
      _animation->setTargetObject(_opacity);
    }
    _animation->stop();
    // Starting from the present opacity, a toast dismissed halfway in at 0.5 fades from 0.5
    // without a jump.
    _animation->setStartValue(_opacity->opacity());
    _animation->setEndValue(0.0);
    connect(_animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    _animation->start();
  }

 private:
  std::chrono::milliseconds _fade;
  QGraphicsOpacityEffect* _opacity = nullptr;
  QPropertyAnimation* _animation = nullptr;
};

}  // namespace

ListToast::ListToast(QWidget* owner, Clock* clock)
    : QObject(owner), _owner(owner), _clock(clock ? clock : &Clock::system()) {
  _timer = _clock->createTimer(this);
  connect(_timer.get(), &Timer::timeout, this, [this] { dismiss(); });
}

ListToast::~ListToast() { dismiss(false); }

void ListToast::show(const QString& text, std::function<void()> undo) {
  if (!_owner) return;
  QWidget* root = _owner->window();
  if (!root) return;
  dismiss();
  const auto fade = QkMotion::of(_owner, kFade);
  auto* entry = new FadeEntry(root, fade);
  LocalizationScope::openedFrom(entry, _owner);
  auto* col = new QVBoxLayout(entry);
  col->setContentsMargins(0, 0, 0, 0);
  QkToastSpec spec;
  spec.kind = QkToastKind::success;
  spec.message = qkPlainSpans(text);
  spec.actionLabel = textsAt(_owner).mwUndo();
  spec.actionKey = QStringLiteral("list-toast-undo");
  spec.onAction = [this, life = _life.token(), undo] {
    // The undo runs even when the ListToast has gone, so it must guard what it captures.
    if (life) dismiss();
    if (undo) undo();
  };
  _toast = new QkToast(spec, entry);
  _toast->setObjectName(QStringLiteral("list-toast"));
  col->addWidget(_toast);
  // A 400 px window gives a width of 368, with 16 px left on both sides.
  const int w = std::min(460, std::max(0, root->width() - 32));
  const int h = _toast->heightForWidth(w) > 0 ? _toast->heightForWidth(w) : _toast->sizeHint().height();
  // 76 above the window's bottom, and 16 above the toolbox when it reaches
  // higher, so the lowest row's buttons stay in reach.
  int bottom = root->height() - 76;
  if (const auto floor = qkToastFloor(root)) bottom = std::min(bottom, *floor - 16);
  entry->setGeometry(root->width() - 16 - w, std::max(0, bottom - h), w, h);
  entry->show();
  entry->raise();
  _entry = entry;
  // The fade-in comes on top of the 4 s: 160 + 4000 = 4160 ms, or 4000 when the fade is zero.
  _timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(fade + kShown));
}

void ListToast::dismiss(bool fade) {
  _timer->stop();
  if (!_entry) return;
  QWidget* entry = _entry;
  // Cleared before the fade starts, so a second dismiss() finds no entry to fade again.
  _entry = nullptr;
  _toast = nullptr;
  if (fade) {
    static_cast<FadeEntry*>(entry)->fadeOut();
  } else {
    // Later: the entry is a child of the window, whose children may be
    // walked right now (a language change).
    entry->hide();
    entry->deleteLater();
  }
}

}  // namespace qk
