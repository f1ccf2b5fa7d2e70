/*
 * Shows the journal newest first, as a three-column table when wide and as wrapped two-line rows
 * when narrow. A log change only marks a frame update; _applyLog() then syncs the model, holds the
 * scroll position and refreshes the empty state, the action bar and the row heights reported to
 * the toolbox. The selection is a set of entry ids in the model, so it stays with its lines as
 * rows move, and clicks, painting, copying and accessibility all use it. The delegate measures and
 * paints with the same margins and fonts, which have to change together.
 */
#include "shell/journal_view.h"
#include "core/outside_text.h"
#include "l10n/texts_at.h"

#include <QAccessible>
#include <QPointer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <functional>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_painted_parts_accessible.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/shell_texts.h"
#include "shell/toolbox_fit.h"

namespace qk {

QString journalClock(const QDateTime& time) { return time.time().toString(QStringLiteral("HH:mm:ss")); }

// Each event has its own case and there is no default, so a compiler can warn when a new event is
// added without a text.
QString journalEventText(const AppLocalizations& l, const JournalEntry& e) {
  switch (e.event) {
    case JournalEvent::connecting: return l.journalConnecting();
    case JournalEvent::connected: return l.journalConnected();
    case JournalEvent::connectionLost: return l.journalConnectionLost();
    case JournalEvent::mfaNeeded: return l.journalMfaNeeded();
    case JournalEvent::mfaRefused: return l.journalMfaRefused();
    case JournalEvent::signedOut: return l.journalSignedOut();
    case JournalEvent::sessionEnded: return l.journalSessionEnded();
    case JournalEvent::updateRequired: return l.journalUpdateRequired();
    case JournalEvent::serverRefused: return l.journalServerRefused();
    case JournalEvent::unknownBrand: return l.journalUnknownBrand();
    case JournalEvent::orderSent: return l.journalOrderSent();
    case JournalEvent::orderConfirmed: return l.journalOrderConfirmed();
    case JournalEvent::orderRejected: return l.journalOrderRejected();
    case JournalEvent::orderNoAnswer: return l.journalOrderNoAnswer();
    case JournalEvent::orderSentAgain: return l.journalOrderSentAgain();
    case JournalEvent::orderPendingConfirmation: return l.journalOrderPending();
    case JournalEvent::listHidden: return l.journalListHidden();
    case JournalEvent::listSorted: return l.journalListSorted();
    case JournalEvent::listReset: return l.journalListReset();
    case JournalEvent::note: return l.journalNote();
  }
  return {};
}

// Gives an empty string for events that carry nothing more; callers use that to leave out the
// second line or the gap before it.
QString journalDetailText(const AppLocalizations& l, const JournalEntry& e) {
  switch (e.event) {
    case JournalEvent::connected: return e.account ? l.journalAccount(QString::number(*e.account)) : QString();
    case JournalEvent::connectionLost: return e.attempt ? l.journalAttempt(QString::number(*e.attempt)) : QString();
    case JournalEvent::note: return e.text;
    case JournalEvent::listHidden: return neutralisedBidi(e.target);
    case JournalEvent::listSorted:
      if (e.target == QLatin1String("day-desc")) return l.journalSortDayDesc();
      if (e.target == QLatin1String("day-asc")) return l.journalSortDayAsc();
      if (e.target == QLatin1String("spread")) return l.journalSortSpread();
      // Any other sort key reads as sorting by symbol.
      return l.journalSortSymbol();
    case JournalEvent::orderSent:
    case JournalEvent::orderConfirmed:
    case JournalEvent::orderRejected:
    case JournalEvent::orderNoAnswer:
    case JournalEvent::orderSentAgain:
    case JournalEvent::orderPendingConfirmation:
      // An order entry without a command falls back to the general command text.
      switch (e.command.value_or(JournalCommand::other)) {
        // Lots and the gateway's symbol name.
        case JournalCommand::buy: return l.journalBuy(neutralisedBidi(e.target));
        case JournalCommand::sell: return l.journalSell(neutralisedBidi(e.target));
        // This target and the ones below are ids made by QString::number(), so unlike a symbol
        // name they hold no outside text to neutralise.
        case JournalCommand::close: return l.journalClose(e.target);
        case JournalCommand::cancel: return l.journalCancel(e.target);
        case JournalCommand::modifyOrder: return l.journalModifyOrder(e.target);
        case JournalCommand::modifyPosition: return l.journalModifyPosition(e.target);
        case JournalCommand::other: return l.journalCommand();
      }
      return l.journalCommand();
    default: return {};
  }
}

// The one-line form used for copying and for the accessible name: clock, two spaces, event, and
// then two more spaces and the detail only when there is one.
QString journalLineText(const AppLocalizations& l, const JournalEntry& e) {
  QString line = journalClock(e.time) + QStringLiteral("  ") + journalEventText(l, e);
  const QString detail = journalDetailText(l, e);
  if (!detail.isEmpty()) line += QStringLiteral("  ") + detail;
  return line;
}

namespace {

QFont fontOf(const QkTextStyle& style) { return QkText::current(style).font; }

// Only the width limits the wrapping; the rectangle is made very tall so that the measured height
// is the text's own.
int textHeight(const QFont& f, const QString& s, int width) {
  return QFontMetrics(f).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, s).height();
}

// Used both for measuring and for painting a narrow row, so the space left for the wrapped text is
// the same in both.
int clockWidth(const QString& clock) { return QFontMetrics(fontOf(QkText::num(13))).horizontalAdvance(clock) + 1; }

// The shown texts of one line.
struct LineTexts {
  QString clock, event, detail;
};

LineTexts textsOf(const AppLocalizations& l, const JournalEntry& e) {
  return {journalClock(e.time), journalEventText(l, e), journalDetailText(l, e)};
}

// Narrow rows wrap their texts: the height for the list's width.
int narrowHeight(const LineTexts& t, int width) {
  // Takes off 14 on the left, 16 on the right, a gap of 12 and the clock. A 360 wide list with a
  // 60 wide clock leaves 258. The floor of 1 keeps the width valid in a tiny list.
  const int textWidth = std::max(1, width - 14 - 16 - 12 - clockWidth(t.clock));
  int h = 8 + textHeight(fontOf(QkText::ui(15, {.weight = 500})), t.event, textWidth);
  if (!t.detail.isEmpty()) h += 2 + textHeight(fontOf(QkText::ui(13)), t.detail, textWidth);
  return std::max(56, h + 8);
}

// Paints the lines; texts are drawn as plain text, so outside text is never
// markup.
class JournalDelegate : public QStyledItemDelegate {
 public:
  // `wide` is a callback asked on each measure and paint, so the delegate follows the view's form
  // without being told of a change.
  JournalDelegate(QListView* view, std::function<bool()> wide) : QStyledItemDelegate(view), _view(view), _wide(std::move(wide)) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // The width comes from the viewport and not from the option, because _reportFit() calls this
    // with an empty option.
    const int w = _view->viewport()->width();
    if (_wide()) return {w, int(QkDensityScope::sizesOf(_view).rowHeight)};
    const auto* e = entry(index);
    if (!e) return {w, 56};
    return {w, narrowHeight(texts(*e), w)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* e = entry(index);
    if (!e) return;
    const LineTexts& t = texts(*e);
    const QRect r = option.rect;
    p->save();
    p->setClipRect(r);
    // Read from the model's role rather than from option.state, since the journal keeps its own
    // selection.
    if (index.data(JournalModel::selectedRole).toBool()) {
      p->fillRect(r, QColor::fromRgba(QkStyleContext::qk(_view).selectedRow()));
      p->fillRect(QRect(r.left(), r.top(), 2, r.height()), QkStyleContext::color(_view, QkColorRole::accentText));
    }
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QkStyleContext::color(_view, QkColorRole::divider));
    const QColor text = QkStyleContext::color(_view, QkColorRole::textPrimary);
    const QColor secondary = QkStyleContext::color(_view, QkColorRole::textSecondary);
    if (_wide()) {
      // One pixel less than the row, so text is centred above the divider on the bottom pixel.
      const int h = r.height() - 1;
      int x = r.left() + 10;
      // Draws one column and moves x to the next, so the order of the calls is the order of the
      // columns.
      auto cell = [&](const QString& s, const QFont& f, const QColor& c, int w) {
        p->setFont(f);
        p->setPen(c);
        p->drawText(QRect(x, r.top(), w, h), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(s, Qt::ElideRight, w));
        x += w;
      };
      cell(t.clock, fontOf(QkText::num(12)), secondary, 88);
      cell(t.event, fontOf(QkText::ui(13)), text, 180);
      // Takes what is left up to a margin of 12. In a row 800 wide starting at 0, x is 10 + 88 +
      // 180 = 278, which leaves 510. x is read for this argument before the call moves it.
      cell(t.detail, fontOf(QkText::ui(13)), secondary, std::max(0, r.right() + 1 - x - 12));
      p->restore();
      return;
    }
    const int clockW = clockWidth(t.clock);
    // Must stay the same sum as in narrowHeight(); a different width would wrap the text
    // differently from the height reserved for it.
    const int textWidth = std::max(1, r.width() - 14 - 16 - 12 - clockW);
    const QFont eventFont = fontOf(QkText::ui(15, {.weight = 500}));
    const QFont detailFont = fontOf(QkText::ui(13));
    int y = r.top() + 8;
    p->setFont(eventFont);
    p->setPen(text);
    const int eh = textHeight(eventFont, t.event, textWidth);
    p->drawText(QRect(r.left() + 14, y, textWidth, eh), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t.event);
    y += eh;
    if (!t.detail.isEmpty()) {
      y += 2;
      p->setFont(detailFont);
      p->setPen(secondary);
      const int dh = textHeight(detailFont, t.detail, textWidth);
      p->drawText(QRect(r.left() + 14, y, textWidth, dh), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t.detail);
    }
    const QFont clockFont = fontOf(QkText::num(13));
    p->setFont(clockFont);
    p->setPen(secondary);
    // right() is the last pixel inside the rectangle, hence the + 1. With a row 360 wide and a
    // clock 60 wide the clock starts at 284, 12 after the text column's end at 272.
    p->drawText(QRect(r.right() + 1 - 16 - clockW, r.top() + 8, clockW, QFontMetrics(clockFont).height()),
                Qt::AlignRight | Qt::AlignTop, t.clock);
    p->restore();
  }

