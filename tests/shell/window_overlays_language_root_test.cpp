// Windows, pop-ups and toasts that the app root places on its main window,
// outside its own language scope, in 繁體中文: the confirmation window (open
// and close), its fill and close toasts, the one-click note, the Market
// Watch's undo toast and the Trade tab's question all take their words from
// the Traditional Chinese catalogue, and follow a language switch while
// they are open. So do the other overlays the shell opens: the help tip,
// the divider's size tag, the floating ticket, a fired alert's toast, the
// row menus, the pages covering the window, the modify dialog, the
// held-order card and the notifications panel.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "account/services/account_screen.h"
#include "alerts/alert_notice_host.h"
#include "app_shell.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_routes.h"
#include "settings/settings_save.h"
#include "shell/panel_divider.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "test_gateway/gateway_alerts.h"
#include "trade/changes/account_notices_view.h"
#include "trade/changes/held_order_card.h"
#include "trade/changes/modify_dialog.h"
#include "core/connection/connection.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "market/lot_format.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/view/menu_line.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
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
  GatewayAlerts alerts{gateway};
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


// The words a user reads in `in` and what lies in it: texts, button and
// menu labels; hidden parts left out.
QStringList wordsIn(QWidget* in) {
  QStringList out;
  if (!in) return out;
  QList<QWidget*> all = in->findChildren<QWidget*>();
  all.prepend(in);
  for (QWidget* w : all) {
    if (w != in && !w->isVisibleTo(in)) continue;
    if (auto* v = dynamic_cast<QkTextView*>(w)) out << v->plainText();
    if (auto* b = dynamic_cast<QkButton*>(w)) out << b->label();
    if (auto* m = dynamic_cast<MenuLineWidget*>(w)) out << m->entry().label;
    if (auto* m = dynamic_cast<QkMenu*>(w))
      for (const QkMenuItem& item : m->items()) out << item.label;
    if (auto* label = dynamic_cast<QLabel*>(w)) out << label->text();
    // Painted rows (the overlay menus') carry their words as their name.
    out << w->accessibleName();
  }
  out.removeAll(QString());
  return out;
}

using Words = std::function<QString(const AppLocalizations&)>;

// One overlay the shell opens: how a user opens it (the overlay once shown,
// else null), the catalogue's words it shows, how it is read (its words by
// default) and how it is closed.
struct OverlayCase {
  const char* name;
  std::function<QWidget*()> open;
  std::vector<Words> words;
  std::function<void(QWidget*)> close;
  std::function<QStringList(QWidget*)> read = wordsIn;
  // A language change can come while it is open: not so for a pop-up,
  // which any press outside it closes (as one on the language picker).
  bool follows = true;
  // Closing takes it away (a held card stays on with its outcome).
  bool closes = true;
};

class WindowOverlaysCasesRootTest : public WindowOverlaysLanguageRootTest {
 protected:
  // Every word of `c` in `l`, as `overlay` shows it now.
  testing::AssertionResult showsIn(const OverlayCase& c, QWidget* overlay, const AppLocalizations& l) {
    const QStringList shown = c.read ? c.read(overlay) : wordsIn(overlay);
    for (const Words& words : c.words) {
      const QString want = words(l);
      if (!shown.contains(want))
        return testing::AssertionFailure() << "no \"" << str(want) << "\" in \"" << str(shown.join(u'|')) << "\"";
    }
    return testing::AssertionSuccess();
  }

  // A click as the user makes it, press and release apart.
  static void click(QWidget* w) {
    if (!w) return;
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::qWait(5);
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
  }

  // The page whose frame holds `w` (its back button).
  static QWidget* pageOf(QWidget* w) {
    while (w && !dynamic_cast<QkSubScreen*>(w)) w = w->parentWidget();
    return w ? w->parentWidget() : nullptr;
  }

  // Back on the page's frame, as the user presses it.
  static void backOf(QWidget* page) {
    if (!page) return;
    for (QkSubScreen* frame : page->findChildren<QkSubScreen*>())
      if (frame->isVisible() && frame->backButton()) return click(frame->backButton());
  }

  QWidget* shown(const QString& key) const {
    auto* w = window()->findChild<QWidget*>(key);
    return w && w->isVisible() ? w : nullptr;
  }

