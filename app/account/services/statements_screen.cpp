/*
 * Shows the account's statements as a paged list and, opened from it, a single statement that can
 * be saved to a file. Both screens work alike: _make builds the widgets, coroutines change the
 * phase and the data, and rebuildNow shows or hides the widgets to match. After a wait a coroutine
 * checks the life token before touching the screen, and the loads also check the generation, since
 * the screen may have been closed or reloaded meanwhile.
 */
#include "account/services/statements_screen.h"

#include "core/platform/window_buttons.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "account/services/in_app_statement_view.h"
#include "account/services/service_page.h"
#include "core/log.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/security_parts.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr char32_t kStatementIcon = 0xF2D3;  // file-text
constexpr char32_t kChevron = 0xF1FB;        // chevron-right
constexpr char32_t kSaveIcon = 0xF287;       // download

// `text` gives the block's words in the language in force, now and after a change.
QWidget* failedBlock(QWidget* parent, QString (AppLocalizations::*text)() const, const QString& key,
                     const QString& retryKey, std::function<void()> retry) {
  const AppLocalizations& l = textsAt(parent);
  auto* block = new QWidget(parent);
  block->setObjectName(key);
  auto* v = new QVBoxLayout(block);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  auto* card = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), block);
  QkTextView* words = paneText((l.*text)(), key + QStringLiteral("-text"), 14, QkColorRole::textPrimary, true);
  card->body()->addWidget(words);
  v->addWidget(card);
  auto* button = new QkButton(l.statementsRetry(), QkButtonVariant::secondary, block);
  button->setObjectName(retryKey);
  button->setOnPressed(std::move(retry));
  v->addWidget(button, 0, Qt::AlignLeft);
  // The words are asked for again through the member pointer; a finished string kept here would
  // stay in the old language.
  qkBindTexts(block, [words, button, text](const AppLocalizations& l) {
    setPaneText(words, (l.*text)());
    button->setLabel(l.statementsRetry());
  });
  return block;
}

// The page frame with Back that deletes the page.
QkSubScreen* pageFrame(QWidget* page, const QString& title, const QString& backKey, QWidget* body) {
  auto* frame = new QkSubScreen(title, textsAt(page).accountBack(), backKey, body, page);
  // Hidden at once but deleted later: the signal comes from a child of the page, and deleting the
  // page here would destroy the sender while it is still emitting.
  QObject::connect(frame, &QkSubScreen::backRequested, page, [page] {
    page->hide();
    page->deleteLater();
  });
  auto* col = new QVBoxLayout(page);
  // Below the strip kept free for the window buttons.
  col->setContentsMargins(0, int(windowButtonsStrip(page)), 0, 0);
  col->addWidget(frame);
  return frame;
}

}  // namespace

// One statement of the list, kept by its id; an entry never changes under
// its id, so only the action takes the new item.
class StatementListRow : public QWidget {
 public:
  StatementListRow(const StatementEntry& entry, std::function<void(const StatementEntry&)> open, QWidget* parent)
      : QWidget(parent), _entry(entry), _open(std::move(open)) {
    const QString title = statementTitle(textsAt(parent), entry);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new SettingsRow({.label = title,
                                 .value = entry.periodText(),
                                 .icon = kStatementIcon,
                                 .trailing = new PaneIcon(kChevron, 16, QkColorRole::textSecondary),
                                 .action =
                                     [this] {
                                       // Reads the member, not the constructor's argument, which
                                       // is a reference and may be gone by the time of the click.
                                       // An entry given to set() is also picked up this way.
                                       if (_open) _open(_entry);
                                     },
                                 .accessibleLabel = title + QLatin1Char(' ') + entry.periodText()},
                                this);
    row->setObjectName(QStringLiteral("statement-%1").arg(entry.id));
    col->addWidget(row);
    qkBindTexts(this, [this, row](const AppLocalizations& l) {
      const QString title = statementTitle(l, _entry);
      row->setTexts({.label = title, .accessibleLabel = title + QLatin1Char(' ') + _entry.periodText()});
    });
  }
  void set(const StatementEntry& entry) { _entry = entry; }

