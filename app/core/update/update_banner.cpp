/*
 * Shows the controller's current banner state as a widget. Each change signal leads to one of two
 * paths: another kind rebuilds the whole content, perhaps with an unfolding animation, while the
 * same kind only gets new words and button visibility. Both paths take their texts and buttons
 * from one function, so the button order agrees between them. A language change uses the in-place
 * path too.
 */
#include "core/update/update_banner.h"
#include "l10n/texts_at.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/update/update_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"

namespace qk {

namespace {

// The full unfolding time, which QkMotion::of may adjust for this widget.
constexpr std::chrono::milliseconds kUnfold{200};


}  // namespace

// Urgency changes the wording only for the in-app update; the actions that open a page keep one
// label.
QString updateActionLabel(const AppLocalizations& l, UpdateAction action, bool urgent) {
  switch (action) {
    case UpdateAction::updateInApp: return urgent ? l.updateActionUpdateNow() : l.updateActionUpdate();
    case UpdateAction::openWebsite: return l.updateActionOpenWebsite();
    case UpdateAction::openDownloadPage: return l.updateActionOpenDownloadPage();
    case UpdateAction::openAppStore: return l.updateActionOpenAppStore();
  }
  return {};
}

QString updateBannerDate(const AppLocalizations& l, const QDateTime& local) {
  // The pattern names months in English only; the other language's is all digits.
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, l.updateBannerDateFormat());
}

UpdateBanner::UpdateBanner(UpdateController& controller, QMargins padding, bool compact, ToLocal toLocal,
                           QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _padding(padding),
      _compact(compact),
      _toLocal(toLocal ? std::move(toLocal)
                       : ToLocal([](int64_t us) { return QDateTime::fromMSecsSinceEpoch(us / 1000).toLocalTime(); })) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  connect(&controller, &UpdateController::changed, this, &UpdateBanner::_follow);
  // The signal reports later changes only, so the present state is taken up here. _hasShown is
  // still false, which forces a build even for the kind none, the initial value of _shown.
  _follow();
  qkBindTexts(this, [this](const AppLocalizations&) { _apply(); });
}

void UpdateBanner::_follow() {
  const UpdateBannerState& state = _controller.banner();
  if (!_hasShown || state.kind != _shown) {
    _make(state);
  } else {
    _apply();
  }
}

void UpdateBanner::_make(const UpdateBannerState& state) {
  // The first content appears at once, and so does the change to no banner; only a later change to
  // a real banner unfolds.
  const bool animate = _hasShown && state.kind != UpdateBannerKind::none;
  if (_content) {
    layout()->removeWidget(_content);
    // Deletion waits for the event loop, because a press on one of this content's own buttons may
    // have led here.
    _content->deleteLater();
  }
  if (_unfold) {
    // Stopping an animation early doesn't emit finished, so neither the height cap nor the effect
    // is reset by that handler.
    _unfold->stop();
    _unfold->deleteLater();
    _unfold = nullptr;
  }
  _banner = nullptr;
  // These pointers belong to the old content and must go before the new buttons are added, or
  // _apply would match labels to the wrong ones.
  _buttons.clear();
  _shown = state.kind;
  _hasShown = true;
  if (state.kind == UpdateBannerKind::none) {
    // An empty widget of zero height stands in, so content() still has a named widget to return.
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("no-update-banner"));
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    empty->setFixedHeight(0);
    _content = empty;
    layout()->addWidget(empty);
    setMaximumHeight(0);
    updateGeometry();
    return;
  }
  // Lifts the cap left by the empty state or by an unfolding that was stopped partway.
  setMaximumHeight(QWIDGETSIZE_MAX);
  auto* padded = new QWidget(this);
  padded->setObjectName(QStringLiteral("update-banner-") + updateBannerKindName(state.kind));
  auto* pl = new QVBoxLayout(padded);
  pl->setContentsMargins(_padding);

  const Contents contents = _contentsOf(state, textsAt(this));
  QkBannerSpec spec;
  spec.title = qkPlainSpans(contents.title);
  if (!contents.body.isEmpty()) spec.body = qkPlainSpans(contents.body);
  spec.icon = QkGlyph::info;
  // Downloading shows the spinner in place of the icon.
  spec.busy = state.kind == UpdateBannerKind::downloading;
  if (spec.busy) spec.icon.reset();
  const bool warning = state.kind == UpdateBannerKind::requiredFrom || state.kind == UpdateBannerKind::requiredNow;
  spec.tone = warning ? QkBannerTone::warning : QkBannerTone::neutral;
  // _buttons keeps the order of contents.buttons, since _apply pairs the two by index.
  for (const Button& b : contents.buttons) {
    auto* button = new QkButton(b.label, b.outlined ? QkButtonVariant::outlined : QkButtonVariant::primary);
    button->setObjectName(b.key);
    button->setSizes(28, 12.5, 7);
    button->setOnPressed(b.action);
    spec.actions << button;
    _buttons << button;
  }
  spec.inlineActions = _compact;
  // The failed banner's link can be selected and copied.
  spec.selectable = state.kind == UpdateBannerKind::failed;
  _banner = new QkBanner(spec, padded);
  // Visibility waits until the banner has been built from the spec: showing a button that has no
  // parent would open it as its own window.
  for (int i = 0; i < contents.buttons.size(); ++i) _buttons[i]->setVisible(contents.buttons[i].shown);
  pl->addWidget(_banner);
  _content = padded;
  layout()->addWidget(padded);
  updateGeometry();

  const auto duration = QkMotion::of(this, kUnfold);
  // With a zero duration the banner simply stays at full height and opacity.
  if (animate && duration.count() > 0) {
    auto* effect = new QGraphicsOpacityEffect(padded);
    effect->setOpacity(0);
    padded->setGraphicsEffect(effect);
    _unfold = new QVariantAnimation(this);
    _unfold->setStartValue(0.0);
    _unfold->setEndValue(1.0);
    _unfold->setDuration(int(duration.count()));
    _unfold->setEasingCurve(QEasingCurve::OutCubic);
    // The target height is measured once, before the animation caps the widget.
    const int full = padded->sizeHint().height();
    QPointer<QWidget> target(padded);
    // The effect belongs to the padded widget and dies with it, so the guarded target is checked
    // before the effect is touched.
    connect(_unfold, &QVariantAnimation::valueChanged, this, [this, target, effect, full](const QVariant& v) {
      if (!target) return;
      const double t = v.toDouble();
      effect->setOpacity(t);
      // The value is already eased: halfway through, OutCubic gives 0.875, so a full height of 80
      // is capped at 70. The cap never drops below 1.
      setMaximumHeight(std::max(1, int(full * t)));
    });
    connect(_unfold, &QVariantAnimation::finished, this, [this, target] {
      // The cap is removed at the end so that longer texts can grow the banner later. Clearing the
      // effect also deletes it.
      setMaximumHeight(QWIDGETSIZE_MAX);
      if (target) target->setGraphicsEffect(nullptr);
    });
    _unfold->start();
  }
}

