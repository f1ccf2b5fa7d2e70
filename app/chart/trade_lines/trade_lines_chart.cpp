/*
 * Joins a chart host, a controller for the trade lines and the chip that shows the controller's
 * prompt. Trading sources arrive through the constructor or setLines(), and _syncSources()
 * replaces the controller when they differ. The page's bridge arrives in _onLoad(), before or
 * after a controller exists, so both paths attach the two. From then on each changed() signal
 * rebuilds and places the chip, and the chip's buttons call back into the controller.
 */
#include "chart/trade_lines/trade_lines_chart.h"

#include "l10n/texts_at.h"
#include "chart/trade_lines/trade_line_texts.h"
#include "core/haptics.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace qk {

namespace {

constexpr double kChipRadius = 8;
constexpr int kChipMargin = 12;

bool sameTrading(const std::optional<ChartTrading>& a, const std::optional<ChartTrading>& b) {
  // Two empty values count as the same, and an empty and a filled one as different. Otherwise the
  // sources themselves are compared, not what they currently publish.
  if (!a || !b) return bool(a) == bool(b);
  return a->positions == b->positions && a->pendingOrders == b->pendingOrders && a->outbox == b->outbox;
}

// Trading with an outbox, or none.
std::optional<ChartTrading> usable(const std::optional<ChartTrading>& t) {
  if (!t || !t->outbox) return std::nullopt;
  return t;
}

}  // namespace

// ---- the chip ----

TradeLinesChip::TradeLinesChip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("trade-lines-chip"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 6, 6);
  row->setSpacing(4);
  // Made once: a new prompt only sets the text and which buttons show, so
  // a press that spans a change still lands on its button.
  _text = new QkTextView(this);
  _text->setBaseStyle(QkText::ui(13));
  _text->setColorRole(QkColorRole::textPrimary);
  _text->setMode(QkTextView::Mode::singleLine);
  row->addWidget(_text, 1, Qt::AlignVCenter);
  row->addSpacing(8);
  const QkLifeToken life = _life.token();
  auto addButton = [&](const QString& key, QkButtonVariant variant, std::function<void(TradeLinesController&)> act) {
    auto* b = new QkButton(QString(), variant, this);
    b->setObjectName(key);
    b->setSizes(30, 13, 6);
    // The token guards against a press after the chip has ended, and the QPointer against a
    // controller that was deleted in the meantime.
    b->setOnPressed([this, life, act] {
      if (life && _controller) act(*_controller);
    });
    row->addWidget(b, 0, Qt::AlignVCenter);
    return b;
  };
  _cancel = addButton(QStringLiteral("trade-lines-cancel"), QkButtonVariant::ghost,
                      [](TradeLinesController& c) { c.cancel(); });
  _confirm = addButton(QStringLiteral("trade-lines-confirm"), QkButtonVariant::primary,
                       [](TradeLinesController& c) { c.confirm(); });
  _dismiss = addButton(QStringLiteral("trade-lines-dismiss"), QkButtonVariant::ghost,
                       [](TradeLinesController& c) { c.dismiss(); });
  hide();
}

void TradeLinesChip::setController(TradeLinesController* controller) {
  _controller = controller;
  rebuild();
}

QString TradeLinesChip::text() const { return _text && isVisible() ? _text->plainText() : QString(); }

QkButton* TradeLinesChip::button(const QString& key) const {
  // isHidden() looks at the button's own flag, so a button that the prompt shows is found even
  // while the chip's window is not on screen; text() uses isVisible() and is empty then.
  auto* b = findChild<QkButton*>(key, Qt::FindDirectChildrenOnly);
  return b && !b->isHidden() ? b : nullptr;
}

