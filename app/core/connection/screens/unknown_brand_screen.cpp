/*
 * Builds a fixed message with a close button, adding the brand header and a support e-mail when
 * the brand supplies them. Nothing but the translated texts changes after build(), and the close
 * press only emits exitRequested(), leaving navigation to whoever is connected.
 */
#include "core/connection/screens/unknown_brand_screen.h"
#include "l10n/texts_at.h"

#include <QVBoxLayout>

#include "brand/brand_pack.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

UnknownBrandScreen::UnknownBrandScreen(const BrandPack* brand, QWidget* parent)
    : GateScreen(parent), _brand(brand) {
  setObjectName(QStringLiteral("unknown-brand-screen"));
}

void UnknownBrandScreen::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  if (_brand) {
    column->addWidget(new GateBrandHeader(*_brand, this));
    column->addSpacing(32);
  }
  column->addWidget(new GateMark(gate_glyph::alert, QkColorRole::textSecondary, 64, 30, this));
  column->addSpacing(20);
  auto* message = gateText(l.unknownBrandMessage(), 16, 600, QkColorRole::textPrimary, Qt::AlignHCenter, this);
  message->setObjectName(QStringLiteral("unknown-brand-message"));
  column->addWidget(message);
  // A missing brand and a blank e-mail both become an empty string, so one test covers the two
  // cases.
  const QString email = _brand ? _brand->supportEmail.trimmed() : QString();
  // Stays null without an e-mail, which is why the text binding below checks it.
  QkTextView* heading = nullptr;
  if (!email.isEmpty()) {
    column->addSpacing(16);
    heading =
        gateText(l.unknownBrandSupportHeading(), 13, 400, QkColorRole::textSecondary, Qt::AlignHCenter, this);
    heading->setObjectName(QStringLiteral("unknown-brand-support-heading"));
    column->addWidget(heading);
    column->addSpacing(4);
    // Left out of the text binding, since the address is brand data and does not depend on the
    // language.
    auto* address = new GateSelectableText(email, 13, QkColorRole::textPrimary, this);
    address->setObjectName(QStringLiteral("unknown-brand-support-email"));
    column->addWidget(address);
  }
  column->addSpacing(24);
  _close = new QkButton(l.gateClose(), QkButtonVariant::primary, this);
  _close->setObjectName(QStringLiteral("unknown-brand-close"));
  _close->setSizes(40, 14, 8);
  _close->setExpand(true);
  _close->setOnPressed([this] { emit exitRequested(); });
  column->addWidget(_close);
  qkBindTexts(this, [this, message, heading](const AppLocalizations& t) {
    message->setText(t.unknownBrandMessage());
    if (heading) heading->setText(t.unknownBrandSupportHeading());
    _close->setLabel(t.gateClose());
  });
}

}  // namespace qk
