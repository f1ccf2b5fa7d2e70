#pragma once

// Which order-sending style a quick Buy or Sell press follows, and how the
// user picks one outside the settings view.

#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>

#include "settings/account_settings_value.h"
#include "settings/order_style.h"
#include "settings/settings_save.h"

namespace qk {

class AppLocalizations;
class SettingsController;

// "One click", "Confirm", "Ticket".
QString orderStyleShortName(const AppLocalizations& l10n, OrderStyle style);

// The desktop style in force for a volume: one click turns into confirm when
// a confirm-above volume is set (> 0) and is below the volume.
OrderStyle effectiveStyle(const AccountSettingsValue& settings, int64_t volumeUnits);

// The styles the user may pick: one click only while the account allows it.
QList<OrderStyle> pickableStyles(const AccountSettingsValue& settings);

// Stores `style` for the account; one click without a recorded consent asks
// for it first and gives none when it is not given.
QCoro::Task<std::optional<SettingsSave>> chooseOrderStyle(QWidget* context, SettingsController& settings,
                                                          OrderStyle style);

// The glyph of a style: a bolt, a pointer click, a ticket.
char32_t orderStyleGlyph(OrderStyle style);

// The icon of an order-sending style.
class QuickStyleIcon : public QWidget {
 public:
  QuickStyleIcon(OrderStyle style, double size, QRgb color, QWidget* parent = nullptr);
  OrderStyle style() const { return _style; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  OrderStyle _style;
  double _size;
  QRgb _color;
};

}  // namespace qk