 private:
  // An entry's texts, made once per language: painting a line only draws.
  const LineTexts& texts(const JournalEntry& e) const {
    const AppLocalizations* l = &textsAt(_view);
    // Another texts object means another language and empties the cache. The size limit, 1000
    // texts, stops it from growing with entries the log has long dropped.
    if (l != _textsOf || _texts.size() > 2 * int(JournalLog::kMaxEntries)) {
      _texts.clear();
      _textsOf = l;
    }
    auto it = _texts.find(e.id);
    if (it == _texts.end()) it = _texts.insert(e.id, textsOf(*l, e));
    // The reference points into the hash and is good only until the next call, which may insert or
    // clear.
    return *it;
  }
  static const JournalEntry* entry(const QModelIndex& index) {
    const auto* m = qobject_cast<const JournalModel*>(index.model());
    return m ? m->entryAt(index.row()) : nullptr;
  }
  QListView* _view;
  std::function<bool()> _wide;
  mutable QHash<int64_t, LineTexts> _texts;
  mutable const AppLocalizations* _textsOf = nullptr;
};

// The list: a left click toggles the line it was pressed on when it is
// released on that same line (found by id, so lines inserted meanwhile do
// not move the press to another line).
class JournalList;
// Declared ahead because the constructor below installs it, while its body needs the complete
// JournalList.
QAccessibleInterface* journalListAccessible(const QString&, QObject* object);

