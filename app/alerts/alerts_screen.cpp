#include "alerts/alerts_screen.h"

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
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/toolbox_fit.h"
#include "core/connection/symbol_directory.h"

namespace qk {

namespace {

class AlertRow : public QkPressable {
 public:
  AlertRow(std::function<void()> open, QWidget* parent) : QkPressable(parent), _open(std::move(open)) {}

 protected:
  bool canTap() const override { return bool(_open); }
  void onTap() override {
    if (_open) _open();
  }

 private:
  std::function<void()> _open;
};

QString conditionText(const AppLocalizations& l, v0::AlertSet::Condition c) {
  switch (c) {
    case v0::AlertSet::CONDITION_BID_ABOVE: return l.alertsBidAbove();
    case v0::AlertSet::CONDITION_BID_BELOW: return l.alertsBidBelow();
    case v0::AlertSet::CONDITION_ASK_ABOVE: return l.alertsAskAbove();
    case v0::AlertSet::CONDITION_ASK_BELOW: return l.alertsAskBelow();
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
  _build();
  const auto later = [this] { _update->markDirty(); };
  if (_store) _listeners << connect(_store, &AlertsStore::changed, this, later);
  if (_push) _listeners << connect(_push, &ObservableBase::changed, this, later);
  if (_symbols) _listeners << connect(_symbols, &ObservableBase::changed, this, later);
  qkFollowTexts(this, [this] { _rebuild(); });
  if (_store && _store->phase() != AlertsPhase::loading) _store->refresh();
  if (_push) _push->recheck();
  _rebuild();
}

AlertsScreen::~AlertsScreen() {
  *_alive = false;
  for (const auto& l : _listeners) disconnect(l);
}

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
  return 5;
}

QString AlertsScreen::timeOf(int64_t us, int64_t nowUs) { return localTimeOrDate(us, nowUs); }

QString AlertsScreen::failureText(AlertsFailure f) const { return alertsFailureText(this, f, false); }

void AlertsScreen::_delete(const v0::AlertInfo& alert) {
  if (_deleting.contains(alert.alert_id()) || !_store) return;
  _deleting.insert(alert.alert_id());
  _note.reset();
  _rebuild();
  [](QPointer<AlertsScreen> self, std::shared_ptr<bool> alive, QPointer<AlertsStore> store,
     v0::AlertInfo alert) -> QCoro::Task<void> {
    std::optional<Note> note;
    try {
      co_await store->deleteAlert(alert);
    } catch (const AlertsException& e) {
      note = Note{Note::Kind::deleteFailed, e.failure(), alert};
    } catch (const std::exception&) {
      note = Note{Note::Kind::deleteFailed, AlertsFailure::unavailable, alert};
    }
    if (!*alive || !self) co_return;
    self->_deleting.remove(alert.alert_id());
    self->_note = note;
    self->_rebuild();
  }(this, _alive, _store, alert);
}

void AlertsScreen::_edit(std::optional<v0::AlertInfo> alert) {
  if (!_store) return;
  [](QPointer<AlertsScreen> self, std::shared_ptr<bool> alive, std::optional<v0::AlertInfo> alert,
     std::optional<QString> preselected) -> QCoro::Task<void> {
    PushService* push = self->_push;
    AlertsStore* store = self->_store;
    std::vector<v0::SymbolBrief> symbols = self->_symbolList();
    auto editing = showAlertEditor(self, alert, preselected, push, store, std::move(symbols));
    const AlertEditorResult result = co_await std::move(editing);
    if (!*alive || !self) co_return;
    if (result == AlertEditorResult::savedOldRemains) {
      self->_note = Note{Note::Kind::oldRemains, AlertsFailure::unavailable, {}};
    } else {
      self->_note.reset();
    }
    self->_rebuild();
  }(this, _alive, std::move(alert), _preselected ? _preselected() : std::nullopt);
}

// One alert, kept by its id: its content is made again only when what it
// shows differs, so a press on an unchanged row survives any other change.
class AlertRowView : public QWidget {
 public:
  AlertRowView(AlertsScreen* screen, const AlertsScreen::RowItem& item, QWidget* parent)
      : QWidget(parent), _screen(screen) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    set(item);
  }
  void set(const AlertsScreen::RowItem& item) {
    const QByteArray shape = _screen->_shapeOf(item);
    if (_inner && shape == _shape) return;
    _shape = shape;
    QWidget* fresh = _screen->_row(item.alert, item.fired, item.expired, _screen->_builtWide, this);
    if (_inner) {
      _inner->hide();
      layout()->removeWidget(_inner);
      // Out of the tree at once, so lookups by name find the new content.
      _inner->setParent(nullptr);
      _inner->deleteLater();
    }
    _inner = fresh;
    layout()->addWidget(fresh);
  }

