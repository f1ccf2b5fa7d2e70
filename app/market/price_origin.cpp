/*
 * Turns a price origin into label texts, judges whether a price is live, and draws the label as a
 * widget. priceOriginLabel() is the base: without a label the notes are empty and the line takes
 * no space. PriceSourceFeed joins four sources into one changed() signal and works out its answer
 * only in read(). The line looks its text up again on new inputs, a new parent or a new language,
 * and refits it on every resize.
 */
#include "market/price_origin.h"
#include "l10n/texts_at.h"

#include "core/connection/symbol_directory.h"
#include <QEvent>
#include <QResizeEvent>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

namespace {

constexpr double kLineSize = 11.5;
constexpr double kLineHeight = 1.35;

QkTextStyle lineStyle(double size) { return QkText::ui(size, {.color = {}, .height = kLineHeight}); }


}  // namespace

std::optional<QString> priceOriginLabel(const AppLocalizations& l, v0::PriceOrigin origin, bool live) {
  switch (origin) {
    case v0::PRICE_ORIGIN_SIMULATED: return l.priceOriginSimulated();
    case v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL:
      return live ? l.priceOriginHyperliquidLive() : l.priceOriginHyperliquid();
    // Covers the unspecified origin and any value a newer message definition may add.
    default: return std::nullopt;
  }
}

// Matches the whole symbol name, so other symbols get no sentence even with the same origin.
std::optional<QString> priceCryptoSentence(const AppLocalizations& l, const QString& symbol, v0::PriceOrigin origin) {
  if (origin != v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL) return std::nullopt;
  if (symbol == QLatin1String("BTCUSD")) return l.priceCryptoBitcoin();
  if (symbol == QLatin1String("ETHUSD")) return l.priceCryptoEther();
  return std::nullopt;
}

std::vector<QString> priceOriginNotes(const AppLocalizations& l, const QString& symbol, v0::PriceOrigin origin,
                                      bool live) {
  std::vector<QString> notes;
  const std::optional<QString> label = priceOriginLabel(l, origin, live);
  if (!label) return notes;
  notes.push_back(*label);
  if (auto sentence = priceCryptoSentence(l, symbol, origin)) notes.push_back(*sentence);
  return notes;
}

// One symbol of another origin settles it as false. Simulated plus perpetual gives true, simulated
// alone gives false, perpetual plus unspecified gives false.
bool demoPriceNoteApplies(const std::vector<v0::SymbolBrief>& symbols) {
  bool fromHyperliquid = false;
  for (const v0::SymbolBrief& s : symbols) {
    if (s.price_origin() == v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL) {
      fromHyperliquid = true;
    } else if (s.price_origin() != v0::PRICE_ORIGIN_SIMULATED) {
      return false;
    }
  }
  return fromHyperliquid;
}

// ---- PriceSourceFeed ----

PriceSourceFeed::PriceSourceFeed(Observable<bool>& pricesDelayed, v0::PriceOrigin fallback, QuoteNotifier& quote,
                                 Observable<SessionStatePtr>& sessionState, QString symbol,
                                 Observable<SymbolListPtr>& symbols, QObject* parent)
    : QObject(parent),
      _delayed(&pricesDelayed),
      _quote(&quote),
      _state(&sessionState),
      _symbols(&symbols),
      _fallback(fallback),
      _symbol(std::move(symbol)) {
  for (ObservableBase* source : std::initializer_list<ObservableBase*>{&symbols, &quote, &sessionState, &pricesDelayed}) {
    // The signal is passed straight on, so changed() can fire although read() gives an equal
    // result, for example on each new quote.
    connect(source, &ObservableBase::changed, this, &PriceSourceFeed::changed);
  }
}

PriceSourceFeed::~PriceSourceFeed() = default;