class JournalList : public QListView {
 public:
  JournalList(std::function<void(int64_t)> onTap, QWidget* parent) : QListView(parent), _onTap(std::move(onTap)) {
    // A static initialiser, so the factory is installed once per process however many lists are
    // made.
    static const bool accessible = (QAccessible::installFactory(journalListAccessible), true);
    (void)accessible;
    // The class has no Q_OBJECT macro, so its meta-object still says QListView; this property is
    // how the factory tells a journal list from others.
    setProperty(kJournalListMarker, true);
  }
  static constexpr const char* kJournalListMarker = "_qk_journal_list";
  // Lets an accessibility press take the same path as a mouse click.
  void tap(int64_t id) {
    if (_onTap) _onTap(id);
  }

 protected:
  // The base class is not called, so the view starts no selection or drag of its own.
  void mousePressEvent(QMouseEvent* e) override {
    _pressed.reset();
    if (e->button() == Qt::LeftButton) {
      const QModelIndex at = indexAt(e->position().toPoint());
      if (at.isValid()) _pressed = at.data(JournalModel::idRole).toLongLong();
    }
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
  // Qt sends this in place of the second press of a double click. Handling it as a press makes two
  // quick clicks toggle twice.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (e->button() != Qt::LeftButton || !_pressed) return;
    const int64_t id = *_pressed;
    // Cleared before the callback, so one press leads to at most one toggle.
    _pressed.reset();
    const QModelIndex at = indexAt(e->position().toPoint());
    if (at.isValid() && at.data(JournalModel::idRole).toLongLong() == id && _onTap) _onTap(id);
  }

