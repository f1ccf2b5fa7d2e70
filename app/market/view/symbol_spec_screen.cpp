/*
 * Shows one symbol's contract details in a dialog, loading them when none are handed in. The
 * screen is in one of three states, worked out from _spec and _failure: sections, failure or
 * loading. _showState builds the widgets for a state, and _applyTexts fills them and runs again
 * alone when the language changes. Both call specSections with the same stored instant, so the
 * texts line up with the views by index. Price notes take a separate path: the feed marks them
 * dirty and _refreshNotes updates them without touching the sections.
 */
#include "market/view/symbol_spec_screen.h"
#include "core/outside_text.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_heading.h"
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
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/ticket_parts.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

const QString kDash = QStringLiteral("\u2014");

// Minutes since midnight as a padded time: 545 gives 9 and 5, so "09:05", and 1440 gives "24:00".
QString hhmm(int minutes) {
  return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString lotsOrDash(const AppLocalizations& l, int64_t v) { return v < 1 ? kDash : l.specLots(formatLots(v)); }

}  // namespace

QString specFailureText(const AppLocalizations& l, SymbolSpecFailure failure) {
  // No default case, so a compiler can point out an enumerator that is not handled; the return
  // after the switch covers values outside the enumeration.
  switch (failure) {
    case SymbolSpecFailure::offline: return l.specOffline();
    case SymbolSpecFailure::noAnswer: return l.specNoAnswer();
    case SymbolSpecFailure::unknownSymbol: return l.specUnknownSymbol();
    case SymbolSpecFailure::unavailable: return l.specUnavailable();
  }
  return l.specUnavailable();
}

// The number of groups, their notes' presence and their line counts depend on the details and the
// instant, never on the language. _applyTexts pairs texts with existing views by position, so a
// line added for one language only would shift the rest.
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
  // The currency is added only to a known size: 100000 with base EUR reads as the grouped number
  // and " EUR", while a size of 0 stays a plain dash even when the base is known.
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
  // Long and short share the mode, so an unknown mode turns both into dashes rather than figures
  // without a unit.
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
    // The field counts from 0 and weekdayName is called with one more, so 2 asks for day 3. The
    // value 7 means no such day, and 5, 6 or anything else out of range shows a dash. The whole
    // line is left out when the swap mode is unknown.
    const int d = s.swap3day_weekday();
    margin.lines.push_back({l.spec3DaySwap(), false, d == 7 ? l.specNone() : (d >= 0 && d <= 4) ? weekdayName(d + 1, l) : kDash});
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
  // Only instant execution has this line, so the group holds four lines with it and three without.
  if (exec == QLatin1String("instant"))
    orders.lines.push_back({l.specMaxDeviation(), true, l.specPoints(QString::number(s.max_deviation_points()))});
  out.push_back(std::move(orders));
  SpecGroupText sessions{l.specSessions(), {}, {}};
  // No result means the hours cannot be laid out by local day; the group then has a single dash
  // line and no time zone note.
  const auto days = sessionsByLocalDay(s.sessions(), instantUs);
  if (!days) {
    sessions.lines.push_back({l.specHours(), false, kDash});
  } else {
    sessions.note = l.specLocalTime(deviceZoneLabel(instantUs));
    for (const LocalDaySessions& day : *days) {
      QStringList parts;
      // Sessions of a day are joined in the order given: 540 to 1020 reads "09:00 – 17:00", and a
      // second one follows after a comma. A day with none says closed and is marked as text, not
      // as a number.
      for (const LocalSession& ls : day.sessions) parts << hhmm(ls.open) + QStringLiteral(" \u2013 ") + hhmm(ls.close);
      sessions.lines.push_back({weekdayName(day.weekday, l), !parts.isEmpty(),
                                parts.isEmpty() ? l.specClosedDay() : parts.join(QStringLiteral(", "))});
    }
  }
  out.push_back(std::move(sessions));
  return out;
}

