#include "market/view/symbol_spec_screen.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_popup.h"
#include "qk_ui/components/qk_shadow.h"

#include <QDate>
#include <QLocale>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "market/lot_format.h"
#include "market/trading_sessions.h"
#include "market/view/symbol_info_block.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/ticket_parts.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

const QString kDash = QStringLiteral("\u2014");

QLocale localeOf(const AppLocalizations& l) {
  return l.localeName() == QLatin1String("zh_Hant") ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript,
                                                                QLocale::Taiwan)
                                                    : QLocale(QLocale::English, QLocale::UnitedStates);
}

// A weekday's full name: 0 is Monday (from the dates of January 2024).
QString weekdayName(const AppLocalizations& l, int offset) {
  return localeOf(l).toString(QDate(2024, 1, 1).addDays(offset), QStringLiteral("dddd"));
}

QString hhmm(int minutes) {
  return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString lotsOrDash(const AppLocalizations& l, int64_t v) { return v < 1 ? kDash : l.specLots(formatLots(v)); }

}  // namespace

QString specFailureText(const AppLocalizations& l, SymbolSpecFailure failure) {
  switch (failure) {
    case SymbolSpecFailure::offline: return l.specOffline();
    case SymbolSpecFailure::noAnswer: return l.specNoAnswer();
    case SymbolSpecFailure::unknownSymbol: return l.specUnknownSymbol();
    case SymbolSpecFailure::unavailable: return l.specUnavailable();
  }
  return l.specUnavailable();
}

std::vector<SpecGroupText> specSections(const AppLocalizations& l, const v0::SymbolSpec& s, int64_t instantUs) {
  std::vector<SpecGroupText> out;
  const QString asset = QString::fromStdString(s.asset_class());
  const QString assetText = asset == QLatin1String("fx")       ? l.specForex()
                            : asset == QLatin1String("metal")  ? l.specMetals()
                            : asset == QLatin1String("crypto") ? l.specCrypto()
                            : asset == QLatin1String("index")  ? l.specIndices()
                            : asset == QLatin1String("energy") ? l.specEnergies()
                                                               : kDash;
  const QString base = QString::fromStdString(s.base_ccy());
  const QString quote = QString::fromStdString(s.quote_ccy());
  QString contract = kDash;
  if (s.contract_size() >= 1) {
    contract = withThousands(QString::number(s.contract_size()));
    if (!base.isEmpty()) contract += QLatin1Char(' ') + base;
  }
  out.push_back({l.specInstrument(),
                 {},
                 {{l.specAssetClass(), false, assetText},
                  {l.specBaseCurrency(), false, base.isEmpty() ? kDash : base},
                  {l.specQuoteCurrency(), false, quote.isEmpty() ? kDash : quote},
                  {l.specContractSize(), true, contract},
                  {l.specDigits(), true, QString::number(s.digits())},
                  {l.specTickSize(), true, s.tick_size() > 0 ? formatScaledPrice(s.tick_size(), int(s.digits())) : kDash}}});
  out.push_back({l.specVolume(),
                 {},
                 {{l.specMinVolume(), true, lotsOrDash(l, s.min_volume())},
                  {l.specMaxVolume(), true, lotsOrDash(l, s.max_volume())},
                  {l.specVolumeStep(), true, lotsOrDash(l, s.volume_step())}}});
  const QString mode = QString::fromStdString(s.swap_mode());
  const bool points = mode == QLatin1String("points"), percent = mode == QLatin1String("percent");
  auto swap = [&](int64_t v) {
    if (points) return l.specPoints(signedE8(v));
    if (percent) return l.specPctYear(signedE8(v));
    return kDash;
  };
  SpecGroupText margin{l.specMarginSwap(), {}, {}};
  const QString rate = QString::fromStdString(s.margin_rate_text());
  margin.lines.push_back({l.specMarginPct(), true, rate.isEmpty() ? kDash : rate});
  margin.lines.push_back({l.specSwapType(), false, points ? l.specInPoints() : percent ? l.specPercentYear() : kDash});
  margin.lines.push_back({l.specSwapLong(), true, swap(s.swap_long())});
  margin.lines.push_back({l.specSwapShort(), true, swap(s.swap_short())});
  if (points || percent) {
    const int d = s.swap3day_weekday();
    margin.lines.push_back({l.spec3DaySwap(), false, d == 7 ? l.specNone() : (d >= 0 && d <= 4) ? weekdayName(l, d) : kDash});
  }
  out.push_back(std::move(margin));
  SpecGroupText orders{l.specOrders(), {}, {}};
  orders.lines.push_back({l.specStopLevel(), true, l.specPoints(QString::number(s.stop_level_points()))});
  orders.lines.push_back({l.specFreezeLevel(), true, l.specPoints(QString::number(s.freeze_level_points()))});
  const QString exec = QString::fromStdString(s.execution_mode());
  orders.lines.push_back({l.specExecution(), false,
                          exec == QLatin1String("market")    ? l.specMarket()
                          : exec == QLatin1String("instant") ? l.specInstant()
                                                             : kDash});
  if (exec == QLatin1String("instant"))
    orders.lines.push_back({l.specMaxDeviation(), true, l.specPoints(QString::number(s.max_deviation_points()))});
  out.push_back(std::move(orders));
  SpecGroupText sessions{l.specSessions(), {}, {}};
  const auto days = sessionsByLocalDay(s.sessions(), instantUs);
  if (!days) {
    sessions.lines.push_back({l.specHours(), false, kDash});
  } else {
    sessions.note = l.specLocalTime(deviceZoneLabel(instantUs));
    for (const LocalDaySessions& day : *days) {
      QStringList parts;
      for (const LocalSession& ls : day.sessions) parts << hhmm(ls.open) + QStringLiteral(" \u2013 ") + hhmm(ls.close);
      sessions.lines.push_back({weekdayName(l, day.weekday - 1), !parts.isEmpty(),
                                parts.isEmpty() ? l.specClosedDay() : parts.join(QStringLiteral(", "))});
    }
  }
  out.push_back(std::move(sessions));
  return out;
}

