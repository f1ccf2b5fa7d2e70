/*
 * Shows the account's alerts in three sections, active, expired and fired, with notices above
 * them, and starts deletes and edits. _build makes the fixed widgets once; from then on store,
 * push, symbol and language changes lead to _rebuild, which reads the current state and updates
 * widgets in place. Deletes and edits run as coroutines that leave their outcome in _note and call
 * _rebuild. Rows are keyed by alert id and ask the screen whether their delete is under way, so
 * _deleting must change before a rebuild, not after it.
 */
#include "alerts/alerts_screen.h"
#include "core/outside_text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "alerts/alert_editor.h"
#include "alerts/alerts_store.h"
#include "core/push_service.h"
#include "l10n/texts_at.h"
#include "notifications/list_screen_parts.h"
#include "l10n/app_localizations.h"
#include "market/quote_figures.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/toolbox_fit.h"
#include "core/connection/symbol_directory.h"

namespace qk {

namespace {

QString conditionText(const AppLocalizations& l, v0::AlertSet::Condition c) {
  switch (c) {
    case v0::AlertSet::CONDITION_BID_ABOVE: return l.alertsBidAbove();
    case v0::AlertSet::CONDITION_BID_BELOW: return l.alertsBidBelow();
    case v0::AlertSet::CONDITION_ASK_ABOVE: return l.alertsAskAbove();
    case v0::AlertSet::CONDITION_ASK_BELOW: return l.alertsAskBelow();
    // A condition without a text here gives an empty string, for which the row hides its condition
    // view.
    default: return {};
  }
}

QkTextView* plain(const QString& text, const QkTextStyle& style, QkColorRole role, QWidget* parent) {
  auto* v = new QkTextView(text, style, role, parent);
  v->setMode(QkTextView::Mode::singleLine);
  return v;
}

}  // namespace

AlertsScreen::AlertsScreen(AlertsStore* store, PushService* push, SymbolListNotifier* symbols,
                           std::function<std::optional<QString>()> preselected, QWidget* parent)
    : QWidget(parent), _store(store), _push(push), _symbols(symbols), _preselected(std::move(preselected)) {
  setObjectName(QStringLiteral("alerts-screen"));
  _scroll = fillWithScroll(this, QStringLiteral("alerts-scroll"));
  _update = std::make_unique<QkFrameUpdate>(this, [this] { _rebuild(); });
  // Has to come before the text binding and the listeners, because _rebuild writes to the widgets
  // made here without checking them.
  _build();
  const auto later = [this] { _update->markDirty(); };
  if (_store) _listeners << connect(_store, &AlertsStore::changed, this, later);
  if (_push) _listeners << connect(_push, &ObservableBase::changed, this, later);
  if (_symbols) _listeners << connect(_symbols, &ObservableBase::changed, this, later);
  // A store that has loaded or failed before is asked again so that the opened screen is current;
  // one still loading has its request under way.
  if (_store && _store->phase() != AlertsPhase::loading) _store->refresh();
  if (_push) _push->recheck();
  // Texts now and on every language or numbers-font change, in place.
  qkBindTexts(this, [this](const AppLocalizations&) { _rebuild(); });
}

AlertsScreen::~AlertsScreen() {
  // Ended first, so that a delete or edit still waiting for its result sees this and leaves the
  // screen alone.
  _life.end();
  for (const auto& l : _listeners) disconnect(l);
}

// Acts only when the width crosses from one form to the other. The sections are emptied first
// because keyed rows with the same ids would otherwise be kept, and a row fixes its layout in its
// constructor.
void AlertsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isWide() == _builtWide) return;
  // Rows are laid out for one width form: the other form's rows are new.
  for (auto& rows : _sections) rows->setItems(std::vector<RowItem>{}, [](const RowItem& r) { return r.alert.alert_id(); });
  _rebuild();
}

std::vector<v0::SymbolBrief> AlertsScreen::_symbolList() const {
  if (!_symbols || !_symbols->value()) return {};
  return *_symbols->value();
}

