/*
 * Shows the controller's stored notifications as a scrolling list and marks them read once they
 * are loaded. The controller's changed signal leads to _markOnce and marks the frame update dirty,
 * whose callback is _rebuild; that reads the phase and entries again and updates the existing
 * widgets in place. The ids that markAllRead returns are kept in _marked, so the new tags and the
 * header count outlast the entries' own unread state. Rows are keyed by entry id and built for one
 * width form, wide or narrow, so crossing between the forms replaces them.
 */
#include "notifications/notifications_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/public_demo/public_demo.h"
#include "l10n/texts_at.h"
#include "notifications/list_screen_parts.h"
#include "l10n/app_localizations.h"
#include "market/lot_format.h"
#include "market/quote_figures.h"
#include "notifications/notifications_controller.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/result_card.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// Margin calls and stop-outs share a glyph, as do the two kinds under it; the title tells them
// apart. The last return serves a value outside the enum.
char32_t glyphOf(NotificationKind kind) {
  switch (kind) {
    case NotificationKind::fill: return QkGlyph::checkCircle2;
    case NotificationKind::alert: return QkGlyph::info;
    case NotificationKind::marginCall:
    case NotificationKind::stopOut: return QkGlyph::lock;
    case NotificationKind::negativeBalanceReset:
    case NotificationKind::closedByBroker: return QkGlyph::link2Off;
  }
  return QkGlyph::info;
}

// A 16 px glyph centred in a fixed 20 px square. It stores the colour's role, not the colour, and
// looks the colour up at each paint, so a repaint picks up the style in force.
class KindIcon : public QWidget {
 public:
  KindIcon(char32_t glyph, QkColorRole role, QWidget* parent) : QWidget(parent), _glyph(glyph), _role(role) {
    setFixedSize(20, 20);
  }
  QkColorRole role() const { return _role; }
  void set(char32_t glyph, QkColorRole role) {
    // Each rebuild sets the icon again, mostly to the same values, so an unchanged one is not
    // repainted.
    if (glyph == _glyph && role == _role) return;
    _glyph = glyph;
    _role = role;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(rect()), _glyph, 16, QkStyleContext::color(this, _role));
  }

 private:
  char32_t _glyph;
  QkColorRole _role;
};

// One notification; a row with a link opens it when tapped.
class NotificationRow : public QkPressable {
 public:
  explicit NotificationRow(QWidget* parent) : QkPressable(parent) {}
  // An empty function turns the row back into plain text: the hand cursor goes, and canTap answers
  // false from then on.
  void setOpen(std::function<void()> open) {
    _open = std::move(open);
    if (_open) {
      setCursor(Qt::PointingHandCursor);
    } else {
      unsetCursor();
    }
  }

 protected:
  bool canTap() const override { return bool(_open); }
  void onTap() override {
    if (_open) _open();
  }

 private:
  std::function<void()> _open;
};

// The body's sentence with its numbers in the number font.
QkRichText bodyOf(const QWidget* place, const NotificationEntry& e) {
  const AppLocalizations& l = textsAt(place);
  const QkTextStyle numbers = QkText::num(13);
  // Used by the margin call and stop-out sentences below; the formatter gives the number and the
  // percent sign is added here.
  const QString margin = formatMarginLevelPercent(e.levelBp) + QLatin1Char('%');
  switch (e.kind) {
    case NotificationKind::fill:
    case NotificationKind::closedByBroker:
      // A fill can be stored before its symbol is known, and setFillSymbol adds it later. Until
      // then the sentence names just the lots.
      return e.symbol.isEmpty() ? numberSpans(l.notificationsFillLots(), {formatLots(e.volume)}, numbers)
                                : numberSpans(l.notificationsFillWithSymbol(e.symbol), {formatLots(e.volume)}, numbers);
    case NotificationKind::alert: return qkPlainSpans(l.notificationsAlertReached(e.symbol));
    case NotificationKind::marginCall:
      return numberSpans(PublicDemoScope::isOn(place) ? l.notificationsMarginBodyDemo() : l.notificationsMarginBody(),
                         {margin}, numbers);
    case NotificationKind::stopOut:
      return numberSpans(l.notificationsStopOutBody(), {margin, QString::number(e.count)}, numbers);
    case NotificationKind::negativeBalanceReset: return qkPlainSpans(l.notificationsNegativeBody());
  }
  return {};
}

