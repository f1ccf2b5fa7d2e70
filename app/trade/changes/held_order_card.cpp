#include "trade/changes/held_order_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations_lookup.h"
#include "market/lot_format.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/changes/change_texts.h"
#include "trade/changes/modify_parts.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {

QString refusal(const AppLocalizations& l, const HeldRequest& r, bool demo) {
  const OutboxEntry& e = r.entry;
  if (!e.result) {
    if (e.errorCode) return gatewayErrorSentence(l, *e.errorCode, e.errorMessage.value_or(QString()));
    return zhOr(l, "The order was rejected for an unknown reason.", "訂單因未知原因被拒絕。");
  }
  const v0::RejectCode code = e.result->reject_code();
  if (code == v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED) return zhOr(l, "Too late: the price expired.", "已逾時：該價格已失效。");
  if (code != v0::REJECT_CODE_NONE) return rejectCodeSentence(l, code, demo);
  if (r.kind == HeldRequestKind::cancel) {
    return zhOr(l, "This order is no longer waiting for the dealer.", "此訂單已不再等待交易員處理。");
  }
  return zhOr(l, "This order is no longer waiting for your answer.", "此訂單已不再等待您的回覆。");
}

bool isFillResult(const HeldOrder& o) {
  if (!o.result) return false;
  const auto s = o.result->status;
  return s == v0::ORDER_STATUS_FILLED || s == v0::ORDER_STATUS_PARTIAL ||
         (s == v0::ORDER_STATUS_CANCELLED && o.result->filledVolume > 0);
}

// The compact row of a hidden card: one button that shows the card again.
class HeldChip : public QWidget {
 public:
  HeldChip(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    setAccessibleName(QStringLiteral("button"));
  }
  void press() { if (_onTap) _onTap(); }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override { press(); }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = width() - 16, cy = height() / 2.0;
    p.setPen(QPen(QColor::fromRgba(t.textSecondary), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(cx - 4, cy - 2), QPointF(cx, cy + 2), QPointF(cx + 4, cy - 2)});
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

QString heldOrderWhat(const AppLocalizations& l, const HeldOrder& o) {
  if (o.described()) {
    const QString side = o.side == v0::SIDE_SELL ? zhOr(l, "Sell", "賣出") : zhOr(l, "Buy", "買入");
    return o.symbol + QStringLiteral(" ") + side + QStringLiteral(" ") + formatLots(o.volumeUnits);
  }
  return isZhHant(l) ? QString::fromUtf8("訂單 #") + QString::number(o.orderId) + QString::fromUtf8("：此裝置沒有詳細資料")
                     : QStringLiteral("Order #") + QString::number(o.orderId) + QStringLiteral(": details not on this device");
}

std::optional<QString> heldResultText(const AppLocalizations& l, const HeldOrder& o, bool demo) {
  if (!o.result) return std::nullopt;
  const HeldResult& r = *o.result;
  if (r.status == v0::ORDER_STATUS_REJECTED) return rejectCodeSentence(l, r.rejectCode, demo);
  if (r.status == v0::ORDER_STATUS_CANCELLED && r.filledVolume == 0) return zhOr(l, "Order cancelled.", "訂單已取消。");
  const bool zh = isZhHant(l);
  if (o.described()) {
    const QString lots = formatLots(r.filledVolume);
    const QString price = o.digits ? formatScaledPrice(r.fillPrice, int(*o.digits)) : QStringLiteral("\u2014");
    const bool sell = o.side == v0::SIDE_SELL;
    if (zh) {
      return QString::fromUtf8(sell ? "已賣出 " : "已買入 ") + lots + QString::fromUtf8(" 手 ") + o.symbol +
             QString::fromUtf8("，價格 ") + price;
    }
    return QString::fromUtf8(sell ? "Sold " : "Bought ") + lots + QStringLiteral(" ") + o.symbol +
           QStringLiteral(" at ") + price;
  }
  if (r.status == v0::ORDER_STATUS_FILLED) {
    return zh ? QString::fromUtf8("訂單 #") + QString::number(o.orderId) + QString::fromUtf8(" 已成交。")
              : QStringLiteral("Order #") + QString::number(o.orderId) + QStringLiteral(" was filled.");
  }
  return std::nullopt;
}

std::optional<QString> heldNoteText(const AppLocalizations& l, const HeldCard& c, bool demo) {
  if (c.writeFailed) {
    return zhOr(l, "Could not save the request. Nothing was sent. Try again.", "無法儲存請求，沒有發送任何內容。請重試。");
  }
  if (!c.request) return std::nullopt;
  const OutboxEntry& e = c.request->entry;
  if (e.state == OutboxState::unknown && e.errorCode) {
    return gatewayErrorSentence(l, *e.errorCode, e.errorMessage.value_or(QString()));
  }
  switch (c.request->display) {
    case OutboxDisplay::sending: return zhOr(l, "Sending…", "正在發送…");
    case OutboxDisplay::checking: return zhOr(l, "Checking request status…", "正在查詢請求狀態…");
    case OutboxDisplay::statusUnknown: return zhOr(l, "No answer to your request yet.", "尚未收到您請求的回覆。");
    case OutboxDisplay::pendingConfirmation:
    case OutboxDisplay::confirmed: return zhOr(l, "Waiting for the result.", "等待結果。");
    case OutboxDisplay::rejected: return refusal(l, *c.request, demo);
  }
  return std::nullopt;
}

// ---- the card ----

HeldOrderCard::HeldOrderCard(HeldOrderCardInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("held-order-card-%1").arg(_in.card.order.orderId));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  _syncTicker();
  _build();
  qkFollowTexts(this, [this] { _build(); });
}

