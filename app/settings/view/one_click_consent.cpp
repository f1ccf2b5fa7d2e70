/*
 * Asks the user to agree to one-click trading and hands the answer back as a bool.
 * showOneClickConsent() opens the panel as a dialog route and waits for that route; the two
 * buttons close it with false or true. The cancelling button takes the focus when it shows, and
 * its paint, size and key handling live here too.
 */
#include "settings/view/one_click_consent.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {


class TitleIcon : public QWidget {
 public:
  explicit TitleIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The colour is read at paint time, so a repaint after a theme change picks up the new one.
    qkDrawIcon(p, QRectF(rect()), SettingsGlyph::trading, 16,
               QColor::fromRgba(QkStyleContext::qk(this).textPrimary));
  }
};

}  // namespace

QCoro::Task<bool> showOneClickConsent(QWidget* context) {
  QkRoute* route = showQkDialog(context, [](QWidget* parent) -> QWidget* {
    return new OneClickConsentDialog(parent);
  });
  auto waiting = routeAnsweredTrue(route);
  co_return co_await std::move(waiting);
}

OneClickConsentDialog::OneClickConsentDialog(QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l10n = textsAt(parent);
  setObjectName(QStringLiteral("one-click-consent"));
  setAccessibleName(l10n.oneClickConsentTitle());
  setFixedWidth(420);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(20, 18, 20, 18);
  // The layout adds no gaps of its own; each addSpacing() below sets one by hand.
  l->setSpacing(0);
  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  title->addWidget(new TitleIcon(this));
  auto* heading = new QkTextView(l10n.oneClickConsentTitle(), settingsUi(15, 700),
                                 QkColorRole::textPrimary, this);
  qkMarkHeading(heading);
  title->addWidget(heading, 1);
  l->addLayout(title);
  l->addSpacing(8);
  l->addWidget(new QkTextView(l10n.oneClickConsentBody(), settingsUi(13, 400, 1.5),
                              QkColorRole::textPrimary, this));
  l->addSpacing(10);
  l->addWidget(new QkTextView(l10n.oneClickConsentSecond(), settingsUi(12.5, 400, 1.5),
                              QkColorRole::textSecondary, this));
  l->addSpacing(14);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel = new StrongButton(l10n.oneClickConsentCancel(), [this] { popOwnRoute(this, QVariant(false)); },
                                  32, 13, this);
  cancel->setObjectName(QStringLiteral("consent-cancel"));
  auto* confirm = new QkButton(l10n.oneClickConsentConfirm(), QkButtonVariant::primary, this);
  confirm->setObjectName(QStringLiteral("consent-confirm"));
  confirm->setSizes(32, 13, 8);
  // The QVariant given here is the route's result, which showOneClickConsent() is waiting for.
  confirm->setOnPressed([this] { popOwnRoute(this, QVariant(true)); });
  row->addWidget(cancel);
  row->addWidget(confirm);
  l->addLayout(row);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
}

void OneClickConsentDialog::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(t.divider), 1));
  p.setBrush(QColor::fromRgba(t.overlay));
  // The half-pixel inset puts the 1-wide pen on pixel centres: at width 420 the edges run at 0.5
  // and 419.5, so each line fills one whole pixel column and none is cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

StrongButton::StrongButton(const QString& label, std::function<void()> action, double height,
                           double textSize, QWidget* parent)
    : QkPressable(parent), _label(label), _action(std::move(action)), _height(height), _textSize(textSize) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
  _ring = new QkFocusRing(this, 8, 2);
  // The size is fixed once, from the label and text size given, so both must be set before this
  // line.
  setFixedSize(sizeHint());
}

QSize StrongButton::sizeHint() const {
  const QkTextStyle style = settingsUi(_textSize, 600);
  // The width is rounded up so the label is not clipped, plus the 12 on each side that
  // paintEvent() leaves: a label 41.3 wide gives 42 + 24 = 66.
  return {int(std::ceil(style.width(_label))) + 24, int(_height)};
}

void StrongButton::onTap() {
  // Runs a copy, because the action may close the route and destroy this button, _action included,
  // while the call is still going on.
  auto action = _action;
  if (action) action();
}

void StrongButton::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Enter on the main keys and on the keypad are separate key codes, so both are listed beside
  // Space.
  if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
    activate();
    return;
  }
  QkPressable::keyPressEvent(e);
}

void StrongButton::focusInEvent(QFocusEvent* e) {
  QkPressable::focusInEvent(e);
  _ring->setRingVisible(true);
  update();
}

void StrongButton::focusOutEvent(QFocusEvent* e) {
  QkPressable::focusOutEvent(e);
  _ring->setRingVisible(false);
  update();
}

void StrongButton::showEvent(QShowEvent* e) {
  QkPressable::showEvent(e);
  setFocus(Qt::OtherFocusReason);
  // The route may move the focus while it opens; take it back once settled.
  QTimer::singleShot(0, this, [this] {
    // The timer is tied to this button and is dropped if the button dies first; one hidden in the
    // meantime must not pull the focus back.
    if (isVisible()) setFocus(Qt::OtherFocusReason);
  });
}

void StrongButton::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
  p.setBrush(QColor::fromRgba(isPressedDown() ? t.surfaceRaised : t.overlay));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  settingsUi(_textSize, 600).drawIn(p, QRectF(rect()).adjusted(12, 0, -12, 0), _label,
                                               QColor::fromRgba(t.textPrimary));
}

}  // namespace qk
