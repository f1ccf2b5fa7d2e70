/*
 * Shows a trading account's positions, deals or money rows page by page, filters them and exports
 * them to CSV. A change of filter, view or target deal goes through _load, which voids earlier
 * answers by raising a generation number and starts a coroutine; that stores rows, cursor and
 * totals and calls _update. _update brings the filter bar, note, summary and body in line with the
 * state, then _showRows hands the list a fresh spec. Scrolling near the end, or a page too short
 * to fill the view, fetches the next page. Coroutines hold the screen by raw pointer, so they
 * check a life token before touching it after a wait.
 */
#include "history/history_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/connection/server_clock.h"
#include "core/log.h"
#include "core/public_demo/public_demo.h"
#include "history/history_export.h"
#include "history/history_filter_bar.h"
#include "history/history_lazy_list.h"
#include "history/history_summary.h"
#include "l10n/app_localizations.h"
#include "l10n/sentence_join.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/toolbox_fit.h"

namespace qk {

namespace {

// Widths from 640 up get the wide layout: at 639 the screen is narrow, at 640 wide.
constexpr int kWide = 640;
// The next page is requested once less than this much of the list's extent remains beyond the
// current offset.
constexpr int kNearEnd = 600;
constexpr char32_t kStatements = 0xF2D3;

// Background for the export note in the wide layout. The colour is looked up at each paint rather
// than stored, so a repaint after a theme change picks up the new one.
class NoteStrip : public QWidget {
 public:
  NoteStrip(bool warning, QWidget* parent) : QWidget(parent), _warning(warning) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = QkStyleContext::color(this, _warning ? QkColorRole::warning : QkColorRole::accentText);
    c.setAlphaF(0.12f);
    p.fillRect(rect(), c);
  }

 private:
  bool _warning;
};

}  // namespace

// Coroutines that do the waiting for the screen. They are static and take the screen explicitly
// because it may be destroyed while a request is pending: self may be used before the first
// co_await, and after one only when the life token still holds.
struct HistoryScreenTasks {
  // A first page (and for Show in Deals the pages up to the target deal).
  static QCoro::Task<void> load(HistoryScreen* self, QkLifeToken life, int generation) {
    if (!life) co_return;
    // Everything the requests need is copied before the first wait. The shared pointer keeps the
    // api alive even if the screen goes, and the copied range and symbol keep every page of one
    // load on the same query.
    std::shared_ptr<HistoryApi> api = self->_in.api;
    const HistoryView view = self->_view;
    const HistoryRange range = *self->_range;
    const QString symbol = self->_filter.symbol;
    const uint32_t limit = uint32_t(self->_in.pageSize);
    const std::optional<uint64_t> target = self->_targetDealId;
    // The life test must come first: it short-circuits, so _generation is not read through a dead
    // pointer. A differing generation means a newer _load has taken over and this answer must be
    // dropped.
    const auto stale = [&] { return !life || self->_generation != generation; };
    try {
      if (view == HistoryView::positions) {
        auto asking = api->positions(range.fromUs, range.toUs, symbol, QString(), limit);
        PositionsPage page = co_await std::move(asking);
        if (stale()) co_return;
        // Rows are gathered in a new object and assigned only on success, so a load that goes
        // stale or throws leaves the screen's own rows untouched.
        auto rows = std::make_shared<HistoryRows>();
        rows->positions.assign(page.rows->begin(), page.rows->end());
        self->_rows = rows;
        self->_cursor = page.nextCursor;
        self->_totals = page.totals;
      } else if (view == HistoryView::deals) {
        auto asking = api->deals(range.fromUs, range.toUs, symbol, QString(), limit);
        DealsPage page = co_await std::move(asking);
        if (stale()) co_return;
        auto rows = std::make_shared<HistoryRows>();
        rows->deals.assign(page.rows->begin(), page.rows->end());
        // Show in Deals: on until the target deal is reached or the pages end.
        while (target && !page.nextCursor.isEmpty()) {
          // The test relies on deal ids rising along the pages. With target 250 and pages ending
          // at ids 100, 200 and 300, the loop fetches until the third page and stops there,
          // because 300 >= 250.
          if (!rows->deals.empty() && rows->deals.back().deal_id() >= *target) break;
          const QString previous = page.nextCursor;
          auto next = api->deals(range.fromUs, range.toUs, symbol, previous, limit);
          page = co_await std::move(next);
          if (stale()) co_return;
          rows->deals.insert(rows->deals.end(), page.rows->begin(), page.rows->end());
          // An unchanged cursor would keep this loop running on the same page, so it is cleared,
          // which ends the loop and later paging as well.
          if (page.nextCursor == previous) {
            logLine(QStringLiteral("history: the gateway repeated a page cursor; paging stops"));
            page.nextCursor.clear();
          }
        }
        self->_rows = rows;
        self->_cursor = page.nextCursor;
        self->_totals = page.totals;
        // The target is cleared only after success. If the load fails, a later _load still pages
        // up to the deal. _selectedDealId stays set, since scrolling and the row spec still need
        // it.
        self->_targetDealId.reset();
      } else {
        auto asking = api->money(range.fromUs, range.toUs, QString(), limit);
        MoneyPage page = co_await std::move(asking);
        if (stale()) co_return;
        auto rows = std::make_shared<HistoryRows>();
        rows->money.assign(page.rows->begin(), page.rows->end());
        self->_rows = rows;
        self->_cursor = page.nextCursor;
        self->_totals = page.totals;
      }
      self->_phase = HistoryScreen::Phase::loaded;
      self->_update();
      // Waits for the event loop so the list can take up the new rows before its extent is
      // measured. A first page too short to fill the view then fetches the next one without any
      // scrolling.
      self->_afterFrame([self] {
        self->_maybeLoadMore();
        if (self->_view == HistoryView::deals) self->_scrollToSelected();
      });
    } catch (const HistoryException& e) {
      // An error from an outdated request must not replace the state of the newer load, so
      // failures pass the same staleness test as results.
      if (stale()) co_return;
      self->_phase = HistoryScreen::Phase::failed;
      self->_failure = e.failure();
      self->_update();
    } catch (const std::exception& e) {
      if (stale()) co_return;
      logLine(QStringLiteral("history: load failed unexpectedly: ") + QString::fromUtf8(e.what()) +
              QStringLiteral("\n(no stack trace)"));
      self->_phase = HistoryScreen::Phase::failed;
      // An unexpected exception carries no HistoryFailure, so it is shown as unavailable.
      // _onSession retries only offline failures, so this one is not repeated on reconnect.
      self->_failure = HistoryFailure::unavailable;
      self->_update();
    }
  }