 private:
  StatementEntry _entry;
  std::function<void(const StatementEntry&)> _open;
};

// A kind other than daily or monthly falls back to the general title, so its row and page still
// have a name.
QString statementTitle(const AppLocalizations& l, const StatementEntry& entry) {
  if (entry.isDaily()) return l.statementDaily();
  if (entry.isMonthly()) return l.statementMonthly();
  return l.statementsTitle();
}

// ---- the list ----

StatementsScreen::StatementsScreen(std::shared_ptr<StatementsApi> api, std::shared_ptr<StatementSink> sink,
                                   QWidget* parent)
    : QWidget(parent), _api(std::move(api)), _sink(std::move(sink)) {
  setObjectName(QStringLiteral("statements-screen"));
  _body = new QWidget;
  _frame = pageFrame(this, textsAt(this).statementsTitle(), QStringLiteral("statements-back"),
                     servicePageColumn(_body, nullptr));
  _make();
  // Loads ahead within 56 pixels of the end, the height of the spinner footer: with a maximum of
  // 400 this fires from 344 on. After a failed page, scrolling asks for nothing until the retry
  // button is used.
  if (QScrollArea* scroll = _frame->scrollArea())
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll](int v) {
      // The footer coming into view asks for the next page.
      if (v >= scroll->verticalScrollBar()->maximum() - 56 && !_moreFailed) _loadMore();
    });
  qkBindTexts(this, [this](const AppLocalizations& l) {
    retitleServicePage(_frame, l.statementsTitle());
    _skeleton->setAccessibleName(l.statementsTitle());
    static_cast<QkEmptyState*>(_empty)->setTexts(l.statementsEmpty(), {},
                                                 AppTipSpec{l.statementsEmpty(), l.statementsEmptyTip()});
  });
  // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
  _load();
}

StatementsScreen::~StatementsScreen() { ++_generation; }

QCoro::Task<void> StatementsScreen::open(QWidget* context, std::shared_ptr<StatementsApi> api,
                                         std::shared_ptr<StatementSink> sink) {
  if (!sink) sink = std::make_shared<PlatformStatementSink>();
  auto* screen = new StatementsScreen(std::move(api), std::move(sink), context);
  screen->hide();
  auto awaited1 = showServicePage(context, screen);
  co_await std::move(awaited1);
}

// Starts the list afresh, on opening and from the retry button. Raising the generation makes
// answers to earlier requests, first page or later ones, fall away when they arrive. The asked
// cursors are cleared with the items, because a new run may meet the same ones again.
QCoro::Task<void> StatementsScreen::_load() {
  const int g = ++_generation;
  _phase = LoadPhase::loading;
  _items.clear();
  _next.clear();
  _asked.clear();
  _loadingMore = _moreFailed = false;
  rebuildNow();
  const QkLifeToken life = _life.token();
  // Keeps the api alive across the wait even if the screen, and with it _api, is destroyed
  // meanwhile.
  auto api = _api;
  try {
    auto awaited2 = api->list();
    StatementsPage page = co_await std::move(awaited2);
    // The life token is tested first: once the screen is gone, _generation belongs to a deleted
    // object and must not be read.
    if (!life || g != _generation) co_return;
    // No entries but a further cursor is treated as a failed load. Shown as loaded it would look
    // like an account without statements, and _build asks for no further page while the list is
    // empty.
    if (page.items.isEmpty() && !page.nextCursor.isEmpty()) throw StatementsException(StatementsFailure::unavailable);
    _phase = LoadPhase::loaded;
    _items = page.items;
    _next = page.nextCursor;
  } catch (const StatementsException&) {
    if (!life || g != _generation) co_return;
    _phase = LoadPhase::failed;
  } catch (...) {
    logLine(QStringLiteral("statements: load failed unexpectedly: ") + describeError(std::current_exception()));
    if (!life || g != _generation) co_return;
    _phase = LoadPhase::failed;
  }
  rebuildNow();
}