int AlertsScreen::_digitsOf(const QString& symbol) const {
  if (_symbols) {
    if (const auto digits = SymbolDirectory::of(*_symbols).digitsOf(symbol)) return int(*digits);
  }
  // Used while the symbol list is missing or does not know the symbol; a row's shape includes the
  // digits, so its price is written again when the real number arrives.
  return 5;
}

QString AlertsScreen::timeOf(int64_t us, int64_t nowUs) { return localTimeOrDate(us, nowUs); }

QString AlertsScreen::failureText(AlertsFailure f) const { return alertsFailureText(this, f, false); }

void AlertsScreen::_delete(const v0::AlertInfo& alert) {
  // A second press while the same alert is being deleted sends nothing.
  if (_deleting.contains(alert.alert_id()) || !_store) return;
  _deleting.insert(alert.alert_id());
  _note.reset();
  _rebuild();
  // The lambda captures nothing; screen, token, store and alert are parameters and therefore live
  // in the coroutine frame across the wait. The alert is a copy because the row or the note it
  // came from can change meanwhile.
  [](AlertsScreen* self, QkLifeToken life, QPointer<AlertsStore> store, v0::AlertInfo alert) -> QCoro::Task<void> {
    std::optional<Note> note;
    try {
      co_await store->deleteAlert(alert);
    } catch (const AlertsException& e) {
      note = Note{Note::Kind::deleteFailed, e.failure(), alert};
    } catch (const std::exception&) {
      // Failures of another type are shown as unavailable, so the alert always leaves _deleting
      // and its row does not stay stuck.
      note = Note{Note::Kind::deleteFailed, AlertsFailure::unavailable, alert};
    }
    // The screen may be gone by now, so self must not be touched before this check.
    if (!life) co_return;
    self->_deleting.remove(alert.alert_id());
    // After a success note is empty, which also clears a note that appeared while the delete was
    // running.
    self->_note = note;
    self->_rebuild();
  }(this, _life.token(), _store, alert);
}

// An empty alert opens the editor for a new one. The preselected symbol is asked for at the press,
// not when the screen is made, so it is the one current at that moment.
void AlertsScreen::_edit(std::optional<v0::AlertInfo> alert) {
  if (!_store) return;
  [](AlertsScreen* self, QkLifeToken life, std::optional<v0::AlertInfo> alert,
     std::optional<QString> preselected) -> QCoro::Task<void> {
    PushService* push = self->_push;
    AlertsStore* store = self->_store;
    std::vector<v0::SymbolBrief> symbols = self->_symbolList();
    auto editing = showAlertEditor(self, alert, preselected, push, store, std::move(symbols));
    const AlertEditorResult result = co_await std::move(editing);
    if (!life) co_return;
    if (result == AlertEditorResult::savedOldRemains) {
      // The failure and the empty alert only fill the struct; _applyNotices reads them for
      // deleteFailed notes alone.
      self->_note = Note{Note::Kind::oldRemains, AlertsFailure::unavailable, {}};
    } else {
      self->_note.reset();
    }
    self->_rebuild();
  }(this, _life.token(), std::move(alert), _preselected ? _preselected() : std::nullopt);
}

