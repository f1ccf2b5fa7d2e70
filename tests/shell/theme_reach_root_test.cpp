// A live theme switch through the app root, dark to light and back, while
// each part is shown: the contract details dialog's row dividers, the wide
// History summary's Profit and Net tones (no figure changes meanwhile) and
// the margin-call and margin-warning banners' dismiss crosses, drawn in the
// warning colour, all take the new theme's colours.

#include <QTest>
#include <gtest/gtest.h>

#include <QAbstractScrollArea>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "history/history_screen.h"
#include "history/history_summary.h"
#include "l10n/texts_at.h"
#include "market/view/market_watch_screen.h"
#include "market/view/symbol_spec_screen.h"
#include "qk_ui/components/qk_account_line.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "settings/settings_controller.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_history.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_settings.h"

namespace qk::test {
namespace {

// The largest difference in one channel, with alpha ignored: (10, 20, 30) against (13, 20, 25)
// gives 5. A tolerance therefore applies to each channel separately.
int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The pixel of `image` nearest to `ink` within `area`, as a distance.
int nearest(const QImage& image, const QRect& area, QRgb ink) {
  // 255 is the largest distance there can be, so an empty area reports "nothing near". The area is
  // in image pixels and must lie inside the image; QRect's bottom and right are inclusive, hence
  // <= in the loops.
  int best = 255;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) best = std::min(best, distance(image.pixel(x, y), ink));
  return best;
}

// Starts the app root against a test gateway with two symbols and an active account, and switches
// themes through the settings, as the app itself does.
class ThemeReachRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    // Set before the root starts, so the login is answered with everything the shell waits for.
    // These figures hold a balance but no margin values; the banner test sends its own.
    gateway.on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
      peer.send(loginAck());
      peer.send(fxSymbolList({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")}));
      peer.send(accountSettingsPush(accountSettingsOf({})));
      v0::ServerMessage figures;
      auto* a = figures.mutable_account_update();
      a->set_account_id(1);
      a->set_currency("USD");
      a->set_status(v0::ACCOUNT_STATUS_ACTIVE);
      a->set_balance(1'000'000'000'000LL);
      peer.send(figures);
    });
    // The contract details dialog opened for EURUSD takes its rows from this specification.
    market.addSpec(symbolSpecOf(QStringLiteral("EURUSD")));
  }

  // Null until the root has built its shell, which lets the waits below poll it.
  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  QWidget* window() const { return app()->window(); }

  // Returns false at the first step that times out, so a test can stop with ASSERT_TRUE before it
  // uses a shell that is not there. The window gets its size before it is shown, so the shell is
  // laid out wide from the start.
  bool startShell() {
    start();
    if (!waitFor([&] { return app() != nullptr; })) return false;
    window()->resize(1400, 900);
    window()->show();
    if (!waitFor([&] { return shell() && shell()->layoutReady() && shell()->marketWatch(); })) return false;
    return waitFor([&] { return shell()->marketWatch()->rowOf(QStringLiteral("EURUSD")) && app()->watchlist().ready(); });
  }

  // Waits for the settings task, then lets the event loop pass the theme on to the widgets. The
  // brightness check ensures that later colour checks run against the intended theme. A failed
  // ASSERT here leaves this helper, not the test that called it.
  void switchTo(QkThemeMode mode) {
    awaitTask(app()->settings().setTheme(mode));
    pump(40);
    ASSERT_EQ(QkStyleContext::qk(shell()).brightness,
              mode == QkThemeMode::light ? QkBrightness::light : QkBrightness::dark);
  }
  static const char* nameOf(QkThemeMode mode) { return mode == QkThemeMode::light ? "light" : "dark"; }

  // Gives a widget's place in the coordinates of a window grab. The widget must be a descendant of
  // the window, as mapTo requires.
  QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); }

  // Members are built after the base class that holds the gateway and before SetUp runs, so both
  // can attach to it in time.
  GatewayMarket market{gateway};
  GatewaySettings accountSettings{gateway};
};