HeldOrderCard::~HeldOrderCard() = default;

void HeldOrderCard::setCard(const HeldCard& card) {
  _in.card = card;
  _syncTicker();
  _build();
}

QString HeldOrderCard::_t(const char* en, const char* zh) const {
  return zhOr(orderEntryTexts(this), en, zh);
}

int64_t HeldOrderCard::deadlineUs() const {
  switch (_in.card.order.phase) {
    case HeldPhase::waiting: return _in.card.order.decideByUs;
    case HeldPhase::requoted: return _in.card.order.answerByUs;
    default: return 0;
  }
}

std::optional<int64_t> HeldOrderCard::secondsLeft() const {
  const int64_t deadline = deadlineUs();
  if (deadline == 0 || !_in.nowUs) return std::nullopt;
  const auto now = _in.nowUs();
  if (!now) return std::nullopt;
  const int64_t d = deadline - *now;
  if (d <= 0) return 0;
  return (d + 999'999) / 1'000'000;
}

bool HeldOrderCard::atZero() const {
  const auto s = secondsLeft();
  return s && *s == 0;
}

bool HeldOrderCard::ticking() const { return _ticker && _ticker->isActive(); }

void HeldOrderCard::_syncTicker() {
  if (deadlineUs() == 0) {
    _ticker.reset();
    return;
  }
  if (_ticker && _ticker->isActive()) return;
  Clock& clock = _in.clock ? *_in.clock : Clock::system();
  _ticker = clock.createTimer(this);
  _ticker->setSingleShot(false);
  connect(_ticker.get(), &Timer::timeout, this, [this] {
    if (isVisible() || !parentWidget() || parentWidget()->isVisible()) _build();
  });
  _ticker->start(std::chrono::seconds(1));
}

std::optional<QString> HeldOrderCard::_status() const {
  const bool demo = PublicDemoScope::isOn(this);
  if (auto note = heldNoteText(orderEntryTexts(this), _in.card, demo)) return note;
  const auto s = secondsLeft();
  if (!s) return std::nullopt;
  if (*s == 0) return _t("Waiting for the result.", "等待結果。");
  if (_in.card.order.phase == HeldPhase::requoted) {
    return isZhHant(orderEntryTexts(this)) ? QString::fromUtf8("您有 %1 秒時間回覆。").arg(*s)
                                           : QStringLiteral("You have %1 s to answer.").arg(*s);
  }
  return isZhHant(orderEntryTexts(this)) ? QString::fromUtf8("交易員有 %1 秒時間決定。").arg(*s)
                                         : QStringLiteral("The dealer has %1 s to decide.").arg(*s);
}

QString HeldOrderCard::statusText() const { return _statusShown; }

void HeldOrderCard::_answer(const std::function<void()>& action) {
  if (atZero()) {
    _build();
    return;
  }
  if (action) action();
}

void HeldOrderCard::_build() {
  retireWidget(_content);
  const HeldCard& c = _in.card;
  const HeldOrder& o = c.order;
  const QString id = QString::number(o.orderId);
  const AppLocalizations& l = orderEntryTexts(this);
  const auto status = _status();
  _statusShown = status.value_or(QString());
  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto text = [&](const QString& key, const QString& t, const QkTextStyle& style, QkColorRole role, QWidget* parent) {
    auto* v = new QkTextView(t, style, role, parent);  // outside text: drawn as plain text
    v->setObjectName(key + id);
    return v;
  };

  if (c.hidden) {
    auto* chip = new HeldChip(_in.onShow, _content);
    chip->setObjectName(QStringLiteral("held-order-chip-") + id);
    auto* h = new QHBoxLayout(chip);
    h->setContentsMargins(14, 6, 30, 6);
    h->setSpacing(10);
    h->addWidget(text(QStringLiteral("held-order-chip-text-"), _t("Waiting for dealer", "等候交易員"),
                      QkText::ui(13, {.weight = 700}), QkColorRole::textPrimary, chip));
    if (status) h->addWidget(text(QStringLiteral("held-order-status-"), *status, QkText::ui(12),
                                  QkColorRole::textSecondary, chip));
    h->addStretch(1);
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(chip);
    _content->show();
    update();
    return;
  }

  const bool wide = width() >= 560;
  auto* texts = new QWidget(_content);
  auto* tcol = new QVBoxLayout(texts);
  tcol->setContentsMargins(0, 0, 0, 0);
  tcol->setSpacing(3);
  QString headline;
  switch (o.phase) {
    case HeldPhase::waiting: headline = _t("Waiting for the dealer", "等待交易員處理"); break;
    case HeldPhase::requoted: headline = _t("New price offered", "已提供新價格"); break;
    case HeldPhase::routed: headline = _t("Pending confirmation", "等待確認"); break;
    case HeldPhase::ended: headline = heldResultText(l, o, PublicDemoScope::isOn(this)).value_or(QString()); break;
  }
  tcol->addWidget(text(QStringLiteral("held-order-headline-"), headline, QkText::ui(13, {.weight = 700}),
                       QkColorRole::textPrimary, texts));
  if (!(o.phase == HeldPhase::ended && isFillResult(o))) {
    tcol->addWidget(text(QStringLiteral("held-order-what-"), heldOrderWhat(l, o), QkText::ui(12),
                         QkColorRole::textSecondary, texts));
  }
  if (o.phase == HeldPhase::requoted) {
    const QString price = o.canShowPrice()
                              ? _t("New price: ", "新價格：") + formatScaledPrice(o.dealerPrice, int(*o.digits))
                              : _t("This device cannot show the new price.", "此裝置無法顯示新價格。");
    tcol->addWidget(text(QStringLiteral("held-order-price-"), price, QkText::ui(13, {.weight = 700}),
                         QkColorRole::textPrimary, texts));
  }
  if (status) {
    tcol->addWidget(text(QStringLiteral("held-order-status-"), *status, QkText::ui(12), QkColorRole::textSecondary,
                         texts));
  }

  auto* buttons = new QWidget(_content);
  auto* brow = new QHBoxLayout(buttons);
  brow->setContentsMargins(0, 0, 0, 0);
  brow->setSpacing(8);
  auto button = [&](const QString& key, const QString& label, QkButtonVariant variant, std::function<void()> action) {
    auto* b = new QkButton(label, variant, buttons);
    b->setObjectName(key + id);
    b->setHeight(32);
    b->setOnPressed(std::move(action));
    brow->addWidget(b);
    return b;
  };
  const bool canAct = c.canAct();
  if (o.phase == HeldPhase::waiting) {
    button(QStringLiteral("held-order-cancel-"), _t("Cancel", "取消"), QkButtonVariant::outlined,
           canAct ? _in.onCancel : std::function<void()>());
  } else if (o.phase == HeldPhase::requoted) {
    const bool enabled = canAct && !atZero();
    if (o.canShowPrice()) {
      button(QStringLiteral("held-order-accept-"), _t("Accept", "接受"), QkButtonVariant::primary,
             enabled ? std::function<void()>([this] { _answer(_in.onAccept); }) : std::function<void()>());
    }
    button(QStringLiteral("held-order-decline-"), _t("Decline", "不接受"), QkButtonVariant::outlined,
           enabled ? std::function<void()>([this] { _answer(_in.onDecline); }) : std::function<void()>());
  }
  auto* hide = button(QStringLiteral("held-order-hide-"), _t("Hide", "隱藏"), QkButtonVariant::quiet, _in.onHide);
  hide->setToolTip(_t("Hides this card. It does not cancel the order.", "隱藏此卡片，不會取消訂單。"));
  hide->setSemanticLabel(hide->toolTip());

  if (wide) {
    auto* row = new QHBoxLayout(_content);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(texts, 1);
    row->addWidget(buttons, 0, Qt::AlignRight | Qt::AlignVCenter);
  } else {
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(14, 10, 12, 10);
    col->setSpacing(6);
    col->addWidget(texts);
    col->addWidget(buttons, 0, Qt::AlignLeft);
  }
  _content->show();
  update();
}

void HeldOrderCard::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(t.surfaceRaised));
  QRgb edge = t.accent;
  if (!_in.card.hidden) {
    if (_in.card.order.phase == HeldPhase::requoted) edge = t.warning;
    else if (_in.card.order.phase == HeldPhase::ended) edge = t.borderStrong;
  }
  p.fillRect(QRect(0, 0, 3, height()), QColor::fromRgba(edge));
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(t.divider));
}