 private:
  AlertsScreen* _screen;
  QByteArray _shape;
  QPointer<QWidget> _inner;
};

QByteArray AlertsScreen::_shapeOf(const RowItem& item) const {
  const v0::AlertInfo& a = item.alert;
  const int64_t now = _store ? _store->nowUs() : 0;
  QByteArray out = QByteArray::fromStdString(a.SerializeAsString());
  const QString symbol = QString::fromStdString(a.spec().symbol());
  out += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8")
             .arg(item.fired)
             .arg(item.expired)
             .arg(_deleting.contains(a.alert_id()))
             .arg(_builtWide)
             .arg(_digitsOf(symbol))
             .arg(textsAt(this).localeName(), timeOf(a.fired_us(), now), timeOf(a.spec().expires_us(), now))
             .toUtf8();
  return out;
}

QWidget* AlertsScreen::_row(const v0::AlertInfo& a, bool fired, bool expired, bool wide, QWidget* parent) {
  const AppLocalizations& l = textsAt(this);
  const QString id = QString::number(a.alert_id());
  const QString symbol = QString::fromStdString(a.spec().symbol());
  const bool underWay = _deleting.contains(a.alert_id());
  std::function<void()> open;
  if (!fired && !underWay) {
    QPointer<AlertsScreen> self(this);
    open = [self, a] {
      if (self) self->_edit(a);
    };
  }
  auto* row = new AlertRow(open, parent);
  row->setObjectName(QStringLiteral("alert-") + id);
  if (open) {
    row->setAccessibleName(l.alertsEditLabel(symbol));
    row->setCursor(Qt::PointingHandCursor);
  }
  const int64_t now = _store ? _store->nowUs() : 0;

  auto* symbolView = plain(symbol, QkText::ui(13, {.weight = 600}), QkColorRole::textPrimary, row);
  symbolView->setObjectName(QStringLiteral("alert-symbol-") + id);
  auto* conditionLine = new QWidget(row);
  auto* cl = new QHBoxLayout(conditionLine);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(4);
  const QString condition = conditionText(l, a.spec().condition());
  if (!condition.isEmpty()) cl->addWidget(plain(condition, QkText::ui(13), QkColorRole::textSecondary, conditionLine));
  auto* price = plain(formatScaledPriceGrouped(a.spec().price(), _digitsOf(symbol)), QkText::num(13),
                      QkColorRole::textPrimary, conditionLine);
  price->setObjectName(QStringLiteral("alert-price-") + id);
  cl->addWidget(price);
  cl->addStretch(1);

  auto* tags = new QWidget(row);
  auto* tl = new QHBoxLayout(tags);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(4);
  const auto addTag = [&](const QString& text, const QString& key) {
    auto* tag = new QkTag(QkTagSpec{.text = text}, tags);
    tag->setObjectName(key);
    tl->addWidget(tag);
  };
  if (fired) {
    addTag(l.alertsFiredTag(timeOf(a.fired_us(), now)), QStringLiteral("alert-fired-") + id);
  } else if (expired) {
    addTag(l.alertsExpiredTag(), QStringLiteral("alert-expired-") + id);
  }
  if (a.spec().push()) addTag(l.alertsPushTag(), QStringLiteral("alert-push-") + id);
  if (a.spec().sound()) addTag(l.alertsSoundTag(), QStringLiteral("alert-sound-") + id);
  tl->addStretch(1);

  QkTextView* expiry = nullptr;
  if (!fired && !expired) {
    const int64_t e = a.spec().expires_us();
    expiry = plain(e == 0 ? l.alertsNoExpiry() : l.alertsExpiresLine(timeOf(e, now)), QkText::ui(12),
                   QkColorRole::textSecondary, row);
    expiry->setObjectName(QStringLiteral("alert-expiry-") + id);
  }

  QWidget* control = nullptr;
  if (underWay) {
    auto* b = new QkButton(l.alertsDeleting(), QkButtonVariant::ghost, row);
    b->setObjectName(QStringLiteral("alert-deleting-") + id);
    control = b;
  } else {
    auto* b = new QkIconButton(QkGlyph::close, l.alertsDeleteLabel(symbol), row);
    b->setObjectName(QStringLiteral("alert-delete-") + id);
    b->setToolTip(l.alertsDeleteLabel(symbol));
    const int side = wide ? 28 : 44;
    b->setFixedSize(side, side);
    QPointer<AlertsScreen> self(this);
    b->setOnPressed([self, a] {
      if (self) self->_delete(a);
    });
    control = b;
  }

  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(4, 4, 0, 4);
  h->setSpacing(10);
  if (wide) {
    symbolView->setFixedWidth(110);
    h->addWidget(symbolView);
    h->addWidget(conditionLine, 1);
    h->addWidget(tags);
    if (expiry) h->addWidget(expiry);
  } else {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(symbolView);
    top->addWidget(tags, 1);
    column->addLayout(top);
    column->addWidget(conditionLine);
    if (expiry) column->addWidget(expiry);
    h->addLayout(column, 1);
  }
  h->addWidget(control, 0, Qt::AlignVCenter);
  return row;
}

// Made once: the bar with the title and "New alert", a place for the
// notices above the lists, the three section headings and their rows.
void AlertsScreen::_build() {
  const AppLocalizations& l = textsAt(this);
  QPointer<AlertsScreen> self(this);
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("alerts-content"));
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(12, 0, 12, 8);
  _column->setSpacing(4);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 8, 0, 4);
  _title = plain(l.alertsTitle(), QkText::ui(17, {.weight = 600}), QkColorRole::textPrimary, _content);
  _title->setAccessibleDescription(QStringLiteral("heading"));
  bar->addWidget(_title);
  bar->addStretch(1);
  _add = new QkButton(l.alertsNew(), QkButtonVariant::primary, _content);
  _add->setObjectName(QStringLiteral("alerts-new"));
  _add->setIcon(QkGlyph::plus);
  _add->setOnPressed([self] {
    if (self) self->_edit(std::nullopt);
  });
  bar->addWidget(_add);
  _column->addLayout(bar);
  _notices = new QVBoxLayout;
  _notices->setContentsMargins(0, 0, 0, 0);
  _notices->setSpacing(4);
  _column->addLayout(_notices);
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
    _sections[i] = std::make_unique<QkKeyedRows<RowItem, AlertRowView, uint64_t>>(
        rows, [this](const RowItem& item, QWidget* parent) { return new AlertRowView(this, item, parent); });
  }
  _column->addStretch(1);
  _scroll->setWidget(_content);
  // In the toolbox the list offers the height at which every alert shows:
  // the title, notices and headings scroll with the rows.
  _fit = new FitWatch(_scroll, [this] {
    FitRows rows;
    double sum = 0;
    for (auto* row : _content->findChildren<AlertRowView*>()) {
      if (row->isHidden()) continue;
      rows.heights << row->sizeHint().height();
      sum += rows.heights.back();
    }
    rows.lead = _content->layout()->sizeHint().height() - sum;
    return rows;
  });
}