 private:
  std::function<void(int64_t)> _onTap;
  std::optional<int64_t> _pressed;
};

// Every row is a button with its selected state, labelled with its line
// (the list view's own items would be plain list items).
QAccessibleInterface* journalListAccessible(const QString&, QObject* object) {
  // Qt offers objects of all kinds to a factory; null leaves those that are not journal lists to
  // others.
  if (!object || !object->isWidgetType() || !object->property(JournalList::kJournalListMarker).isValid())
    return nullptr;
  auto* list = static_cast<JournalList*>(object);
  // The closures below may be called after the list is gone, so they hold a guarded pointer and
  // check it first.
  QPointer<JournalList> guard(list);
  QkPaintedParts parts;
  parts.count = [guard] { return guard && guard->model() ? guard->model()->rowCount() : 0; };
  parts.part = [guard](int i) {
    QkPaintedPart part;
    if (!guard || !guard->model()) return part;
    const QModelIndex at = guard->model()->index(i, 0);
    part.role = QAccessible::Button;
    part.name = at.data(Qt::AccessibleTextRole).toString();
    part.state.selectable = true;
    part.state.selected = at.data(JournalModel::selectedRole).toBool();
    const QRect r = guard->visualRect(at);
    // visualRect() answers in viewport coordinates, while the part's rectangle is given in those
    // of the list widget.
    part.rect = QRect(guard->viewport()->mapTo(guard.data(), r.topLeft()), r.size());
    if (!guard->viewport()->rect().intersects(r)) part.state.offscreen = true;
    // The press captures the id, not the row, so it still reaches the same line after new lines
    // have shifted the rows.
    const int64_t id = at.data(JournalModel::idRole).toLongLong();
    part.press = [guard, id] {
      if (guard) guard->tap(id);
    };
    return part;
  };
  return new QkPaintedPartsAccessible(list, QAccessible::List, std::move(parts));
}

// The header of the wide table.
class JournalHeader : public QWidget {
 public:
  explicit JournalHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("journal-header"));
    setFixedHeight(int(QkDensityScope::sizesOf(parent).headerHeight));
  }
  void setTitles(const AppLocalizations& l) {
    _titles[0] = l.journalTime();
    _titles[1] = l.journalEvent();
    _titles[2] = l.journalDetails();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor line = QkStyleContext::color(this, QkColorRole::divider);
    p.fillRect(QRect(0, 0, width(), 1), line);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
    const QFont f = fontOf(QkText::ui(11.5, {.weight = 500}));
    p.setFont(f);
    p.setPen(QkStyleContext::color(this, QkColorRole::textSecondary));
    // The first two widths are those of the delegate's columns; 268 is their sum and 24 the
    // margins of both sides. A header 800 wide leaves 508 for the details.
    const int widths[] = {88, 180, std::max(0, width() - 24 - 268)};
    int x = 12;
    for (int i = 0; i < 3; ++i) {
      p.drawText(QRect(x, 0, widths[i], height()), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetrics(f).elidedText(_titles[i], Qt::ElideRight, widths[i]));
      x += widths[i];
    }
  }

 private:
  QString _titles[3];
};

}  // namespace