  // Fetches the page after _cursor. It receives the current generation without raising it, so a
  // _load started meanwhile makes this one stale. The stale returns leave _loadingMore alone
  // because _load has already reset it, and it may by now belong to a newer request.
  static QCoro::Task<void> more(HistoryScreen* self, QkLifeToken life, int generation) {
    std::shared_ptr<HistoryApi> api = self->_in.api;
    const HistoryView view = self->_view;
    const HistoryRange range = *self->_range;
    const QString symbol = self->_filter.symbol;
    const QString cursor = self->_cursor;
    const uint32_t limit = uint32_t(self->_in.pageSize);
    const auto stale = [&] { return !life || self->_generation != generation; };
    try {
      QString next;
      v0::HistoryTotals totals;
      // Rows are appended in place: the built rows of the view stay.
      if (view == HistoryView::positions) {
        auto asking = api->positions(range.fromUs, range.toUs, symbol, cursor, limit);
        PositionsPage page = co_await std::move(asking);
        if (stale()) co_return;
        // The list's spec shares this same HistoryRows object, so inserting here also extends what
        // the list reads. Replacing the object would cut that link.
        self->_rows->positions.insert(self->_rows->positions.end(), page.rows->begin(), page.rows->end());
        next = page.nextCursor;
        totals = page.totals;
      } else if (view == HistoryView::deals) {
        auto asking = api->deals(range.fromUs, range.toUs, symbol, cursor, limit);
        DealsPage page = co_await std::move(asking);
        if (stale()) co_return;
        self->_rows->deals.insert(self->_rows->deals.end(), page.rows->begin(), page.rows->end());
        next = page.nextCursor;
        totals = page.totals;
      } else {
        auto asking = api->money(range.fromUs, range.toUs, cursor, limit);
        MoneyPage page = co_await std::move(asking);
        if (stale()) co_return;
        self->_rows->money.insert(self->_rows->money.end(), page.rows->begin(), page.rows->end());
        next = page.nextCursor;
        totals = page.totals;
      }
      if (next == cursor) {
        // Asking again would bring the same page forever.
        logLine(QStringLiteral("history: the gateway repeated a page cursor; paging stops"));
        next.clear();
      }
      self->_cursor = next;
      // The messages are compared by their serialized bytes. Only a difference calls for the full
      // _update that refreshes the summary; otherwise just the rows are shown again, as an append.
      const bool totalsChanged = !self->_totals || self->_totals->SerializeAsString() != totals.SerializeAsString();
      self->_totals = totals;
      self->_loadingMore = false;
      if (totalsChanged) self->_update();
      else self->_showRows(true);
      // Checks again after each page, so pages keep coming until enough extent lies below the
      // offset or the cursor runs out.
      self->_afterFrame([self] { self->_maybeLoadMore(); });
    } catch (const HistoryException& e) {
      if (stale()) co_return;
      self->_loadingMore = false;
      // _cursor is left as it was, so a retry asks for the same page. While _moreFailure is set,
      // _maybeLoadMore does nothing, which stops every scroll step from repeating a failing
      // request.
      self->_moreFailure = e.failure();
      self->_showRows(true);
    } catch (const std::exception& e) {
      if (stale()) co_return;
      logLine(QStringLiteral("history: next page failed unexpectedly: ") + QString::fromUtf8(e.what()) +
              QStringLiteral("\n(no stack trace)"));
      self->_loadingMore = false;
      self->_moreFailure = HistoryFailure::unavailable;
      self->_showRows(true);
    }
  }