// Appends the next page. Scrolling, the timer in _build and the retry button all call it, so it
// returns at once when no cursor is left or a page is already on its way. It keeps the current
// generation instead of raising it: a _load started meanwhile then discards this page rather than
// mixing it into the new list.
QCoro::Task<void> StatementsScreen::_loadMore() {
  if (_next.isEmpty() || _loadingMore) co_return;
  const int g = _generation;
  const QString cursor = _next;
  _asked.insert(cursor);
  _loadingMore = true;
  _moreFailed = false;
  const QkLifeToken life = _life.token();
  auto api = _api;
  try {
    auto awaited3 = api->list(cursor);
    StatementsPage page = co_await std::move(awaited3);
    if (!life || g != _generation) co_return;
    // An empty page or a cursor asked before ends the list, which otherwise could load in a
    // circle. If "a" led to "b" and the answer for "b" names "a" again, _asked holds both, so the
    // items are still added but _next becomes empty.
    const bool ends = page.items.isEmpty() || _asked.contains(page.nextCursor);
    _items << page.items;
    _next = ends ? QString() : page.nextCursor;
    _loadingMore = false;
  } catch (...) {
    if (!life || g != _generation) {
      co_return;
    }
    // Rethrown to tell the kinds apart: a StatementsException is an expected outcome and is not
    // logged, anything else is. Both end in the same failed footer.
    try {
      throw;
    } catch (const StatementsException&) {
    } catch (...) {
      logLine(QStringLiteral("statements: next page failed unexpectedly: ") +
              describeError(std::current_exception()));
    }
    _loadingMore = false;
    _moreFailed = true;
    // Runs on a later turn of the event loop, when rebuildNow below has swapped the spinner for
    // the retry block, to scroll that block into view. The scroll handler asks for nothing on this
    // move because _moreFailed is set.
    QTimer::singleShot(0, this, [this] {
      if (QScrollArea* s = _frame->scrollArea()) s->verticalScrollBar()->setValue(s->verticalScrollBar()->maximum());
    });
  }
  rebuildNow();
}

void StatementsScreen::rebuildNow() { _build(); }

void StatementsScreen::_make() {
  const AppLocalizations& l = textsAt(this);
  _column = new QVBoxLayout(_body);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(10);
  _skeleton = new QkSkeletonRows(6, l.statementsTitle(), _body);
  _column->addWidget(_skeleton);
  _failed = failedBlock(_body, &AppLocalizations::statementsLoadFailed, QStringLiteral("statements-failed"),
                        QStringLiteral("statements-retry"), _life.guard([this] {
                          _load();
                        }));
  _column->addWidget(_failed);
  auto* empty = new QkEmptyState(l.statementsEmpty(), {}, AppTipSpec{l.statementsEmpty(), l.statementsEmptyTip()},
                                 _body);
  empty->setObjectName(QStringLiteral("statements-empty"));
  _empty = empty;
  _column->addWidget(empty);
  auto* group = new QkKeyedListGroup(_body);
  _group = group;
  _column->addWidget(group);
  _rows = std::make_shared<QkKeyedRows<StatementEntry, StatementListRow, int64_t>>(
      group->column(), [this](const StatementEntry& e, QWidget* parent) {
        return new StatementListRow(
            e,
            _life.guard([this](const StatementEntry& entry) { _openEntry(entry); }),
            parent);
      });
  _moreFailedBlock = failedBlock(_body, &AppLocalizations::statementsLoadFailed, QStringLiteral("statements-more-failed"),
                                 QStringLiteral("statements-more-retry"), _life.guard([this] {
                                   _loadMore();
                                 }));
  _column->addWidget(_moreFailedBlock);
  _moreSpinner = new QWidget(_body);
  _moreSpinner->setObjectName(QStringLiteral("statements-more"));
  _moreSpinner->setFixedHeight(56);
  auto* h = new QHBoxLayout(_moreSpinner);
  h->addWidget(new QkSpinner(16, _moreSpinner), 0, Qt::AlignCenter);
  _column->addWidget(_moreSpinner);
  _column->addStretch(1);
  _build();
}