// ---- JournalModel ----

JournalModel::JournalModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list: a valid parent is a row, and rows have no children.
int JournalModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

// The pointer leads into _rows, so use it at once; a later sync() or clear() may remove the entry.
const JournalEntry* JournalModel::entryAt(int row) const {
  return row >= 0 && row < int(_rows.size()) ? &_rows[size_t(row)] : nullptr;
}

int JournalModel::rowOf(int64_t id) const {
  // Ids fall from the top row down.
  if (_rows.empty() || id > _rows.front().id || id < _rows.back().id) return -1;
  // With consecutive ids the row is the distance from the newest: if the top row has id 120, id
  // 117 is in row 3. The scan below serves only when ids have gaps.
  const int guess = int(_rows.front().id - id);
  if (guess < int(_rows.size()) && _rows[size_t(guess)].id == id) return guess;
  for (size_t i = 0; i < _rows.size(); ++i)
    if (_rows[i].id == id) return int(i);
  return -1;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
  const JournalEntry* e = entryAt(index.row());
  if (!e || index.parent().isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    // Empty until setTexts() has been called.
    case Qt::AccessibleTextRole: return _texts ? journalLineText(*_texts, *e) : QString();
    case idRole: return QVariant::fromValue<qlonglong>(e->id);
    case selectedRole: return _selection.contains(e->id);
    default: return {};
  }
}

void JournalModel::setTexts(const AppLocalizations* texts) {
  // Only the pointer is kept, so the texts object must live for as long as the model uses it.
  _texts = texts;
  if (!_rows.empty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

void JournalModel::clear() {
  _selection.clear();
  if (_rows.empty()) return;
  beginResetModel();
  _rows.clear();
  endResetModel();
}

// Brings the rows in line with the log by small removals and insertions, so the view can keep its
// place. With rows 1 to 500 shown and a log now holding 4 to 503, three rows leave the bottom and
// three enter at the top. Returns the number of rows added at the top, or 0 after a full reset.
int JournalModel::sync(const std::vector<JournalEntry>& entries) {
  if (!_selection.isEmpty()) {
    QSet<int64_t> present;
    for (const JournalEntry& e : entries) present.insert(e.id);
    // Ids of lines the log has dropped leave the selection, so the count shown does not include
    // them.
    _selection.intersect(present);
  }
  // The shown rows must be a run of the log's entries: else start again.
  const auto follows = [&] {
    // An empty model accepts any log, so the first fill is a plain insertion.
    if (_rows.empty()) return true;
    const int64_t newest = _rows.front().id;
    for (const JournalEntry& e : entries)
      if (e.id == newest) return true;
    return false;
  };
  if (!follows()) {
    beginResetModel();
    _rows.clear();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) _rows.push_back(*it);
    endResetModel();
    return 0;
  }
  // The oldest lines that left the log, at the bottom.
  const int64_t oldestKept = entries.empty() ? INT64_MAX : entries.front().id;
  int gone = 0;
  for (auto it = _rows.rbegin(); it != _rows.rend() && it->id < oldestKept; ++it) ++gone;
  if (gone > 0) {
    const int n = int(_rows.size());
    // The range is inclusive and announced before the data changes, as Qt models require: 3 of 500
    // rows are rows 497 to 499.
    beginRemoveRows({}, n - gone, n - 1);
    _rows.resize(size_t(n - gone));
    endRemoveRows();
  }
  // The new lines, at the top.
  const int64_t newest = _rows.empty() ? INT64_MIN : _rows.front().id;
  int fresh = 0;
  for (auto it = entries.rbegin(); it != entries.rend() && it->id > newest; ++it) ++fresh;
  if (fresh > 0) {
    beginInsertRows({}, 0, fresh - 1);
    // Goes from the oldest new entry to the newest, so repeated push_front() leaves the newest in
    // row 0.
    for (auto it = entries.end() - fresh; it != entries.end(); ++it) _rows.push_front(*it);
    endInsertRows();
  }
  return fresh;
}

void JournalModel::toggle(int64_t id) {
  // remove() returns false when the id was not selected, and only then is it inserted.
  if (!_selection.remove(id)) _selection.insert(id);
  const int row = rowOf(id);
  if (row >= 0) emit dataChanged(index(row), index(row), {selectedRole});
}

void JournalModel::selectAll() {
  for (const JournalEntry& e : _rows) _selection.insert(e.id);
  if (!_rows.empty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {selectedRole});
}

// ---- JournalView ----

JournalView::JournalView(JournalLog* log, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("journal-view"));
  _model = new JournalModel(this);
  _update = std::make_unique<QkFrameUpdate>(this, [this] { _applyLog(); });
  // Set before _build(), whose call to _arrange() already depends on it.
  _wide = width() >= kWide;
  _build();
  setLog(log);
  qkFollowTexts(this, [this] { _applyTexts(); });
}