  // Runs one export and leaves its outcome in _note. All inputs are copied first and self is not
  // touched until the life check at the end, so an export goes on to deliver its file even when
  // the screen is closed meanwhile. There is no generation check, so a reload does not void the
  // result.
  static QCoro::Task<void> exportRun(HistoryScreen* self, QkLifeToken life) {
    std::shared_ptr<HistoryApi> api = self->_in.api;
    std::shared_ptr<ExportSink> sink = self->_in.sink;
    const HistoryView view = self->_view;
    const HistoryRange range = *self->_range;
    const QString symbol = self->_filter.symbol;
    const QString currency = self->_in.currency->value().value_or(QString());
    const HistoryDigits digits = self->_digits();
    // Captures the digits by value, so the lookup stays valid without the screen. A symbol that is
    // not in the table gives nullopt rather than a default.
    const DigitsOf digitsOf = [digits](const QString& s) -> std::optional<int> {
      const auto it = digits.constFind(s);
      if (it == digits.cend()) return std::nullopt;
      return *it;
    };
    const QString name = self->fileName(range, view);
    std::optional<HistoryExportNote> note;
    try {
      HistoryExport out;
      if (view == HistoryView::positions) {
        auto run = exportPositionsCsv(api, currency, digitsOf, range.fromUs, symbol, range.toUs);
        out = co_await std::move(run);
      } else if (view == HistoryView::deals) {
        auto run = exportHistoryCsv(api, currency, digitsOf, range.fromUs, symbol, range.toUs);
        out = co_await std::move(run);
      } else {
        auto run = exportMoneyCsv(api, currency, range.fromUs, range.toUs);
        out = co_await std::move(run);
      }
      // With no rows the sink is not called, so no empty file is offered; the note says there was
      // nothing to export.
      if (out.count == 0) {
        note = HistoryExportNote{HistoryNoteKind::nothing, 0, {}, std::nullopt, view};
      } else {
        auto delivering = sink->deliver(std::move(out.csv), name);
        const ExportDelivery delivered = co_await std::move(delivering);
        // The note names the file written, which the user may have renamed
        // in the save panel.
        const QString written = delivered.fileName.isEmpty() ? name : delivered.fileName;
        // An outcome that is neither saved nor shared leaves the note empty, so no banner appears.
        if (delivered.outcome == ExportOutcome::saved)
          note = HistoryExportNote{HistoryNoteKind::saved, out.count, written, {}, view};
        if (delivered.outcome == ExportOutcome::shared)
          note = HistoryExportNote{HistoryNoteKind::shared, out.count, written, {}, view};
      }
    } catch (const ExportException& e) {
      // An inconsistent export gets its own message without a failure reason; other export errors
      // pass their reason on for the banner text.
      note = e.kind() == ExportFailure::inconsistent
                 ? HistoryExportNote{HistoryNoteKind::inconsistent, 0, {}, {}, view}
                 : HistoryExportNote{HistoryNoteKind::failed, 0, {}, e.failure(), view};
    } catch (const std::exception& e) {
      logLine(QStringLiteral("history: the export file could not be written: ") + QString::fromUtf8(e.what()) +
              QStringLiteral("\n(no stack trace)"));
      note = HistoryExportNote{HistoryNoteKind::saveFailed, 0, {}, {}, view};
    }
    // Reached from the normal path and from both handlers, so _exporting is cleared whatever
    // happened, provided the screen still exists.
    if (!life) co_return;
    self->_exporting = false;
    self->_note = note;
    self->_update();
  }
};

// The order matters at the end: _wide has to be set before _load, because _load calls _update,
// which builds the parts for that width. The parent's width stands in for the screen's own, which
// has no layout yet; without a parent the wide form is assumed.
HistoryScreen::HistoryScreen(HistoryScreenInputs in, QWidget* parent) : QWidget(parent), _in(std::move(in)) {
  setObjectName(QStringLiteral("history-screen"));
  _view = _allowed(_in.initialView);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _list = new HistoryLazyList(this);
  connect(_list, &HistoryLazyList::scrolled, this, [this] { _maybeLoadMore(); });
  if (_in.session) connect(_in.session, &ObservableBase::changed, this, [this] { _onSession(); });
  const auto update = [this] {
    // Symbol and currency changes are ignored until a first _update has built the parts.
    if (_built) _update();
  };
  if (_in.symbols) connect(_in.symbols, &ObservableBase::changed, this, update);
  if (_in.currency) connect(_in.currency, &ObservableBase::changed, this, update);
  qkFollowTexts(this, [this] {
    _textsChanged = true;
    _update();
  });
  _wide = !parent || parent->width() >= kWide;
  _load();
}

HistoryScreen::~HistoryScreen() = default;

