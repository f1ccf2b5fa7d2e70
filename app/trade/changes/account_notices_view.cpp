#include "trade/changes/account_notices_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/frame_clock.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/sentence_join.h"
#include "market/lot_format.h"
#include "qk_ui/components/display_rate_gate.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/changes/change_texts.h"
#include "trade/changes/held_order_card.h"
#include "trade/changes/held_orders_store.h"
#include "trade/changes/modify_parts.h"
#include "trade/changes/trading_disabled_banner.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {

// A row on a given background: inset, text, dismiss button.
class NoticeRow : public QWidget {
 public:
  NoticeRow(std::function<QRgb(const QkColorTokens&)> background, QWidget* parent)
      : QWidget(parent), _background(std::move(background)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(_background(QkStyleContext::qk(this))));
  }

 private:
  std::function<QRgb(const QkColorTokens&)> _background;
};

// The margin-warning banner's live level, no faster than the display rate.
class MarginWarningBody : public QWidget {
 public:
  MarginWarningBody(Observable<std::shared_ptr<const v0::AccountUpdate>>& account, int callLevelPct, QWidget* parent)
      : QWidget(parent), _callLevelPct(callLevelPct) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    _text = new QkTextView(QString(), QkText::ui(13, {.height = 1.45, .weight = 700}), QkColorRole::warning, this);
    _text->setObjectName(QStringLiteral("margin-warning-banner-text"));
    l->addWidget(_text);
    _rated = new DisplayRated<std::shared_ptr<const v0::AccountUpdate>>(
        account.value(), [this](QWidget*, const std::shared_ptr<const v0::AccountUpdate>& a) { _show(a); }, this);
    _rated->hide();
    QPointer<Observable<std::shared_ptr<const v0::AccountUpdate>>> source(&account);
    connect(&account, &ObservableBase::changed, this, [this, source] {
      if (source) _rated->setValue(source->value());
    });
  }
  bool hasText() const { return !_text->plainText().isEmpty(); }

 private:
  void _show(const std::shared_ptr<const v0::AccountUpdate>& a) {
    if (!a || a->margin() == 0) {
      _text->setText(QString());
      if (parentWidget()) parentWidget()->setVisible(false);
      return;
    }
    if (parentWidget()) parentWidget()->setVisible(true);
    const AppLocalizations& l = orderEntryTexts(this);
    const QString level = formatMarginLevelPercent(a->margin_level_bp());
    _text->setText(isZhHant(l) ? QString::fromUtf8("您的保證金水平為 %1%。追加保證金水平為 %2%。").arg(level).arg(_callLevelPct)
                               : QStringLiteral("Your margin level is %1%. Margin call at %2%.").arg(level).arg(_callLevelPct));
  }
  int _callLevelPct;
  QkTextView* _text;
  DisplayRated<std::shared_ptr<const v0::AccountUpdate>>* _rated;
};

}  // namespace

QString triggeredOrderText(const AppLocalizations& l, const TriggeredOrder& note, bool demo) {
  const bool zh = isZhHant(l);
  const DisplayPendingOrder& o = note.order;
  auto price = [&](int64_t v) { return note.digits ? formatScaledPrice(v, int(*note.digits)) : QStringLiteral("\u2014"); };
  QString description;
  if (o.described) {
    const QString type = pendingTypeLabel(l, o.type);
    description = zh ? o.symbol + QString::fromUtf8("，") + type + QStringLiteral(" ") + formatLots(o.volume) +
                           QString::fromUtf8(" 手，價格 ") + price(o.price)
                     : o.symbol + QStringLiteral(", ") + type + QStringLiteral(" ") + formatLots(o.volume) +
                           QStringLiteral(" lots at ") + price(o.price);
  } else {
    description = zh ? QString::fromUtf8("訂單 #") + QString::number(o.orderId) + QString::fromUtf8("：此裝置沒有詳細資料")
                     : QStringLiteral("Order #") + QString::number(o.orderId) + QStringLiteral(": details not on this device");
  }
  QString outcome;
  switch (note.state) {
    case TriggeredState::routed: outcome = zhOr(l, "Pending confirmation", "等待確認"); break;
    case TriggeredState::rejected:
      outcome = zhOr(l, "Not filled: ", "未成交：") +
                (note.rejectCode == v0::REJECT_CODE_LP_TIMEOUT
                     ? zhOr(l, "The market could not fill this order when it triggered. It is no longer in your pending orders.",
                            "此訂單觸發時市場未能成交，已不在您的掛單中。")
                     : rejectCodeSentence(l, note.rejectCode, demo));
      break;
    case TriggeredState::partlyFilled: {
      const bool sell = isSellType(o.type);
      outcome = zh ? QString::fromUtf8(sell ? "已賣出 " : "已買入 ") + formatLots(note.filledVolume) +
                         QString::fromUtf8(" 手 ") + o.symbol + QString::fromUtf8("，價格 ") + price(note.fillPrice)
                   : QString::fromUtf8(sell ? "Sold " : "Bought ") + formatLots(note.filledVolume) + QStringLiteral(" ") +
                         o.symbol + QStringLiteral(" at ") + price(note.fillPrice);
      break;
    }
  }
  return SentenceJoin::joinSentences(l, {SentenceJoin::endSentence(l, description), outcome});
}