// One alert, kept by its id and made once per width form: what it shows
// (its words, tags, price, delete control) changes in place, so a press or
// the focus on it survives any change of the list or of the language.
class AlertRowView : public QkPressable {
 public:
  // Makes every view the row may need with empty texts and leaves the words and the visibility to
  // set(). Only the arrangement depends on wide, which is why a change of width form needs a new
  // row.
  AlertRowView(AlertsScreen* screen, const AlertsScreen::RowItem& item, bool wide, QWidget* parent)
      : QkPressable(parent), _screen(screen), _item(item) {
    const QString id = QString::number(item.alert.alert_id());
    setObjectName(QStringLiteral("alert-") + id);
    _symbol = plain(QString(), QkText::ui(13, {.weight = 600}), QkColorRole::textPrimary, this);
    _symbol->setObjectName(QStringLiteral("alert-symbol-") + id);
    auto* conditionLine = new QWidget(this);
    auto* cl = new QHBoxLayout(conditionLine);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(4);
    _condition = plain(QString(), QkText::ui(13), QkColorRole::textSecondary, conditionLine);
    cl->addWidget(_condition);
    _price = plain(QString(), QkText::num(13), QkColorRole::textPrimary, conditionLine);
    _price->setObjectName(QStringLiteral("alert-price-") + id);
    cl->addWidget(_price);
    cl->addStretch(1);

    auto* tags = new QWidget(this);
    auto* tl = new QHBoxLayout(tags);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(4);
    // The object names join a key and the alert id, so alert 7 has "alert-fired-7"; all four tags
    // exist from the start and are shown as needed.
    const auto tag = [&](const char* key) {
      auto* t = new QkTag(QkTagSpec{}, tags);
      t->setObjectName(QString::fromLatin1(key) + id);
      tl->addWidget(t);
      return t;
    };
    _firedTag = tag("alert-fired-");
    _expiredTag = tag("alert-expired-");
    _pushTag = tag("alert-push-");
    _soundTag = tag("alert-sound-");
    tl->addStretch(1);

    _expiry = plain(QString(), QkText::ui(12), QkColorRole::textSecondary, this);
    _expiry->setObjectName(QStringLiteral("alert-expiry-") + id);

    // Has no press handler: it stands in for the delete button as a label while the delete is
    // under way.
    _deleting = new QkButton(QString(), QkButtonVariant::ghost, this);
    _deleting->setObjectName(QStringLiteral("alert-deleting-") + id);
    _delete = new QkIconButton(QkGlyph::close, QString(), this);
    _delete->setObjectName(QStringLiteral("alert-delete-") + id);
    const int side = wide ? 28 : 44;
    _delete->setFixedSize(side, side);
    // Reads _item at the press, so it deletes the alert as last set, not as it was when the row
    // was made.
    _delete->setOnPressed(_life.guard([this, owner = QPointer<AlertsScreen>(screen)] {
      if (owner) owner->_delete(_item.alert);
    }));

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(4, 4, 0, 4);
    h->setSpacing(10);
    if (wide) {
      // The fixed width makes the conditions of the rows start at the same place, like a table
      // column.
      _symbol->setFixedWidth(110);
      h->addWidget(_symbol);
      h->addWidget(conditionLine, 1);
      h->addWidget(tags);
      h->addWidget(_expiry);
    } else {
      // In the narrow form symbol and tags share the first line, with the condition and the expiry
      // on lines of their own.
      auto* column = new QVBoxLayout;
      column->setSpacing(2);
      auto* top = new QHBoxLayout;
      top->addWidget(_symbol);
      top->addWidget(tags, 1);
      column->addLayout(top);
      column->addWidget(conditionLine);
      column->addWidget(_expiry);
      h->addLayout(column, 1);
    }
    h->addWidget(_deleting, 0, Qt::AlignVCenter);
    h->addWidget(_delete, 0, Qt::AlignVCenter);
    set(item);
  }

  // Keeps the new item even when nothing visible changed, because the tap and delete handlers use
  // it. The first call always applies: _shape starts empty, while a computed shape holds at least
  // its separators.
  void set(const AlertsScreen::RowItem& item) {
    _item = item;
    const QByteArray shape = shapeOf();
    if (shape == _shape) return;
    _shape = shape;
    apply();
  }

 protected:
  bool canTap() const override { return opens(); }
  void onTap() override {
    // Asked again at the tap, as a delete may have started since canTap was last answered.
    if (opens()) _screen->_edit(_item.alert);
  }

 private:
  bool underWay() const { return _screen->_deleting.contains(_item.alert.alert_id()); }
  // Active and expired rows open the editor, except while their delete is under way.
  bool opens() const { return !_item.fired && !underWay(); }
  int64_t now() const { return _screen->_store ? _screen->_store->nowUs() : 0; }