// Matches what is visible to _phase, _items, _next and _moreFailed, and does nothing before _make
// has set _column. The footer appears only under a list with rows and a cursor left, either as the
// spinner or as the retry block, not both.
void StatementsScreen::_build() {
  if (!_column) return;
  const bool loaded = _phase == LoadPhase::loaded;
  _skeleton->setVisible(_phase == LoadPhase::loading);
  _failed->setVisible(_phase == LoadPhase::failed);
  _empty->setVisible(loaded && _items.isEmpty());
  const bool list = loaded && !_items.isEmpty();
  _group->setVisible(list);
  // A copy: a later page replaces the list.
  const QList<StatementEntry> items = list ? _items : QList<StatementEntry>();
  // The conversion to a signed key maps one to one, so distinct ids stay distinct even above the
  // signed range.
  _rows->setItems(items, [](const StatementEntry& e) { return int64_t(e.id); });
  _group->update();
  const bool more = list && !_next.isEmpty();
  _moreFailedBlock->setVisible(more && _moreFailed);
  _moreSpinner->setVisible(more && !_moreFailed);
  if (more && !_moreFailed) {
    // Showing the footer asks for the next page after this frame.
    QTimer::singleShot(0, this, [this] {
      // Tested again because the state may have changed before the timer fires. A list shorter
      // than the view never scrolls, so the scroll handler alone would not load more: there value
      // and maximum are 0, 0 >= -56 holds, and the rebuild after each page leads here again until
      // the view is filled or the cursor is empty.
      if (isVisible() && !_next.isEmpty() && !_loadingMore && !_moreFailed) {
        QScrollArea* s = _frame->scrollArea();
        if (!s || s->verticalScrollBar()->value() >= s->verticalScrollBar()->maximum() - 56) _loadMore();
      }
    });
  }
}

// The page is a child of the list screen, so destroying the list also destroys an open statement.
void StatementsScreen::_openEntry(const StatementEntry& entry) {
  auto* page = new StatementScreen(entry, _api, _sink, this);
  page->hide();
  showServicePage(this, page);
}

// ---- one statement ----

