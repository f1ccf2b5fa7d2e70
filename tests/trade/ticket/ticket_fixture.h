/*
 * Supplies the window, symbol, quotes and observables that ticket and panel tests share. A test
 * builds the window with makeRoot, moves the price with setQuote through `notifier`, and reads
 * what reached the gateway from sentOrders().
 */
#pragma once

// An order ticket (or quick panel) over a real outbox sending through a real
// Connection to the local test gateway, drawn offscreen in a themed window.

#include <QVBoxLayout>
#include <QWidget>

#include "core/connection/price_delay.h"
#include "l10n/localization_scope.h"
#include "market/tick_cache.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "support/qt_wait.h"
#include "trade/outbox_fixture.h"

namespace qk::test {

class TicketFixture : public OutboxFixture {
 protected:
  // Widgets go before the base class takes down what they were wired to. A derived TearDown may
  // already have deleted root, provided it set it to null.
  void TearDown() override {
    delete root;
    root = nullptr;
    OutboxFixture::TearDown();
  }

  // Minimum and step are both 1000, so valid volumes are multiples of 1000 up to 1'000'000.
  static v0::SymbolBrief eurusd() {
    v0::SymbolBrief b;
    b.set_name("EURUSD");
    b.set_description("Euro vs US Dollar");
    b.set_digits(5);
    b.set_min_volume(1000);
    b.set_max_volume(1'000'000);
    b.set_volume_step(1000);
    b.set_contract_size(100'000);
    b.set_quote_currency("USD");
    b.set_margin_rate_e8(1'000'000);
    return b;
  }

  // Prices are integers at five digits: 108'015 is 1.08015.
  void setQuote(int64_t bid, int64_t ask, bool stale = false) {
    Quote q;
    q.symbol = QStringLiteral("EURUSD");
    q.digits = 5;
    q.bid = bid;
    q.ask = ask;
    q.stale = stale;
    notifier.set(makeQuote(q));
  }

  QWidget* makeRoot(QSize size = {344, 760}, const char* locale = "en", bool dark = true) {
    // Replaces the pointer without deleting an earlier window, so delete that one first.
    root = new QWidget;
    root->resize(size);
    QkThemeHost::install(root, dark ? AppTheme::dark(0xff3b82f6) : AppTheme::light(0xff3b82f6));
    new LocalizationScope(root, LocaleId::fromTag(QString::fromLatin1(locale)));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    return root;
  }

  QList<v0::NewOrder> sentOrders() const {
    QList<v0::NewOrder> out;
    for (const auto& m : gateway.receivedOf(Body::kNewOrder)) out << m.new_order();
    return out;
  }

  // Gives null when no child has that name; needs makeRoot to have run.
  QWidget* find(const char* name) const { return root->findChild<QWidget*>(QString::fromLatin1(name)); }

  QuoteNotifier notifier;
  Observable<std::optional<QString>> currency{QStringLiteral("USD")};
  Observable<bool> delayed{false};
  Observable<PriceDelayPolicy> policy{PriceDelayPolicy::pauseNewOrders};
  QWidget* root = nullptr;
};

}  // namespace qk::test