TEST_F(ThemeReachRootTest, TheContractDetailsRowDividersFollowASwitchBothWays) {
  ASSERT_TRUE(startShell());
  shell()->marketWatch()->openSpecification(QStringLiteral("EURUSD"));
  SymbolSpecScreen* spec = nullptr;
  QList<QWidget*> dividers;
  ASSERT_TRUE(waitFor([&] {
    spec = window()->findChild<SymbolSpecScreen*>();
    if (!spec) return false;
    // The condition may run several times, so the list starts afresh on each try and holds no
    // dividers twice.
    dividers.clear();
    for (QWidget* w : spec->findChildren<QWidget*>())
      if (w->maximumHeight() == 1 && w->minimumHeight() == 1 && w->autoFillBackground()) dividers << w;
    return !dividers.isEmpty();
  }));
  pump(40);
  // The same divider widgets are checked in both rounds, so a colour fixed when the dialog was
  // built would fail in at least one of them.
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    switchTo(mode);
    const QRgb divider = QkStyleContext::qk(spec).divider;
    for (QWidget* d : dividers)
      EXPECT_EQ(d->palette().color(QPalette::Window).rgb(), QColor::fromRgba(divider).rgb()) << nameOf(mode);
    // As drawn: the first divider in view, clear of the list's faded edges,
    // has the divider colour.
    const auto clearOfFades = [&](QWidget* d) {
      // Walks up to the nearest enclosing scroll area. A divider outside any scroll area has no
      // faded edge to avoid.
      auto* area = qobject_cast<QAbstractScrollArea*>(d->parentWidget());
      for (QWidget* w = d->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
      if (!area) return true;
      const QRect view = inWindow(area->viewport());
      const QRect line = inWindow(d);
      // With a viewport from y = 100 to 499, a line counts from 132 to 467. Nearer the edges the
      // fade would blend into its colour.
      return line.top() >= view.top() + 32 && line.bottom() <= view.bottom() - 32;
    };
    // Chosen again in each round, and only from dividers with a visible part, because a hidden one
    // has no pixel in the grab.
    QWidget* shown = nullptr;
    for (QWidget* d : dividers)
      if (!shown && d->isVisible() && !d->visibleRegion().isEmpty() && clearOfFades(d)) shown = d;
    ASSERT_NE(shown, nullptr);
    const QImage shot = checkedGrab(window());
    const QRect line = inWindow(shown);
    // The palette may be right while the paint is stale, so the drawn pixel is checked too, with a
    // leeway of 3 per channel.
    EXPECT_LE(distance(shot.pixel(line.center()), divider), 3) << nameOf(mode);
  }
}

