/*
 * Keeps one account's settings as a value that is read from the gateway's message, changed only by
 * copying, and compared and hashed by content. The order style is worked out in layers: styleFor
 * applies permission and consent to the stored style, and effectiveStyle adds the volume limit to
 * that result. The stored style is not rewritten on the way, so a stored one click takes effect
 * again once permission and consent are back.
 */
#include "settings/account_settings_value.h"

#include "qk/v0/account.pb.h"

#include <QHashFunctions>
#include <utility>

namespace qk {

AccountSettingsValue::AccountSettingsValue(OrderStyle orderStyleDesktop,
                                           OrderStyle orderStylePhone, int64_t oneClickConsentUs,
                                           int64_t confirmAboveVolume, QString locale,
                                           QString theme, bool oneClickAllowed)
    : _orderStyleDesktop(orderStyleDesktop),
      _orderStylePhone(orderStylePhone),
      _oneClickConsentUs(oneClickConsentUs),
      _confirmAboveVolume(confirmAboveVolume),
      _locale(std::move(locale)),
      _theme(std::move(theme)),
      _oneClickAllowed(oneClickAllowed) {}

AccountSettingsValue AccountSettingsValue::fromProto(const v0::AccountSettings& message) {
  return AccountSettingsValue(
      orderStyleFromText(QString::fromStdString(message.order_style_desktop())),
      orderStyleFromText(QString::fromStdString(message.order_style_phone())),
      message.one_click_consent_us(), message.confirm_above_volume(),
      QString::fromStdString(message.locale()), QString::fromStdString(message.theme()),
      message.one_click_allowed());
}

// An unset field keeps the old value, while a set one replaces it even when it is empty or zero: a
// consent of 0 withdraws the consent.
AccountSettingsValue AccountSettingsValue::copyWith(const AccountSettingsChange& change) const {
  AccountSettingsValue next = *this;
  if (change.orderStyleDesktop) next._orderStyleDesktop = *change.orderStyleDesktop;
  if (change.orderStylePhone) next._orderStylePhone = *change.orderStylePhone;
  if (change.oneClickConsentUs) next._oneClickConsentUs = *change.oneClickConsentUs;
  if (change.confirmAboveVolume) next._confirmAboveVolume = *change.confirmAboveVolume;
  if (change.locale) next._locale = *change.locale;
  if (change.theme) next._theme = *change.theme;
  return next;
}

OrderStyle AccountSettingsValue::styleFor(bool phone) const {
  const OrderStyle stored = phone ? _orderStylePhone : _orderStyleDesktop;
  if (stored == OrderStyle::oneClick && (!_oneClickAllowed || _oneClickConsentUs == 0)) {
    return OrderStyle::confirm;
  }
  return stored;
}

OrderStyle AccountSettingsValue::effectiveStyle(int64_t volumeUnits) const {
  const OrderStyle style = styleFor(false);
  // The limit itself still passes: with a limit of 10000, an order of 10000 stays one click and
  // 10001 becomes confirm.
  if (style == OrderStyle::oneClick && _confirmAboveVolume > 0 && _confirmAboveVolume < volumeUnits) {
    return OrderStyle::confirm;
  }
  return style;
}

bool AccountSettingsValue::downgraded(bool phone) const {
  const OrderStyle stored = phone ? _orderStylePhone : _orderStyleDesktop;
  // Differs from styleFor when only the consent is missing: that gives confirm, but this stays
  // false.
  return stored == OrderStyle::oneClick && !_oneClickAllowed;
}

QString AccountSettingsValue::toString() const {
  // Locale and theme are filled in by one last call, which replaces its markers in a single pass,
  // so a "%6" inside the locale text is not taken for a marker.
  return QStringLiteral("AccountSettingsValue(desktop %1, phone %2, consent %3, guard %4, "
                        "locale \"%5\", theme \"%6\", one click %7)")
      .arg(orderStyleText(_orderStyleDesktop), orderStyleText(_orderStylePhone))
      .arg(_oneClickConsentUs)
      .arg(_confirmAboveVolume)
      .arg(_locale, _theme,
           _oneClickAllowed ? QStringLiteral("allowed") : QStringLiteral("not allowed"));
}

// Covers the same seven fields as the defaulted operator==. Equal values must hash alike, so a
// field that equality ignores must not be mixed in here.
size_t qHash(const AccountSettingsValue& value, size_t seed) noexcept {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, int(value.orderStyleDesktop()));
  seed = combine(seed, int(value.orderStylePhone()));
  seed = combine(seed, qint64(value.oneClickConsentUs()));
  seed = combine(seed, qint64(value.confirmAboveVolume()));
  seed = combine(seed, value.locale());
  seed = combine(seed, value.theme());
  seed = combine(seed, value.oneClickAllowed());
  return seed;
}

}  // namespace qk