// ---- the stack ----

HeldOrderCards::HeldOrderCards(HeldOrdersStore& store, Clock* clock, QWidget* parent)
    : QWidget(parent), _store(&store), _clock(clock) {
  setObjectName(QStringLiteral("held-order-cards"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _column = new QWidget(_scroll);
  auto* col = new QVBoxLayout(_column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _scroll->setWidget(_column);
  l->addWidget(_scroll);
  setCards(store.cards().value());
}

HeldOrderCard* HeldOrderCards::cardFor(uint64_t orderId) const {
  for (const auto& c : _cards)
    if (c && c->card().order.orderId == orderId) return c;
  return nullptr;
}

void HeldOrderCards::setCards(const HeldCards& cards) {
  std::vector<QPointer<HeldOrderCard>> next;
  auto* col = static_cast<QVBoxLayout*>(_column->layout());
  for (const HeldCard& card : cards ? *cards : std::vector<HeldCard>{}) {
    HeldOrderCard* shown = cardFor(card.order.orderId);
    if (shown) {
      if (!(shown->card() == card)) shown->setCard(card);
    } else {
      const uint64_t id = card.order.orderId;
      const HeldPhase phase = card.order.phase;
      QPointer<HeldOrdersStore> store = _store;
      HeldOrderCardInputs in;
      in.card = card;
      in.clock = _clock;
      in.nowUs = [store] { return store ? store->serverNowUs() : std::nullopt; };
      in.onCancel = [store, id] { if (store) store->cancel(id); };
      in.onAccept = [store, id] { if (store) store->answer(id, true); };
      in.onDecline = [store, id] { if (store) store->answer(id, false); };
      in.onHide = [this, id] {
        if (HeldOrderCard* c = cardFor(id); c && _store) _store->hide(id, c->card().order.phase);
      };
      in.onShow = [store, id] { if (store) store->show(id); };
      (void)phase;
      shown = new HeldOrderCard(std::move(in), _column);
      shown->setObjectName(QStringLiteral("held-order-card-%1").arg(id));
    }
    next.push_back(shown);
  }
  for (const auto& c : _cards) {
    if (c && std::find(next.begin(), next.end(), c) == next.end()) retireWidget(c);
  }
  while (col->count()) col->takeAt(0);
  for (const auto& c : next) col->addWidget(c);
  _cards = std::move(next);
  updateGeometry();
}

QSize HeldOrderCards::sizeHint() const {
  const int content = _column->sizeHint().height();
  const int cap = window() ? window()->height() * 2 / 5 : content;
  return {_column->sizeHint().width(), std::min(content, std::max(cap, 0))};
}

}  // namespace qk