HistoryScreen* HistoryScreen::connected(Connection& connection, std::function<void()> onStatements,
                                        std::function<void(uint64_t)> onTrade, QWidget* parent) {
  HistoryScreenInputs in;
  in.api = std::make_shared<ConnectionHistoryApi>(connection);
  in.symbols = &connection.symbols();
  in.currency = &connection.accountCurrency();
  in.account = &connection.account();
  in.session = &connection.state();
  QPointer<Connection> conn(&connection);
  // Gives microseconds from the best clock at hand: server time when known, else the connection's
  // clock. The guarded pointer allows a call after the connection is destroyed, which falls back
  // to system time, with milliseconds multiplied by 1000.
  in.now = [conn]() -> int64_t {
    if (!conn) return QDateTime::currentMSecsSinceEpoch() * 1000;
    if (const auto server = conn->serverClock().nowUs()) return *server;
    return conn->clock().nowUs();
  };
  in.sink = std::make_shared<PlatformExportSink>(PlatformExportSink::csvType());
  in.onTrade = std::move(onTrade);
  in.onStatements = std::move(onStatements);
  return new HistoryScreen(std::move(in), parent);
}

void HistoryScreen::setOnStatements(std::function<void()> onStatements) {
  const bool changed = bool(onStatements) != bool(_in.onStatements);
  _in.onStatements = std::move(onStatements);
  if (changed) _update();
}

// Replaces the money view with positions inside a public demo. The constructor and setView both
// pass through here, so neither can open the money view there.
HistoryView HistoryScreen::_allowed(HistoryView view) const {
  if (view == HistoryView::money && PublicDemoScope::isOn(this)) return HistoryView::positions;
  return view;
}

// Builds the symbol-to-digits table anew from the current symbol list; it is empty while that list
// has not arrived.
HistoryDigits HistoryScreen::_digits() const {
  HistoryDigits out;
  if (_in.symbols && _in.symbols->value()) {
    for (const v0::SymbolBrief& s : *_in.symbols->value()) out.insert(QString::fromStdString(s.name()), s.digits());
  }
  return out;
}

// A zero timer runs once control is back in the event loop. Passing this as context drops the call
// if the screen is destroyed first.
void HistoryScreen::_afterFrame(std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); }

// Starts over from the first page. The generation is raised first so that pending answers turn
// stale, and the range is resolved once and stored, so later pages and an export use the same
// bounds even as the clock moves on.
void HistoryScreen::_load() {
  const int generation = ++_generation;
  _range = _filter.resolve(_in.now ? _in.now() : QDateTime::currentMSecsSinceEpoch() * 1000, _in.zone);
  _phase = Phase::loading;
  _failure.reset();
  // A new object rather than a cleared one, because an earlier list spec may still share the old
  // rows.
  _rows = std::make_shared<HistoryRows>();
  _cursor.clear();
  _totals.reset();
  _loadingMore = false;
  _moreFailure.reset();
  _update();
  HistoryScreenTasks::load(this, _life.token(), generation);
}

void HistoryScreen::_loadMore() {
  // Keeps to one page request at a time. An empty cursor means the last page has been read. No
  // redraw is needed here, as a non-empty cursor already gives the list its loading footer.
  if (!_range || _cursor.isEmpty() || _loadingMore || _phase != Phase::loaded) return;
  _loadingMore = true;
  _moreFailure.reset();
  HistoryScreenTasks::more(this, _life.token(), _generation);
}

void HistoryScreen::_maybeLoadMore() {
  if (!_list || !_list->isVisible() || _moreFailure) return;
  // With an extent of 2000 and an offset of 1300, 700 remains and nothing happens; at offset 1450
  // only 550 remains, which is under 600, so the next page is fetched.
  if (_list->maxExtent() - _list->offset() < kNearEnd) _loadMore();
}

void HistoryScreen::retryMore() {
  _moreFailure.reset();
  _loadMore();
  // Shows the rows as an append, which rebuilds the footer item and so swaps the error line for
  // the spinner.
  _showRows(true);
}

void HistoryScreen::_onSession() {
  if (!_in.session || !_in.session->value()) return;
  // Reloads by itself only when the first page failed for being offline. Other failures wait for
  // the user, since a new connection says nothing about their cause.
  if (_in.session->value()->is(SessionState::Kind::connected) && _phase == Phase::failed &&
      _failure == HistoryFailure::offline) {
    _load();
  }
}

void HistoryScreen::setFilter(const HistoryFilter& filter) {
  // An equal filter must not reload, or the rows, scroll state and expanded items would be lost
  // for nothing.
  if (filter == _filter) return;
  _filter = filter;
  _note.reset();
  _expanded.clear();
  _selectedDealId.reset();
  _targetDealId.reset();
  _load();
}

void HistoryScreen::setView(HistoryView view) {
  // Mapped before the comparison: in a public demo, asking for money while positions are shown
  // becomes a request for the same view and ends here.
  view = _allowed(view);
  if (view == _view) return;
  _view = view;
  _note.reset();
  _expanded.clear();
  _selectedDealId.reset();
  _targetDealId.reset();
  _load();
}

void HistoryScreen::toggle(uint64_t positionId) {
  // erase returns the number removed, so an expanded id is collapsed and a 0 means it was
  // collapsed and gets inserted.
  if (!_expanded.erase(positionId)) _expanded.insert(positionId);
  _showRows(false);
}