StatementScreen::StatementScreen(StatementEntry entry, std::shared_ptr<StatementsApi> api,
                                 std::shared_ptr<StatementSink> sink, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _api(std::move(api)), _sink(std::move(sink)) {
  setObjectName(QStringLiteral("statement-screen"));
  _body = new QWidget;
  QkSubScreen* frame = pageFrame(this, statementTitle(textsAt(this), _entry), QStringLiteral("statement-back"), _body);
  _make();
  qkOnThemeChange(this, [this] {
    if (_view) _view->update(_html, _dark());
  });
  qkBindTexts(this, [this, frame](const AppLocalizations& l) {
    retitleServicePage(frame, statementTitle(l, _entry));
    _skeleton->setAccessibleName(statementTitle(l, _entry));
    if (_deliver) _deliver->setLabel(l.statementSave());
    setPaneText(static_cast<QkTextView*>(_fileNote), l.statementFileFailed());
  });
  _load();
}

StatementScreen::~StatementScreen() { ++_generation; }

bool StatementScreen::_dark() const {
  return QkStyleContext::theme(this).brightness() == QkBrightness::dark;
}

// Fetches the document, on opening and again from the retry button. _html is set together with the
// loaded phase and before rebuildNow, because _build hands it straight to the view.
QCoro::Task<void> StatementScreen::_load() {
  const int g = ++_generation;
  _phase = LoadPhase::loading;
  rebuildNow();
  const QkLifeToken life = _life.token();
  auto api = _api;
  try {
    auto awaited4 = api->fetch(_entry.id);
    QString html = co_await std::move(awaited4);
    if (!life || g != _generation) co_return;
    _phase = LoadPhase::loaded;
    _html = std::move(html);
  } catch (...) {
    if (!life || g != _generation) co_return;
    try {
      throw;
    } catch (const StatementsException&) {
    } catch (...) {
      logLine(QStringLiteral("statements: open failed unexpectedly: ") + describeError(std::current_exception()));
    }
    _phase = LoadPhase::failed;
  }
  rebuildNow();
}

// Hands the document to the sink. _delivering turns away a second press while the first is under
// way and shows the button as busy. A new attempt first takes away the note about the last
// failure.
QCoro::Task<void> StatementScreen::save() {
  if (_delivering || !_sink) co_return;
  _delivering = true;
  _fileFailed = false;
  rebuildNow();
  const QkLifeToken life = _life.token();
  auto sink = _sink;
  const QString name = statementFileName(_entry.periodKind, _entry.periodStart, _entry.periodEnd);
  // The document as received, not the themed page.
  const QByteArray bytes = statementBytes(_html);
  bool failed = false;
  try {
    auto awaited5 = sink->deliver(bytes, name);
    co_await std::move(awaited5);
  } catch (...) {
    logLine(QStringLiteral("statements: the file was not handed over: ") + describeError(std::current_exception()));
    failed = true;
  }
  // Only the life token counts here, not the generation: a delivery belongs to the screen rather
  // than to one load, and a reload must not leave the button busy.
  if (!life) co_return;
  _delivering = false;
  _fileFailed = failed;
  rebuildNow();
}

void StatementScreen::rebuildNow() { _build(); }

void StatementScreen::_make() {
  const AppLocalizations& l = textsAt(this);
  _column = new QVBoxLayout(_body);
  _column->setContentsMargins(20, 16, 20, 16);
  _skeleton = new QkSkeletonRows(6, statementTitle(l, _entry), _body);
  _column->addWidget(_skeleton);
  _failed = failedBlock(_body, &AppLocalizations::statementOpenFailed, QStringLiteral("statement-open-failed"),
                        QStringLiteral("statement-retry"), _life.guard([this] {
                          _load();
                        }));
  _column->addWidget(_failed);
  _loaded = new QWidget(_body);
  auto* loaded = new QVBoxLayout(_loaded);
  loaded->setContentsMargins(0, 0, 0, 0);
  loaded->setSpacing(0);
  auto* line = new QWidget(_loaded);
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(paneText(_entry.periodText(), QStringLiteral("statement-period"), 14), 1);
  _deliver = nullptr;
  // Without a sink the button is left out and _deliver stays null, which is why other places check
  // it before use.
  if (_sink) {
    _deliver = new QkButton(l.statementSave(), QkButtonVariant::secondary, line);
    _deliver->setObjectName(QStringLiteral("statement-deliver"));
    _deliver->setIcon(kSaveIcon);
    _deliver->setOnPressed(_life.guard([this] {
      save();
    }));
    h->addWidget(_deliver);
  }
  loaded->addWidget(line);
  _fileNote = paneText(l.statementFileFailed(), QStringLiteral("statement-file-failed"), 13, QkColorRole::warning, true);
  loaded->addWidget(_fileNote);
  loaded->addSpacing(10);
  _viewHolder = new QVBoxLayout;
  loaded->addLayout(_viewHolder, 1);
  _column->addWidget(_loaded, 1);
  // Takes the free height while no document is shown, keeping the skeleton or the failure block at
  // the top. Once loaded it hides, and _loaded, with the same stretch factor, gets the space.
  _stretch = new QWidget(_body);
  _column->addWidget(_stretch, 1);
  _view = nullptr;
  _build();
}

void StatementScreen::_build() {
  if (!_column) return;
  const bool loaded = _phase == LoadPhase::loaded;
  _skeleton->setVisible(_phase == LoadPhase::loading);
  _failed->setVisible(_phase == LoadPhase::failed);
  _loaded->setVisible(loaded);
  _stretch->setVisible(!loaded);
  if (_deliver) _deliver->setBusy(_delivering);
  _fileNote->setVisible(_fileFailed);
  if (!loaded) return;
  // Rebuilds around a save pass here too, so update is also called with an unchanged document and
  // theme.
  if (_view) {
    _view->update(_html, _dark());
  } else {
    // Made once the document is here; later changes update it in place.
    _view = new InAppStatementView(_html, _dark(), _loaded);
    _view->setMinimumHeight(400);
    _viewHolder->addWidget(_view, 1);
  }
}

}  // namespace qk
