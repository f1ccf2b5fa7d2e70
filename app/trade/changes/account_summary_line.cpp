/*
 * Shows one line of account figures and keeps it current through a rate-limited value. Figures
 * enter by setFigures, pass the display-rate gate and come back through a callback that formats
 * them and puts them into the line. Text and theme changes don't wait for new figures: they format
 * the last shown value again.
 */
#include "trade/changes/account_summary_line.h"

#include <QAccessible>
#include <QVBoxLayout>

#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_accessibility.h"
#include "qk_ui/components/qk_account_line.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "trade/ticket/order_formats.h"

namespace qk {

AccountSummaryLine::AccountSummaryLine(const AccountFigures& figures, bool connected, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("account-summary-line"));
  // One group for assistive technology; its figures read themselves.
  qkInstallAccessibility();
  setProperty(kQkRole, int(QAccessible::Grouping));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // A change of connection state always counts as one to show at once, even when the figures are
  // the same.
  const auto open = [](const AccountSummaryValue& shown, const AccountSummaryValue& next) {
    return shown.connected != next.connected || accountFiguresShownAtOnce(shown.figures, next.figures);
  };
  // The callback is handed its place because _rated is still null until this constructor call
  // returns.
  _rated = new DisplayRated<AccountSummaryValue>(
      AccountSummaryValue{figures, connected},
      [this](DisplayRated<AccountSummaryValue>* place, const AccountSummaryValue& v) { _desktopLine(place, v); },
      this, open, connected, QStringLiteral("account-summary"));
  col->addWidget(_rated);
  qkFollowTexts(this, [this] { _desktopLine(_rated, _rated->shownValue()); });
  // The floating P/L's colour is taken from the theme when the line is built.
  qkOnThemeChange(this, [this] { _desktopLine(_rated, _rated->shownValue()); });
}

void AccountSummaryLine::setFigures(const AccountFigures& figures, bool connected) {
  _rated->setParameters(AccountSummaryValue{figures, connected}, connected);
}

void AccountSummaryLine::_desktopLine(QWidget* place, const AccountSummaryValue& v) {
  const AppLocalizations& l = textsAt(this);
  const QString dash = QStringLiteral("\u2014");
  const v0::AccountUpdate* a = v.figures.account.get();
  const QString currency = a ? QString::fromStdString(a->currency()) : QString();
  // Without a currency the money figures all become dashes, even when an account is present; the
  // margin level doesn't depend on it.
  const bool money = !currency.isEmpty();
  auto figure = [&](const QString& label, const QString& value, bool emphasis) {
    QkAccountValue f;
    f.label = label;
    f.value = value;
    f.emphasis = emphasis;
    // While disconnected the last figures stay readable but muted; a dash is muted even when
    // connected.
    f.muted = !v.connected || value == dash;
    return f;
  };
  auto amount = [&](int64_t e8) { return money ? formatMoney(e8, currency) : dash; };
  QList<QkAccountValue> main{
      figure(balanceLabelFor(this, l.summaryBalance()), a ? amount(a->balance()) : dash, false),
      figure(l.summaryCredit(), a ? amount(a->credit()) : dash, false),
      figure(l.summaryEquity(), a ? amount(a->equity()) : dash, true),
      figure(l.summaryMargin(), a ? amount(a->margin()) : dash, false),
      figure(l.summaryFreeMargin(), a ? amount(a->free_margin()) : dash, true),
      figure(l.summaryMarginLevel(), marginLevelFigure(a), false),
  };
  const auto& fp = v.figures.floatingProfitE8;
  QkAccountValue floating = figure(l.summaryFloatingPl(), money && fp ? formatSignedMoney(*fp, currency) : dash, false);
  // Zero is a real figure, unlike a missing one: 0 is formatted as money but keeps the default
  // colour, while -5 takes the sell colour and 5 the buy colour.
  if (v.connected && money && fp && *fp != 0 && !floating.muted) {
    floating.color = QkStyleContext::qk(this).role(*fp > 0 ? QkColorRole::buy : QkColorRole::sell);
  }
  const auto& sw = v.figures.swapE8;
  QkAccountValue swap = figure(l.summarySwap(), money && sw ? formatSignedMoney(*sw, currency) : dash, false);
  // New figures go into the line already shown, the currency too; it is
  // built again only when its shape changes.
  if (auto* shown = qobject_cast<QkAccountLine*>(_line.data());
      shown && shown->parent() == place && shown->setValues(main, {floating, swap}, currency))
    return;
  // Reached on the first run, when _line is null and the delete does nothing, or when the old line
  // couldn't take the values. Deleting it also removes it from the layout.
  delete _line;
  _line = new QkAccountLine(main, {floating, swap}, currency, true, QkMarginState::normal, place);
  _line->setObjectName(QStringLiteral("account-summary-figures"));
  // The layout outlives the line it holds, so it is made once and a rebuilt line goes into the
  // same one.
  if (!place->layout()) {
    auto* l = new QVBoxLayout(place);
    l->setContentsMargins(0, 0, 0, 0);
  }
  place->layout()->addWidget(_line);
}

}  // namespace qk