// Switches to the deals view with this deal selected. The fields are set directly instead of
// through setFilter and setView, because each of those would clear the selection and start a load
// of its own.
void HistoryScreen::showInDeals(const v0::DealRow& deal) {
  const HistoryRange now = _filter.resolve(_in.now ? _in.now() : QDateTime::currentMSecsSinceEpoch() * 1000, _in.zone);
  // The range is half open: a deal exactly at fromUs is inside, one exactly at toUs is outside. A
  // deal outside narrows the filter to its own calendar day, taken in the screen's time zone.
  if (deal.ts_us() < now.fromUs || deal.ts_us() >= now.toUs) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(deal.ts_us() / 1000, _in.zone).date();
    _filter = _filter.withCustom(day, day);
  }
  _view = HistoryView::deals;
  _note.reset();
  _expanded.clear();
  _selectedDealId = deal.deal_id();
  _targetDealId = deal.deal_id();
  _load();
}

void HistoryScreen::openClose(const v0::PositionRow& position, const v0::DealRow& close, int n, int total) {
  _focusDealId = close.deal_id();
  // Copied because the callback runs after the sheet is answered, when the row behind the
  // reference may be gone.
  const v0::DealRow deal = close;
  showPositionCloseSheet(this, position, close, n, total, _in.currency ? _in.currency->value() : std::nullopt,
                         _digits(), _life.guard([this, deal](bool showDeals) {
                           if (showDeals) {
                             showInDeals(deal);
                             return;
                           }
                           // Back to the close that opened the sheet, when it is still there.
                           if (auto* w = findChild<QWidget*>(QStringLiteral("pos-close-") +
                                                             QString::number(_focusDealId))) {
                             w->setFocus(Qt::OtherFocusReason);
                           }
                         }));
}

void HistoryScreen::_scrollToSelected() {
  if (!_selectedDealId || !_list) return;
  // The probe has no leading widgets, so the index counts from the start of the rows. In the
  // narrow layout the title, bar and other top parts are list items too and must be added: row
  // index 12 with 3 leading items is item 15.
  HistoryViewSpec probe;
  probe.rows = _rows;
  probe.wide = _wide;
  probe.leading = QList<QWidget*>();
  const int index = historyDealItemIndex(probe, *_selectedDealId);
  if (index < 0) return;
  const int lead = _wide ? 0 : int(_list->property("qkLead").toInt());
  _list->showItem(index + lead, 0.3);
}

void HistoryScreen::startExport() {
  if (_exporting || !_range) return;
  // Prices and amounts cannot be exported without the account currency, and exportRun reads it
  // through this pointer, so the missing case ends here with an offline note.
  if (!_in.currency || !_in.currency->value()) {
    _note = HistoryExportNote{HistoryNoteKind::failed, 0, {}, HistoryFailure::offline, _view};
    _update();
    return;
  }
  _exporting = true;
  // The old note goes before the run starts, so a banner from an earlier export is not taken for
  // the result of this one.
  _note.reset();
  _update();
  HistoryScreenTasks::exportRun(this, _life.token());
}

void HistoryScreen::dismissNote() {
  _note.reset();
  _update();
}

QString HistoryScreen::fileName(const HistoryRange& range, HistoryView view) const {
  return historyFileName(range, view, _filter.symbol);
}

QString HistoryScreen::savedBody(const HistoryExportNote& note) const {
  const AppLocalizations& l = textsAt(this);
  const bool one = note.count == 1;
  const QString n = QString::number(note.count);
  QString phrase;
  // Follows the view stored in the note, not the one on screen, which may have changed since the
  // export.
  switch (note.view) {
    case HistoryView::money: phrase = one ? l.historyCountMoneyOne() : l.historyCountMoneyMany(n); break;
    case HistoryView::deals: phrase = one ? l.historyCountDealsOne() : l.historyCountDealsMany(n); break;
    case HistoryView::positions: phrase = one ? l.historyCountPositionsOne() : l.historyCountPositionsMany(n); break;
  }
  return l.historySavedBody(phrase, note.fileName);
}

void HistoryScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool wide = e->size().width() >= kWide;
  // Only crossing the threshold rebuilds: going from 800 to 900 changes nothing here, while 800 to
  // 600 switches the layout.
  if (wide != _wide) {
    _wide = wide;
    _update();
  }
}

void HistoryScreen::_changed() { emit stateChanged(); }

// Builds the list's last item in one of two forms: an error line with a retry button after a
// failed page, otherwise a spinner. The spinner also stands while no request is running yet, as
// the footer appears whenever a cursor is left.
QWidget* HistoryScreen::_footer(QWidget* parent) {
  const AppLocalizations& l = textsAt(this);
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 6, 16, 6);
  if (_moreFailure) {
    box->setObjectName(QStringLiteral("history-more-failed"));
    auto* text = new QkTextView(
        SentenceJoin::joinSentences(l, {l.historyCouldntLoadMore(), historyFailureSentence(l, _moreFailure)}),
        QkText::ui(12), QkColorRole::warning, box);
    text->setMode(QkTextView::Mode::elide);
    row->addWidget(text, 1);
    auto* retry = new QkButton(l.historyRetry(), QkButtonVariant::secondary, box);
    retry->setObjectName(QStringLiteral("history-more-retry"));
    retry->setHeight(32);
    retry->setOnPressed(_life.guard([this] { retryMore(); }));
    row->addWidget(retry);
    return box;
  }
  box->setObjectName(QStringLiteral("history-loading-more"));
  box->setAccessibleName(l.historyLoadingMore());
  row->addStretch(1);
  row->addWidget(new QkSpinner(16, box));
  row->addStretch(1);
  return box;
}

