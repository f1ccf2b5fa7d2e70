/*
 * Checks the value that holds an account's order settings: how styles become text and back, which
 * style takes effect, how the value is read from its protobuf message, and how it is copied,
 * compared, hashed and printed. The constructor takes the desktop style, phone style, consent
 * time, volume guard, locale, theme and one-click permission, in that order. A stored style is not
 * always the one in effect, because consent and permission are applied when styleFor is asked. The
 * tests share no state and build their own values.
 */
#include "settings/account_settings_value.h"

#include "qk/v0/account.pb.h"
#include "settings/mfa_known.h"
#include "settings/settings_printers.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qk {
namespace {

// Matching is exact, so a different case, a hyphen or a stray space is enough to miss. Whatever is
// not recognised becomes confirm, so an unknown text can never switch on one-click orders.
TEST(OrderStyleTest, TextsRoundTripAndEverythingElseReadsAsConfirm) {
  for (OrderStyle style : {OrderStyle::oneClick, OrderStyle::confirm, OrderStyle::ticket}) {
    EXPECT_EQ(orderStyleFromText(orderStyleText(style)), style);
  }
  // The round trip above would still pass if a text changed in both directions at once. These
  // lines fix the exact strings.
  EXPECT_EQ(orderStyleText(OrderStyle::oneClick), QStringLiteral("one_click"));
  EXPECT_EQ(orderStyleText(OrderStyle::confirm), QStringLiteral("confirm"));
  EXPECT_EQ(orderStyleText(OrderStyle::ticket), QStringLiteral("ticket"));
  for (const char* other : {"", "oneClick", "one-click", "TICKET", " ticket", "confirm "}) {
    EXPECT_EQ(orderStyleFromText(QString::fromUtf8(other)), OrderStyle::confirm) << other;
  }
}

TEST(AccountSettingsValueTest, DefaultValue) {
  const AccountSettingsValue value;
  EXPECT_EQ(value.orderStyleDesktop(), OrderStyle::confirm);
  EXPECT_EQ(value.orderStylePhone(), OrderStyle::confirm);
  EXPECT_EQ(value.oneClickConsentUs(), 0);
  EXPECT_EQ(value.confirmAboveVolume(), 0);
  EXPECT_EQ(value.locale(), QString());
  EXPECT_EQ(value.theme(), QString());
  // Permission is on by default, yet the style in effect is confirm, because that is the stored
  // style. The bool given to styleFor and downgraded picks the device: false for desktop, true for
  // phone.
  EXPECT_TRUE(value.oneClickAllowed());
  EXPECT_EQ(value.styleFor(false), OrderStyle::confirm);
  EXPECT_FALSE(value.downgraded(false));
}

// One row of the rule: the stored style, consent and permission go in, and the effective style and
// the downgraded flag come out. A consentUs of 0 means that no consent was given.
struct StyleCase {
  const char* name;
  OrderStyle stored;
  int64_t consentUs;
  bool allowed;
  OrderStyle effective;
  bool downgraded;
};

// One click takes effect only with both consent and permission; otherwise confirm is used. Only
// missing permission counts as a downgrade: consent 0 with permission gives confirm and false,
// while consent 123 without permission gives confirm and true. Ticket and confirm pass through
// unchanged, whatever the other two say.
TEST(AccountSettingsValueTest, EffectiveStyleAndDowngrade) {
  const StyleCase cases[] = {
      {"one click without consent", OrderStyle::oneClick, 0, true, OrderStyle::confirm, false},
      {"one click not allowed", OrderStyle::oneClick, 123, false, OrderStyle::confirm, true},
      {"one click neither", OrderStyle::oneClick, 0, false, OrderStyle::confirm, true},
      {"one click with both", OrderStyle::oneClick, 123, true, OrderStyle::oneClick, false},
      {"ticket not allowed", OrderStyle::ticket, 0, false, OrderStyle::ticket, false},
      {"ticket with both", OrderStyle::ticket, 123, true, OrderStyle::ticket, false},
      {"confirm not allowed", OrderStyle::confirm, 0, false, OrderStyle::confirm, false},
  };
  for (const StyleCase& c : cases) {
    // The same rule on either device, each reading its own stored style.
    const AccountSettingsValue desktop(c.stored, OrderStyle::ticket, c.consentUs, 0, {}, {}, c.allowed);
    EXPECT_EQ(desktop.styleFor(false), c.effective) << c.name;
    EXPECT_EQ(desktop.downgraded(false), c.downgraded) << c.name;
    // The other device stores ticket, which the rule leaves alone. If the two styles were mixed
    // up, the one-click and confirm rows would fail here.
    EXPECT_EQ(desktop.styleFor(true), OrderStyle::ticket) << c.name;
    EXPECT_FALSE(desktop.downgraded(true)) << c.name;

    const AccountSettingsValue phone(OrderStyle::ticket, c.stored, c.consentUs, 0, {}, {}, c.allowed);
    EXPECT_EQ(phone.styleFor(true), c.effective) << c.name;
    EXPECT_EQ(phone.downgraded(true), c.downgraded) << c.name;
    EXPECT_EQ(phone.styleFor(false), OrderStyle::ticket) << c.name;
  }
}

TEST(AccountSettingsValueTest, FromProtoMapsEveryFieldAndAbsentOnesReadAsDefaults) {
  v0::AccountSettings message;
  message.set_locale("zh-Hant");
  message.set_theme("light");
  message.set_order_style_desktop("one_click");
  message.set_order_style_phone("ticket");
  message.set_one_click_consent_us(1700000000000000);
  message.set_confirm_above_volume(50000);
  message.set_one_click_allowed(true);
  // This field has no counterpart in the expected value, so reading the message has to pass over
  // it.
  message.set_price_delay_policy(v0::PriceDelayPolicy(1));
  EXPECT_EQ(AccountSettingsValue::fromProto(message),
            AccountSettingsValue(OrderStyle::oneClick, OrderStyle::ticket, 1700000000000000, 50000,
                                 QStringLiteral("zh-Hant"), QStringLiteral("light"), true));

  // The wire default of one_click_allowed is false, unlike the local default.
  const auto empty = AccountSettingsValue::fromProto(v0::AccountSettings());
  // Unset protobuf strings are empty, and an empty style text reads as confirm, so both styles end
  // up there.
  EXPECT_EQ(empty, AccountSettingsValue(OrderStyle::confirm, OrderStyle::confirm, 0, 0, {}, {}, false));
  // The two values differ in the permission alone, so this fails if fromProto fills in the local
  // default for it.
  EXPECT_NE(empty, AccountSettingsValue());
}

TEST(AccountSettingsValueTest, CopyWithReplacesOnlyTheGivenFields) {
  const AccountSettingsValue base(OrderStyle::ticket, OrderStyle::oneClick, 5, 100,
                                  QStringLiteral("en"), QStringLiteral("dark"), false);
  // Fields not named in the braces stay unset and keep the base's value, so an empty change gives
  // an equal copy.
  EXPECT_EQ(base.copyWith({}), base);
  EXPECT_EQ(base.copyWith({.theme = QStringLiteral("light")}),
            AccountSettingsValue(OrderStyle::ticket, OrderStyle::oneClick, 5, 100,
                                 QStringLiteral("en"), QStringLiteral("light"), false));
  // Zero and an empty string count as given values: they replace 100 and "en" instead of meaning
  // "keep". Only theme and the permission are left out here, and they stay as they were.
  EXPECT_EQ(base.copyWith({.orderStyleDesktop = OrderStyle::oneClick,
                           .orderStylePhone = OrderStyle::confirm,
                           .oneClickConsentUs = 9,
                           .confirmAboveVolume = 0,
                           .locale = QString()}),
            AccountSettingsValue(OrderStyle::oneClick, OrderStyle::confirm, 9, 0, {},
                                 QStringLiteral("dark"), false));
}

TEST(AccountSettingsValueTest, EqualityAndHashCoverAllSevenFields) {
  const AccountSettingsValue base(OrderStyle::ticket, OrderStyle::oneClick, 5, 100,
                                  QStringLiteral("en"), QStringLiteral("dark"), true);
  // Each variant differs from the base in exactly one field, so a field left out of the comparison
  // makes one of them equal to the base. A new field needs its own variant here.
  const AccountSettingsValue variants[] = {
      base.copyWith({.orderStyleDesktop = OrderStyle::confirm}),
      base.copyWith({.orderStylePhone = OrderStyle::confirm}),
      base.copyWith({.oneClickConsentUs = 6}),
      base.copyWith({.confirmAboveVolume = 101}),
      base.copyWith({.locale = QStringLiteral("zh-Hant")}),
      base.copyWith({.theme = QStringLiteral("light")}),
      AccountSettingsValue(OrderStyle::ticket, OrderStyle::oneClick, 5, 100, QStringLiteral("en"),
                           QStringLiteral("dark"), false),
  };
  QSet<AccountSettingsValue> set{base};
  for (const auto& other : variants) {
    EXPECT_NE(other, base) << other.toString().toStdString();
    set.insert(other);
  }
  // The base and seven variants make eight entries. A smaller size would mean that two of them
  // compared equal and were merged.
  EXPECT_EQ(set.size(), 8);

  // Texts compare by content.
  QString theme = QStringLiteral("da");
  // Appending at run time gives this string a buffer of its own, so comparing addresses instead of
  // characters would fail here.
  theme += QStringLiteral("rk");
  const AccountSettingsValue same(OrderStyle::ticket, OrderStyle::oneClick, 5, 100,
                                  QStringLiteral("en"), theme, true);
  EXPECT_EQ(same, base);
  // Equal values must have equal hashes, or hashed containers would lose entries. Both forms are
  // checked because Qt's containers use qHash and the standard ones std::hash.
  EXPECT_EQ(qHash(same), qHash(base));
  EXPECT_EQ(std::hash<AccountSettingsValue>()(same), std::hash<AccountSettingsValue>()(base));
}

TEST(AccountSettingsValueTest, DiagnosticLine) {
  EXPECT_EQ(AccountSettingsValue().toString(),
            QStringLiteral("AccountSettingsValue(desktop confirm, phone confirm, consent 0, guard 0, "
                           "locale \"\", theme \"\", one click allowed)"));
  // A locale of "%1" has to come out as it is. If the line were built with chained arg() calls, a
  // later call would take this text for a placeholder and put its own value there.
  EXPECT_EQ(AccountSettingsValue(OrderStyle::oneClick, OrderStyle::ticket, 17, 25000,
                                 QStringLiteral("%1"), QStringLiteral("dark"), false)
                .toString(),
            QStringLiteral("AccountSettingsValue(desktop one_click, phone ticket, consent 17, "
                           "guard 25000, locale \"%1\", theme \"dark\", one click not allowed)"));
}

TEST(MfaKnownTest, UnknownIsTheDefault) {
  EXPECT_EQ(MfaKnown(), MfaKnown::unknown);
}

}  // namespace
}  // namespace qk