SymbolSpecScreen::SymbolSpecScreen(SymbolSpecDialogInputs inputs, std::function<void()> close, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _close(std::move(close)) {
  setObjectName(QStringLiteral("symbol-spec-screen"));
  if (_in.makeFeed) _feed = _in.makeFeed();
  // A price change only touches the price notes, once a frame.
  _notesUpdate = std::make_unique<QkFrameUpdate>(this, [this] { _refreshNotes(); });
  if (_feed) connect(_feed.get(), &PriceSourceFeed::changed, this, [this] { _notesUpdate->markDirty(); });
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(0);
  // Made once: the header, the scroll area and the notes above the sections;
  // only what is below the notes changes with the loading state.
  _header = new QkTicketHeader(this);
  col->addWidget(_header);
  _body = new QWidget(this);
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setSpacing(0);
  _notes = new QWidget(_body);
  _notes->setObjectName(QStringLiteral("symbol-spec-price-notes"));
  _notesLayout = new QVBoxLayout(_notes);
  _notesLayout->setContentsMargins(0, 8, 0, 0);
  _notesLayout->setSpacing(8);
  _notes->hide();
  _bodyLayout->addWidget(_notes);
  _bodyLayout->addStretch();
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("symbol-spec"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidget(_body);
  // The card below paints through: header and body lie on it.
  _scroll->viewport()->setAutoFillBackground(false);
  _body->setAutoFillBackground(false);
  col->addWidget(_scroll, 1);
  setAttribute(Qt::WA_NoSystemBackground);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  if (_in.spec)
    _spec = _in.spec;
  else
    load();
  _build();
  qkFollowTexts(this, [this] { _build(); });
}

SymbolSpecScreen::~SymbolSpecScreen() { *_alive = false; }

void SymbolSpecScreen::load() {
  const int mine = ++_loads;
  if (_failure) {
    _failure.reset();
    _build();
  }
  if (!_in.loader) return;
  std::weak_ptr<bool> alive = _alive;
  QPointer<SymbolSpecScreen> self(this);
  [](SymbolSpecLoader loader, QString symbol, QPointer<SymbolSpecScreen> self, std::weak_ptr<bool> alive,
     int mine) -> QCoro::Task<void> {
    std::optional<v0::SymbolSpec> spec;
    std::optional<SymbolSpecFailure> failure;
    try {
      spec = co_await loader(symbol);
    } catch (const SymbolSpecException& e) {
      failure = e.failure();
    } catch (...) {
      failure = SymbolSpecFailure::unavailable;
    }
    // Late answers (a closed screen or a newer load) are dropped.
    if (alive.expired() || !self || self->_loads != mine) co_return;
    self->_spec = spec;
    self->_failure = failure;
    self->_build();
  }(_in.loader, _in.symbol, self, alive, mine);
}

void SymbolSpecScreen::_refreshNotes() {
  std::vector<QString> notes;
  if (_spec && _feed) {
    const PriceSource src = _feed->read();
    notes = priceOriginNotes(textsAt(this), _in.symbol, src.origin, src.live);
  }
  // One text view per note index, kept and given its new text.
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i < _noteViews.size()) {
      if (_noteViews[i]->plainText() != notes[i]) _noteViews[i]->setText(notes[i]);
      continue;
    }
    auto* v = new QkTextView(notes[i], QkText::ui(13, {.height = 1.4}), QkColorRole::textSecondary, _notes);
    v->setObjectName(QStringLiteral("symbol-spec-price-note-%1").arg(i));
    _notesLayout->addWidget(v);
    _noteViews.push_back(v);
  }
  while (_noteViews.size() > notes.size()) {
    QkTextView* gone = _noteViews.back();
    _noteViews.pop_back();
    gone->hide();
    _notesLayout->removeWidget(gone);
    gone->deleteLater();
  }
  _notes->setVisible(!notes.empty());
}