QWidget* HistoryScreen::_noteBanner() {
  if (!_note) return nullptr;
  const AppLocalizations& l = textsAt(this);
  const HistoryExportNote& n = *_note;
  QString title, body;
  // Starts as a warning; saved, shared and nothing turn it off. The flag picks colour and icon and
  // decides whether a retry button is offered.
  bool warning = true;
  switch (n.kind) {
    case HistoryNoteKind::saved: title = l.historyNoteSaved(); body = savedBody(n); warning = false; break;
    case HistoryNoteKind::shared: title = l.historyNoteShared(); body = savedBody(n); warning = false; break;
    case HistoryNoteKind::nothing:
      title = l.historyNoteNothing();
      body = n.view == HistoryView::money ? l.historyNoMoney() : l.historyNoteNoTrades();
      warning = false;
      break;
    case HistoryNoteKind::failed:
      title = l.historyNoteFailed();
      body = SentenceJoin::joinSentences(l, {historyFailureSentence(l, n.failure), l.historyNoteNothingSaved()});
      break;
    case HistoryNoteKind::inconsistent: title = l.historyNoteFailed(); body = l.historyNoteInconsistent(); break;
    case HistoryNoteKind::saveFailed: title = l.historyNoteFailed(); body = l.historyNoteSaveFailed(); break;
  }
  QList<QWidget*> actions;
  if (warning) {
    auto* retry = new QkButton(l.historyRetry(), QkButtonVariant::outlined);
    retry->setObjectName(QStringLiteral("history-export-retry"));
    retry->setHeight(28);
    retry->setEnabled(!_exporting);
    retry->setOnPressed(_life.guard([this] { startExport(); }));
    actions << retry;
  }
  auto* dismiss = new QkButton(l.historyDismiss(), QkButtonVariant::quiet);
  dismiss->setObjectName(QStringLiteral("history-export-dismiss"));
  dismiss->setHeight(28);
  dismiss->setOnPressed(_life.guard([this] { dismissNote(); }));
  actions << dismiss;
  // The same words take two shapes: a one-line strip when wide, a banner when narrow. The buttons
  // are created without a parent, so the strip has to adopt them here, while the banner gets them
  // through its spec.
  if (_wide) {
    auto* strip = new NoteStrip(warning, this);
    strip->setObjectName(QStringLiteral("history-export-note"));
    strip->setAccessibleDescription(QStringLiteral("live"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 6, 12, 6);
    auto* text = new QkTextView(strip);
    text->setBaseStyle(QkText::ui(12));
    text->setColorRole(QkColorRole::textPrimary);
    QkTextStyle bold = QkText::ui(12);
    bold.font.setWeight(QFont::Bold);
    bold.weight = 700;
    text->setSpans({QkSpan{title, bold, {}, {}}, QkSpan{l.historyNoteGap() + body, std::nullopt, {}, {}}});
    text->setObjectName(QStringLiteral("history-export-note-text"));
    row->addWidget(text, 1);
    for (QWidget* a : actions) {
      a->setParent(strip);
      row->addWidget(a);
    }
    return strip;
  }
  QkBannerSpec spec;
  spec.title = qkPlainSpans(title);
  spec.body = qkPlainSpans(body);
  spec.icon = warning ? std::optional<char32_t>(0xF10B) : std::optional<char32_t>(QkGlyph::checkCircle2);
  spec.tone = warning ? QkBannerTone::warning : QkBannerTone::neutral;
  spec.actions = actions;
  auto* banner = new QkBanner(spec, this);
  banner->setObjectName(QStringLiteral("history-export-note"));
  return banner;
}

// Builds what stands in place of rows. _update calls it only when there are none, so the loaded
// phase here means an empty result.
QWidget* HistoryScreen::_body() {
  const AppLocalizations& l = textsAt(this);
  switch (_phase) {
    case Phase::loading: {
      auto* s = new QkSkeletonRows(6, l.historyLoading(), this);
      s->setObjectName(QStringLiteral("history-loading"));
      return s;
    }
    case Phase::failed: {
      auto* f = new QkLoadFailed(l.historyLoadFailed(), historyFailureSentence(l, _failure), l.historyRetry(),
                                 _life.guard([this] { reload(); }), this);
      f->setObjectName(QStringLiteral("history-load-failed"));
      return f;
    }
    case Phase::loaded: break;
  }
  QkEmptyState* e = _view == HistoryView::money ? new QkEmptyState(l.historyNoMoney(), {}, {}, this)
                                                : new QkEmptyState(l.historyNoTrades(), l.historyNoTradesLine(), {}, this);
  e->setObjectName(QStringLiteral("history-empty"));
  return e;
}

// Used by the narrow layout only. The statements button exists only when a callback is set, so
// _update rebuilds the row when that changes.
QWidget* HistoryScreen::_titleRow() {
  const AppLocalizations& l = textsAt(this);
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("history-title-row"));
  row->setMinimumHeight(56);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(16, 8, 16, 0);
  auto* title = new QkTextView(l.historyTitle(), QkText::ui(20, {}), QkColorRole::textPrimary, row);
  title->setObjectName(QStringLiteral("history-title"));
  qkMarkHeading(title);
  h->addWidget(title, 1);
  if (_in.onStatements) {
    auto* b = new QkButton(l.historyStatements(), QkButtonVariant::ghost, row);
    b->setObjectName(QStringLiteral("history-statements"));
    b->setIcon(kStatements);
    b->setHeight(44);
    b->setOnPressed(_in.onStatements);
    h->addWidget(b);
  }
  return row;
}

