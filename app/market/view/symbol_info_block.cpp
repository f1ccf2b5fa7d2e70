/*
 * Turns a snapshot of inputs into the finished texts and numbers of the symbol panel, and hands
 * them over in one piece. symbolInfoFields keeps no state: the same inputs and language give the
 * same fields, with a dash for what is not known. The widget stores the last inputs, so new data,
 * a new height limit and a language change all lead to the same rebuild through setFields.
 */
#include "market/view/symbol_info_block.h"
#include "l10n/texts_at.h"

#include <QLocale>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/outside_text.h"
#include "l10n/app_localizations.h"
#include "market/lot_format.h"
#include "market/price_origin.h"
#include "market/quote_figures.h"
#include "market/trading_sessions.h"
#include "qk_ui/format/money_format.h"

namespace qk {

namespace {
const QString kDash = QStringLiteral("\u2014");
}

QString signedE8(int64_t value) {
  const int64_t cents = roundHalfEvenToMinorUnit(value, 2);
  // Negated as unsigned, because negating the lowest int64_t would overflow. The sign is added
  // last and follows the rounded value: 123456789 gives 123 cents and "+1.23", while -400000
  // rounds to zero and reads "0.00" without a sign.
  const uint64_t mag = cents < 0 ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
  const QString body = QString::number(mag / 100) + QLatin1Char('.') +
                       QString::number(mag % 100).rightJustified(2, QLatin1Char('0'));
  if (cents < 0) return QStringLiteral("\u2212") + body;
  if (cents > 0) return QStringLiteral("+") + body;
  return body;
}

QString infoLots(int64_t units) {
  QString t = formatLots(units);
  // Only whole lots are shortened: "1.00" becomes "1", while "0.10" stays as it is.
  if (t.endsWith(QLatin1String(".00"))) t.chop(3);
  return t;
}

QkSymbolInfoFields symbolInfoFields(const AppLocalizations& l, const SymbolInfoInputs& in) {
  QkSymbolInfoFields f;
  const QString name = neutralisedBidi(QString::fromStdString(in.brief.name()));
  const int digits = int(in.brief.digits());
  const QuotePtr& q = in.quote;
  auto price = [&](int64_t v) { return formatScaledPriceGrouped(v, digits); };
  // The range needs both ends, a low of at least 1 and a high not under the low; otherwise both
  // ends show a dash and dayPosition is left untouched.
  const bool range = q && q->dayHigh && q->dayLow && *q->dayLow >= 1 && *q->dayHigh >= *q->dayLow;
  f.title = l.mwInfoTitle(name);
  f.lowText = range ? l.mwInfoLow(price(*q->dayLow)) : kDash;
  f.highText = range ? l.mwInfoHigh(price(*q->dayHigh)) : kDash;
  if (range) {
    const double lo = double(*q->dayLow), hi = double(*q->dayHigh), bid = double(q->bid);
    // Share of the way from low to high: low 100, high 200 and bid 150 give 0.5. It is not
    // clamped, so a bid of 210 gives 1.1. When low equals high the division is skipped, and the
    // marker goes to the top end only for a bid above it.
    f.dayPosition = hi > lo ? (bid - lo) / (hi - lo) : (bid > hi ? 1.0 : 0.0);
    f.rangeLabel = l.mwInfoRange(price(*q->dayLow), price(*q->dayHigh), price(q->bid)) + (in.live ? QString() : l.mwNotLive());
  } else {
    f.rangeLabel = l.mwInfoRangeUnknown();
  }
  f.mutedMarker = !in.live;
  QkInfoLine spread{l.mwInfoSpread(), !in.live, {}, true, q ? l.mwInfoPts(formatSpreadPoints(q->bid, q->ask)) : kDash};
  // The spoken "not live" wording needs a figure to speak of, so a dash gets none.
  if (q && !in.live) spread.semanticLabel = l.mwInfoLineNotLive(spread.label, spread.value);
  f.lines << spread;
  f.lines << QkInfoLine{l.mwInfoContract(), false, {}, true, withThousands(QString::number(in.brief.contract_size()))};
  f.lines << QkInfoLine{l.mwInfoVolume(), false, {}, true,
                        l.mwInfoVolumeValue(infoLots(in.brief.min_volume()), infoLots(in.brief.max_volume()),
                                            infoLots(in.brief.volume_step()))};
  QString swap = kDash;
  // A swap mode other than these two keeps the dash, since the figures cannot be read without
  // their unit.
  if (in.spec) {
    const QString mode = QString::fromStdString(in.spec->swap_mode());
    if (mode == QLatin1String("points"))
      swap = l.mwInfoSwapPts(signedE8(in.spec->swap_long()), signedE8(in.spec->swap_short()));
    else if (mode == QLatin1String("percent"))
      swap = l.mwInfoSwapPct(signedE8(in.spec->swap_long()), signedE8(in.spec->swap_short()));
  }
  f.lines << QkInfoLine{l.mwInfoSwap(), false, {}, true, swap};
  QString session = kDash;
  // Needs both the details and the server's time; without either, or when sessionNow gives no
  // result, the dash stays.
  if (in.spec && in.serverNowUs) {
    if (auto now = sessionNow(in.spec->sessions(), *in.serverNowUs)) {
      // A lambda, so the time stamp is worked out only for the two phases that print one.
      const auto stamp = [&] { return sessionStamp(*in.serverNowUs, now->minutes, &localDisplayTime, l); };
      switch (now->phase) {
        case SessionPhase::allWeek: session = l.mwInfoAllWeek(); break;
        case SessionPhase::open: session = l.mwInfoOpenCloses(stamp()); break;
        case SessionPhase::closed: session = l.mwInfoClosedOpens(stamp()); break;
      }
    }
  }
  f.lines << QkInfoLine{l.mwInfoSession(), false, {}, false, session};
  // Without a quote the notes are asked for as not live, whatever the live flag says.
  for (const QString& n : priceOriginNotes(l, name, in.brief.price_origin(), in.live && q)) f.notes << n;
  f.specLabel = l.mwInfoSpec();
  f.collapsed = in.collapsed;
  f.toggleLabel = in.collapsed ? l.mwInfoExpand() : l.mwInfoCollapse();
  f.onToggle = in.onToggle;
  f.onSpec = in.onSpec;
  f.maxHeight = in.maxHeight;
  f.onHeight = in.onContentHeight;
  return f;
}

SymbolInfoBlock::SymbolInfoBlock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("symbol-info-block"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  _panel = new QkSymbolInfo(this);
  col->addWidget(_panel);
  // A language change gives the same panel its new texts.
  qkBindTexts(this, [this](const AppLocalizations& l) { _panel->setFields(symbolInfoFields(l, _in)); });
}

void SymbolInfoBlock::setInputs(SymbolInfoInputs inputs) {
  _in = std::move(inputs);
  _panel->setFields(symbolInfoFields(textsAt(this), _in));
}

void SymbolInfoBlock::setGivenHeight(std::optional<double> height) {
  // An unchanged height stops here and spares the panel a rebuild.
  if (_in.maxHeight == height) return;
  _in.maxHeight = height;
  // The parameter is taken by value, so this passes a copy that is moved back into the member.
  // Inputs set later replace the whole struct, this height included.
  setInputs(_in);
}

double SymbolInfoBlock::naturalHeight() const { return _panel->sizeHint().height(); }

void SymbolInfoBlock::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

}  // namespace qk