// A fill without a symbol hides its price too: symbol and digits are written together by
// setFillSymbol, and the price cannot be formatted properly without the digits. The margin kinds
// and the balance reset have no price to show.
bool showsPrice(const NotificationEntry& e) {
  switch (e.kind) {
    case NotificationKind::fill:
    case NotificationKind::closedByBroker: return !e.symbol.isEmpty();
    case NotificationKind::alert: return true;
    default: return false;
  }
}


}  // namespace

// One notification row, made once per id and width form; a change of the
// entry (its tag, its time, the language) updates its widgets.
class NotificationRowView : public NotificationRow {
 public:
  // Builds the widgets for one width form with empty texts and leaves the content to set, called
  // at the end. The form cannot change afterwards; the screen makes new rows instead.
  NotificationRowView(const NotificationsScreen::RowItem& item, bool wide, QWidget* parent)
      : NotificationRow(parent), _id(item.entry.id) {
    const QString id = QString::number(_id);
    setObjectName(QStringLiteral("notification-") + id);
    // Placeholder glyph and role, replaced by set before the constructor returns.
    _icon = new KindIcon(QkGlyph::info, QkColorRole::textSecondary, this);
    _icon->setObjectName(QStringLiteral("notification-icon-") + id);
    auto* titleLine = new QWidget(this);
    auto* tl = new QHBoxLayout(titleLine);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    _title = new QkTextView(QString(), QkText::ui(13, {.weight = 600}), QkColorRole::textPrimary, titleLine);
    _title->setObjectName(QStringLiteral("notification-title-") + id);
    _title->setMode(QkTextView::Mode::singleLine);
    tl->addWidget(_title);
    // Kept so that set can later put the tag into this line.
    _titleLayout = tl;
    // Takes up the spare width, so the title and a tag inserted after it stay together on the
    // left.
    tl->addStretch(1);
    auto* bodyLine = new QWidget(this);
    auto* bl = new QHBoxLayout(bodyLine);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(4);
    _body = new QkTextView(QString(), QkText::ui(13), QkColorRole::textSecondary, bodyLine);
    _body->setObjectName(QStringLiteral("notification-body-") + id);
    bl->addWidget(_body);
    _price = new QkTextView(QString(), QkText::num(13), QkColorRole::textPrimary, bodyLine);
    _price->setObjectName(QStringLiteral("notification-price-") + id);
    _price->setMode(QkTextView::Mode::singleLine);
    bl->addWidget(_price);
    bl->addStretch(1);
    _time = new QkTextView(QString(), QkText::num(12), QkColorRole::textSecondary, this);
    _time->setObjectName(QStringLiteral("notification-time-") + id);
    _time->setMode(QkTextView::Mode::singleLine);
    if (wide) {
      setFixedHeight(36);
      auto* h = new QHBoxLayout(this);
      h->setContentsMargins(12, 0, 12, 0);
      h->setSpacing(10);
      h->addWidget(_icon, 0, Qt::AlignVCenter);
      // A fixed title width lines the bodies up from row to row: 12 margin + 20 icon + 10 gap +
      // 220 title + 10 gap puts each body at x = 272.
      titleLine->setFixedWidth(220);
      h->addWidget(titleLine, 0, Qt::AlignVCenter);
      h->addWidget(bodyLine, 1, Qt::AlignVCenter);
      h->addWidget(_time, 0, Qt::AlignVCenter);
    } else {
      // No fixed height here, unlike the wide form: title, body and time are stacked beside the
      // icon, and the row grows with them.
      auto* h = new QHBoxLayout(this);
      h->setContentsMargins(12, 8, 12, 8);
      h->setSpacing(10);
      h->addWidget(_icon, 0, Qt::AlignTop);
      auto* column = new QVBoxLayout;
      column->setSpacing(2);
      column->addWidget(titleLine);
      column->addWidget(bodyLine);
      column->addWidget(_time);
      h->addLayout(column, 1);
    }
    set(item);
  }