bool hasRowsOf(const HistoryRows& r, HistoryView v) {
  switch (v) {
    case HistoryView::positions: return !r.positions.empty();
    case HistoryView::deals: return !r.deals.empty();
    case HistoryView::money: return !r.money.empty();
  }
  return false;
}

namespace {

// Compares every field, because the banner text is made from them: two saves with the same count
// but different file names need a new banner.
bool sameNote(const std::optional<HistoryExportNote>& a, const std::optional<HistoryExportNote>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->kind == b->kind && a->count == b->count && a->fileName == b->fileName && a->failure == b->failure &&
         a->view == b->view;
}

// A part that says something else now: out of the tree at once, deleted later.
void retire(QPointer<QWidget>& w) {
  if (!w) return;
  // Deletion is deferred because this can run inside a click on the widget's own child: the
  // banner's retry button calls startExport, whose _update retires that banner. The reference
  // clears the caller's pointer too, so the part is seen as absent at once.
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
  w = nullptr;
}

}  // namespace

// Brings the widgets in line with the state and may be called at any time after a change. Parts
// are kept when what they show is unchanged and replaced otherwise, so focus and running
// animations in kept parts are not disturbed.
void HistoryScreen::_update() {
  _built = true;
  // Reads and clears the flag in one step, so one language change rebuilds the worded parts once.
  const bool texts = std::exchange(_textsChanged, false);
  HistoryFilterBarInputs bar;
  bar.filter = _filter;
  bar.view = _view;
  // Without this callback the view cannot be switched from the bar while an export runs.
  if (!_exporting) {
    bar.onView = _life.guard([this](HistoryView v) { setView(v); });
  }
  bar.onStatements = _in.onStatements;
  if (_in.symbols && _in.symbols->value()) {
    for (const auto& s : *_in.symbols->value()) bar.symbols << QString::fromStdString(s.name());
  }
  bar.onFilter = _life.guard([this](const HistoryFilter& f) { setFilter(f); });
  bar.onExport = _life.guard([this] { startExport(); });
  bar.exporting = _exporting;
  bar.wide = _wide;
  bar.now = QDateTime::fromMSecsSinceEpoch((_in.now ? _in.now() : QDateTime::currentMSecsSinceEpoch() * 1000) / 1000,
                                           _in.zone);
  if (_bar) _bar->setInputs(std::move(bar));
  else _bar = new HistoryFilterBar(std::move(bar), this);

  // The export note: made for what it says, kept while it says the same.
  if (texts || _noteWide != _wide || !sameNote(_note, _noteShown)) {
    retire(_noteWidget);
    _noteWidget = _noteBanner();
    _noteShown = _note;
    _noteWide = _wide;
  } else if (_noteWidget) {
    if (auto* retry = _noteWidget->findChild<QkButton*>(QStringLiteral("history-export-retry")))
      retry->setEnabled(!_exporting);
  }

  const std::optional<QString> currency = _in.currency ? _in.currency->value() : std::nullopt;
  // The summary takes its width form in the constructor, so crossing the threshold needs a new
  // one. retire clears only the temporary pointer, hence the separate reset of _summary.
  if (_summary && _summaryWide != _wide) {
    QPointer<QWidget> old(_summary.data());
    retire(old);
    _summary = nullptr;
  }
  // Totals are passed on only once loaded. During a reload the old summary is kept but hidden, so
  // it can be reused when the new totals arrive.
  if (_phase == Phase::loaded) {
    if (_summary) {
      _summary->setTotals(_totals, currency);
    } else {
      _summary = new HistorySummary(_totals, _in.account, currency, _wide, this);
      _summaryWide = _wide;
    }
  }

  // What stands where rows would: loading, failed or empty.
  const bool rows = _phase == Phase::loaded && hasRowsOf(*_rows, _view);
  // Names what the body shows, so it is rebuilt only when that changes. A failure code of 2 gives
  // failed-2, and a different code gives a new key and new text. With rows present the key is
  // empty, which retires the body and makes none.
  QString bodyKey;
  if (!rows) {
    if (_phase == Phase::loading) bodyKey = QStringLiteral("loading");
    else if (_phase == Phase::failed) bodyKey = QStringLiteral("failed-%1").arg(_failure ? int(*_failure) : -1);
    else bodyKey = _view == HistoryView::money ? QStringLiteral("empty-money") : QStringLiteral("empty-trades");
  }
  if (texts || bodyKey != _bodyKey) {
    retire(_bodyWidget);
    if (!bodyKey.isEmpty()) _bodyWidget = _body();
    _bodyKey = bodyKey;
  }

  if (_wide) {
    if (_title) _title->hide();
    QList<QWidget*> column{_bar};
    if (_noteWidget) column << _noteWidget;
    column << (rows ? static_cast<QWidget*>(_list) : _bodyWidget.data());
    if (_summary && _phase == Phase::loaded) column << _summary;
    _place(column);
    // Without rows the list is left out of the column but remains a child of the screen, so it
    // must be hidden explicitly or it would still be drawn. The same holds for the summary below.
    if (rows) _list->show();
    else _list->hide();
    if (_summary && _phase != Phase::loaded) _summary->hide();
  } else {
    if (!_title || _titleStatements != bool(_in.onStatements)) {
      retire(_title);
      _title = _titleRow();
      _titleStatements = bool(_in.onStatements);
    } else if (texts) {
      // New words on the same title row.
      const AppLocalizations& l = textsAt(this);
      if (auto* t = _title->findChild<QkTextView*>(QStringLiteral("history-title"))) t->setText(l.historyTitle());
      if (auto* b = _title->findChild<QkButton*>(QStringLiteral("history-statements"))) b->setLabel(l.historyStatements());
    }
    // When narrow, the list is the only widget in the column; _showRows places the title, bar,
    // note, summary and body inside it as leading items.
    _place({_list});
    _list->show();
  }
  _showRows(false);
  _changed();
}

