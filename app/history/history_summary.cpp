/*
 * Shows the account's balance and credit together with one period's totals, as a single
 * QkAccountLine when wide or as a card of texts when narrow. figures() turns the held totals,
 * currency and account value into an ordered list, and both layouts place that list by index.
 * _build() makes the widgets once; after that, setTotals(), an account change or a theme switch
 * leads to _refresh(), which compares the new list with _shown and touches the widgets when
 * something differs. leadCount() splits the list into two groups, so it has to agree with the
 * order in figures().
 */
#include "history/history_summary.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_account_line.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

const QString kDash = QStringLiteral("\u2014");

class Card : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The half-pixel inset centres the 1 px border on whole pixels: in a card 100 wide the outline
  // runs from 0.5 to 99.5, so neither edge is cut off.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QkStyleContext::color(this, QkColorRole::divider), 1));
    p.setBrush(QkStyleContext::color(this, QkColorRole::surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QkStyleContext::color(this, QkColorRole::divider));
  }
};

}  // namespace

HistorySummary::HistorySummary(std::optional<v0::HistoryTotals> totals, AccountValue* account,
                               std::optional<QString> currency, bool wide, QWidget* parent)
    : QWidget(parent), _totals(std::move(totals)), _account(account), _currency(std::move(currency)), _wide(wide) {
  setObjectName(QStringLiteral("history-summary"));
  setAccessibleName(QStringLiteral("history-summary"));
  // Must exist before the account's signal is connected, as that handler calls markDirty() on it.
  // setTotals() does not go through it and refreshes at once.
  _update = std::make_unique<QkFrameUpdate>(this, [this] { _refresh(); });
  // Account updates come with prices; the figures are the balance and the
  // credit, shown anew only when they differ, once a frame at most.
  if (account) connect(account, &ObservableBase::changed, this, [this] { _update->markDirty(); });
  // The wide line holds Profit's and Net's tones as colours: a theme switch
  // gives it the new theme's, though no figure changed.
  qkOnThemeChange(this, [this] {
    if (!_wide) return;
    // An empty _shown differs from the six or eight figures that figures() returns, so _refresh()
    // can't return early and resolves the colours again.
    _shown.clear();
    _refresh();
  });
  _build();
}

HistorySummary::~HistorySummary() = default;

namespace {
// Compares what the user would see, not the amounts behind it, so a change too small to alter the
// formatted text causes no update.
bool sameFigures(const QList<HistoryFigure>& a, const QList<HistoryFigure>& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (a[i].label != b[i].label || a[i].text != b[i].text || a[i].tone != b[i].tone) return false;
  return true;
}
}  // namespace

void HistorySummary::setTotals(std::optional<v0::HistoryTotals> totals, std::optional<QString> currency) {
  _totals = std::move(totals);
  _currency = std::move(currency);
  _refresh();
}

void HistorySummary::_refresh() {
  const QList<HistoryFigure> all = figures();
  // The currency is compared on its own because it can change while the figures don't: with
  // neither totals nor an account value, the amounts are dashes with or without a currency, yet
  // the unit beside the balance must appear or go.
  if (sameFigures(all, _shown) && _currencyShown == _currency) return;
  if (_wide) {
    QList<QkAccountValue> leading, trailing;
    _valuesOf(all, leading, trailing);
    auto* line = qobject_cast<QkAccountLine*>(_line.data());
    if (!line || !line->setValues(leading, trailing, _currency.value_or(QString()))) {
      // Another shape (a currency came or went): a line of the new shape.
      if (_line) {
        // deleteLater() frees the old line once control is back in the event loop, so it is hidden
        // and taken out of the layout first; otherwise it would share the space with the new one
        // until then.
        _line->hide();
        layout()->removeWidget(_line);
        _line->setParent(nullptr);
        _line->deleteLater();
      }
      _line = _makeLine(all);
      layout()->addWidget(_line);
    }
    _shown = all;
    _currencyShown = _currency;
    return;
  }
  _shown = all;
  _currencyShown = _currency;
  if (_currencyText) {
    _currencyText->setText(_currency.value_or(QString()));
    _currencyText->setVisible(_currency.has_value());
  }
  // _build() appended the texts in figure order, so index i means the same figure in all three
  // lists. Index 0, the balance, has no tone and keeps the colour it was built with.
  for (int i = 0; i < all.size() && i < _values.size(); ++i) {
    _labels[i]->setText(all[i].label);
    _values[i]->setText(all[i].text);
    if (i > 0) _values[i]->setColorRole(all[i].tone.value_or(QkColorRole::textPrimary));
  }
}

// Splits the figures at leadCount(): outside demo scope 0 to 3 lead and 4 to 7 trail, inside it 0
// and 1 lead and 2 to 5 trail. The balance alone gets the emphasis and carries the currency as its
// unit.
void HistorySummary::_valuesOf(const QList<HistoryFigure>& all, QList<QkAccountValue>& leading,
                               QList<QkAccountValue>& trailing) const {
  const int lead = leadCount();
  const auto valueOf = [this](const HistoryFigure& f, bool emphasis, const QString& unit) {
    QkAccountValue v;
    v.label = f.label;
    v.value = f.text;
    v.emphasis = emphasis;
    v.unit = unit;
    // The role becomes a fixed RGB value here, which is why the constructor refreshes the wide
    // line on a theme switch.
    if (f.tone) v.color = QkStyleContext::color(this, *f.tone).rgb();
    return v;
  };
  for (int i = 0; i < all.size(); ++i) {
    if (i < lead) leading << valueOf(all[i], i == 0, i == 0 ? _currency.value_or(QString()) : QString());
    else trailing << valueOf(all[i], false, QString());
  }
}