  // Brings the widgets into line with the item. It serves the first filling and later updates
  // alike, so whatever depends on the entry must also be undone here when it no longer applies.
  void set(const NotificationsScreen::RowItem& item) {
    const NotificationEntry& e = item.entry;
    const AppLocalizations& l = textsAt(this);
    const QString title = NotificationsScreen::titleOf(this, e);
    setOpen(item.open);
    // A row without a link is not announced as a button, and both texts are cleared in case it had
    // a link before.
    setAccessibleName(item.open ? l.notificationsOpen(title) : QString());
    setAccessibleDescription(item.open ? QStringLiteral("button") : QString());
    const bool warn = e.kind == NotificationKind::marginCall || e.kind == NotificationKind::stopOut;
    _icon->set(glyphOf(e.kind), warn ? QkColorRole::warning : QkColorRole::textSecondary);
    _title->setText(title);
    // Made the first time the row is new; its words change in place.
    if (item.isNew && !_tag) {
      _tag = new QkTag(QkTagSpec{.text = l.notificationsNew()}, _title->parentWidget());
      _tag->setObjectName(QStringLiteral("notification-new-") + QString::number(_id));
      // Position 1 is between the title and the stretch.
      _titleLayout->insertWidget(1, _tag);
    }
    // Differs after a language change; comparing first avoids setting the same spec on each
    // rebuild.
    if (_tag && _tag->spec().text != l.notificationsNew()) {
      QkTagSpec spec = _tag->spec();
      spec.text = l.notificationsNew();
      _tag->setSpec(spec);
    }
    // Once made, the tag is hidden instead of deleted, so it can come back without another
    // insertion.
    if (_tag) _tag->setVisible(item.isNew);
    _body->setSpans(bodyOf(this, e));
    const bool price = showsPrice(e);
    // Skipped while hidden, so a price without known digits is never formatted.
    if (price) _price->setText(formatScaledPriceGrouped(e.price, e.digits));
    _price->setVisible(price);
    _time->setText(item.time);
  }

 private:
  // Fixed for the row's life, since the object names of its widgets are built from it.
  int64_t _id;
  KindIcon* _icon = nullptr;
  QkTextView* _title = nullptr;
  QHBoxLayout* _titleLayout = nullptr;
  QPointer<QkTag> _tag;
  QkTextView* _body = nullptr;
  QkTextView* _price = nullptr;
  QkTextView* _time = nullptr;
};

NotificationsScreen::NotificationsScreen(NotificationsController* controller,
                                         std::function<void(const DeepLink&)> openLink,
                                         std::function<int64_t()> nowUs, QWidget* parent)
    : QWidget(parent), _controller(controller), _openLink(std::move(openLink)), _nowUs(std::move(nowUs)) {
  setObjectName(QStringLiteral("notifications-screen"));
  _scroll = fillWithScroll(this, QStringLiteral("notifications-scroll"));
  _update = std::make_unique<QkFrameUpdate>(this, [this] { _rebuild(); });
  // Must come before the connection and the text binding below, as both lead to _rebuild, which
  // uses these widgets without checking them.
  _build();
  if (_controller) {
    // The handle is kept so the destructor can cut the connection before the members go.
    _listening = connect(_controller, &NotificationsController::changed, this, [this] {
      _markOnce();
      _update->markDirty();
    });
  }
  _builtWide = isWide();
  // Texts now and on every language or numbers-font change, in place.
  qkBindTexts(this, [this](const AppLocalizations&) { _rebuild(); });
  // The controller may already be ready when the screen opens, and then no changed signal need
  // follow to start the marking.
  _markOnce();
}

// Ending the life first makes a markAllRead still under way return on resuming, before it touches
// the screen. Disconnecting keeps a late changed signal from using members that are being
// destroyed.
NotificationsScreen::~NotificationsScreen() {
  _life.end();
  disconnect(_listening);
}

// Marks the stored entries read once per screen, and not before the list is ready. An empty result
// also counts as done, because the test is whether _marked is set, not whether it holds ids.
void NotificationsScreen::_markOnce() {
  if (_marked || _marking || !_controller) return;
  if (_controller->phase() != NotificationsPhase::ready) return;
  // Set before the call starts, so a changed signal that arrives while it runs does not begin a
  // second one.
  _marking = true;
  // Passed as parameters because a coroutine copies these into its frame. Captures would stay in
  // the temporary lambda, which is gone at the end of this statement while the task may still be
  // suspended.
  [](NotificationsScreen* self, QkLifeToken life, QPointer<NotificationsController> c) -> QCoro::Task<void> {
    const QSet<int64_t> ids = co_await c->markAllRead();
    // The screen may have been closed during the wait, so self must not be touched before this
    // check.
    if (!life) co_return;
    self->_marking = false;
    self->_marked = ids;
    self->_update->markDirty();
  }(this, _life.token(), _controller);
}

void NotificationsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Ordinary resizing within one form needs no rebuild, as the layouts adapt by themselves.
  if (isWide() == _builtWide) return;
  // Rows are laid out for one width form: the other form's rows are new.
  _rows->setItems(std::vector<RowItem>{}, [](const RowItem& r) { return r.entry.id; });
  // Puts the rows just removed back at once. _rebuild updates _builtWide before it sets the items,
  // so the row factory makes them in the new form.
  _rebuild();
}