// The column holds these widgets in this order; a column that already does
// is left alone.
void HistoryScreen::_place(QList<QWidget*> column) {
  QList<QWidget*> now;
  for (int i = 0; i < _column->count(); ++i) now << _column->itemAt(i)->widget();
  // Leaving an equal column alone spares a relayout on each _update, most of which change no part.
  if (now == column) {
    for (QWidget* w : column) w->show();
    return;
  }
  while (QLayoutItem* item = _column->takeAt(0)) delete item;  // the widgets stay
  for (QWidget* w : column) {
    // The list or the body takes the spare height; the other parts keep their own. A failure
    // message is aligned to the top left instead of being stretched over the area.
    const bool fills = w == _list || w == _bodyWidget;
    const Qt::Alignment align = w == _bodyWidget && _phase == Phase::failed ? Qt::AlignTop | Qt::AlignLeft
                                                                             : Qt::Alignment();
    _column->addWidget(w, fills ? 1 : 0, align);
    w->show();
  }
}

// Builds a new spec from the current state and gives it to the list. Pass appended as true only
// when existing rows are unchanged and at most new ones or a changed footer follow at the end; a
// toggle or a new load passes false.
void HistoryScreen::_showRows(bool appended) {
  auto spec = std::make_shared<HistoryViewSpec>();
  spec->view = _view;
  spec->wide = _wide;
  spec->rows = _rows;
  spec->digits = _digits();
  spec->currency = _in.currency ? _in.currency->value() : std::nullopt;
  spec->expanded = _expanded;
  spec->selectedDealId = _selectedDealId;
  spec->nowUs = _in.now ? _in.now() : QDateTime::currentMSecsSinceEpoch() * 1000;
  const bool rows = _phase == Phase::loaded && hasRowsOf(*_rows, _view);
  if (!_wide) {
    // The top part scrolls with the rows.
    for (QWidget* w : {static_cast<QWidget*>(_title.data()), static_cast<QWidget*>(_bar.data()), _noteWidget.data(),
                       static_cast<QWidget*>(_phase == Phase::loaded ? _summary.data() : nullptr),
                       rows ? nullptr : _bodyWidget.data()}) {
      if (w) spec->leading << w;
    }
    if (_summary && _phase != Phase::loaded) _summary->hide();
    // Remembered for _scrollToSelected, which has to skip these items to reach a row.
    _list->setProperty("qkLead", int(spec->leading.size()));
  }
  // No footer once the last page is in: the cursor is then empty, nothing is loading and no
  // failure is pending.
  if (rows && (_moreFailure || _loadingMore || !_cursor.isEmpty())) {
    spec->footer = _life.guard([this](QWidget* parent) -> QWidget* { return _footer(parent); });
  }
  spec->onToggle = _life.guard([this](uint64_t id) { toggle(id); });
  spec->onTrade = _in.onTrade;
  spec->onOpenClose = _life.guard([this](const v0::PositionRow& p, const v0::DealRow& d, int n, int total) {
    openClose(p, d, n, total);
  });
  // The wide layout shows the body in the column instead, so the hidden list is emptied.
  if (_wide && !rows) {
    _list->setSource(0, {}, {});
    return;
  }
  // The narrow list is still shown without rows, because it carries the title, bar and body; an
  // empty row set leaves just those leading parts.
  if (!rows) spec->rows = std::make_shared<HistoryRows>();
  showHistoryView(*_list, spec, appended);
  // The footer is the last item, and its content depends on _moreFailure, so it is rebuilt even
  // when no rows were added, as after a failed page.
  if (appended && spec->footer) _list->rebuildItem(_list->count() - 1);
  _changed();
}

}  // namespace qk
