#include "notifications/notifications_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/public_demo/public_demo.h"
#include "notifications/list_screen_parts.h"
#include "l10n/app_localizations.h"
#include "market/lot_format.h"
#include "market/quote_figures.h"
#include "notifications/notifications_controller.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/result_card.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/shell_texts.h"

namespace qk {

namespace {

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

class KindIcon : public QWidget {
 public:
  KindIcon(char32_t glyph, QkColorRole role, QWidget* parent) : QWidget(parent), _glyph(glyph), _role(role) {
    setFixedSize(20, 20);
  }
  QkColorRole role() const { return _role; }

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
  NotificationRow(std::function<void()> open, QWidget* parent) : QkPressable(parent), _open(std::move(open)) {
    if (_open) setCursor(Qt::PointingHandCursor);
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
  const AppLocalizations& l = shellTexts(place);
  const QkTextStyle numbers = QkText::num(13);
  const QString margin = formatMarginLevelPercent(e.levelBp) + QLatin1Char('%');
  switch (e.kind) {
    case NotificationKind::fill:
    case NotificationKind::closedByBroker:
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

bool showsPrice(const NotificationEntry& e) {
  switch (e.kind) {
    case NotificationKind::fill:
    case NotificationKind::closedByBroker: return !e.symbol.isEmpty();
    case NotificationKind::alert: return true;
    default: return false;
  }
}

}  // namespace

NotificationsScreen::NotificationsScreen(NotificationsController* controller,
                                         std::function<void(const DeepLink&)> openLink,
                                         std::function<int64_t()> nowUs, QWidget* parent)
    : QWidget(parent), _controller(controller), _openLink(std::move(openLink)), _nowUs(std::move(nowUs)) {
  setObjectName(QStringLiteral("notifications-screen"));
  _scroll = fillWithScroll(this, QStringLiteral("notifications-scroll"));
  if (_controller) {
    _listening = connect(_controller, &NotificationsController::changed, this, [this] {
      _markOnce();
      _rebuild();
    });
  }
  qkFollowTexts(this, [this] { _rebuild(); });
  _builtWide = isWide();
  _rebuild();
  _markOnce();
}

NotificationsScreen::~NotificationsScreen() {
  *_alive = false;
  disconnect(_listening);
}

void NotificationsScreen::_markOnce() {
  if (_marked || _marking || !_controller) return;
  if (_controller->phase() != NotificationsPhase::ready) return;
  _marking = true;
  [](QPointer<NotificationsScreen> self, std::shared_ptr<bool> alive, QPointer<NotificationsController> c)
      -> QCoro::Task<void> {
    const QSet<int64_t> ids = co_await c->markAllRead();
    if (!*alive || !self) co_return;
    self->_marking = false;
    self->_marked = ids;
    self->_rebuild();
  }(this, _alive, _controller);
}

void NotificationsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isWide() != _builtWide) _rebuild();
}

QString NotificationsScreen::titleOf(const QWidget* place, const NotificationEntry& e) {
  const AppLocalizations& l = shellTexts(place);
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

QWidget* NotificationsScreen::_row(const NotificationEntry& e, bool wide, QWidget* parent) {
  const QString title = titleOf(this, e);
  const std::optional<DeepLink> link = linkOf(e);
  std::function<void()> open;
  if (link) {
    open = [opener = _openLink, l = *link] {
      if (opener) opener(l);
    };
  }
  auto* row = new NotificationRow(open, parent);
  row->setObjectName(QStringLiteral("notification-") + QString::number(e.id));
  if (link) {
    row->setAccessibleName(shellTexts(this).notificationsOpen(title));
    row->setAccessibleDescription(QStringLiteral("button"));
  }
  const bool warn = e.kind == NotificationKind::marginCall || e.kind == NotificationKind::stopOut;
  auto* icon = new KindIcon(glyphOf(e.kind), warn ? QkColorRole::warning : QkColorRole::textSecondary, row);
  icon->setObjectName(QStringLiteral("notification-icon-") + QString::number(e.id));

  auto* titleLine = new QWidget(row);
  auto* tl = new QHBoxLayout(titleLine);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(6);
  auto* titleView = new QkTextView(title, QkText::ui(13, {.weight = 600}), QkColorRole::textPrimary, titleLine);
  titleView->setObjectName(QStringLiteral("notification-title-") + QString::number(e.id));
  titleView->setMode(QkTextView::Mode::singleLine);
  tl->addWidget(titleView);
  if (_marked && _marked->contains(e.id)) {
    auto* tag = new QkTag(QkTagSpec{.text = shellTexts(this).notificationsNew()}, titleLine);
    tag->setObjectName(QStringLiteral("notification-new-") + QString::number(e.id));
    tl->addWidget(tag);
  }
  tl->addStretch(1);

  auto* bodyLine = new QWidget(row);
  auto* bl = new QHBoxLayout(bodyLine);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(4);
  auto* body = new QkTextView(QString(), QkText::ui(13), QkColorRole::textSecondary, bodyLine);
  body->setObjectName(QStringLiteral("notification-body-") + QString::number(e.id));
  body->setSpans(bodyOf(this, e));
  bl->addWidget(body);
  if (showsPrice(e)) {
    auto* price = new QkTextView(formatScaledPriceGrouped(e.price, e.digits), QkText::num(13),
                                 QkColorRole::textPrimary, bodyLine);
    price->setObjectName(QStringLiteral("notification-price-") + QString::number(e.id));
    price->setMode(QkTextView::Mode::singleLine);
    bl->addWidget(price);
  }
  bl->addStretch(1);

  auto* time = new QkTextView(timeOf(e.createdUs, _nowUs ? _nowUs() : QDateTime::currentMSecsSinceEpoch() * 1000),
                              QkText::num(12), QkColorRole::textSecondary, row);
  time->setObjectName(QStringLiteral("notification-time-") + QString::number(e.id));
  time->setMode(QkTextView::Mode::singleLine);

  if (wide) {
    row->setFixedHeight(36);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(10);
    h->addWidget(icon, 0, Qt::AlignVCenter);
    titleLine->setFixedWidth(220);
    h->addWidget(titleLine, 0, Qt::AlignVCenter);
    h->addWidget(bodyLine, 1, Qt::AlignVCenter);
    h->addWidget(time, 0, Qt::AlignVCenter);
  } else {
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(10);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(titleLine);
    column->addWidget(bodyLine);
    column->addWidget(time);
    h->addLayout(column, 1);
  }
  return row;
}

void NotificationsScreen::_rebuild() {
  const AppLocalizations& l = shellTexts(this);
  const bool wide = isWide();
  _builtWide = wide;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("notifications-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!wide) {
    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("notifications-header-row"));
    header->setMinimumHeight(56);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 0, 16, 0);
    auto* title = new QkTextView(l.notificationsTitle(), QkText::ui(17, {.weight = 600}), QkColorRole::textPrimary,
                                 header);
    title->setAccessibleDescription(QStringLiteral("heading"));
    title->setMode(QkTextView::Mode::singleLine);
    h->addWidget(title, 0, Qt::AlignVCenter);
    const int count = _marked ? int(_marked->size()) : (_controller ? _controller->unreadCount() : 0);
    if (count > 0) {
      auto* tag = new QkTag(QkTagSpec{.text = l.notificationsUnread(count)}, header);
      tag->setObjectName(QStringLiteral("notifications-unread"));
      h->addWidget(tag, 0, Qt::AlignVCenter);
    }
    h->addStretch(1);
    column->addWidget(header);
  }
  const NotificationsPhase phase = _controller ? _controller->phase() : NotificationsPhase::loading;
  if (phase == NotificationsPhase::loading) {
    column->addWidget(new QkSkeletonRows(5, l.notificationsLoading(), content));
  } else if (phase == NotificationsPhase::failed) {
    QPointer<NotificationsController> c(_controller);
    auto* failed = new QkLoadFailed(l.notificationsLoadFailed(), l.notificationsLoadFailedBody(),
                                    l.notificationsRetry(), [c] {
                                      if (c) c->retry();
                                    }, content);
    failed->setObjectName(QStringLiteral("notifications-failed"));
    column->addWidget(failed, 0, Qt::AlignTop | Qt::AlignLeft);
  } else if (_controller->entries().isEmpty()) {
    auto* empty = new QkEmptyState(l.notificationsEmptyTitle(), l.notificationsEmptyBody(), {}, content);
    empty->setObjectName(QStringLiteral("notifications-empty"));
    column->addWidget(empty, 0, Qt::AlignTop | Qt::AlignHCenter);
  } else {
    for (const NotificationEntry& e : _controller->entries()) column->addWidget(_row(e, wide, content));
  }
  column->addStretch(1);
  replaceScrollContent(_scroll, content);
}

}  // namespace qk