// The place widget decides both the language and whether the public demo wording applies, which
// changes the title of positions closed by the broker.
QString NotificationsScreen::titleOf(const QWidget* place, const NotificationEntry& e) {
  const AppLocalizations& l = textsAt(place);
  switch (e.kind) {
    case NotificationKind::fill: return l.notificationsFill();
    case NotificationKind::closedByBroker:
      return PublicDemoScope::isOn(place) ? l.notificationsClosedByStaff() : l.notificationsClosedByBroker();
    case NotificationKind::alert: return l.notificationsAlert();
    case NotificationKind::marginCall: return l.notificationsMarginCall();
    case NotificationKind::stopOut: return l.notificationsStopOut();
    case NotificationKind::negativeBalanceReset: return l.notificationsNegativeReset();
  }
  return {};
}

// Decides what a tap opens: an alert on EURUSD gives ChartLink{"EURUSD"}, an alert without a
// symbol falls back to the trade view, and a negative-balance reset gives nothing, which leaves
// its row untappable. Other kinds, and any added later, go to the trade view.
std::optional<DeepLink> NotificationsScreen::linkOf(const NotificationEntry& e) {
  switch (e.kind) {
    case NotificationKind::alert:
      if (e.symbol.isEmpty()) return TradeLink{};
      return ChartLink{e.symbol};
    case NotificationKind::negativeBalanceReset: return std::nullopt;
    default: return TradeLink{};
  }
}

QString NotificationsScreen::timeOf(int64_t createdUs, int64_t nowUs) { return localTimeOrDate(createdUs, nowUs); }

// Made once: the content, its narrow header, the column of rows.
void NotificationsScreen::_build() {
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("notifications-content"));
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _header = new QWidget(_content);
  _header->setObjectName(QStringLiteral("notifications-header-row"));
  _header->setMinimumHeight(56);
  _headerLayout = new QHBoxLayout(_header);
  _headerLayout->setContentsMargins(16, 0, 16, 0);
  _headerTitle = new QkTextView(QString(), QkText::ui(17, {.weight = 600}), QkColorRole::textPrimary, _header);
  qkMarkHeading(_headerTitle);
  _headerTitle->setMode(QkTextView::Mode::singleLine);
  _headerLayout->addWidget(_headerTitle, 0, Qt::AlignVCenter);
  _headerLayout->addStretch(1);
  _column->addWidget(_header);
  // An empty layout that holds the place between header and rows, so a state message made much
  // later still lands above the rows.
  _states = new QVBoxLayout;
  _states->setContentsMargins(0, 0, 0, 0);
  _column->addLayout(_states);
  _rowsColumn = new QkKeyedColumn(_content);
  _rowsColumn->setObjectName(QStringLiteral("notifications-rows"));
  _column->addWidget(_rowsColumn);
  _column->addStretch(1);
  // The factory reads _builtWide when a row is made, not here, so new rows follow the form of the
  // moment.
  _rows = std::make_unique<QkKeyedRows<RowItem, NotificationRowView, int64_t>>(
      _rowsColumn, [this](const RowItem& item, QWidget* parent) { return new NotificationRowView(item, _builtWide, parent); });
  // The scroll area takes ownership of _content, which was created without a parent.
  _scroll->setWidget(_content);
}

void NotificationsScreen::setHeaderShown(bool shown) {
  if (shown == _headerShown) return;
  _headerShown = shown;
  // The same condition as in _rebuild: the header appears in the narrow form alone, and there only
  // when the owner wants it.
  _header->setVisible(!isWide() && _headerShown);
}

