#include "alerts/alerts_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "alerts/alert_editor.h"
#include "alerts/alerts_store.h"
#include "core/push_service.h"
#include "notifications/list_screen_parts.h"
#include "l10n/app_localizations.h"
#include "market/quote_figures.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/shell_texts.h"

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
  const auto later = [this] {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
      _rebuildQueued = false;
      _rebuild();
    });
  };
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
  if (isWide() != _builtWide) _rebuild();
}

std::vector<v0::SymbolBrief> AlertsScreen::_symbolList() const {
  if (!_symbols || !_symbols->value()) return {};
  return *_symbols->value();
}

int AlertsScreen::_digitsOf(const QString& symbol) const {
  if (_symbols && _symbols->value()) {
    for (const auto& s : *_symbols->value()) {
      if (QString::fromStdString(s.name()) == symbol) return s.digits();
    }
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

QWidget* AlertsScreen::_row(const v0::AlertInfo& a, bool fired, bool expired, bool wide, QWidget* parent) {
  const AppLocalizations& l = shellTexts(this);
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

void AlertsScreen::_rebuild() {
  const AppLocalizations& l = shellTexts(this);
  const bool wide = isWide();
  _builtWide = wide;
  QPointer<AlertsScreen> self(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("alerts-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 0, 12, 8);
  column->setSpacing(4);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 8, 0, 4);
  if (!wide) {
    auto* title = plain(l.alertsTitle(), QkText::ui(17, {.weight = 600}), QkColorRole::textPrimary, content);
    title->setAccessibleDescription(QStringLiteral("heading"));
    bar->addWidget(title);
  }
  bar->addStretch(1);
  auto* add = new QkButton(l.alertsNew(), QkButtonVariant::primary, content);
  add->setObjectName(QStringLiteral("alerts-new"));
  add->setIcon(QkGlyph::plus);
  add->setOnPressed([self] {
    if (self) self->_edit(std::nullopt);
  });
  bar->addWidget(add);
  column->addLayout(bar);

  const PushPermission permission = _push ? _push->value().permission : PushPermission::notAsked;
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
                                content);
    banner->setObjectName(QStringLiteral("alerts-push-off"));
    column->addWidget(banner);
  } else if (permission == PushPermission::unsupported) {
    auto* note = new QkNoticeBox(qkPlainSpans(l.alertsPushUnsupported()), QkGlyph::info, QkSeverity::neutral, content);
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
        content);
    banner->setObjectName(QStringLiteral("alerts-note"));
    column->addWidget(banner);
  }

  const AlertsPhase phase = _store ? _store->phase() : AlertsPhase::loading;
  QPointer<AlertsStore> store(_store);
  if (phase == AlertsPhase::loading) {
    column->addWidget(new QkSkeletonRows(5, l.alertsLoading(), content));
  } else if (phase == AlertsPhase::failed) {
    auto* failed = new QkLoadFailed(l.alertsLoadFailed(), failureText(_store->failure().value_or(AlertsFailure::unavailable)),
                                    l.alertsRetry(), [store] {
                                      if (store) store->refresh();
                                    }, content);
    failed->setObjectName(QStringLiteral("alerts-failed"));
    column->addWidget(failed, 0, Qt::AlignTop | Qt::AlignLeft);
  } else {
    QList<v0::AlertInfo> active, expired;
    for (const v0::AlertInfo& a : _store->active()) (_store->isExpired(a) ? expired : active) << a;
    const QList<v0::AlertInfo> fired = _store->firedAlerts();
    if (active.isEmpty() && expired.isEmpty() && fired.isEmpty()) {
      auto* empty = new QkEmptyState(l.alertsEmptyTitle(), l.alertsEmptyBody(), {}, content);
      empty->setObjectName(QStringLiteral("alerts-empty"));
      column->addWidget(empty, 0, Qt::AlignTop | Qt::AlignHCenter);
    } else {
      if (const auto failure = _store->refreshFailure()) {
        auto* stale = new QkStaleDataHeader(l.alertsStaleTitle(), failureText(*failure), l.alertsRetry(), [store] {
          if (store) store->refresh();
        }, content);
        stale->setObjectName(QStringLiteral("alerts-stale"));
        column->addWidget(stale);
      }
      const auto section = [&](const QList<v0::AlertInfo>& list, const QString& heading, const QString& key,
                               bool isFired, bool isExpired) {
        if (list.isEmpty()) return;
        auto* h = plain(heading, QkText::ui(12, {.weight = 600}), QkColorRole::textSecondary, content);
        h->setObjectName(key);
        column->addSpacing(8);
        column->addWidget(h);
        for (const auto& a : list) column->addWidget(_row(a, isFired, isExpired, wide, content));
      };
      section(active, l.alertsActiveHeading(int(active.size())), QStringLiteral("alerts-active-heading"), false, false);
      section(expired, l.alertsExpiredHeading(int(expired.size())), QStringLiteral("alerts-expired-heading"), false,
              true);
      section(fired, l.alertsFiredHeading(int(fired.size())), QStringLiteral("alerts-fired-heading"), true, false);
    }
  }
  column->addStretch(1);
  replaceScrollContent(_scroll, content);
}

}  // namespace qk
