// Windows, pop-ups and toasts that the app root places on its main window,
// outside its own language scope, in 繁體中文: the confirmation window (open
// and close), its fill and close toasts, the one-click note, the Market
// Watch's undo toast and the Trade tab's question all take their words from
// the Traditional Chinese catalogue, and follow a language switch while
// they are open.

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "market/lot_format.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/view/menu_line.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/kit_fixture.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_settings.h"
#include "trade/confirm/confirm_send_button.h"
#include "trade/confirm/confirm_window.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/positions_fixture.h"
#include "trade/ticket/quick_toast.h"
#include "trade/toolbox_trade.h"

namespace qk::test {
namespace {

const AppLocalizations& zh() {
  static const auto texts = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  return *texts;
}
const AppLocalizations& en() {
  static const auto texts = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *texts;
}

// `text` is the catalogue's `made` with any text where `made` holds U+0001
// (an argument the test does not know, such as a fill price).
testing::AssertionResult fits(const QString& text, const QString& made) {
  QString pattern;
  for (const QString& piece : made.split(QChar(1))) {
    if (!pattern.isEmpty()) pattern += QStringLiteral(".+");
    pattern += QRegularExpression::escape(piece);
  }
  if (QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z")).match(text).hasMatch())
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << text.toStdString() << "\" is not \""
                                     << QString(made).replace(QChar(1), QStringLiteral("…")).toStdString() << "\"";
}
const QString kAny(QChar(1));

// Texts compared as UTF-8, so a failure prints them readably.
std::string str(const QString& text) { return text.toStdString(); }

class WindowOverlaysLanguageRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    gateway.on(v0::ClientMessage::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage&) {
      peer.send(loginAck());
      peer.send(fxSymbolList({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")}));
      peer.send(accountSettingsPush(accountSettingsOf({.orderStyleDesktop = style, .oneClickConsentUs = 5})));
    });
    v0::SymbolSpec spec = symbolSpecOf(QStringLiteral("EURUSD"));
    spec.set_execution_mode("instant");
    spec.set_max_deviation_points(20);
    market.addSpec(spec);
  }

  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  QWidget* window() const { return app()->window(); }

  // The shell in Traditional Chinese with a price for EURUSD.
  MarketWatchScreen* startInChinese() {
    offerBothLanguages();
    start();
    if (!waitFor([&] { return app() != nullptr; })) return nullptr;
    window()->resize(1280, 820);
    window()->show();
    window()->activateWindow();
    if (!QTest::qWaitForWindowActive(window())) return nullptr;
    if (!waitFor([&] { return shell() && shell()->layoutReady() && shell()->marketWatch(); })) return nullptr;
    MarketWatchScreen* mw = shell()->marketWatch();
    if (!waitFor([&] { return mw->rowOf(QStringLiteral("EURUSD")) && app()->watchlist().ready(); })) return nullptr;
    chooseLanguage(AppLanguage::zhHant);
    if (!waitFor([&] { return market.sendTick(QStringLiteral("EURUSD"), 108'000, 108'012) >= 1; })) return nullptr;
    DesktopQuoteRow* row = mw->rowOf(QStringLiteral("EURUSD"));
    if (!waitFor([&] { return row->shownQuote() && row->shownQuote()->bid == 108'000; })) return nullptr;
    return mw;
  }

  // The row menu's quick buy, as a click on it runs.
  bool pressQuickBuy(MarketWatchScreen& mw) {
    DesktopQuoteRow* row = mw.rowOf(QStringLiteral("EURUSD"));
    mw.showRowMenu(row->mapToGlobal(QPoint(40, 10)), QStringLiteral("EURUSD"));
    if (!waitFor([&] { return mw.openMenu() && mw.openMenu()->isVisible(); })) return false;
    auto* buy = mw.openMenu()->findChild<MenuLineWidget*>(QStringLiteral("quote-menu-quick-buy"));
    if (!buy || !waitFor([&] { return buy->entry().enabled && buy->onTap; })) return false;
    buy->onTap();
    return true;
  }

  static QString textOf(QWidget* in, const QString& key) {
    if (auto* v = in->findChild<QkTextView*>(key); v && !v->plainText().isEmpty()) return v->plainText();
    if (auto* v = in->findChild<QkTextView*>(key + QStringLiteral("-text"))) return v->plainText();
    return {};
  }
  static QString labelOf(QWidget* in, const QString& key) {
    auto* b = in->findChild<QkButton*>(key);
    return b ? b->label() : QString();
  }
  static QString sendLabel(ConfirmWindow* w) {
    auto* send = dynamic_cast<ConfirmSendButton*>(w->sendButton());
    return send ? send->label() : QString();
  }

  // The words of the open-mode window, as `l` gives them.
  void expectOpenWindowIn(ConfirmWindow* w, const AppLocalizations& l, const QString& lots, const char* name) {
    EXPECT_EQ(str(textOf(w, QStringLiteral("confirm-title"))), str(l.confirmHeaderBuy(QStringLiteral("EURUSD")))) << name;
    EXPECT_EQ(str(textOf(w, QStringLiteral("confirm-price-label"))), str(l.confirmAskNow())) << name;
    bool spread = false;
    for (QkTextView* v : w->findChildren<QkTextView*>()) spread = spread || v->plainText() == l.confirmSpread();
    EXPECT_TRUE(spread) << name << ": no \"" << l.confirmSpread().toStdString() << "\"";
    EXPECT_EQ(str(textOf(w, QStringLiteral("confirm-exec"))), str(l.confirmExecInstant(QStringLiteral("2.0")))) << name;
    EXPECT_EQ(str(labelOf(w, QStringLiteral("confirm-cancel"))), str(l.confirmCancel())) << name;
    EXPECT_EQ(str(sendLabel(w)), str(l.confirmSendBuy(lots))) << name;
  }

  // The one quick toast on the window keyed `key`, or null.
  QuickToast* toastKeyed(const QString& key) const {
    for (auto* t : window()->findChildren<QuickToast*>())
      if (t->spec().key == key && t->isVisible()) return t;
    return nullptr;
  }

  bool sendWhenArmed(ConfirmWindow* w) {
    QPointer<ConfirmWindow> alive(w);
    if (!waitFor([&] { return alive && alive->canPress(); })) return false;
    // Enter on the focused send button, as the keyboard sends (the row
    // menu that opened the window took the activation with it).
    window()->activateWindow();
    if (!QTest::qWaitForWindowActive(window())) return false;
    w->sendButton()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w->sendButton(), Qt::Key_Return);
    return true;
  }

  QString style = QStringLiteral("confirm");
  GatewayMarket market{gateway};
  GatewayOrders orders{gateway};
  GatewaySettings accountSettings{gateway};
};

TEST_F(WindowOverlaysLanguageRootTest, TheConfirmationWindowAndItsFillToastSpeakTheInterfaceLanguage) {
  MarketWatchScreen* mw = startInChinese();
  ASSERT_TRUE(mw);
  ASSERT_TRUE(pressQuickBuy(*mw));
  ASSERT_TRUE(waitFor([&] { return openConfirmWindowWidget() != nullptr; }));
  QPointer<ConfirmWindow> w = openConfirmWindowWidget();
  ASSERT_NE(w->window(), app()) << "the window lies outside the root's own widget";
  // Once the symbol's contract details have come.
  ASSERT_TRUE(waitFor([&] { return textOf(w, QStringLiteral("confirm-exec")).contains(QStringLiteral("2.0")); }));
  const QString lots = sendLabel(w).section(u' ', 1, 1);
  ASSERT_FALSE(lots.isEmpty());
  expectOpenWindowIn(w, zh(), lots, "zh_Hant");
  EXPECT_EQ(str(textOf(w, QStringLiteral("confirm-price-label"))), "目前買價");
  EXPECT_EQ(str(labelOf(w, QStringLiteral("confirm-cancel"))), "取消");
  pump(40);
  checkedGrab(w->parentWidget()).save(screenshotDir() + QStringLiteral("/confirm-window-zh-hant.png"));

  // A switch while it is open reaches it, both ways.
  chooseLanguage(AppLanguage::en);
  ASSERT_TRUE(w);
  expectOpenWindowIn(w, en(), lots, "en");
  chooseLanguage(AppLanguage::zhHant);
  ASSERT_TRUE(w);
  expectOpenWindowIn(w, zh(), lots, "zh_Hant again");

  // Sent and filled: the toast on the window.
  ASSERT_TRUE(sendWhenArmed(w));
  ASSERT_TRUE(waitFor([&] { return toastKeyed(QStringLiteral("confirm-toast")) != nullptr; }));
  QuickToast* toast = toastKeyed(QStringLiteral("confirm-toast"));
  EXPECT_TRUE(fits(toast->spec().title, zh().orderTicketBought(lots, QStringLiteral("EURUSD"), kAny)));
  ASSERT_TRUE(toast->spec().detail.has_value());
  EXPECT_TRUE(fits(*toast->spec().detail, QStringLiteral(" · ") + zh().quickTicketNumber(kAny)));
}

TEST_F(WindowOverlaysLanguageRootTest, TheOneClickNoteSpeaksTheInterfaceLanguage) {
  style = QStringLiteral("one_click");
  MarketWatchScreen* mw = startInChinese();
  ASSERT_TRUE(mw);
  ASSERT_TRUE(pressQuickBuy(*mw));
  ASSERT_TRUE(waitFor([&] {
    QuickToast* t = toastKeyed(QStringLiteral("quick-note-toast"));
    return t && t->spec().title.contains(QStringLiteral("#"));
  }));
  QuickToast* note = toastKeyed(QStringLiteral("quick-note-toast"));
  ASSERT_EQ(orders.keys().size(), 1);
  EXPECT_TRUE(fits(note->spec().title, zh().quickFilledBuy(kAny, QStringLiteral("EURUSD"), kAny, kAny)));
  EXPECT_EQ(str(note->spec().dismissLabel), str(zh().ticketClose()));
}

TEST_F(WindowOverlaysLanguageRootTest, TheCloseWindowItsToastTheUndoToastAndTheTradeQuestionSpeakTheInterfaceLanguage) {
  MarketWatchScreen* mw = startInChinese();
  ASSERT_TRUE(mw);
  // One position, as the broker's Snapshot gives it.
  v0::ServerMessage snapshot = usdAccountSnapshot();
  const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
  *snapshot.mutable_snapshot()->add_positions() = positionOf(501, "EURUSD", v0::SIDE_BUY, 1000, 108'000, now - 2000);
  gateway.lastPeer()->send(snapshot);
  ToolboxTrade* trade = app()->findChild<ToolboxTrade*>();
  ASSERT_TRUE(trade);
  ASSERT_TRUE(waitFor([&] {
    for (const auto& r : trade->table()->fields().rows)
      if (r.key == QStringLiteral("pos-501")) return true;
    return false;
  }));

  // The Trade tab's question, on the window.
  trade->askReverse(501);
  ASSERT_TRUE(waitFor([&] { return trade->question() && trade->question()->isVisible(); }));
  EXPECT_EQ(str(trade->question()->cancelButton()->label()), str(zh().tradeAskCancel()));
  QkButton* cancel = trade->question()->cancelButton();
  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  ASSERT_TRUE(waitFor([&] { return !trade->question(); }));

  // The close window, then its toast once the close fills.
  trade->pressClose(501);
  ASSERT_TRUE(waitFor([&] { return openConfirmWindowWidget() != nullptr; }));
  QPointer<ConfirmWindow> w = openConfirmWindowWidget();
  ASSERT_NE(w->window(), app());
  EXPECT_EQ(str(textOf(w, QStringLiteral("confirm-title"))),
            str(zh().confirmHeaderClose(zh().confirmSideBuy(), formatLots(1000), QStringLiteral("EURUSD"))));
  EXPECT_EQ(str(textOf(w, QStringLiteral("confirm-exec"))), str(zh().confirmExecClose()));
  EXPECT_EQ(str(labelOf(w, QStringLiteral("confirm-cancel"))), str(zh().confirmCancel()));
  // A fresh price for the close.
  ASSERT_GE(market.sendTick(QStringLiteral("EURUSD"), 108'010, 108'022), 1);
  ASSERT_TRUE(sendWhenArmed(w));
  ASSERT_TRUE(waitFor([&] { return toastKeyed(QStringLiteral("close-toast")) != nullptr; }));
  EXPECT_TRUE(fits(toastKeyed(QStringLiteral("close-toast"))->spec().title,
                   zh().confirmClosed(formatLots(1000), QStringLiteral("EURUSD"), kAny)));

  // Hiding a symbol: the undo toast on the window.
  mw->hideSymbol(QStringLiteral("GBPUSD"));
  QkToast* undo = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (auto* t : window()->findChildren<QkToast*>())
      if (t->isVisible() && t->actionButton() && t->parentWidget()->objectName() == QStringLiteral("list-toast-entry"))
        undo = t;
    return undo != nullptr;
  }));
  EXPECT_EQ(str(undo->actionButton()->label()), str(zh().mwUndo()));
}

}  // namespace
}  // namespace qk::test