// Brings the whole screen into line with the controller, language and width. It may run any number
// of times: widgets are created on first need and afterwards given new texts, shown or hidden.
// Without a controller the screen stays in the loading state.
void NotificationsScreen::_rebuild() {
  const AppLocalizations& l = textsAt(this);
  const bool wide = isWide();
  _builtWide = wide;
  _header->setVisible(!wide && _headerShown);
  _headerTitle->setText(l.notificationsTitle());
  // Once the entries are marked, the controller's unread count no longer tells what was new. With
  // 3 unread on opening, the tag first shows 3 from the controller and then still 3 from the size
  // of _marked.
  const int count = _marked ? int(_marked->size()) : (_controller ? _controller->unreadCount() : 0);
  const QString unread = count > 0 ? l.notificationsUnread(count) : QString();
  // Made the first time there is a count; the count and words change in place.
  if (!unread.isEmpty() && !_unread) {
    _unread = new QkTag(QkTagSpec{.text = unread}, _header);
    _unread->setObjectName(QStringLiteral("notifications-unread"));
    _headerLayout->insertWidget(1, _unread, 0, Qt::AlignVCenter);
  }
  // An empty text is not written into the tag; it is hidden below and keeps its last words.
  if (_unread && !unread.isEmpty() && _unread->spec().text != unread) {
    QkTagSpec spec = _unread->spec();
    spec.text = unread;
    _unread->setSpec(spec);
  }
  if (_unread) _unread->setVisible(!unread.isEmpty());

  // The state messages: each made the first time its phase comes, then
  // shown, hidden and given new words in place.
  const NotificationsPhase phase = _controller ? _controller->phase() : NotificationsPhase::loading;
  // A missing controller gives the loading phase, so the pointer is read only when there is one.
  const bool entries = phase == NotificationsPhase::ready && !_controller->entries().isEmpty();
  if (phase == NotificationsPhase::loading && !_loading) {
    _loading = new QkSkeletonRows(5, l.notificationsLoading(), _content);
    _states->addWidget(_loading);
  }
  if (phase == NotificationsPhase::failed && !_failed) {
    // The button's callback holds a guarded pointer, so a press after the controller is gone does
    // nothing.
    QPointer<NotificationsController> c(_controller);
    _failed = new QkLoadFailed(l.notificationsLoadFailed(), l.notificationsLoadFailedBody(), l.notificationsRetry(),
                               [c] {
                                 // The task is not awaited here; its outcome is read from the
                                 // controller's phase in a later rebuild.
                                 if (c) c->retry();
                               },
                               _content);
    _failed->setObjectName(QStringLiteral("notifications-failed"));
    _states->addWidget(_failed, 0, Qt::AlignTop | Qt::AlignLeft);
  }
  if (phase == NotificationsPhase::ready && !entries && !_empty) {
    _empty = new QkEmptyState(l.notificationsEmptyTitle(), l.notificationsEmptyBody(), {}, _content);
    _empty->setObjectName(QStringLiteral("notifications-empty"));
    _states->addWidget(_empty, 0, Qt::AlignTop | Qt::AlignHCenter);
  }
  // Given again on each rebuild, since a language change also comes through here.
  if (_loading) _loading->setSemanticLabel(l.notificationsLoading());
  if (_failed) {
    _failed->setTexts(l.notificationsLoadFailed(), l.notificationsRetry());
    _failed->setMessage(l.notificationsLoadFailedBody());
  }
  if (_empty) _empty->setTexts(l.notificationsEmptyTitle(), l.notificationsEmptyBody());
  // The three conditions exclude one another, so at most one message shows, and none when there
  // are entries.
  if (_loading) _loading->setVisible(phase == NotificationsPhase::loading);
  if (_failed) _failed->setVisible(phase == NotificationsPhase::failed);
  if (_empty) _empty->setVisible(phase == NotificationsPhase::ready && !entries);

  // Stays empty while loading, after a failure or with no entries, and setItems at the end then
  // removes the rows.
  std::vector<RowItem> items;
  if (entries) {
    // Taken once, so the times of the whole list are worked out against the same moment. The
    // fallback turns milliseconds into microseconds: 1,700,000,000,000 ms becomes
    // 1,700,000,000,000,000 µs.
    const int64_t now = _nowUs ? _nowUs() : QDateTime::currentMSecsSinceEpoch() * 1000;
    // A copy: opening a link may change the controller's list.
    const QList<NotificationEntry> list = _controller->entries();
    items.reserve(size_t(list.size()));
    for (const NotificationEntry& e : list) {
      // Newness comes from the ids that were unread when the screen marked them, not from the
      // entry's read flag. Until markAllRead has answered, no row is tagged.
      RowItem item{e, _marked && _marked->contains(e.id), timeOf(e.createdUs, now), {}};
      if (const std::optional<DeepLink> link = linkOf(e)) {
        // Holds its own copies of the opener and the link, so a tap depends neither on the list
        // built here nor on the screen's members.
        item.open = [opener = _openLink, l = *link] {
          if (opener) opener(l);
        };
      }
      items.push_back(std::move(item));
    }
  }
  // Keyed by entry id, so an entry that is still listed can keep its row widget when others come
  // or go.
  _rows->setItems(items, [](const RowItem& r) { return r.entry.id; });
}

}  // namespace qk