// The sources are held by QPointer and may be gone. Without the symbol list the fallback origin is
// used; without the quote or session the price is not live; without the delayed flag it counts as
// not delayed.
PriceSource PriceSourceFeed::read() const {
  PriceSource s;
  const v0::SymbolBrief* listed = _symbols ? SymbolDirectory::of(*_symbols).find(_symbol) : nullptr;
  s.origin = listed ? listed->price_origin() : _fallback;
  const QuotePtr q = _quote ? _quote->value() : nullptr;
  const bool connected = _state && _state->value() && _state->value()->is(SessionState::Kind::connected);
  s.live = q && connected && !q->stale && !(_delayed && _delayed->value());
  return s;
}

std::unique_ptr<PriceSourceFeed> priceSourceFeed(Observable<bool>& pricesDelayed, v0::PriceOrigin fallback,
                                                 QuoteNotifier& quote, Observable<SessionStatePtr>& sessionState,
                                                 const QString& symbol, Observable<SymbolListPtr>& symbols) {
  return std::make_unique<PriceSourceFeed>(pricesDelayed, fallback, quote, sessionState, symbol, symbols);
}

// ---- PriceOriginLine ----

PriceOriginLine::PriceOriginLine(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  _text = new QkTextView(QString(), lineStyle(kLineSize), QkColorRole::textSecondary, this);
  _text->setMode(QkTextView::Mode::singleLine);
  _text->setAlignment(Qt::AlignLeft);
  _refresh();
  _followLocale();
}

void PriceOriginLine::setInputs(Inputs inputs) {
  _in = std::move(inputs);
  _refresh();
}

// Tests the flag, so the answer depends on whether the origin has a label.
QString PriceOriginLine::text() const { return _hasLabel ? _text->plainText() : QString(); }

void PriceOriginLine::_refresh() {
  _text->setObjectName(_in.key);
  const std::optional<QString> label = priceOriginLabel(textsAt(this), _in.origin, _in.live);
  _hasLabel = label.has_value();
  _text->setText(label.value_or(QString()));
  _text->setVisible(_hasLabel);
  // Fitted before updateGeometry(), because the size hint is taken from the text in its final
  // style.
  _fit();
  updateGeometry();
}

void PriceOriginLine::_fit() {
  const QRect box = rect().marginsRemoved(_in.space);
  double size = kLineSize;
  if (_in.scaleDown && box.width() > 0) {
    // Measured at full size first: the text may still have the smaller style of an earlier fit,
    // and measuring that would keep it from growing back.
    _text->setBaseStyle(lineStyle(kLineSize));
    const double natural = _text->naturalWidth();
    // With a natural width of 100 in a box of 80 the size is 11.5 * 80 / 100 = 9.2. Text that fits
    // stays at 11.5, and the size never goes below 1.
    if (natural > box.width()) size = std::max(1.0, kLineSize * box.width() / natural);
  }
  _text->setBaseStyle(lineStyle(size));
  _text->setGeometry(box);
}

void PriceOriginLine::_followLocale() {
  LocalizationScope* scope = LocalizationScope::of(this);
  // The old link goes first, since a new parent may bring another scope or none; otherwise the
  // line would keep following the old one.
  disconnect(_localeListener);
  if (scope) _localeListener = connect(scope, &LocalizationScope::localeChanged, this, [this] { _refresh(); });
}

bool PriceOriginLine::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) {
    _followLocale();
    _refresh();
  }
  return QWidget::event(e);
}

void PriceOriginLine::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _fit();
}

QSize PriceOriginLine::sizeHint() const {
  if (!_hasLabel) return QSize(0, 0);
  // With scaleDown the hint has no text width, so a layout may make the line narrower than its
  // text and _fit() shrinks it. Otherwise the full width is asked for, also as the minimum.
  const QSize inner = _in.scaleDown ? QSize(0, _text->sizeHint().height()) : _text->sizeHint();
  return inner.grownBy(_in.space);
}

QSize PriceOriginLine::minimumSizeHint() const { return sizeHint(); }

}  // namespace qk