// Disconnects while _update still exists; the automatic disconnect in ~QObject would come only
// after the members are destroyed.
JournalView::~JournalView() { disconnect(_listener); }

const QSet<int64_t>& JournalView::selection() const { return _model->selection(); }

void JournalView::setLog(JournalLog* log) {
  if (_log == log && _listener) return;
  disconnect(_listener);
  _log = log;
  // Each log numbers its entries from 1, so rows and selection of the former log would be mistaken
  // for entries of the new one.
  _model->clear();
  if (_log) _listener = connect(_log, &JournalLog::changed, this, [this] { _update->markDirty(); });
  _applyLog();
}

std::vector<JournalEntry> JournalView::_entries() const {
  // A disposed log is shown as an empty one.
  return _log && !_log->isDisposed() ? _log->entries() : std::vector<JournalEntry>{};
}

void JournalView::flush() { _update->flush(); }

// In viewport coordinates; an id without a row gives an empty rectangle.
QRect JournalView::rowRect(int64_t id) const {
  const int row = _model->rowOf(id);
  return row < 0 ? QRect() : _list->visualRect(_model->index(row));
}

void JournalView::_applyLog() {
  // The line at the top of the list stays in place while new lines come in
  // above it, unless the list shows the newest lines.
  QScrollBar* bar = _list->verticalScrollBar();
  // This, the anchor and its position are taken before sync(), which moves the rows.
  const bool atTop = bar->value() == 0;
  const QModelIndex top = _list->indexAt(QPoint(1, 1));
  const std::optional<int64_t> anchor =
      top.isValid() ? std::optional<int64_t>(top.data(JournalModel::idRole).toLongLong()) : std::nullopt;
  const int anchorY = top.isValid() ? _list->visualRect(top).top() : 0;
  const int fresh = _model->sync(_entries());
  if (fresh > 0 && !atTop && anchor) {
    const int row = _model->rowOf(*anchor);
    if (row >= 0) {
      // The list lays out inserted rows lazily, so without this visualRect() could still give the
      // old positions.
      _list->doItemsLayout();
      // Scrolls by as much as the anchor moved. If it stood at -10 and three rows of 56 came in
      // above, it is now at 158, and adding 168 to the bar puts it back at -10.
      bar->setValue(bar->value() + _list->visualRect(_model->index(row)).top() - anchorY);
    }
  }
  const bool empty = _model->rowCount() == 0;
  if (empty && !_empty) {
    const AppLocalizations& l = textsAt(this);
    _empty = new QkEmptyState(l.journalEmptyTitle(), l.journalEmptyLine(), std::nullopt, this);
    _empty->setObjectName(QStringLiteral("journal-empty"));
    _column->addWidget(_empty, 1);
  } else if (!empty && _empty) {
    QkEmptyState* gone = _empty;
    _empty = nullptr;
    // Hidden and taken out of the layout now because deleteLater() removes it only on a later turn
    // of the event loop, and it would share the space with the list until then.
    gone->hide();
    _column->removeWidget(gone);
    gone->setParent(nullptr);
    gone->deleteLater();
  }
  _header->setVisible(_wide && !empty);
  _fit->setVisible(!empty);
  _refreshBar();
  _reportFit();
}

void JournalView::toggle(int64_t id) {
  // A change of the selection ends the "copied" message, so the hint goes back to the number
  // selected.
  _copied.reset();
  _model->toggle(id);
  _refreshBar();
  QAccessible::State changed;
  changed.selected = true;
  qkAnnouncePartState(_list, _model->rowOf(id), changed);
}

