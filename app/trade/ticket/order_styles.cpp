/*
 * Decides which sending style applies to an order, stores the user's choice of style, and draws
 * the style's icon. The choice passes through a consent question when one click has none recorded,
 * and is then written by the settings controller.
 */
#include "trade/ticket/order_styles.h"

#include <QPainter>
#include <QPointer>

#include "l10n/app_localizations.h"
#include "qk_ui/theme/qk_fonts.h"
#include "settings/settings_controller.h"
#include "settings/view/one_click_consent.h"

namespace qk {

QString orderStyleShortName(const AppLocalizations& l, OrderStyle style) {
  switch (style) {
    case OrderStyle::oneClick: return l.orderStyleShortOneClick();
    case OrderStyle::confirm: return l.orderStyleShortConfirm();
    case OrderStyle::ticket: return l.orderStyleShortTicket();
  }
  return {};
}

OrderStyle effectiveStyle(const AccountSettingsValue& settings, int64_t volumeUnits) {
  const OrderStyle style = settings.styleFor(false);
  const int64_t above = settings.confirmAboveVolume();
  // The limit is strict: with a limit of 5000 units, 5000 still goes by one click and 5001 asks.
  // The other styles are never changed by volume.
  if (style == OrderStyle::oneClick && above > 0 && above < volumeUnits) return OrderStyle::confirm;
  return style;
}

QList<OrderStyle> pickableStyles(const AccountSettingsValue& settings) {
  QList<OrderStyle> out;
  if (settings.oneClickAllowed()) out << OrderStyle::oneClick;
  out << OrderStyle::confirm << OrderStyle::ticket;
  return out;
}

QCoro::Task<std::optional<SettingsSave>> chooseOrderStyle(QWidget* context, SettingsController& settings,
                                                          OrderStyle style) {
  // The controller may be destroyed while the consent question is open, so after that wait it is
  // reached through this pointer and not through `settings`.
  QPointer<SettingsController> controller(&settings);
  bool consent = false;
  if (style == OrderStyle::oneClick) {
    const auto& value = settings.accountSettings();
    if (!value || value->oneClickConsentUs() == 0) {
      auto asking = showOneClickConsent(context);
      const bool accepted = co_await std::move(asking);
      if (!accepted || !controller) co_return std::nullopt;
      // Set only when consent was given just now; a consent already on record is not passed again.
      consent = true;
    }
  }
  auto writing = controller->setOrderStyle(style, consent);
  const SettingsSave outcome = co_await std::move(writing);
  co_return outcome;
}

char32_t orderStyleGlyph(OrderStyle style) {
  switch (style) {
    case OrderStyle::oneClick: return 0xF5A3;  // zap
    case OrderStyle::confirm: return 0xF3F4;   // mouse-pointer-click
    case OrderStyle::ticket: return 0xF2D3;    // file-text
  }
  return 0xF2D3;
}

QuickStyleIcon::QuickStyleIcon(OrderStyle style, double size, QRgb color, QWidget* parent)
    : QWidget(parent), _style(style), _size(size), _color(color) {
  // Mouse events go past the icon to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

QSize QuickStyleIcon::sizeHint() const {
  const int s = int(std::ceil(_size));
  return {s, s};
}

void QuickStyleIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // fromRgba() keeps the colour's alpha, which the plain QColor constructor would drop.
  qkDrawIcon(p, QRectF(rect()), orderStyleGlyph(_style), _size, QColor::fromRgba(_color));
}

}  // namespace qk