QWidget* HistorySummary::_makeLine(const QList<HistoryFigure>& all) {
  QList<QkAccountValue> leading, trailing;
  _valuesOf(all, leading, trailing);
  auto* line = new QkAccountLine(leading, trailing, _currency.value_or(QString()), true, QkMarginState::normal, this);
  line->setObjectName(QStringLiteral("history-summary-line"));
  return line;
}

// Counts the figures before the commission: balance, deposit, withdrawal and credit, or just
// balance and credit in demo scope, where figures() leaves the other two out. Change both methods
// together.
int HistorySummary::leadCount() const { return PublicDemoScope::isOn(this) ? 2 : 4; }

// Reads the current state and touches no widget. Balance and credit need a currency and an account
// value, the period's figures a currency and totals, so one half can show dashes while the other
// has amounts.
QList<HistoryFigure> HistorySummary::figures() const {
  const AppLocalizations& l = textsAt(this);
  const bool demo = PublicDemoScope::isOn(this);
  const std::shared_ptr<const v0::AccountUpdate> a = _account ? _account->value() : nullptr;
  const bool live = _currency && a;
  const bool period = _currency && _totals;
  const QString cur = _currency.value_or(QString());
  const auto signedOf = [&](int64_t v) { return period ? formatSignedMoney(v, cur) : kDash; };
  const auto toneOf = [&](int64_t v) -> std::optional<QkColorRole> {
    // Missing totals and an exact zero have no tone; -250 gives sell and 250 gives buy.
    if (!period || v == 0) return std::nullopt;
    return v > 0 ? QkColorRole::buy : QkColorRole::sell;
  };
  // Without totals this is a default message whose zeros never reach the screen, since signedOf()
  // then gives a dash and toneOf() no tone.
  const v0::HistoryTotals t = _totals.value_or(v0::HistoryTotals());
  QList<HistoryFigure> out;
  out << HistoryFigure{balanceLabelFor(this, l.historyBalance()), live ? formatMoney(a->balance(), cur) : kDash, {}};
  if (!demo) {
    out << HistoryFigure{l.historyDeposit(), signedOf(t.deposits_e8()), {}};
    out << HistoryFigure{l.historyWithdrawal(), signedOf(t.withdrawals_e8()), {}};
  }
  out << HistoryFigure{l.historyCredit(), live ? formatMoney(a->credit(), cur) : kDash, {}};
  out << HistoryFigure{l.historyCommission(), signedOf(t.commission_e8()), {}};
  out << HistoryFigure{l.historySwap(), signedOf(t.swap_e8()), {}};
  out << HistoryFigure{l.historyProfit(), signedOf(t.profit_e8()), toneOf(t.profit_e8())};
  out << HistoryFigure{l.historyNet(), signedOf(t.net_e8()), toneOf(t.net_e8())};
  return out;
}

// Made once; new figures change the texts in place.
void HistorySummary::_build() {
  const QList<HistoryFigure> all = figures();
  _shown = all;
  _currencyShown = _currency;
  const int lead = leadCount();
  auto* col = new QVBoxLayout(this);
  if (_wide) {
    col->setContentsMargins(12, 6, 12, 6);
    _line = _makeLine(all);
    col->addWidget(_line);
    return;
  }
  col->setContentsMargins(16, 4, 16, 8);
  auto* card = new Card(this);
  col->addWidget(card);
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(14, 12, 14, 12);
  inner->setSpacing(8);
  auto* balance = new QHBoxLayout();
  auto* label = new QkTextView(all[0].label, QkText::ui(12), QkColorRole::textSecondary, card);
  auto* value = new QkTextView(all[0].text, QkText::num(20, {.weight = 600}), QkColorRole::textPrimary, card);
  value->setObjectName(QStringLiteral("history-summary-balance"));
  _labels << label;
  _values << value;
  balance->addWidget(label, 0, Qt::AlignBaseline);
  balance->addWidget(value, 0, Qt::AlignBaseline);
  _currencyText = new QkTextView(_currency.value_or(QString()), QkText::ui(12), QkColorRole::textSecondary, card);
  _currencyText->setVisible(_currency.has_value());
  balance->addWidget(_currencyText, 0, Qt::AlignBaseline);
  balance->addStretch(1);
  inner->addLayout(balance);
  // Lays out the figures from "from" up to but not including "to", labels above values in columns
  // of equal stretch. With lastRight the last column is aligned right: gridRow(4, 8, true) puts
  // the net at the card's right edge.
  const auto gridRow = [&](int from, int to, bool lastRight) {
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    for (int i = from; i < to; ++i) {
      const int c = i - from;
      const Qt::Alignment align = lastRight && i == to - 1 ? Qt::AlignRight : Qt::AlignLeft;
      auto* l = new QkTextView(all[i].label, QkText::ui(11), QkColorRole::textSecondary, card);
      l->setMode(QkTextView::Mode::elide);
      l->setAlignment(align);
      auto* v = new QkTextView(all[i].text, QkText::num(13), all[i].tone.value_or(QkColorRole::textPrimary), card);
      v->setMode(QkTextView::Mode::elide);
      v->setAlignment(align);
      _labels << l;
      _values << v;
      grid->addWidget(l, 0, c);
      grid->addWidget(v, 1, c);
      grid->setColumnStretch(c, 1);
    }
    inner->addLayout(grid);
  };
  gridRow(1, lead, false);
  inner->addWidget(new Divider(card));
  gridRow(lead, int(all.size()), true);
}

bool HistorySummary::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }
// Passes on the layout's own answer, margins included. A layout whose height doesn't depend on the
// width gives its size hint instead, and without a layout the height is 0.
int HistorySummary::heightForWidth(int w) const {
  if (!layout()) return 0;
  return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
}
QSize HistorySummary::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

}  // namespace qk