void JournalView::selectAll() {
  _copied.reset();
  // Lines the log took since the last frame are selected too.
  _update->flush();
  _model->selectAll();
  _refreshBar();
}

void JournalView::copy() {
  const AppLocalizations& l = textsAt(this);
  QStringList lines;
  // Walks the log and not the rows, so the copied lines run from oldest to newest, the reverse of
  // the screen, whatever order they were selected in.
  for (const JournalEntry& e : _entries()) {
    if (_model->selection().contains(e.id)) lines << journalLineText(l, e);
  }
  // With nothing selected the clipboard keeps its content.
  if (lines.isEmpty()) return;
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')), QClipboard::Clipboard);
  _copied = int(lines.size());
  _refreshBar();
}

void JournalView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only crossing the limit needs a new arrangement; a resize within one form is left to the
  // layouts and the list.
  if ((width() >= kWide) != _wide) {
    _wide = width() >= kWide;
    _arrange();
  }
}

void JournalView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The toolbox learns the rows' heights once the list shows.
  QTimer::singleShot(0, this, [this] { _reportFit(); });
}

void JournalView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::bg));
}

void JournalView::_refreshBar() {
  const AppLocalizations& l = textsAt(this);
  const QSet<int64_t>& selected = _model->selection();
  QString hint;
  // The copied message comes before the selection count, which comes before the general hint.
  if (_copied) {
    hint = *_copied == 1 ? l.journalCopiedOne() : l.journalCopiedMany(*_copied);
  } else if (!selected.isEmpty()) {
    hint = selected.size() == 1 ? l.journalSelectedOne() : l.journalSelectedMany(selected.size());
  } else {
    hint = l.journalHint();
  }
  if (_hint->plainText() != hint) _hint->setText(hint);
  // Assistive technology reads a row's selected state from the view's
  // selection; the rows draw the journal's own.
  QItemSelection rows;
  for (int64_t id : selected) {
    const int row = _model->rowOf(id);
    if (row >= 0) rows.select(_model->index(row), _model->index(row));
  }
  // Works although the list is in NoSelection mode, as that mode only stops user input from
  // selecting. The comparison spares needless selection signals.
  if (_list->selectionModel()->selection() != rows)
    _list->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  _selectAll->setEnabled(_model->rowCount() > 0);
  _copy->setEnabled(!selected.isEmpty());
}

void JournalView::_reportFit() {
  ToolboxFitScope* scope = ToolboxFitScope::maybeOf(this);
  // Hidden rows are not reported; showEvent() and _applyLog() report again later.
  if (!scope || !scope->sink() || !_fit->isVisible()) return;
  const int count = _model->rowCount();
  auto* delegate = _list->itemDelegate();
  const QStyleOptionViewItem option;
  QList<double> heights;
  heights.reserve(count);
  // Asks the delegate for each row, so the toolbox gets the same heights as the list. The first
  // argument of the report below is the space around the list: 300 in all with a list 220 high
  // gives 80.
  for (int i = 0; i < count; ++i) heights << delegate->sizeHint(option, _model->index(i)).height();
  // One report (one notification) for the whole list; the chrome as the
  // list's own watch measures it.
  scope->sink()->setAll(scope->height() - _fit->height(), heights);
}