SymbolSpecScreen::SymbolSpecScreen(SymbolSpecDialogInputs inputs, std::function<void()> close, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _close(std::move(close)) {
  setObjectName(QStringLiteral("symbol-spec-screen"));
  // The feed is optional; without one there is nothing to connect to and the notes stay hidden.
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
  // Keeps the content at the top of the body. _showState inserts its widget at index 1, between
  // the notes at 0 and this stretch, so the order of these two must hold.
  _bodyLayout->addStretch();
  // The sections scroll with faded edges and the kit's thin scroll bar.
  auto* fades = new QkScrollEdgeFades(Qt::Vertical, QStringLiteral("symbol-spec"), this);
  fades->setContent(_body);
  _scroll = fades->controller();
  // The card below paints through: header and body lie on it.
  _scroll->viewport()->setAutoFillBackground(false);
  _body->setAutoFillBackground(false);
  col->addWidget(fades, 1);
  setAttribute(Qt::WA_NoSystemBackground);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  // Details handed in are used as they are and loads() stays 0. Otherwise load() starts here,
  // after the header, the body and the notes exist: the task runs at once up to its first real
  // wait, so a loader that answers immediately reaches _showState from inside this call.
  if (_in.spec)
    _spec = _in.spec;
  else
    load();
  _showState();
  // A language or numbers-font change gives the same widgets their texts.
  qkBindTexts(this, [this](const AppLocalizations& l) { _applyTexts(l); });
}

// Ends the token before the members are destroyed. A load still waiting for its answer then finds
// it ended and returns without touching the screen.
SymbolSpecScreen::~SymbolSpecScreen() { _life.end(); }

// Each call takes a new number, and only the answer carrying the latest one counts. If load 1 is
// still waiting when load 2 starts, _loads is 2, so the answer to load 1 is dropped even if it
// comes last.
void SymbolSpecScreen::load() {
  const int mine = ++_loads;
  // Clearing the failure first swaps the message for the skeleton right away, so Retry has a
  // visible effect before the answer comes.
  if (_failure) {
    _failure.reset();
    _showState();
  }
  // Without a loader the state stays as it is; a screen that has no details keeps its skeleton.
  if (!_in.loader) return;
  // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
  // parameters into its own frame, but captures would live in this temporary lambda, which is gone
  // by the time the awaited answer arrives.
  [](SymbolSpecLoader loader, QString symbol, SymbolSpecScreen* self, QkLifeToken life, int mine) -> QCoro::Task<void> {
    std::optional<v0::SymbolSpec> spec;
    std::optional<SymbolSpecFailure> failure;
    // Errors thrown by the loader end here as a failure state; those without a reason of their own
    // become "unavailable".
    try {
      spec = co_await loader(symbol);
    } catch (const SymbolSpecException& e) {
      failure = e.failure();
    } catch (...) {
      failure = SymbolSpecFailure::unavailable;
    }
    // Late answers (a closed screen or a newer load) are dropped.
    if (!life || self->_loads != mine) co_return;
    // Both are written together, so a new failure also clears older details and new details clear
    // an older failure.
    self->_spec = spec;
    self->_failure = failure;
    self->_showState();
  }(_in.loader, _in.symbol, this, _life.token(), mine);
}

void SymbolSpecScreen::_refreshNotes() {
  std::vector<QString> notes;
  // Notes need the details as well as the feed, so none appear over the skeleton or the failure
  // message. The list then stays empty and the code below removes the views left over.
  if (_spec && _feed) {
    const PriceSource src = _feed->read();
    notes = priceOriginNotes(textsAt(this), _in.symbol, src.origin, src.live);
  }
  // One text view per note index, kept and given its new text.
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i < _noteViews.size()) {
      // Setting the same text again is skipped, since prices change far more often than the
      // wording.
      if (_noteViews[i]->plainText() != notes[i]) _noteViews[i]->setText(notes[i]);
      continue;
    }
    auto* v = new QkTextView(notes[i], QkText::ui(13, {.height = 1.4}), QkColorRole::textSecondary, _notes);
    v->setObjectName(QStringLiteral("symbol-spec-price-note-%1").arg(i));
    _notesLayout->addWidget(v);
    _noteViews.push_back(v);
  }
  // Surplus views go from the back, which keeps index and view matched: with three views and one
  // note, view 0 takes the text and views 2 and 1 are removed. Each is hidden first, because
  // deleteLater leaves it in place until the event loop runs.
  while (_noteViews.size() > notes.size()) {
    QkTextView* gone = _noteViews.back();
    _noteViews.pop_back();
    gone->hide();
    _notesLayout->removeWidget(gone);
    gone->deleteLater();
  }
  _notes->setVisible(!notes.empty());
}