AccountNoticesView::AccountNoticesView(AccountNoticesViewInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("account-notices-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _column = new QWidget(this);
  _column->setObjectName(QStringLiteral("account-notices-column"));
  _columnLayout = new QVBoxLayout(_column);
  _columnLayout->setContentsMargins(0, 0, 0, 0);
  _columnLayout->setSpacing(0);
  outer->addWidget(_column);
  if (_in.child) {
    _in.child->setParent(this);
    outer->addWidget(_in.child, 1);
  }
  if (_in.pendingOrders) {
    _listeners << connect(&_in.pendingOrders->triggered(), &ObservableBase::changed, this, [this] { _rebuild(); });
  }
  if (_in.heldOrders) {
    _listeners << connect(&_in.heldOrders->cards(), &ObservableBase::changed, this, [this] { _rebuild(); });
  }
  setController(_in.controller);
  qkFollowTexts(this, [this] { _rebuild(); });
}

AccountNoticesView::~AccountNoticesView() { *_alive = false; }

void AccountNoticesView::setController(AccountNoticesController* controller) {
  disconnect(_stateListener);
  _in.controller = controller;
  _lastStopOut.reset();
  if (controller) {
    _stateListener = connect(&controller->state(), &ObservableBase::changed, this, [this] {
      _rebuild();
      _maybeShowStopOutSheet();
    });
  }
  _rebuild();
  _maybeShowStopOutSheet();
}

QString AccountNoticesView::_t(const char* en, const char* zh) const { return zhOr(orderEntryTexts(this), en, zh); }

QWidget* AccountNoticesView::_banner(const QString& key, const QString& text, bool warning,
                                     std::function<void()> dismiss) {
  auto* row = new NoticeRow(
      [warning](const QkColorTokens& t) { return warning ? t.warningBanner() : t.surfaceRaised; }, _column);
  row->setObjectName(key);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(12, 8, 12, 8);
  h->setSpacing(10);
  auto* label = new QkTextView(text, QkText::ui(13, {.height = 1.45, .weight = warning ? 700 : 400}),
                               warning ? QkColorRole::warning : QkColorRole::textPrimary, row);
  label->setObjectName(key + QStringLiteral("-text"));
  h->addWidget(label, 1);
  auto* close = new QkIconButton(QkGlyph::close, _t("Dismiss", "關閉"), row);
  close->setObjectName(key + QStringLiteral("-dismiss"));
  close->setToolTip(_t("Dismiss", "關閉"));
  close->setOnPressed(std::move(dismiss));
  h->addWidget(close, 0, Qt::AlignTop);
  return row;
}

QWidget* AccountNoticesView::_line(const QString& key, const QString& textKey, const QString& dismissKey,
                                   const QString& text, std::function<void()> dismiss) {
  auto* row = new NoticeRow([](const QkColorTokens& t) { return t.surfaceRaised; }, _column);
  row->setObjectName(key);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(12, 4, 12, 4);
  h->setSpacing(10);
  auto* label = new QkTextView(text, QkText::ui(13), QkColorRole::textPrimary, row);  // plain text
  label->setObjectName(textKey);
  h->addWidget(label, 1);
  auto* close = new QkIconButton(QkGlyph::close, _t("Dismiss", "關閉"), row);
  close->setObjectName(dismissKey);
  close->setToolTip(_t("Dismiss", "關閉"));
  close->setOnPressed(std::move(dismiss));
  h->addWidget(close);
  return row;
}

void AccountNoticesView::_rebuild() {
  for (QWidget* w : _built) retireWidget(w);
  _built.clear();
  while (_columnLayout->count()) delete _columnLayout->takeAt(0);
  AccountNoticesController* c = _in.controller;
  const AccountNoticesState state = c ? c->current() : AccountNoticesState{};
  const AppLocalizations& l = orderEntryTexts(this);
  const bool demo = PublicDemoScope::isOn(this);
  QPointer<AccountNoticesController> ctrl(c);
  auto add = [this](QWidget* w) {
    _built << w;
    _columnLayout->addWidget(w);
    w->show();
  };

  if (state.marginCall && !state.marginCall->dismissed) {
    const QString level = formatMarginLevelPercent(state.marginCall->marginLevelBp);
    const QString normal = isZhHant(l) ? QString::fromUtf8("追加保證金通知：保證金水平 %1%。請存入資金或平倉。").arg(level)
                                       : QStringLiteral("Margin call: margin level %1%. Add funds or close positions.").arg(level);
    const QString demoText = isZhHant(l) ? QString::fromUtf8("追加保證金通知：保證金水平 %1%。請平倉。").arg(level)
                                         : QStringLiteral("Margin call: margin level %1%. Close positions.").arg(level);
    add(_banner(QStringLiteral("margin-call-banner"), demoWords(this, normal, demoText), true,
                [ctrl] { if (ctrl) ctrl->dismissMarginCall(); }));
  }
  if (state.marginWarning && !state.marginWarning->dismissed && !state.marginCall && c) {
    QWidget* row = _banner(QStringLiteral("margin-warning-banner"), QString(), true,
                           [ctrl] { if (ctrl) ctrl->dismissMarginWarning(); });
    // The text follows the live figures.
    auto* text = row->findChild<QkTextView*>(QStringLiteral("margin-warning-banner-text"));
    auto* body = new MarginWarningBody(c->account(), state.marginWarning->callLevelPct, row);
    static_cast<QHBoxLayout*>(row->layout())->replaceWidget(text, body);
    delete text;
    add(row);
    row->setVisible(body->hasText());  // nothing without figures or margin
  }
  if (state.tradingDisabled) _tradingBannerShown = true;
  if (_tradingBannerShown) {
    if (!_tradingBanner) {
      _tradingSlot = new QWidget(_column);
      _tradingSlot->setObjectName(QStringLiteral("trading-disabled-banner-slot"));
      auto* l2 = new QVBoxLayout(_tradingSlot);
      l2->setContentsMargins(0, 0, 0, 0);
      std::weak_ptr<bool> alive = _alive;
      _tradingBanner = new TradingDisabledBanner(
          state.tradingDisabled, [this, alive] { if (!alive.expired()) _onTradingBannerGone(); }, _in.desktop,
          _in.clock, _in.frames, _tradingSlot);
      l2->addWidget(_tradingBanner);
    } else {
      _tradingBanner->setShown(state.tradingDisabled);
    }
    _columnLayout->addWidget(_tradingSlot);
    _tradingSlot->show();
  }
  if (state.negativeBalanceReset) {
    add(_banner(QStringLiteral("negative-balance-banner"),
                _t("Your account balance was reset to 0.00 because it went negative.",
                   "您的帳戶結餘因跌至負數，已重設為 0.00。"),
                false, [ctrl] { if (ctrl) ctrl->dismissNegativeBalanceReset(); }));
  }
  for (const ClosedPositionNotice& n : state.closes) {
    const QString side = n.side == v0::SIDE_SELL ? _t("Sell", "賣出") : _t("Buy", "買入");
    const QString head = n.symbol + QStringLiteral(" ") + side + QStringLiteral(" ") + formatLots(n.volume);
    const QString price = n.digits ? formatScaledPrice(n.closePrice, int(*n.digits)) : QStringLiteral("\u2014");
    const QString money = n.currency && !n.currency->isEmpty()
                              ? formatMoney(n.profit, *n.currency) + QStringLiteral(" ") + *n.currency
                              : QStringLiteral("\u2014");
    const bool zh = isZhHant(l);
    QString text;
    auto en = [&](const char* how) {
      return head + QString::fromUtf8(how) + price + QStringLiteral(". Profit ") + money + QStringLiteral(".");
    };
    auto tw = [&](const char* how) {
      return head + QString::fromUtf8(how) + price + QString::fromUtf8(" 平倉。盈虧 ") + money + QString::fromUtf8("。");
    };
    switch (n.reason) {
      case v0::CLOSE_REASON_SL: text = zh ? tw(" 已因止損於 ") : en(" closed by stop loss at "); break;
      case v0::CLOSE_REASON_TP: text = zh ? tw(" 已因止盈於 ") : en(" closed by take profit at "); break;
      case v0::CLOSE_REASON_EXPIRY: text = zh ? tw(" 已因到期於 ") : en(" closed on expiry at "); break;
      default:
        text = demoWords(this, zh ? tw(" 已由經紀商於 ") : en(" closed by the broker at "),
                         zh ? tw(" 已由工作人員於 ") : en(" closed by staff at "));
        break;
    }
    const QString id = QString::number(n.positionId);
    const uint64_t pid = n.positionId;
    add(_line(QStringLiteral("closed-position-") + id, QStringLiteral("closed-position-text-") + id,
              QStringLiteral("closed-position-dismiss-") + id, text, [ctrl, pid] { if (ctrl) ctrl->dismissClose(pid); }));
  }
  if (_in.pendingOrders) {
    QPointer<PendingOrdersStore> pending(_in.pendingOrders);
    if (const TriggeredList notes = _in.pendingOrders->triggered().value()) {
      for (const TriggeredOrderPtr& note : *notes) {
        const QString id = QString::number(note->order.orderId);
        const QString key = note->order.clientOrderId;
        const uint64_t orderId = note->order.orderId;
        add(_line(QStringLiteral("triggered-order-") + id, QStringLiteral("triggered-order-text-") + id,
                  QStringLiteral("triggered-order-dismiss-") + id, triggeredOrderText(l, *note, demo),
                  [pending, key, orderId] { if (pending) pending->dismissInFlight(key, orderId); }));
      }
    }
  }
  if (_in.heldOrders) {
    const HeldCards cards = _in.heldOrders->cards().value();
    if (cards && !cards->empty()) {
      if (!_held) _held = new HeldOrderCards(*_in.heldOrders, _in.clock, _column);
      _held->setCards(cards);
      _columnLayout->addWidget(_held);
      _held->show();
    } else if (_held) {
      _held->hide();
    }
  }
  _column->setVisible(_columnLayout->count() > 0);
}

void AccountNoticesView::_onTradingBannerGone() {
  if (!_in.controller || _in.controller->current().tradingDisabled) return;
  _tradingBannerShown = false;
  if (_tradingSlot) {
    _tradingSlot->hide();
    retireWidget(_tradingSlot);
  }
  _tradingSlot = nullptr;
  _tradingBanner = nullptr;
  _rebuild();
}

void AccountNoticesView::_maybeShowStopOutSheet() {
  if (!_in.controller) return;
  const auto& stopOut = _in.controller->current().stopOut;
  if (!stopOut || (_lastStopOut && *_lastStopOut == stopOut->serial)) return;
  _lastStopOut = stopOut->serial;
  const StopOutNotice notice = *stopOut;
  std::weak_ptr<bool> alive = _alive;
  FrameClock& frames = _in.frames ? *_in.frames : FrameClock::instance();
  frames.requestFrameCallback([this, alive, notice] {
    if (!alive.expired() && isVisible()) _showStopOutSheet(notice);
  });
}

QList<QkRoute*> AccountNoticesView::openSheets() const {
  QList<QkRoute*> open;
  for (const auto& s : _sheets)
    if (s && !s->isClosing()) open << s;
  return open;
}

void AccountNoticesView::_showStopOutSheet(const StopOutNotice& notice) {
  const bool zh = isZhHant(orderEntryTexts(this));
  QkSheetOptions options;
  options.isScrollControlled = true;
  QkRoute* route = showQkSheet(
      this,
      [zh, notice](QWidget* parent) -> QWidget* {
        auto t = [zh](const char* en, const char* z) { return QString::fromUtf8(zh ? z : en); };
        auto* sheet = new QWidget(parent);
        sheet->setObjectName(QStringLiteral("stop-out-sheet"));
        auto* col = new QVBoxLayout(sheet);
        col->setContentsMargins(20, 20, 20, 12);
        col->setSpacing(10);
        auto* title = new QkTextView(t("Positions closed by stop-out", "持倉已被強制平倉"),
                                     QkText::ui(18, {.weight = 700}), QkColorRole::warning, sheet);
        title->setObjectName(QStringLiteral("stop-out-sheet-title"));
        col->addWidget(title);
        col->addWidget(new QkTextView(t("Your margin level reached the stop-out level. These positions were closed:",
                                        "您的保證金水平已降至強制平倉水平。以下持倉已被平倉："),
                                      QkText::ui(13), QkColorRole::textSecondary, sheet));
        for (uint64_t id : notice.positionIds) {
          auto* line = new QkTextView(t("Ticket ", "單號 ") + QString::number(id), QkText::num(13),
                                      QkColorRole::textPrimary, sheet);
          line->setObjectName(QStringLiteral("stop-out-position-%1").arg(id));
          col->addWidget(line);
        }
        auto* ok = new QkButton(t("OK", "確定"), QkButtonVariant::primary, sheet);
        ok->setObjectName(QStringLiteral("stop-out-sheet-ok"));
        QPointer<QWidget> place(sheet);
        ok->setOnPressed([place] { if (place) popOwnRoute(place); });
        col->addWidget(ok, 0, Qt::AlignRight);
        return sheet;
      },
      options);
  _sheets << route;
  std::weak_ptr<bool> alive = _alive;
  route->onClosed([this, alive](std::optional<QVariant>) {
    if (!alive.expired() && _in.controller) _in.controller->dismissStopOut();
  });
}

}  // namespace qk