void TradeLinesChip::rebuild() {
  if (!_controller || !_controller->prompt()) {
    hide();
    return;
  }
  const AppLocalizations& l = textsAt(this);
  const QkTextStyle style = QkText::ui(13);
  const TradeLinesPrompt prompt = *_controller->prompt();  // a copy
  const bool asking = std::holds_alternative<TradeLinesConfirm>(prompt);
  if (const auto* ask = std::get_if<TradeLinesConfirm>(&prompt)) {
    // The price is a span of its own so that it alone gets the number style; the words around it
    // keep the base style.
    const auto [before, after] = tradeLinesQuestion(l, ask->target, ask->adding);
    QkRichText spans;
    spans << QkSpan{before, {}, {}, {}};
    spans << QkSpan{formatScaledPrice(ask->price, _controller->digits()), PriceText::numberStyle(style), {}, {}};
    spans << QkSpan{after, {}, {}, {}};
    _text->setSpans(spans);
  } else if (const auto* rejected = std::get_if<TradeLinesRejected>(&prompt)) {
    _text->setText(rejectSentence(_controller->l10n(), rejected->entry, PublicDemoScope::isOn(this)));
  } else {
    _text->setText(tradeLinesSaveFailedText(l));
  }
  _cancel->setLabel(l.chartTradeCancel());
  _confirm->setLabel(l.chartTradeConfirm());
  _dismiss->setLabel(l.chartTradeOk());
  _cancel->setVisible(asking);
  _confirm->setVisible(asking);
  _dismiss->setVisible(!asking);
  // The chip is one spoken unit for assistive technology, so its name has to follow each new text.
  setAccessibleName(_text->plainText());
  show();
  raise();
}

void TradeLinesChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& qk = QkStyleContext::qk(this);
  // The half pixel inset centres the 1 pixel pen inside the widget: a 200 by 40 chip gets a 199 by
  // 39 box from (0.5, 0.5), and the border is not cut at the edges.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, kChipRadius, kChipRadius);
  p.fillPath(path, QColor::fromRgba(qk.surfaceRaised));
  p.setPen(QPen(QColor::fromRgba(qk.divider), 1));
  p.drawPath(path);
}

// ---- the chart ----

TradeLinesChart::TradeLinesChart(const ChartHostInputs& host, ChartHost::OnLoad onLoad, TradeLinesInputs lines,
                                 Clock& clock, QWidget* parent)
    : QWidget(parent), _onLoad_(std::move(onLoad)), _in(std::move(lines)) {
  setObjectName(QStringLiteral("trade-lines-chart"));
  const QkLifeToken life = _life.token();
  _host = new ChartHost(
      host,
      [this, life](ChartBridge& bridge, const QString& symbol, v0::Timeframe tf) {
        if (life) _onLoad(bridge, symbol, tf);
      },
      clock, this);
  _chip = new TradeLinesChip(this);
  // The chip keeps its shadow outside its own box.
  _chip->setGraphicsEffect(new QkOverlayShadowEffect(_chip));
  // Needs _host and _chip, which it uses without a check, so it comes after both are made.
  _syncSources(true);
  qkFollowTexts(this, [this] {
    // The controller gets its texts before the chip is rebuilt, because a reject notice is worded
    // with the controller's l10n().
    _followL10n();
    _chip->rebuild();
    _placeChip();
  });
}

TradeLinesChart::~TradeLinesChart() {
  // The controller is a child and would be deleted only by the QWidget base, after this class's
  // members are gone. Disposing it here cuts its connections while they still exist.
  if (_controller) _controller->dispose();
}

void TradeLinesChart::_followL10n() {
  if (_controller) _controller->setL10n(AppLocalizations::of(this));
}

bool TradeLinesChart::event(QEvent* e) {
  // The texts are looked up from this widget's place in the tree, so a new parent can lead to
  // other ones.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) _followL10n();
  return QWidget::event(e);
}

void TradeLinesChart::resizeEvent(QResizeEvent*) {
  _host->setGeometry(rect());
  _placeChip();
}