SymbolSpecScreen::Shown SymbolSpecScreen::_shownNow() const {
  // Details win over a failure, and having neither means loading.
  return _spec ? Shown::sections : _failure ? Shown::failure : Shown::loading;
}

// What lies below the notes: the sections, the failure or the skeleton. Made
// when the loading state changes, never for a price or a language change.
void SymbolSpecScreen::_showState() {
  const Shown now = _shownNow();
  // The same state keeps its widgets and only gets its texts again.
  if (_content && _shown == now) {
    _applyTexts(textsAt(this));
    return;
  }
  if (_content) {
    _content->hide();
    _bodyLayout->removeWidget(_content);
    // Deletion is put off because Retry arrives here through a callback of the failure widget, a
    // child of this content, which must survive until that call has returned.
    _content->deleteLater();
  }
  // These pointers refer to children of the old content and would dangle once it is deleted, so
  // they are dropped before the new content is built.
  _groups.clear();
  _failed = nullptr;
  _skeleton = nullptr;
  _shown = now;
  _content = new QWidget(_body);
  auto* b = new QVBoxLayout(_content);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(0);
  const AppLocalizations& l = textsAt(this);
  if (now == Shown::sections) {
    // Server time comes first, then the clock handed in, then the system clock. The instant is
    // stored, not read again for each text change, because the sessions' layout by local day
    // depends on it.
    _instantUs = _in.serverNowUs ? *_in.serverNowUs : (_in.deviceNowUs ? _in.deviceNowUs() : Clock::system().nowUs());
    // Only the shape matters here: which groups have a note and how many lines each holds. The
    // views start empty and _applyTexts at the end fills them.
    for (const SpecGroupText& g : specSections(l, *_spec, _instantUs)) {
      GroupViews views;
      b->addSpacing(10);
      views.title = new QkTextView(QString(), QkText::ui(11.5, {.weight = 600}), QkColorRole::textSecondary, _content);
      qkMarkHeading(views.title);
      b->addWidget(views.title);
      b->addSpacing(2);
      // The view exists only when there is a note; _applyTexts checks for null before using it.
      if (!g.note.isEmpty()) {
        views.note = new QkTextView(QString(), QkText::ui(11.5), QkColorRole::textSecondary, _content);
        b->addWidget(views.note);
      }
      for (size_t i = 0; i < g.lines.size(); ++i) {
        // A divider goes above each line but the first, and above the first too when a note
        // precedes it: three lines get two dividers without a note and three with one.
        if (i > 0 || !g.note.isEmpty()) {
          auto* d = new QWidget(_content);
          d->setFixedHeight(1);
          d->setAutoFillBackground(true);
          // The divider role of the theme in force, now and after a switch.
          const auto tint = [d] {
            QPalette pal = d->palette();
            pal.setColor(QPalette::Window, QkStyleContext::color(d, QkColorRole::divider));
            d->setPalette(pal);
          };
          tint();
          qkOnThemeChange(d, tint);
          b->addWidget(d);
        }
        LineViews line;
        line.row = new QWidget(_content);
        line.row->setMinimumHeight(28);
        auto* r = new QHBoxLayout(line.row);
        r->setContentsMargins(0, 4, 0, 4);
        r->setSpacing(12);
        line.label = new QkTextView(QString(), QkText::ui(13), QkColorRole::textSecondary, line.row);
        line.value = new QkTextView(QString(), QkText::ui(13), QkColorRole::textPrimary, line.row);
        line.value->setAlignment(Qt::AlignRight);
        r->addWidget(line.label, 5);
        r->addWidget(line.value, 6);
        b->addWidget(line.row);
        views.lines.push_back(line);
      }
      _groups.push_back(std::move(views));
    }
  } else if (now == Shown::failure) {
    _failed = new QkLoadFailed(l.specLoadFailed(), specFailureText(l, *_failure), l.mwRetry(), [this] { load(); },
                               _content);
    b->addWidget(_failed);
  } else {
    _skeleton = new QkSkeletonRows(8, l.specLoading(), _content);
    b->addWidget(_skeleton);
  }
  _bodyLayout->insertWidget(1, _content);
  // Fills the new views, so building a state and changing the language share one way of setting
  // texts.
  _applyTexts(l);
}