  // What the row shows, in the language in force: it is applied again
  // only when this differs.
  QByteArray shapeOf() const {
    // Besides the alert itself this covers what can change around it: the section, the delete
    // state, the digits, the language and the time texts. If the digits go from the fallback 5 to
    // 2, the shape differs and the price is formatted anew.
    const v0::AlertInfo& a = _item.alert;
    const QString symbol = QString::fromStdString(a.spec().symbol());
    QByteArray out = QByteArray::fromStdString(a.SerializeAsString());
    out += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7")
               .arg(_item.fired)
               .arg(_item.expired)
               .arg(underWay())
               .arg(_screen->_digitsOf(symbol))
               .arg(textsAt(this).localeName(), AlertsScreen::timeOf(a.fired_us(), now()),
                    AlertsScreen::timeOf(a.spec().expires_us(), now()))
               .toUtf8();
    return out;
  }

  void apply() {
    const AppLocalizations& l = textsAt(this);
    const v0::AlertInfo& a = _item.alert;
    const QString symbol = QString::fromStdString(a.spec().symbol());
    const bool deleting = underWay();
    // A row that does not open loses its edit label and the hand cursor, so it does not announce
    // an action it lacks.
    setAccessibleName(opens() ? l.alertsEditLabel(symbol) : QString());
    if (opens()) {
      setCursor(Qt::PointingHandCursor);
    } else {
      unsetCursor();
    }
    _symbol->setText(neutralisedBidi(symbol));
    const QString condition = conditionText(l, a.spec().condition());
    _condition->setText(condition);
    _condition->setVisible(!condition.isEmpty());
    _price->setText(formatScaledPriceGrouped(a.spec().price(), _screen->_digitsOf(symbol)));
    const auto tag = [](QkTag* t, bool shown, const QString& text) {
      // A hidden tag keeps its old text, and an unchanged text is not set again.
      if (shown && t->spec().text != text) {
        QkTagSpec spec = t->spec();
        spec.text = text;
        t->setSpec(spec);
      }
      t->setVisible(shown);
    };
    tag(_firedTag, _item.fired, l.alertsFiredTag(AlertsScreen::timeOf(a.fired_us(), now())));
    // Fired wins over expired, so the two tags are not shown together.
    tag(_expiredTag, !_item.fired && _item.expired, l.alertsExpiredTag());
    tag(_pushTag, a.spec().push(), l.alertsPushTag());
    tag(_soundTag, a.spec().sound(), l.alertsSoundTag());
    const bool active = !_item.fired && !_item.expired;
    if (active) {
      const int64_t e = a.spec().expires_us();
      // An expiry time of 0 means the alert has no end.
      _expiry->setText(e == 0 ? l.alertsNoExpiry() : l.alertsExpiresLine(AlertsScreen::timeOf(e, now())));
    }
    _expiry->setVisible(active);
    _deleting->setLabel(l.alertsDeleting());
    _deleting->setVisible(deleting);
    _delete->setSemanticLabel(l.alertsDeleteLabel(symbol));
    _delete->setToolTip(l.alertsDeleteLabel(symbol));
    // The opposite of the _deleting view above, so exactly one of the two shows.
    _delete->setVisible(!deleting);
  }

  AlertsScreen* _screen;
  AlertsScreen::RowItem _item;
  QByteArray _shape;
  QkTextView* _symbol = nullptr;
  QkTextView* _condition = nullptr;
  QkTextView* _price = nullptr;
  QkTag* _firedTag = nullptr;
  QkTag* _expiredTag = nullptr;
  QkTag* _pushTag = nullptr;
  QkTag* _soundTag = nullptr;
  QkTextView* _expiry = nullptr;
  QkButton* _deleting = nullptr;
  QkIconButton* _delete = nullptr;
  QkLifetime _life;
};