  void addPosition() {
    v0::ServerMessage snapshot;
    auto* account = snapshot.mutable_snapshot()->mutable_account();
    account->set_account_id(1);
    account->set_currency("USD");
    account->set_status(v0::ACCOUNT_STATUS_ACTIVE);
    const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
    *snapshot.mutable_snapshot()->add_positions() = positionOf(501, "EURUSD", v0::SIDE_BUY, 1000, 108'000, now - 2000);
    gateway.lastPeer()->send(snapshot);
  }

  static v0::ServerMessage heldReport(v0::OrderStatus status) {
    return heldOrderReport(status, 60'000'000, 60'000'000);
  }
};

// Each overlay opened through the shell in 繁體中文 shows the catalogue's
// words; a switch to English while it is open changes them in place, and
// back again.
TEST_F(WindowOverlaysCasesRootTest, EveryOverlayTheShellOpensSpeaksTheInterfaceLanguage) {
  v0::AlertSet alert;
  alert.set_symbol("EURUSD");
  alert.set_condition(v0::AlertSet::CONDITION_BID_ABOVE);
  alert.set_price(110000);
  const uint64_t alertId = alerts.add(alert, wallNowUs() - 1000);
  MarketWatchScreen* mw = startInChinese();
  ASSERT_TRUE(mw);
  AppShell& s = *shell();
  addPosition();
  ToolboxTrade* trade = app()->findChild<ToolboxTrade*>();
  ASSERT_TRUE(trade);
  ASSERT_TRUE(waitFor([&] { return !trade->table()->fields().rows.empty(); }));
  QkRouteStack* routes = QkRouteStack::of(window());
  ASSERT_TRUE(routes);
  const auto closeTop = [&](QWidget*) {
    if (routes->top()) routes->top()->dismiss();
  };
  const auto noRoute = [&] { return !routes->top(); };
  PanelDivider* divider = s.regions()->marketWatchDivider();
  ASSERT_TRUE(divider);

  const std::vector<OverlayCase> cases = {
      {"help tip",
       [&]() -> QWidget* {
         s._openSettings(SettingsSection::trading);
         AppTip* tip = nullptr;
         if (!waitFor([&] {
               for (AppTip* t : window()->findChildren<AppTip*>())
                 if (t->isVisible() && t->message() == zh().orderStyleConfirmTip()) tip = t;
               return tip != nullptr;
             }))
           return nullptr;
         click(tip);
         return waitFor([&] { return tip->popover() && tip->popover()->isVisible(); }) ? tip->popover() : nullptr;
       },
       {&AppLocalizations::orderStyleConfirmTip},
       [&](QWidget*) { s._closeSettings(); },
       nullptr, false},
      {"Market Watch row menu",
       [&]() -> QWidget* {
         mw->showRowMenu(mw->rowOf(QStringLiteral("EURUSD"))->mapToGlobal(QPoint(40, 10)), QStringLiteral("EURUSD"));
         return waitFor([&] { return mw->openMenu() && mw->openMenu()->isVisible(); }) ? mw->openMenu() : nullptr;
       },
       {&AppLocalizations::mwNewOrder},
       [&](QWidget* menu) { menu->close(); },
       nullptr, false},
      {"Trade row menu",
       [&]() -> QWidget* {
         trade->openMenuAt(0, trade->table()->mapToGlobal(QPoint(60, int(trade->table()->rowTop(0)) + 8)));
         return waitFor([&] { return trade->menu() && trade->menu()->isVisible(); }) ? trade->menu() : nullptr;
       },
       {&AppLocalizations::tradeActionModify, &AppLocalizations::tradeMenuCloseAll},
       [&](QWidget* menu) { menu->close(); },
       nullptr, false},
      {"modify dialog",
       [&]() -> QWidget* {
         trade->openMenuAt(0, trade->table()->mapToGlobal(QPoint(60, int(trade->table()->rowTop(0)) + 8)));
         if (!waitFor([&] { return trade->menu() && trade->menu()->isVisible(); })) return nullptr;
         auto* menu = dynamic_cast<QkMenu*>(trade->menu());
         if (!menu || menu->items().isEmpty() || !menu->items().front().onTap) return nullptr;
         menu->items().front().onTap();
         return waitFor([&] { return routes->top() && routes->top()->findChild<ModifyDialog*>(); })
                    ? routes->top()->findChild<ModifyDialog*>()
                    : nullptr;
       },
       {&AppLocalizations::modifyTitlePosition, &AppLocalizations::modifyStopLoss, &AppLocalizations::modifyTakeProfit},
       closeTop},
      {"account page",
       [&]() -> QWidget* {
         s._openAccount();
         return waitFor([&] { return shown(QStringLiteral("account-statements")); })
                    ? pageOf(shown(QStringLiteral("account-back")))
                    : nullptr;
       },
       {&AppLocalizations::accountTitle, &AppLocalizations::accountBack, &AppLocalizations::accountStatements,
        &AppLocalizations::accountLogOut},
       [&](QWidget* page) { backOf(page); }},
      {"statements page",
       [&]() -> QWidget* {
         s._openAccount();
         if (!waitFor([&] { return shown(QStringLiteral("account-statements")); })) return nullptr;
         // By the keyboard: the row takes Enter.
         QWidget* row = shown(QStringLiteral("account-statements"));
         row->setFocus(Qt::TabFocusReason);
         QTest::keyClick(row, Qt::Key_Return);
         return waitFor([&] { return shown(QStringLiteral("statements-screen")); })
                    ? shown(QStringLiteral("statements-screen"))
                    : nullptr;
       },
       {&AppLocalizations::statementsTitle, &AppLocalizations::accountBack},
       [&](QWidget* page) {
         backOf(page);
         waitFor([&] { return !shown(QStringLiteral("statements-screen")); });
         backOf(shown(QStringLiteral("account-screen")));
       }},
      {"notifications panel",
       [&]() -> QWidget* {
         s._toggleNotifications();
         return waitFor([&] { return s.notificationsPanel() && s.notificationsPanel()->isVisible(); })
                    ? s.notificationsPanel()
                    : nullptr;
       },
       {&AppLocalizations::notificationsTitle},
       [&](QWidget*) { s._toggleNotifications(); }},
      {"alert toast",
       [&]() -> QWidget* {
         alerts.fire(QString(), alertId, wallNowUs());
         QkToast* toast = nullptr;
         waitFor([&] {
           const QList<QkToast*> shown = app()->alertNotices().toasts();
           toast = shown.isEmpty() ? nullptr : shown.front();
           return toast && toast->isVisible();
         });
         return toast;
       },
       {&AppLocalizations::alertNoticeChart},
       [&](QWidget* toast) {
         if (auto* t = dynamic_cast<QkToast*>(toast); t && t->dismissButton()) click(t->dismissButton());
       }},
      {"held-order card",
       [&]() -> QWidget* {
         gateway.lastPeer()->send(heldReport(v0::ORDER_STATUS_AWAITING_DEALER));
         auto* notices = app()->findChild<AccountNoticesView*>();
         HeldOrderCard* card = nullptr;
         waitFor([&] {
           card = notices && notices->heldCards() ? notices->heldCards()->cardFor(77) : nullptr;
           return card && card->isVisible();
         });
         return card;
       },
       {&AppLocalizations::heldWaiting},
       // The dealer answers with a new price: the next case.
       [&](QWidget*) {},
       nullptr, true, false},
      {"held-order card requoted",
       [&]() -> QWidget* {
         gateway.lastPeer()->send(heldReport(v0::ORDER_STATUS_REQUOTED));
         auto* notices = app()->findChild<AccountNoticesView*>();
         HeldOrderCard* card = nullptr;
         waitFor([&] {
           card = notices && notices->heldCards() ? notices->heldCards()->cardFor(77) : nullptr;
           return card && card->isVisible() && card->card().order.phase == HeldPhase::requoted;
         });
         return card;
       },
       {&AppLocalizations::heldRequoted, &AppLocalizations::heldAccept},
       [&](QWidget*) { gateway.lastPeer()->send(heldReport(v0::ORDER_STATUS_CANCELLED)); },
       nullptr, true, false},
      {"divider size tag",
       [&]() -> QWidget* {
         // A drag far to the left shows the tag that the list closes.
         const QPoint mid = divider->rect().center();
         QTest::mousePress(divider, Qt::LeftButton, {}, mid);
         for (const int dx : {-40, -600}) {
           QMouseEvent e(QEvent::MouseMove, mid + QPoint(dx, 0), divider->mapToGlobal(mid + QPoint(dx, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(divider, &e);
         }
         return divider->tagLabel() && divider->tagLabel()->isVisible() ? divider->tagLabel() : nullptr;
       },
       {&AppLocalizations::shellTagClosed},
       // Escape ends the drag where it began.
       [&](QWidget*) {
         QTest::keyClick(window(), Qt::Key_Escape);
         QTest::mouseRelease(divider, Qt::LeftButton, {}, divider->rect().center());
       },
       [&](QWidget* tag) { return QStringList{panelTagText(tag, divider->shownTag())}; }, false},
      {"floating ticket",
       [&]() -> QWidget* {
         // Too narrow to dock it beside the chart.
         window()->resize(900, 820);
         pump(20);
         s._openTicketFromChart(QStringLiteral("EURUSD"), std::nullopt, std::nullopt);
         FloatingTicketPanel* panel = nullptr;
         waitFor([&] {
           panel = window()->findChild<FloatingTicketPanel*>();
           return panel && panel->isVisible();
         });
         return panel;
       },
       {&AppLocalizations::ticketClose, &AppLocalizations::ticketOrderType, &AppLocalizations::ticketVolume},
       [&](QWidget*) {
         s.ticketDock().close();
         window()->resize(1280, 820);
       }},
  };

  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> overlay = c.open();
    ASSERT_TRUE(overlay) << c.name << " did not open";
    EXPECT_TRUE(waitFor([&] { return overlay && showsIn(c, overlay, zh()); })) << showsIn(c, overlay, zh()).message();
    if (overlay && c.follows) {
      chooseLanguage(AppLanguage::en);
      EXPECT_TRUE(waitFor([&] { return overlay && showsIn(c, overlay, en()); })) << "after a switch to English: "
                                                                                  << showsIn(c, overlay, en()).message();
    }
    if (overlay && c.follows) {
      chooseLanguage(AppLanguage::zhHant);
      EXPECT_TRUE(waitFor([&] { return overlay && showsIn(c, overlay, zh()); })) << "back in 繁體中文: "
                                                                                  << showsIn(c, overlay, zh()).message();
    }
    ASSERT_TRUE(overlay) << c.name << " closed on a language switch";
    c.close(overlay);
    if (c.closes) EXPECT_TRUE(waitFor([&] { return !overlay || !overlay->isVisible(); })) << c.name << " did not close";
    EXPECT_TRUE(waitFor(noRoute)) << c.name << " left a route open";
    pump(20);
  }
}

}  // namespace
}  // namespace qk::test
