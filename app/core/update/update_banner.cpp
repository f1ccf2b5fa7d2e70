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

constexpr std::chrono::milliseconds kUnfold{200};


}  // namespace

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
  connect(&controller, &UpdateController::changed, this, &UpdateBanner::rebuild);
  rebuild();
}

void UpdateBanner::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::LanguageChange) rebuild();
  QWidget::changeEvent(e);
}

void UpdateBanner::rebuild() {
  const UpdateBannerState& state = _controller.banner();
  const AppLocalizations& l10n = textsAt(this);
  const bool kindChanged = !_hasShown || state.kind != _shown;
  if (_content) {
    layout()->removeWidget(_content);
    _content->deleteLater();
  }
  if (_unfold) {
    _unfold->stop();
    _unfold->deleteLater();
    _unfold = nullptr;
  }
  const bool animate = _hasShown && kindChanged && state.kind != UpdateBannerKind::none;
  _shown = state.kind;
  _shownState = state;
  _hasShown = true;
  if (state.kind == UpdateBannerKind::none) {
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
  setMaximumHeight(QWIDGETSIZE_MAX);
  auto* padded = new QWidget(this);
  padded->setObjectName(QStringLiteral("update-banner-") + updateBannerKindName(state.kind));
  auto* pl = new QVBoxLayout(padded);
  pl->setContentsMargins(_padding);
  pl->addWidget(buildBanner(state, l10n));
  _content = padded;
  layout()->addWidget(padded);
  updateGeometry();

  const auto duration = QkMotion::of(this, kUnfold);
  if (animate && duration.count() > 0) {
    auto* effect = new QGraphicsOpacityEffect(padded);
    effect->setOpacity(0);
    padded->setGraphicsEffect(effect);
    _unfold = new QVariantAnimation(this);
    _unfold->setStartValue(0.0);
    _unfold->setEndValue(1.0);
    _unfold->setDuration(int(duration.count()));
    _unfold->setEasingCurve(QEasingCurve::OutCubic);
    const int full = padded->sizeHint().height();
    QPointer<QWidget> target(padded);
    connect(_unfold, &QVariantAnimation::valueChanged, this, [this, target, effect, full](const QVariant& v) {
      if (!target) return;
      const double t = v.toDouble();
      effect->setOpacity(t);
      setMaximumHeight(std::max(1, int(full * t)));
    });
    connect(_unfold, &QVariantAnimation::finished, this, [this, target] {
      setMaximumHeight(QWIDGETSIZE_MAX);
      if (target) target->setGraphicsEffect(nullptr);
    });
    _unfold->start();
  }
}

QWidget* UpdateBanner::buildBanner(const UpdateBannerState& state, const AppLocalizations& l) {
  const bool warning = state.kind == UpdateBannerKind::requiredFrom || state.kind == UpdateBannerKind::requiredNow;
  const bool optionalLevel = _controller.notice().level == UpdateLevel::optional;

  QString title;
  std::optional<QString> body;
  struct ButtonSpec {
    QString label;
    QString key;
    bool outlined;
    std::function<void()> action;
  };
  std::vector<ButtonSpec> buttons;
  UpdateController* c = &_controller;
  auto later = [&] {
    buttons.push_back({l.updateBannerLater(), QStringLiteral("update-banner-later"), true, [c] { c->later(); }});
  };
  switch (state.kind) {
    case UpdateBannerKind::none: break;
    case UpdateBannerKind::optional:
      title = l.updateBannerOptionalTitle();
      buttons.push_back({updateActionLabel(l, state.action, false), QStringLiteral("update-banner-update"), false,
                         [c] { c->update(); }});
      later();
      break;
    case UpdateBannerKind::requiredFrom:
      title = l.updateBannerRequiredFromTitle(
          updateBannerDate(l, _toLocal(state.requiredFromUs.value_or(0))));
      buttons.push_back({updateActionLabel(l, state.action, false), QStringLiteral("update-banner-update"), false,
                         [c] { c->update(); }});
      break;
    case UpdateBannerKind::requiredNow:
      title = l.updateBannerRequiredNowTitle();
      buttons.push_back({updateActionLabel(l, state.action, true), QStringLiteral("update-banner-update"), false,
                         [c] { c->update(); }});
      break;
    case UpdateBannerKind::downloading: title = l.updateBannerDownloadingTitle(); break;
    case UpdateBannerKind::ready:
      title = l.updateBannerReadyTitle();
      buttons.push_back(
          {l.updateBannerRestart(), QStringLiteral("update-banner-restart"), false, [c] { c->restart(); }});
      if (optionalLevel) later();
      break;
    case UpdateBannerKind::failed:
      title = state.openFailed ? l.updateBannerLinkOpenFailedTitle() : l.updateBannerStartFailedTitle();
      body = l.updateBannerOpenLinkBody() + u' ' + state.link.value_or(QString());
      buttons.push_back(
          {l.updateBannerOpenLink(), QStringLiteral("update-banner-open-link"), false, [c] { c->openLink(); }});
      if (optionalLevel) later();
      break;
    case UpdateBannerKind::whatsNew:
      title = l.updateBannerWhatsNewTitle(state.whatsNewVersion);
      body = _controller.whatsNewText(whatsNewLanguage(l));
      buttons.push_back({l.updateBannerGotIt(), QStringLiteral("update-banner-whats-new-dismiss"), true,
                         [c] { c->dismissWhatsNew(); }});
      break;
  }

  QkBannerSpec spec;
  spec.title = qkPlainSpans(title);
  if (body && !body->isEmpty()) spec.body = qkPlainSpans(*body);
  spec.icon = QkGlyph::info;
  // Downloading shows the spinner in place of the icon.
  spec.busy = state.kind == UpdateBannerKind::downloading;
  if (spec.busy) spec.icon.reset();
  spec.tone = warning ? QkBannerTone::warning : QkBannerTone::neutral;
  for (const auto& b : buttons) {
    auto* button = new QkButton(b.label, b.outlined ? QkButtonVariant::outlined : QkButtonVariant::primary);
    button->setObjectName(b.key);
    button->setSizes(28, 12.5, 7);
    button->setOnPressed(b.action);
    spec.actions << button;
  }
  spec.inlineActions = _compact;
  // The failed banner's link can be selected and copied.
  spec.selectable = state.kind == UpdateBannerKind::failed;
  auto* box = new QkBanner(spec);
  return box;
}

}  // namespace qk