void SymbolSpecScreen::_applyTexts(const AppLocalizations& l) {
  QString subtitle;
  // The loaded description comes first, then the one the caller already had, so the subtitle can
  // show during loading and change once the details arrive.
  if (_spec && !_spec->description().empty())
    subtitle = QString::fromStdString(_spec->description());
  else if (_in.description)
    subtitle = *_in.description;
  _header->setFields({.symbol = neutralisedBidi(_in.symbol),
                      .closeKey = QStringLiteral("symbol-spec-close"),
                      .subtitle = subtitle,
                      .closeLabel = l.specClose(),
                      .onClose = [this] {
                        if (_close) _close();
                      }});
  // The sections start with 10 pixels of spacing of their own, so they get a smaller top margin
  // than the other two states.
  _bodyLayout->setContentsMargins(18, _shown == Shown::sections ? 4 : 12, 18, 16);
  if (_shown == Shown::sections && _spec) {
    // The sections' shape follows the contract details and the instant alone,
    // so the same views take the texts of the new language.
    const std::vector<SpecGroupText> groups = specSections(l, *_spec, _instantUs);
    // Bounded by both lists, so texts without a matching view are passed over instead of reading
    // past the end.
    for (size_t k = 0; k < groups.size() && k < _groups.size(); ++k) {
      const SpecGroupText& g = groups[k];
      GroupViews& views = _groups[k];
      views.title->setText(g.title);
      if (views.note) views.note->setText(g.note);
      for (size_t i = 0; i < g.lines.size() && i < views.lines.size(); ++i) {
        const SpecLineText& line = g.lines[i];
        const LineViews& v = views.lines[i];
        // A dash stands for an unknown value: it gets the secondary colour and the text font, even
        // on a line marked numeric.
        const bool dash = line.value == kDash;
        v.label->setText(line.label);
        v.value->setBaseStyle(line.numeric && !dash ? QkText::num(13) : QkText::ui(13));
        v.value->setColorRole(dash ? QkColorRole::textSecondary : QkColorRole::textPrimary);
        v.value->setText(line.value);
        // Gives the row one name holding label and value, such as "Digits, 5", so the two can be
        // read together.
        v.row->setAccessibleName(line.label + QStringLiteral(", ") + line.value);
      }
    }
  } else if (_failed && _failure) {
    _failed->setTexts(l.specLoadFailed(), l.mwRetry());
    _failed->setMessage(specFailureText(l, *_failure));
  } else if (_skeleton) {
    _skeleton->setAccessibleName(l.specLoading());
  }
  // The language may have changed the notes' texts too.
  _refreshNotes();
}

// The dialog's card: rounded, bordered, lifted off the backdrop.
void SymbolSpecScreen::paintEvent(QPaintEvent*) { qkPaintPanel(this, rect()); }

QkRoute* showSymbolSpec(QWidget* context, SymbolSpecDialogInputs inputs) {
  // The builder shares one copy of the inputs, so copying the builder does not copy the contract
  // details.
  auto shared = std::make_shared<SymbolSpecDialogInputs>(std::move(inputs));
  return showQkDialog(context, [shared](QWidget* parent) -> QWidget* {
    // The close callback is made before the screen it has to close, so it reaches the screen
    // through this holder, filled just after construction. QPointer turns null when the screen is
    // destroyed, and a late close then does nothing.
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