// Made once: the bar with the title and "New alert", a place for the
// notices above the lists, the three section headings and their rows.
void AlertsScreen::_build() {
  const AppLocalizations& l = textsAt(this);
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("alerts-content"));
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(12, 0, 12, 8);
  _column->setSpacing(4);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 8, 0, 4);
  _title = plain(l.alertsTitle(), QkText::ui(17, {.weight = 600}), QkColorRole::textPrimary, _content);
  qkMarkHeading(_title);
  bar->addWidget(_title);
  bar->addStretch(1);
  _add = new QkButton(l.alertsNew(), QkButtonVariant::primary, _content);
  _add->setObjectName(QStringLiteral("alerts-new"));
  _add->setIcon(QkGlyph::plus);
  _add->setOnPressed(_life.guard([this] { _edit(std::nullopt); }));
  bar->addWidget(_add);
  _column->addLayout(bar);
  _notices = new QVBoxLayout;
  _notices->setContentsMargins(0, 0, 0, 0);
  _notices->setSpacing(4);
  _column->addLayout(_notices);
  // This order, active, expired, fired, is the index order of _headings and _sections, and
  // _rebuild fills its lists in the same order. Changing one place alone would put alerts under
  // the wrong heading.
  const char* keys[] = {"alerts-active-heading", "alerts-expired-heading", "alerts-fired-heading"};
  for (int i = 0; i < 3; ++i) {
    auto* box = new QWidget(_content);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(0, 8, 0, 0);
    auto* heading = plain(QString(), QkText::ui(12, {.weight = 600}), QkColorRole::textSecondary, box);
    heading->setObjectName(QString::fromLatin1(keys[i]));
    bl->addWidget(heading);
    _column->addWidget(box);
    _headings[i] = heading;
    auto* rows = new QkKeyedColumn(_content);
    rows->setSpacing(4);
    _column->addWidget(rows);
    // The factory reads _builtWide when a row is made, so _rebuild has to set it before it hands
    // over the items.
    _sections[i] = std::make_unique<QkKeyedRows<RowItem, AlertRowView, uint64_t>>(
        rows, [this](const RowItem& item, QWidget* parent) { return new AlertRowView(this, item, _builtWide, parent); });
  }
  _column->addStretch(1);
  _scroll->setWidget(_content);
  // In the toolbox the list offers the height at which every alert shows:
  // the title, notices and headings scroll with the rows.
  _fit = new FitWatch(_scroll, [this] {
    FitRows rows;
    double sum = 0;
    for (auto* row : _content->findChildren<AlertRowView*>()) {
      // Hidden rows take no height in the layout, so counting them would make the sum too large.
      if (row->isHidden()) continue;
      rows.heights << row->sizeHint().height();
      sum += rows.heights.back();
    }
    // The lead is all that is not a row, spacing included. With a content height of 500 and three
    // rows of 40, the sum is 120 and the lead 380.
    rows.lead = _content->layout()->sizeHint().height() - sum;
    return rows;
  });
}

// Keeps the notices in rank order although they are made in the order they are first needed. With
// ranks 0 and 3 placed, a notice of rank 2 counts one lower rank and goes in at index 1, between
// them. Hidden notices still hold their place in the layout, so they count too.
void AlertsScreen::_placeNotice(QWidget* notice, int rank, Qt::Alignment alignment) {
  int at = 0;
  for (const auto& [r, w] : _placed)
    if (w && r < rank) ++at;
  _placed.append({rank, notice});
  _notices->insertWidget(at, notice, 0, alignment);
}

