/*
 * Shows a fixed message with two buttons that do nothing but emit signals, one asking for /login
 * and the other for the route's exit.
 */
#include "account/screens/limited_notice_screen.h"
#include "l10n/texts_at.h"

#include <QVBoxLayout>

#include "brand/brand_pack.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

LimitedNoticeScreen::LimitedNoticeScreen(const BrandPack* brand, QWidget* parent)
    : GateScreen(parent), _brand(brand) {
  setObjectName(QStringLiteral("limited-notice-screen"));
}

void LimitedNoticeScreen::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  // With a null brand both the header and its spacing are left out, so the mark starts at the top
  // of the column.
  if (_brand) {
    column->addWidget(new GateBrandHeader(*_brand, this));
    column->addSpacing(32);
  }
  column->addWidget(new GateMark(gate_glyph::info, QkColorRole::textSecondary, 64, 30, this));
  column->addSpacing(20);
  QkUiOptions o;
  o.weight = 600;
  o.height = 1.4;
  auto* message = new QkTextView(l.limitedNoticeMessage(), QkText::ui(16, o), QkColorRole::textPrimary, this);
  message->setAlignment(Qt::AlignHCenter);
  message->setObjectName(QStringLiteral("limited-notice-message"));
  column->addWidget(message);
  column->addSpacing(24);
  _logIn = new QkButton(l.gateLogIn(), QkButtonVariant::primary, this);
  _logIn->setObjectName(QStringLiteral("limited-notice-login"));
  _logIn->setSizes(40, 14, 8);
  _logIn->setExpand(true);
  _logIn->setOnPressed([this] { emit navigateTo(QStringLiteral("/login")); });
  column->addWidget(_logIn);
  column->addSpacing(10);
  _close = new QkButton(l.gateClose(), QkButtonVariant::secondary, this);
  _close->setObjectName(QStringLiteral("limited-notice-close"));
  _close->setSizes(40, 14, 8);
  _close->setExpand(true);
  _close->setOnPressed([this] { emit exitRequested(); });
  column->addWidget(_close);
  // Replaces the texts in place when the language changes. message is captured because no member
  // holds it, while the buttons are reached through their members; a text added to build() has to
  // be added here too.
  qkBindTexts(this, [this, message](const AppLocalizations& t) {
    message->setText(t.limitedNoticeMessage());
    _logIn->setLabel(t.gateLogIn());
    _close->setLabel(t.gateClose());
  });
}

}  // namespace qk
