#include "core/update/update_banner.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/update/update_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr std::chrono::milliseconds kUnfold{200};

const AppLocalizations& localizationsAt(const QWidget* w) {
  if (const auto* l = AppLocalizations::of(w)) return *l;
  static const auto english = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *english;
}

// The banner's box: a rounded surface in the tone's colour.
class BannerBox : public QWidget {
 public:
  BannerBox(bool warning, QWidget* parent) : QWidget(parent), _warning(warning) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(_warning ? qkMix(t.divider, t.warning, 0.5) : t.divider), 1));
    p.setBrush(QColor::fromRgba(_warning ? t.warningBanner() : t.surfaceRaised));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

 private:
  bool _warning;
};

class GlyphLabel : public QWidget {
 public:
  GlyphLabel(char32_t glyph, bool warning, QWidget* parent) : QWidget(parent), _glyph(glyph), _warning(warning) {
    setFixedSize(18, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setFont(QkFonts::iconFont(16));
    p.setPen(QColor::fromRgba(_warning ? t.warning : t.textSecondary));
    p.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&_glyph, 1));
  }

 private:
  char32_t _glyph;
  bool _warning;
};

QLabel* textLabel(const QString& text, double size, int weight, QRgb color, bool selectable, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QkUiOptions options;
  options.weight = weight;
  label->setFont(QkText::ui(size, options).font);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
  label->setPalette(pal);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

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
  // The "yMMMd" date and "Hm" time of each language.
  if (isZhHant(l)) {
    return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
        .toString(local, QStringLiteral("yyyy年M月d日 HH:mm"));
  }
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("MMM d, yyyy HH:mm"));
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
  const AppLocalizations& l10n = localizationsAt(this);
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
  const QkColorTokens& t = QkStyleContext::qk(this);
  const bool warning = state.kind == UpdateBannerKind::requiredFrom || state.kind == UpdateBannerKind::requiredNow;
  const bool optionalLevel = _controller.notice().level == UpdateLevel::optional;
  const bool selectable = state.kind == UpdateBannerKind::failed;
  auto* box = new BannerBox(warning, nullptr);
  box->setObjectName(QStringLiteral("update-banner-box"));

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

  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  if (state.kind == UpdateBannerKind::downloading) {
    auto* spinner = new QkSpinner(16, box);
    row->addWidget(spinner, 0, Qt::AlignTop);
  } else {
    row->addWidget(new GlyphLabel(QkGlyph::info, warning, box), 0, Qt::AlignTop);
  }
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  auto* titleLabel = textLabel(title, 13, 600, t.textPrimary, selectable, box);
  titleLabel->setObjectName(QStringLiteral("update-banner-title"));
  column->addWidget(titleLabel);
  if (body && !body->isEmpty()) {
    auto* bodyLabel = textLabel(*body, 12.5, 400, t.textSecondary, selectable, box);
    bodyLabel->setObjectName(QStringLiteral("update-banner-body"));
    column->addWidget(bodyLabel);
  }
  auto* buttonRow = new QHBoxLayout();
  buttonRow->setSpacing(8);
  for (const auto& spec : buttons) {
    auto* b = new QkButton(spec.label, spec.outlined ? QkButtonVariant::outlined : QkButtonVariant::primary, box);
    b->setObjectName(spec.key);
    b->setSizes(28, 12.5, 7);
    b->setOnPressed(spec.action);
    buttonRow->addWidget(b);
  }
  if (_compact) {
    row->addLayout(column, 1);
    if (!buttons.empty()) row->addLayout(buttonRow);
  } else {
    if (!buttons.empty()) {
      buttonRow->addStretch(1);
      column->addSpacing(4);
      column->addLayout(buttonRow);
    }
    row->addLayout(column, 1);
  }
  return box;
}

}  // namespace qk
