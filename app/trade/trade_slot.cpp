#include "trade/trade_slot.h"

#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/shared_outbox.h"

namespace qk {

TradeSlot::TradeSlot(SharedOutbox& shared, ToolboxTradeInputs inputs, QWidget* parent)
    : QWidget(parent), _shared(&shared), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("toolbox-trade-slot"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(&shared, &SharedOutbox::changed, this, [this] { _build(); });
  _build();
  // The Trade tab follows texts by itself; only the other two forms need it.
  qkFollowTexts(this, [this] {
    if (!_trade) {
      delete _shown;
      _shown = nullptr;
      _build();
    }
  });
}

void TradeSlot::_build() {
  if (!_shared) return;
  OrderOutbox* outbox = _shared->outbox();
  if (_trade && outbox && _in.outbox == outbox) return;
  delete _shown;
  _shown = nullptr;
  _trade = nullptr;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (outbox) {
    _in.outbox = outbox;
    _trade = new ToolboxTrade(_in, this);
    _shown = _trade;
    layout->addWidget(_shown);
    return;
  }
  _shown = new QWidget(this);
  auto* column = new QVBoxLayout(_shown);
  column->setAlignment(Qt::AlignCenter);
  if (!_shared->error()) {
    column->addWidget(new QkSpinner(20, _shown), 0, Qt::AlignCenter);
  } else {
    const AppLocalizations* found = AppLocalizations::of(this);
    static const auto english = lookupAppLocalizations(LocaleId::fromTag(u"en"));
    const AppLocalizations& t = found ? *found : *english;
    auto* text = new QkTextView(t.toolboxOutboxFailed(), QkText::ui(13), QkColorRole::warning, _shown);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addSpacing(8);
    auto* retry = new QkButton(t.toolboxOutboxRetry(), QkButtonVariant::outlined, _shown);
    retry->setObjectName(QStringLiteral("outbox-open-retry"));
    QPointer<SharedOutbox> shared = _shared;
    retry->setOnPressed([shared] {
      if (shared) shared->openInBackground();
    });
    column->addWidget(retry, 0, Qt::AlignCenter);
  }
  layout->addWidget(_shown);
}

}  // namespace qk