// Leaves the tone, icon and button actions as _make set them. The actions hold only the
// controller, so they stay right while the kind is unchanged.
void UpdateBanner::_apply() {
  if (!_banner) return;
  const UpdateBannerState& state = _controller.banner();
  // A text change can arrive before _follow has handled a new kind; the new kind's words must not
  // go into the old kind's buttons.
  if (state.kind != _shown) return;
  const Contents contents = _contentsOf(state, textsAt(this));
  _banner->setText(qkPlainSpans(contents.title),
                   contents.body.isEmpty() ? QkRichText{} : qkPlainSpans(contents.body));
  for (int i = 0; i < contents.buttons.size() && i < _buttons.size(); ++i) {
    QkButton* button = _buttons[i];
    if (!button) continue;
    button->setLabel(contents.buttons[i].label);
    button->setVisible(contents.buttons[i].shown);
  }
}

// Builds the parts of one kind without touching any widget. A button that may come and go within a
// kind is listed but marked hidden, which keeps the indexes steady.
UpdateBanner::Contents UpdateBanner::_contentsOf(const UpdateBannerState& state, const AppLocalizations& l) const {
  const bool optionalLevel = _controller.notice().level == UpdateLevel::optional;
  Contents out;
  // The button actions outlive this call, so they copy this pointer. The two helpers below capture
  // by reference because they run only inside it.
  UpdateController* c = &_controller;
  const auto update = [&](bool urgent) {
    out.buttons.push_back({QStringLiteral("update-banner-update"), updateActionLabel(l, state.action, urgent), false,
                           true, [c] { c->update(); }});
  };
  // Later is part of these banners; it shows only for an optional update.
  const auto later = [&](bool shown) {
    out.buttons.push_back(
        {QStringLiteral("update-banner-later"), l.updateBannerLater(), true, shown, [c] { c->later(); }});
  };
  switch (state.kind) {
    case UpdateBannerKind::none: break;
    case UpdateBannerKind::optional:
      out.title = l.updateBannerOptionalTitle();
      update(false);
      later(true);
      break;
    case UpdateBannerKind::requiredFrom:
      out.title = l.updateBannerRequiredFromTitle(updateBannerDate(l, _toLocal(state.requiredFromUs.value_or(0))));
      update(false);
      break;
    case UpdateBannerKind::requiredNow:
      out.title = l.updateBannerRequiredNowTitle();
      update(true);
      break;
    case UpdateBannerKind::downloading: out.title = l.updateBannerDownloadingTitle(); break;
    case UpdateBannerKind::ready:
      out.title = l.updateBannerReadyTitle();
      out.buttons.push_back(
          {QStringLiteral("update-banner-restart"), l.updateBannerRestart(), false, true, [c] { c->restart(); }});
      // Hidden rather than left out, so a change of level while this banner is up can show or hide
      // it in place.
      later(optionalLevel);
      break;
    case UpdateBannerKind::failed:
      out.title = state.openFailed ? l.updateBannerLinkOpenFailedTitle() : l.updateBannerStartFailedTitle();
      // The link is put into the body as text, so it can still be reached when opening it failed.
      out.body = l.updateBannerOpenLinkBody() + u' ' + state.link.value_or(QString());
      out.buttons.push_back(
          {QStringLiteral("update-banner-open-link"), l.updateBannerOpenLink(), false, true, [c] { c->openLink(); }});
      later(optionalLevel);
      break;
    case UpdateBannerKind::whatsNew:
      out.title = l.updateBannerWhatsNewTitle(state.whatsNewVersion);
      // With no notes for this language the body is empty, and the banner is built with the title
      // alone.
      out.body = _controller.whatsNewText(whatsNewLanguage(l)).value_or(QString());
      out.buttons.push_back({QStringLiteral("update-banner-whats-new-dismiss"), l.updateBannerGotIt(), true, true,
                             [c] { c->dismissWhatsNew(); }});
      break;
  }
  return out;
}

}  // namespace qk
