#pragma once

#include "settings/order_style.h"

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace qk {

namespace v0 {
class AccountSettings;
}

// The fields copyWith may replace; one click allowed is not among them; only
// a new value from the gateway changes it.
struct AccountSettingsChange {
  std::optional<OrderStyle> orderStyleDesktop;
  std::optional<OrderStyle> orderStylePhone;
  std::optional<int64_t> oneClickConsentUs;
  std::optional<int64_t> confirmAboveVolume;
  std::optional<QString> locale;
  std::optional<QString> theme;
};

// The settings the gateway keeps for one trading account. Immutable; the
// default value stands in while none is known.
class AccountSettingsValue {
 public:
  AccountSettingsValue() = default;
  AccountSettingsValue(OrderStyle orderStyleDesktop, OrderStyle orderStylePhone,
                       int64_t oneClickConsentUs, int64_t confirmAboveVolume, QString locale,
                       QString theme, bool oneClickAllowed);

  // Absent fields read as the message's defaults, so a message without
  // one_click_allowed gives a value that does not allow one click.
  static AccountSettingsValue fromProto(const v0::AccountSettings& message);

  // e.g. value.copyWith({.theme = QStringLiteral("light")})
  AccountSettingsValue copyWith(const AccountSettingsChange& change) const;

  OrderStyle orderStyleDesktop() const { return _orderStyleDesktop; }
  OrderStyle orderStylePhone() const { return _orderStylePhone; }
  // UTC microseconds; 0 = no consent.
  int64_t oneClickConsentUs() const { return _oneClickConsentUs; }
  // 1/10,000 lot; 0 = off.
  int64_t confirmAboveVolume() const { return _confirmAboveVolume; }
  const QString& locale() const { return _locale; }
  const QString& theme() const { return _theme; }
  bool oneClickAllowed() const { return _oneClickAllowed; }

  // The style in force: a stored one click counts only while the account
  // allows it and a consent time is known; otherwise confirm.
  OrderStyle styleFor(bool phone) const;
  // The desktop style in force for an order or close of `volumeUnits`: one
  // click becomes confirm above a confirm-above volume that is set (> 0).
  OrderStyle effectiveStyle(int64_t volumeUnits) const;
  // The stored style for that kind of device is one click but the account
  // does not allow it (consent plays no part).
  bool downgraded(bool phone) const;

  // One diagnostic line.
  QString toString() const;

  friend bool operator==(const AccountSettingsValue&, const AccountSettingsValue&) = default;

 private:
  OrderStyle _orderStyleDesktop = OrderStyle::confirm;
  OrderStyle _orderStylePhone = OrderStyle::confirm;
  int64_t _oneClickConsentUs = 0;
  int64_t _confirmAboveVolume = 0;
  QString _locale;
  QString _theme;
  bool _oneClickAllowed = true;
};

size_t qHash(const AccountSettingsValue& value, size_t seed = 0) noexcept;

}  // namespace qk

template <>
struct std::hash<qk::AccountSettingsValue> {
  size_t operator()(const qk::AccountSettingsValue& value) const noexcept { return qk::qHash(value); }
};