// Made once; a width change across 640 only arranges the same widgets anew.
void JournalView::_build() {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _titleBox = new QWidget(this);
  _title = new QkTextView(QString(), QkText::ui(26, {.letterSpacingEm = -0.02, .weight = 700}),
                          QkColorRole::textPrimary, _titleBox);
  _title->setObjectName(QStringLiteral("journal-title"));
  qkMarkHeading(_title);
  auto* tl = new QHBoxLayout(_titleBox);
  tl->setContentsMargins(18, 0, 16, 0);
  tl->addWidget(_title, 1, Qt::AlignVCenter);
  _titleBox->setMinimumHeight(56);
  _column->addWidget(_titleBox);

  _bar = new QWidget(this);
  _bar->setObjectName(QStringLiteral("journal-actions"));
  _hint = new QkTextView(QString(), QkText::ui(12.5, {.height = 1.35}), QkColorRole::textSecondary, _bar);
  _hint->setObjectName(QStringLiteral("journal-hint"));
  _hint->setMode(QkTextView::Mode::wrap);
  _selectAll = new QkButton(QString(), QkButtonVariant::quiet, _bar);
  _selectAll->setObjectName(QStringLiteral("journal-select-all"));
  _selectAll->setSizes(28, 12.5, 8);
  _selectAll->setOnPressed([this] { selectAll(); });
  _copy = new QkButton(QString(), QkButtonVariant::secondary, _bar);
  _copy->setObjectName(QStringLiteral("journal-copy"));
  _copy->setSizes(28, 12.5, 8);
  _copy->setOnPressed([this] { copy(); });
  _column->addWidget(_bar);

  _header = new JournalHeader(this);
  _column->addWidget(_header);

  _list = new JournalList([this](int64_t id) { toggle(id); }, this);
  _list->setObjectName(QStringLiteral("journal-list"));
  _list->setModel(_model);
  _list->setItemDelegate(new JournalDelegate(_list, [this] { return _wide; }));
  _list->setFrameShape(QFrame::NoFrame);
  // Rows are selected through toggle() and the model's ids, so the view's own selection by mouse
  // is switched off.
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Makes the scroll bar count pixels, which the anchor sum in _applyLog() relies on; per item it
  // would count rows.
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lays the rows out again on a resize, as the height of narrow rows depends on the width.
  _list->setResizeMode(QListView::Adjust);
  _list->setFocusPolicy(Qt::NoFocus);
  _list->setMouseTracking(false);
  _list->viewport()->setCursor(Qt::PointingHandCursor);
  _list->viewport()->setAutoFillBackground(false);
  _list->setAutoFillBackground(false);
  _fit = new FitList(_list, this);
  _column->addWidget(_fit, 1);
  // Comes after all widgets are made, because it goes on to _applyLog(), which uses the header,
  // the list and the bar.
  _applyTexts();
  _arrange();
}

void JournalView::_applyTexts() {
  const AppLocalizations& l = textsAt(this);
  _title->setText(l.journalTitle());
  _selectAll->setLabel(l.journalSelectAll());
  _copy->setLabel(l.journalCopy());
  static_cast<JournalHeader*>(_header)->setTitles(l);
  _model->setTexts(&l);
  if (_empty) {
    // The empty message has no setters: a new one in the new language.
    QkEmptyState* gone = _empty;
    // With the pointer cleared, _applyLog() at the end makes a new message if the journal is still
    // empty.
    _empty = nullptr;
    gone->hide();
    _column->removeWidget(gone);
    gone->setParent(nullptr);
    gone->deleteLater();
  }
  // Texts of another language may wrap to other heights, so the rows are measured again before
  // _applyLog() reads their positions.
  _list->doItemsLayout();
  _applyLog();
}

void JournalView::_arrange() {
  _titleBox->setVisible(!_wide);
  // The bar's layout is made anew around the same widgets.
  delete _bar->layout();
  if (_wide) {
    auto* row = new QHBoxLayout(_bar);
    // The right margin is 4, and with the spacing of 8 after the last button it makes 12, equal to
    // the left margin.
    row->setContentsMargins(12, 6, 12 - 8, 8);
    row->setSpacing(0);
    row->addWidget(_hint, 1, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(_selectAll);
    row->addSpacing(8);
    row->addWidget(_copy);
    row->addSpacing(8);
  } else {
    auto* stack = new QVBoxLayout(_bar);
    stack->setContentsMargins(16, 4, 16, 8);
    stack->setSpacing(8);
    stack->addWidget(_hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(_selectAll);
    row->addSpacing(8);
    row->addWidget(_copy);
    row->addSpacing(8);
    // Takes up the spare width, so the buttons stay on the left at their own size.
    row->addStretch(1);
    stack->addLayout(row);
  }
  _header->setVisible(_wide && _model->rowCount() > 0);
  // Wide rows are all one height: the list need not ask each row for it.
  _list->setUniformItemSizes(_wide);
  // Row heights depend on the width's form.
  _list->doItemsLayout();
  _reportFit();
}

}  // namespace qk