// The notices above the lists, made again only when what they say differs.
QWidget* AlertsScreen::_makeNotices(PushPermission permission, AlertsPhase phase) {
  const AppLocalizations& l = textsAt(this);
  QPointer<AlertsScreen> self(this);
  auto* box = new QWidget(_content);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  if (permission == PushPermission::denied) {
    auto* open = new QkButton(l.alertsOpenSettings(), QkButtonVariant::outlined);
    open->setObjectName(QStringLiteral("alerts-open-settings"));
    QPointer<PushService> push(_push);
    open->setOnPressed([push] {
      if (push) push->openSystemSettings();
    });
    auto* banner = new QkBanner({.title = qkPlainSpans(l.alertsPushOffTitle()),
                                 .body = qkPlainSpans(l.alertsPushOffBody()),
                                 .tone = QkBannerTone::warning,
                                 .actions = {open}},
                                box);
    banner->setObjectName(QStringLiteral("alerts-push-off"));
    column->addWidget(banner);
  } else if (permission == PushPermission::unsupported) {
    auto* note = new QkNoticeBox(qkPlainSpans(l.alertsPushUnsupported()), QkGlyph::info, QkSeverity::neutral, box);
    note->setObjectName(QStringLiteral("alerts-push-unavailable"));
    column->addWidget(note);
  }
  if (_note) {
    QList<QWidget*> actions;
    if (_note->kind == Note::Kind::deleteFailed) {
      auto* retry = new QkButton(l.alertsRetry(), QkButtonVariant::secondary);
      retry->setObjectName(QStringLiteral("alerts-note-retry"));
      const v0::AlertInfo alert = _note->alert;
      retry->setOnPressed([self, alert] {
        if (self) self->_delete(alert);
      });
      actions << retry;
    }
    auto* dismiss = new QkButton(l.alertsDismiss(), QkButtonVariant::quiet);
    dismiss->setObjectName(QStringLiteral("alerts-note-dismiss"));
    dismiss->setOnPressed([self] {
      if (!self) return;
      self->_note.reset();
      self->_rebuild();
    });
    actions << dismiss;
    const bool failed = _note->kind == Note::Kind::deleteFailed;
    auto* banner = new QkBanner(
        {.title = qkPlainSpans(failed ? l.alertsDeleteFailed() : l.alertsOldRemainsTitle()),
         .body = qkPlainSpans(failed ? failureText(_note->failure) : l.alertsOldRemainsBody()),
         .tone = failed ? QkBannerTone::warning : QkBannerTone::neutral,
         .actions = actions},
        box);
    banner->setObjectName(QStringLiteral("alerts-note"));
    column->addWidget(banner);
  }
  QPointer<AlertsStore> store(_store);
  if (phase == AlertsPhase::loading) {
    column->addWidget(new QkSkeletonRows(5, l.alertsLoading(), box));
  } else if (phase == AlertsPhase::failed) {
    auto* failed = new QkLoadFailed(l.alertsLoadFailed(),
                                    failureText(_store->failure().value_or(AlertsFailure::unavailable)), l.alertsRetry(),
                                    [store] {
                                      if (store) store->refresh();
                                    },
                                    box);
    failed->setObjectName(QStringLiteral("alerts-failed"));
    column->addWidget(failed, 0, Qt::AlignTop | Qt::AlignLeft);
  } else if (_store->active().isEmpty() && _store->firedAlerts().isEmpty()) {
    auto* empty = new QkEmptyState(l.alertsEmptyTitle(), l.alertsEmptyBody(), {}, box);
    empty->setObjectName(QStringLiteral("alerts-empty"));
    column->addWidget(empty, 0, Qt::AlignTop | Qt::AlignHCenter);
  } else if (const auto failure = _store->refreshFailure()) {
    auto* stale = new QkStaleDataHeader(l.alertsStaleTitle(), failureText(*failure), l.alertsRetry(), [store] {
      if (store) store->refresh();
    }, box);
    stale->setObjectName(QStringLiteral("alerts-stale"));
    column->addWidget(stale);
  }
  return box;
}