// Each notice follows one pattern: made when first needed, then kept and only given new texts,
// shown or hidden. Keeping it means that a button in it holds its focus when the state or the
// language changes.
void AlertsScreen::_applyNotices(PushPermission permission, AlertsPhase phase, bool lists) {
  const AppLocalizations& l = textsAt(this);
  // The retry callbacks below hold this guarded pointer and do nothing once the store is gone.
  QPointer<AlertsStore> store(_store);
  // Push notes, by the push service's permission.
  const bool pushOff = permission == PushPermission::denied;
  if (pushOff && !_pushOff) {
    _openSettings = new QkButton(QString(), QkButtonVariant::outlined);
    _openSettings->setObjectName(QStringLiteral("alerts-open-settings"));
    // The settings button likewise holds a guarded pointer to the push service instead of the
    // screen.
    QPointer<PushService> push(_push);
    _openSettings->setOnPressed([push] {
      if (push) push->openSystemSettings();
    });
    _pushOff = new QkBanner({.title = {}, .tone = QkBannerTone::warning, .actions = {_openSettings}}, _content);
    _pushOff->setObjectName(QStringLiteral("alerts-push-off"));
    _placeNotice(_pushOff, 0);
  }
  if (_pushOff) {
    _pushOff->setText(qkPlainSpans(l.alertsPushOffTitle()), qkPlainSpans(l.alertsPushOffBody()));
    _openSettings->setLabel(l.alertsOpenSettings());
    _pushOff->setVisible(pushOff);
  }
  const bool unsupported = permission == PushPermission::unsupported;
  if (unsupported && !_pushUnsupported) {
    _pushUnsupported = new QkNoticeBox({}, QkGlyph::info, QkSeverity::neutral, _content);
    _pushUnsupported->setObjectName(QStringLiteral("alerts-push-unavailable"));
    _placeNotice(_pushUnsupported, 1);
  }
  if (_pushUnsupported) {
    _pushUnsupported->setMessage(qkPlainSpans(l.alertsPushUnsupported()));
    _pushUnsupported->setVisible(unsupported);
  }

  // The note of the last delete or edit.
  if (_note && !_noteBanner) {
    _noteRetry = new QkButton(QString(), QkButtonVariant::secondary);
    _noteRetry->setObjectName(QStringLiteral("alerts-note-retry"));
    _noteRetry->setOnPressed(_life.guard([this] {
      if (_note && _note->kind == Note::Kind::deleteFailed) {
        // Copied because _delete resets _note, which holds this alert, before it has finished with
        // its argument.
        const v0::AlertInfo alert = _note->alert;
        _delete(alert);
      }
    }));
    _noteDismiss = new QkButton(QString(), QkButtonVariant::quiet);
    _noteDismiss->setObjectName(QStringLiteral("alerts-note-dismiss"));
    _noteDismiss->setOnPressed(_life.guard([this] {
      _note.reset();
      _rebuild();
    }));
    _noteBanner = new QkBanner({.title = {}, .actions = {_noteRetry, _noteDismiss}}, _content);
    _noteBanner->setObjectName(QStringLiteral("alerts-note"));
    _placeNotice(_noteBanner, 2);
  }
  if (_noteBanner) {
    // Without a note the banner is only hidden, and its old texts stay until the next note
    // replaces them.
    if (_note) {
      const bool failed = _note->kind == Note::Kind::deleteFailed;
      _noteBanner->setTone(failed ? QkBannerTone::warning : QkBannerTone::neutral);
      _noteBanner->setText(qkPlainSpans(failed ? l.alertsDeleteFailed() : l.alertsOldRemainsTitle()),
                           qkPlainSpans(failed ? failureText(_note->failure) : l.alertsOldRemainsBody()));
      // Retry repeats a delete, so it is not offered when the note says that the old alert
      // remained after an edit.
      _noteRetry->setVisible(failed);
    }
    _noteRetry->setLabel(l.alertsRetry());
    _noteDismiss->setLabel(l.alertsDismiss());
    _noteBanner->setVisible(bool(_note));
  }

  // The body by the store's phase.
  const bool loading = phase == AlertsPhase::loading;
  if (loading && !_loading) {
    _loading = new QkSkeletonRows(5, QString(), _content);
    _placeNotice(_loading, 3);
  }
  if (_loading) {
    _loading->setSemanticLabel(l.alertsLoading());
    _loading->setVisible(loading);
  }
  // Without a store the phase counts as loading, so the skeleton shows and the failed, empty and
  // stale notices stay away.
  const bool failed = _store && phase == AlertsPhase::failed;
  if (failed && !_failed) {
    _failed = new QkLoadFailed(QString(), QString(), QString(),
                               [store] {
                                 if (store) store->refresh();
                               },
                               _content);
    _failed->setObjectName(QStringLiteral("alerts-failed"));
    _placeNotice(_failed, 4, Qt::AlignTop | Qt::AlignLeft);
  }
  if (_failed) {
    _failed->setTexts(l.alertsLoadFailed(), l.alertsRetry());
    // A failed phase that names no failure is shown as unavailable.
    if (failed) _failed->setMessage(failureText(_store->failure().value_or(AlertsFailure::unavailable)));
    _failed->setVisible(failed);
  }
  const bool loaded = _store && phase == AlertsPhase::loaded;
  const bool empty = loaded && !lists;
  if (empty && !_empty) {
    _empty = new QkEmptyState(l.alertsEmptyTitle(), l.alertsEmptyBody(), {}, _content);
    _empty->setObjectName(QStringLiteral("alerts-empty"));
    _placeNotice(_empty, 5, Qt::AlignTop | Qt::AlignHCenter);
  }
  if (_empty) {
    _empty->setTexts(l.alertsEmptyTitle(), l.alertsEmptyBody());
    _empty->setVisible(empty);
  }
  // A failed refresh is reported only above lists that still show older alerts; with no alerts at
  // all the empty state takes the space.
  const std::optional<AlertsFailure> refresh = loaded && lists ? _store->refreshFailure() : std::nullopt;
  if (refresh && !_stale) {
    _stale = new QkStaleDataHeader(QString(), QString(), QString(),
                                   [store] {
                                     if (store) store->refresh();
                                   },
                                   _content);
    _stale->setObjectName(QStringLiteral("alerts-stale"));
    _placeNotice(_stale, 6);
  }
  if (_stale) {
    if (refresh) _stale->setTexts(l.alertsStaleTitle(), failureText(*refresh), l.alertsRetry());
    _stale->setVisible(bool(refresh));
  }
}