void TradeLinesChart::_placeChip() {
  // A hidden chip is still placed when a prompt is set, so that it has its geometry by the time it
  // becomes visible.
  if (!_chip->isVisible() && !(_controller && _controller->prompt())) return;
  const int available = std::max(0, width() - 2 * kChipMargin);
  // Brings the layout up to date with the texts and buttons just changed; the size hint below
  // could otherwise be the one of the previous prompt.
  _chip->layout()->activate();
  const QSize hint = _chip->sizeHint();
  const int w = std::min(hint.width(), available);
  const int h = hint.height();
  // Centred between the margins: at width 300 there are 276 available, so a chip of 200 starts at
  // 12 + 38 = 50. A hint of 400 is cut to 276 and starts at 12.
  const int x = kChipMargin + (available - w) / 2;
  // After a drop reported as lower the chip goes to the top edge. Otherwise its bottom stays
  // chipBottom above the chart's: height 200, chipBottom 36 and a chip of 42 give y = 122.
  const bool top = _controller && _controller->dropLower();
  const int y = top ? kChipMargin : height() - _in.chipBottom - h;
  _chip->setGeometry(x, y, w, h);
  _chip->raise();
}

void TradeLinesChart::setInputs(const ChartHostInputs& inputs) {
  // The host goes first, since a controller made in _syncSources() reads its symbol and digits
  // from the host's inputs.
  _host->setInputs(inputs);
  _syncSources(false);
  if (_controller) _controller->setSymbol(inputs.symbol, inputs.digits);
}

void TradeLinesChart::setLines(TradeLinesInputs lines) {
  _in = std::move(lines);
  _syncSources(false);
  _placeChip();
}

void TradeLinesChart::_syncSources(bool initial) {
  const std::optional<ChartTrading> next = usable(_in.trading);
  // With unchanged sources the controller stays, and with it a draft or a request under way. New
  // callbacks in _in still take effect, because the lambdas below read _in at the time of the
  // call.
  if (!initial && sameTrading(next, _using)) return;
  _using = next;
  if (_controller) {
    // Disposed at once but deleted later, since this may run inside one of the controller's own
    // signals. The page is emptied here because a disposed controller sends nothing more.
    _controller->dispose();
    _controller->deleteLater();
    _controller.clear();
    if (_bridge) _bridge->setTradeLines({});
  }
  // Hides the chip, and leaves it without a controller when there is no next source.
  _chip->setController(nullptr);
  if (!next) return;
  const QkLifeToken life = _life.token();
  const ChartHostInputs& h = _host->inputs();
  auto* c = new TradeLinesController(
      [this, life] { return life && _in.oneClick && _in.oneClick(); }, h.digits, AppLocalizations::of(this),
      next->pendingOrders ? &next->pendingOrders->orders() : nullptr, *next->outbox,
      next->positions ? &next->positions->view() : nullptr, h.symbol, nullptr, this);
  c->closePosition = [this, life](const v0::Position& p, std::optional<QPointF> point) {
    if (life) _closePosition(p, point);
  };
  c->editOrder = [this, life](const DisplayPendingOrder& o) {
    if (life && _in.editOrder) _in.editOrder(o);
  };
  c->lineDropped = [this, life] {
    if (life) HapticsScope::of(this).fire(HapticMoment::lineDropped);
  };
  connect(c, &TradeLinesController::changed, this, [this] {
    // Rebuild before placing: the chip's width comes from the text it has just been given.
    _chip->rebuild();
    _placeChip();
  });
  _controller = c;
  _chip->setController(c);
  // The page may have loaded before these sources came; if it has not, _onLoad() attaches the
  // controller.
  if (_bridge) c->attach(*_bridge);
}

void TradeLinesChart::_onLoad(ChartBridge& bridge, const QString& symbol, v0::Timeframe timeframe) {
  _bridge = &bridge;
  if (_controller) _controller->attach(bridge);
  if (_onLoad_) _onLoad_(bridge, symbol, timeframe);
}

void TradeLinesChart::_closePosition(const v0::Position& position, std::optional<QPointF> point) {
  std::optional<QRect> anchor;
  // Without a point, or with a host that has no size yet, the caller gets no anchor. A point that
  // maps to global (500, 300) gives the 16 by 16 rectangle starting at (492, 292).
  if (point && _host->width() > 0 && _host->height() > 0) {
    const QPoint global = _host->mapToGlobal(point->toPoint());
    anchor = QRect(global.x() - 8, global.y() - 8, 16, 16);
  }
  if (_in.closePosition) _in.closePosition(position, anchor);
}

}  // namespace qk