void AlertsScreen::_rebuild() {
  const AppLocalizations& l = textsAt(this);
  const bool wide = isWide();
  _builtWide = wide;
  _title->setText(l.alertsTitle());
  _title->setVisible(!wide);
  _add->setLabel(l.alertsNew());

  const PushPermission permission = _push ? _push->value().permission : PushPermission::notAsked;
  const AlertsPhase phase = _store ? _store->phase() : AlertsPhase::loading;
  QList<v0::AlertInfo> active, expired, fired;
  if (phase == AlertsPhase::loaded) {
    for (const v0::AlertInfo& a : _store->active()) (_store->isExpired(a) ? expired : active) << a;
    fired = _store->firedAlerts();
  }
  // The notices: made again only when what they show differs.
  const bool lists = !active.isEmpty() || !expired.isEmpty() || !fired.isEmpty();
  QString noticesShape = QStringLiteral("%1|%2|%3|").arg(int(permission)).arg(int(phase)).arg(lists) + l.localeName();
  if (_note)
    noticesShape += QStringLiteral("|note %1 %2 %3")
                        .arg(int(_note->kind))
                        .arg(int(_note->failure))
                        .arg(_note->alert.alert_id());
  if (_store && _store->refreshFailure()) noticesShape += QStringLiteral("|stale %1").arg(int(*_store->refreshFailure()));
  if (_store && phase == AlertsPhase::failed)
    noticesShape += QStringLiteral("|failed %1").arg(int(_store->failure().value_or(AlertsFailure::unavailable)));
  if (!_noticesBox || noticesShape != _noticesShape) {
    _noticesShape = noticesShape;
    QWidget* fresh = _makeNotices(permission, phase);
    if (_noticesBox) {
      _noticesBox->hide();
      _notices->removeWidget(_noticesBox);
      _noticesBox->setParent(nullptr);
      _noticesBox->deleteLater();
    }
    _noticesBox = fresh;
    _notices->addWidget(fresh);
  }

  const QList<v0::AlertInfo>* lists3[] = {&active, &expired, &fired};
  const QString headings[] = {l.alertsActiveHeading(int(active.size())), l.alertsExpiredHeading(int(expired.size())),
                              l.alertsFiredHeading(int(fired.size()))};
  for (int i = 0; i < 3; ++i) {
    std::vector<RowItem> items;
    items.reserve(size_t(lists3[i]->size()));
    for (const v0::AlertInfo& a : *lists3[i]) items.push_back({a, i == 2, i == 1});
    _headings[i]->setText(headings[i]);
    _headings[i]->parentWidget()->setVisible(!items.empty());
    _sections[i]->setItems(items, [](const RowItem& r) { return r.alert.alert_id(); });
  }
  _fit->report();
}

}  // namespace qk