TEST_F(ThemeReachRootTest, TheWideHistorySummaryTakesTheNewThemesProfitAndNetTones) {
  GatewayHistory history(gateway);
  // Milliseconds times 1000, so the demo book gets its time in microseconds.
  const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
  // Installed before the shell starts, so that the first history request already finds it. The
  // time is captured by value, which keeps later books on the same moment.
  history.makeBook = [now](uint64_t id) { return GatewayHistory::demoBook(id, now); };
  ASSERT_TRUE(startShell());
  shell()->_selectToolboxTab(ToolboxTab::history);
  ASSERT_TRUE(waitFor([&] { return app()->findChild<HistoryScreen*>() != nullptr; }));
  HistorySummary* summary = nullptr;
  const AppLocalizations& l = textsAt(shell());
  // Finds a figure by its translated label. It reads `summary` by reference, so it follows the
  // pointer that the wait below sets, and gives null before that.
  const auto figureOf = [&](const QString& label) -> const QkAccountFigure* {
    if (!summary) return nullptr;
    for (auto* f : summary->findChildren<QkAccountFigure*>())
      if (f->figure().label == label) return f;
    return nullptr;
  };
  // The summary can exist before its figures have a tone, and the loop below dereferences that
  // colour, so the wait covers both.
  ASSERT_TRUE(waitFor([&] {
    summary = app()->findChild<HistorySummary*>();
    const QkAccountFigure* p = figureOf(l.historyProfit());
    return p && p->figure().color.has_value();
  }, std::chrono::seconds(10)));
  const QkAccountFigure* profit = figureOf(l.historyProfit());
  const QkAccountFigure* net = figureOf(l.historyNet());
  ASSERT_NE(net, nullptr);
  // Carries a tone's role over to another theme: the old buy colour maps to the new buy, the old
  // sell to the new sell. Anything else gives 0.
  const auto toneOf = [](const QkColorTokens& t, QRgb was, QRgb buy, QRgb sell) {
    return was == buy ? t.buy : was == sell ? t.sell : QRgb(0);
  };
  // A copy, not a reference, because the old theme's colours are still needed after the switch.
  QkColorTokens before = QkStyleContext::qk(summary);
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    // Read before the switch. In the light round a Profit in dark's buy colour must end up in
    // light's buy colour.
    const QRgb profitWas = *profit->figure().color, netWas = *net->figure().color;
    switchTo(mode);
    const QkColorTokens& t = QkStyleContext::qk(summary);
    // If both themes shared this colour, a figure that never changed would pass unnoticed.
    ASSERT_NE(t.buy, before.buy) << "the themes differ in their buy colour";
    // Same figures, the new theme's tone.
    EXPECT_EQ(*figureOf(l.historyProfit())->figure().color, toneOf(t, profitWas, before.buy, before.sell)) << nameOf(mode);
    EXPECT_EQ(*figureOf(l.historyNet())->figure().color, toneOf(t, netWas, before.buy, before.sell)) << nameOf(mode);
    // Looked up anew, so the next round does not depend on the figure widgets surviving a switch.
    profit = figureOf(l.historyProfit());
    net = figureOf(l.historyNet());
    before = t;
  }
}

TEST_F(ThemeReachRootTest, TheMarginBannersDismissCrossesAreInTheWarningColourInBothThemes) {
  ASSERT_TRUE(startShell());
  const auto send = [&](const v0::ServerMessage& m) { gateway.lastPeer()->send(m); };
  const auto crossOf = [&](const char* key) {
    return window()->findChild<QkIconButton*>(QString::fromLatin1(key));
  };
  // Checks the cross as drawn, since its icon colour shows only in pixels. Some pixel must lie
  // within 40 of the warning colour and none within 40 of the secondary text colour, so a grey
  // cross fails even on a background near the warning tone.
  const auto expectWarningCross = [&](const char* key, QkThemeMode mode) {
    QkIconButton* cross = crossOf(key);
    ASSERT_NE(cross, nullptr) << key;
    ASSERT_TRUE(waitFor([&] { return cross->isVisible(); })) << key;
    pump(40);
    const QkColorTokens& t = QkStyleContext::qk(cross);
    const QImage shot = checkedGrab(window());
    EXPECT_LE(nearest(shot, inWindow(cross), t.warning), 40) << key << " " << nameOf(mode);
    EXPECT_GT(nearest(shot, inWindow(cross), t.textSecondary), 40) << key << " " << nameOf(mode) << ": grey";
  };

  // The warning first (figures under their warning level), then the call.
  v0::ServerMessage figures;
  auto* a = figures.mutable_account_update();
  a->set_account_id(1);
  a->set_currency("USD");
  a->set_status(v0::ACCOUNT_STATUS_ACTIVE);
  a->set_margin(100'000'000);
  // In basis points 15'000 is 150 %, still above the 100 % set in the next line; the call sent
  // later carries 8'000, or 80 %.
  a->set_margin_level_bp(15'000);
  a->set_margin_warning_call_level_pct(100);
  send(figures);
  // The light round may meet a banner built under the new theme already. In the dark round the
  // banner is on show before the switch and has to change colour.
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    switchTo(mode);
    expectWarningCross("margin-warning-banner-dismiss", mode);
  }
  v0::ServerMessage call;
  call.mutable_account_event()->set_kind(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL);
  call.mutable_account_event()->set_margin_level_bp(8'000);
  send(call);
  // The first loop ended in dark, so going to light is again a real switch.
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    switchTo(mode);
    expectWarningCross("margin-call-banner-dismiss", mode);
  }
}

}  // namespace
}  // namespace qk::test