void SymbolSpecScreen::_build() {
  const AppLocalizations& l = textsAt(this);
  QString subtitle;
  if (_spec && !_spec->description().empty())
    subtitle = QString::fromStdString(_spec->description());
  else if (_in.description)
    subtitle = *_in.description;
  _header->setFields({.symbol = _in.symbol,
                      .closeKey = QStringLiteral("symbol-spec-close"),
                      .subtitle = subtitle,
                      .closeLabel = l.specClose(),
                      .onClose = [this] {
                        if (_close) _close();
                      }});
  const bool sections = _spec.has_value();
  _bodyLayout->setContentsMargins(18, sections ? 4 : 12, 18, 16);
  // The part below the notes: the sections, the failure or the skeleton. It
  // changes only with the loading state or the language, never with prices.
  if (_content) {
    _content->hide();
    _bodyLayout->removeWidget(_content);
    _content->deleteLater();
  }
  _content = new QWidget(_body);
  auto* b = new QVBoxLayout(_content);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(0);
  if (sections) {
    const QkColorTokens& t = QkStyleContext::qk(this);
    const int64_t instant =
        _in.serverNowUs ? *_in.serverNowUs : (_in.deviceNowUs ? _in.deviceNowUs() : Clock::system().nowUs());
    for (const SpecGroupText& g : specSections(l, *_spec, instant)) {
      b->addSpacing(10);
      auto* title = new QkTextView(g.title, QkText::ui(11.5, {.weight = 600}), QkColorRole::textSecondary, _content);
      title->setAccessibleDescription(QStringLiteral("heading"));
      b->addWidget(title);
      b->addSpacing(2);
      if (!g.note.isEmpty())
        b->addWidget(new QkTextView(g.note, QkText::ui(11.5), QkColorRole::textSecondary, _content));
      for (size_t i = 0; i < g.lines.size(); ++i) {
        const SpecLineText& line = g.lines[i];
        if (i > 0 || !g.note.isEmpty()) {
          auto* d = new QWidget(_content);
          d->setFixedHeight(1);
          d->setAutoFillBackground(true);
          QPalette pal = d->palette();
          pal.setColor(QPalette::Window, t.color(QkColorRole::divider));
          d->setPalette(pal);
          b->addWidget(d);
        }
        auto* row = new QWidget(_content);
        row->setMinimumHeight(28);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 4, 0, 4);
        r->setSpacing(12);
        auto* label = new QkTextView(line.label, QkText::ui(13), QkColorRole::textSecondary, row);
        const bool dash = line.value == kDash;
        auto* value = new QkTextView(line.value, line.numeric && !dash ? QkText::num(13) : QkText::ui(13),
                                     dash ? QkColorRole::textSecondary : QkColorRole::textPrimary, row);
        value->setAlignment(Qt::AlignRight);
        r->addWidget(label, 5);
        r->addWidget(value, 6);
        row->setAccessibleName(line.label + QStringLiteral(", ") + line.value);
        b->addWidget(row);
      }
    }
  } else if (_failure) {
    b->addWidget(
        new QkLoadFailed(l.specLoadFailed(), specFailureText(l, *_failure), l.mwRetry(), [this] { load(); }, _content));
  } else {
    b->addWidget(new QkSkeletonRows(8, l.specLoading(), _content));
  }
  _bodyLayout->insertWidget(1, _content);
  // The language may have changed the notes' texts too.
  _refreshNotes();
}

// The dialog's card: rounded, bordered, lifted off the backdrop.
void SymbolSpecScreen::paintEvent(QPaintEvent*) { qkPaintPanel(this, rect()); }

QkRoute* showSymbolSpec(QWidget* context, SymbolSpecDialogInputs inputs) {
  auto shared = std::make_shared<SymbolSpecDialogInputs>(std::move(inputs));
  return showQkDialog(context, [shared](QWidget* parent) -> QWidget* {
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto* screen = new SymbolSpecScreen(*shared, [holder] {
      if (*holder) popOwnRoute(*holder);
    }, parent);
    *holder = screen;
    screen->setMinimumWidth(360);
    screen->setMaximumWidth(440);
    screen->setMinimumHeight(420);
    return screen;
  });
}

}  // namespace qk