// Brings the whole screen in line with the current state and can be called at any time after
// _build. It keeps no partial result: it reads the lists again and leaves it to the keyed rows to
// find what changed.
void AlertsScreen::_rebuild() {
  const AppLocalizations& l = textsAt(this);
  const bool wide = isWide();
  // Set before the items go in, since new rows take their layout from it and resizeEvent compares
  // against it.
  _builtWide = wide;
  _title->setText(l.alertsTitle());
  _title->setVisible(!wide);
  _add->setLabel(l.alertsNew());

  const PushPermission permission = _push ? _push->value().permission : PushPermission::notAsked;
  const AlertsPhase phase = _store ? _store->phase() : AlertsPhase::loading;
  QList<v0::AlertInfo> active, expired, fired;
  // In other phases the lists stay empty, which clears the rows and hides the headings while a
  // notice takes their place.
  if (phase == AlertsPhase::loaded) {
    // The store's active list still contains alerts past their expiry; they are sorted into their
    // own section here.
    for (const v0::AlertInfo& a : _store->active()) (_store->isExpired(a) ? expired : active) << a;
    fired = _store->firedAlerts();
  }
  _applyNotices(permission, phase, !active.isEmpty() || !expired.isEmpty() || !fired.isEmpty());

  const QList<v0::AlertInfo>* lists3[] = {&active, &expired, &fired};
  const QString headings[] = {l.alertsActiveHeading(int(active.size())), l.alertsExpiredHeading(int(expired.size())),
                              l.alertsFiredHeading(int(fired.size()))};
  for (int i = 0; i < 3; ++i) {
    std::vector<RowItem> items;
    items.reserve(size_t(lists3[i]->size()));
    // The flags come from the list index: 2 is fired and 1 is expired, so an active item has both
    // false.
    for (const v0::AlertInfo& a : *lists3[i]) items.push_back({a, i == 2, i == 1});
    _headings[i]->setText(headings[i]);
    // The parent is the box around the heading; hiding it also removes the 8 above the text.
    _headings[i]->parentWidget()->setVisible(!items.empty());
    // The id as key keeps an alert's row across rebuilds. An alert that moves to another section
    // gets a new row there, as each section keeps its own rows.
    _sections[i]->setItems(items, [](const RowItem& r) { return r.alert.alert_id(); });
  }
  // Reported last, when the notices and rows that decide the height are in place.
  _fit->report();
}

}  // namespace qk
