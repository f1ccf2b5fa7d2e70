/*
 * A bar for quick trading over a chart: Sell and Buy tiles with their prices around a volume
 * field, with an optional legend line and a gear. build() makes the parts, and those whose input
 * is off stay null, so later code tests them before use. Changes of session, quote, policy,
 * outbox, volumes or settings run sync(), which refills the parts, fits the strip to its room and
 * reports the covered areas. A press reads volume, settings and style anew and goes to the ticket,
 * the confirm window or quickMenuPress. Work that may finish after the panel is gone is guarded by
 * a life token.
 */
#include "trade/ticket/quick_panel.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/log.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "trade/confirm/send_press_listener.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/order_styles.h"
#include "trade/ticket/quick_orders.h"
#include "trade/ticket/quick_toast.h"
#include "trade/ticket/quick_volumes.h"

namespace qk {

namespace {


// The preference under which the hint is marked as seen. Under another name the hint would show
// once more to those who have already had it.
const QString kHintSeen = QStringLiteral("quick_one_click_hint_seen");

// One side of the strip: the side and its price on the side's solid colour.
// Laid out, painted and hit-tested at the strip's scale.
class StripButton : public QkPressable {
 public:
  StripButton(v0::Side side, QWidget* parent) : QkPressable(parent), _side(side) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _ring = new QkFocusRing(this, kRadius, 2);
    // The ring depends on the highlight mode as well as on focus, and the mode can change without
    // a focus event.
    connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this, [this] { syncRing(); });
  }
  QkFocusRing* focusRing() const { return _ring; }
  void set(const QString& label, const QString& price, bool enabled) {
    _label = label;
    _price = price;
    _enabled = enabled;
    setAccessibleName(label + u' ' + price);
    updateGeometry();
    update();
  }
  void setScale(double s) {
    if (s == _scale) return;
    _scale = s;
    // The ring is a separate object that does not go through the painter's scale, so its radius is
    // scaled here.
    if (_ring) _ring->setRadius(kRadius * s);
    updateGeometry();
    update();
  }
  static constexpr double kRadius = 7;
  std::function<void()> onPress;
  bool canPress() const { return _enabled; }
  // The size at scale 1.
  QSizeF naturalSize() const {
    // Must use the same fonts and the same gap of 6 as paintEvent, or the text no longer fits its
    // tile. Label and price of 24.3 and 50.2 give 80.5, rounded up to 81, plus 20 for the sides:
    // 101.
    const QFontMetricsF ui(QkText::ui(12, QkUiOptions{.weight = 600}).font);
    const QFontMetricsF num(QkText::num(13, QkNumOptions{.weight = 600}).font);
    return {std::ceil(ui.horizontalAdvance(_label) + 6 + num.horizontalAdvance(_price)) + 20, 28};
  }
  QSize sizeHint() const override {
    const QSizeF n = naturalSize() * _scale;
    // Rounded up, so a scaled tile is not narrower than its text; widthAt in the strip repeats
    // this rounding.
    return {int(std::ceil(n.width())), int(std::ceil(n.height()))};
  }
  // The same as the size hint, so that the layout does not squeeze a tile below its text.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool canTap() const override { return _enabled; }
  void onTap() override {
    if (onPress) onPress();
  }
  // Enter and Space press it as a click does.
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    // Enter on the keypad comes with the keypad modifier, so that one is let through. With Ctrl,
    // Alt or Shift held the key goes to the base class instead.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space || k == Qt::Key_Select) &&
        !(e->modifiers() & ~Qt::KeypadModifier)) {
      e->accept();
      // Holding the key down repeats the event. The repeats are swallowed, or one long press could
      // send several orders.
      if (!e->isAutoRepeat()) activate();
      return;
    }
    QkPressable::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QkPressable::focusInEvent(e);
    syncRing();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QkPressable::focusOutEvent(e);
    syncRing();
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on everything is measured as at scale 1, which is why width and height are divided
    // by the scale below.
    p.scale(_scale, _scale);
    const double w = width() / _scale, h = height() / _scale;
    const bool sell = _side == v0::SIDE_SELL;
    QColor fill = !_enabled          ? t.color(QkColorRole::surfaceRaised)
                  : isPressedDown()  ? t.color(sell ? QkColorRole::sellSolidPress : QkColorRole::buySolidPress)
                                     : t.color(sell ? QkColorRole::sellSolid : QkColorRole::buySolid);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), kRadius, kRadius);
    p.fillPath(path, fill);
    const QColor ink = _enabled ? t.color(QkColorRole::onSolid) : t.color(QkColorRole::textDisabled);
    p.setPen(ink);
    const QFont ui = QkText::ui(12, QkUiOptions{.weight = 600}).font;
    const QFont num = QkText::num(13, QkNumOptions{.weight = 600}).font;
    const double lw = QFontMetricsF(ui).horizontalAdvance(_label);
    const double pw = QFontMetricsF(num).horizontalAdvance(_price);
    // Centres label, gap and price as one group: in a width of 101, texts of 24 and 50 start at
    // (101 - 24 - 6 - 50) / 2 = 10.5.
    double x = (w - lw - 6 - pw) / 2;
    p.setFont(ui);
    p.drawText(QRectF(x, 0, lw + 1, h), Qt::AlignVCenter | Qt::AlignLeft, _label);
    p.setFont(num);
    p.drawText(QRectF(x + lw + 6, 0, pw + 1, h), Qt::AlignVCenter | Qt::AlignLeft, _price);
  }

 private:
  void syncRing() {
    // Focus alone is not enough: the ring shows only while the highlight mode is the traditional
    // one.
    if (_ring) _ring->setRingVisible(hasFocus() && QkFocusHighlight::instance().traditional());
  }
  v0::Side _side;
  QString _label, _price;
  // Kept apart from QWidget's own enabled state, so a tile that becomes blocked does not lose the
  // keyboard focus. canTap, the painting and the press listener go by this flag.
  bool _enabled = true;
  double _scale = 1;
  QPointer<QkFocusRing> _ring;
};

// The order-settings button of the strip: a gear drawn at the strip's scale.
class StripGear : public QkPressable {
 public:
  explicit StripGear(QWidget* parent) : QkPressable(parent) {
    setCursor(Qt::PointingHandCursor);
    // A click on the gear leaves the focus where it is, so it does not end an edit in the volume
    // field.
    setFocusPolicy(Qt::NoFocus);
  }
  std::function<void()> onPress;
  void setScale(double s) {
    if (s == _scale) return;
    _scale = s;
    updateGeometry();
    update();
  }
  static constexpr double kBox = 24, kIcon = 14;
  QSize sizeHint() const override { return {int(std::ceil(kBox * _scale)), int(std::ceil(kBox * _scale))}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override {
    if (onPress) onPress();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double icon = kIcon * _scale;
    qkDrawIcon(p, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), 0xF4B9, icon,
               QkStyleContext::qk(this).color(QkColorRole::textSecondary));
  }

 private:
  double _scale = 1;
};

// Sell, the quick volume, Buy and the order-settings button in one row. It
// is drawn scaled down as a whole by sizing every part to the scale: each
// part is laid out, painted and hit-tested at its scaled size, so presses,
// keyboard focus and accessibility work as at full size.
class QuickStrip : public QWidget {
 public:
  static constexpr double kGap = 6;
  explicit QuickStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart-quick-strip"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(int(kGap));
  }
  void add(QWidget* part) { _row->addWidget(part, 0, Qt::AlignVCenter); }
  StripButton* sell = nullptr;
  StripButton* buy = nullptr;
  QkBareLineEdit* volume = nullptr;
  StripGear* gear = nullptr;
  double volumeWidth = 64;

  // The width at scale 1.
  double naturalWidth() const {
    // The exact width, with no rounding of the gaps: tiles of 100 and 100, a volume of 64, a gear
    // of 24 and three gaps of 6 make 306.
    double w = 0;
    int parts = 0;
    if (sell) w += sell->naturalSize().width(), ++parts;
    if (volume) w += volumeWidth, ++parts;
    if (buy) w += buy->naturalSize().width(), ++parts;
    if (gear) w += StripGear::kBox, ++parts;
    return w + kGap * std::max(0, parts - 1);
  }
  // The width the parts take at scale `s`, rounded as they are.
  int widthAt(double s) const {
    // Has to repeat the rounding used where the parts are sized: tiles and gear up, the volume to
    // the nearest pixel, gaps down. At 0.5, tiles of 100, a volume of 64 and a gear of 24 take 50
    // + 32 + 50 + 12 and three gaps of 3, so 153. If one side changes without the other, fitStrip
    // judges the room wrongly.
    int w = 0, parts = 0;
    if (sell) w += int(std::ceil(sell->naturalSize().width() * s)), ++parts;
    if (volume) w += int(std::round(volumeWidth * s)), ++parts;
    if (buy) w += int(std::ceil(buy->naturalSize().width() * s)), ++parts;
    if (gear) w += int(std::ceil(StripGear::kBox * s)), ++parts;
    return w + int(std::floor(kGap * s)) * std::max(0, parts - 1);
  }
  double scale() const { return _scale; }
  void setScale(double s) {
    // The scale starts at 1, so the first call with 1 would be skipped without the second test,
    // and the volume field would be left without its text style and width.
    if (s == _scale && _styled) return;
    _scale = s;
    _styled = true;
    if (sell) sell->setScale(s);
    if (buy) buy->setScale(s);
    if (gear) gear->setScale(s);
    if (volume) {
      volume->setTextStyle(QkText::num(13 * s, QkNumOptions{.weight = 600}));
      volume->setFixedWidth(int(std::round(volumeWidth * s)));
    }
    // Rounded down so the scaled row never outgrows its room.
    _row->setSpacing(int(std::floor(kGap * s)));
    updateGeometry();
  }

 private:
  QHBoxLayout* _row;
  double _scale = 1;
  bool _styled = false;
};

// The static cast holds because build() puts nothing but a QuickStrip in _strip.
QuickStrip* asStrip(QWidget* w) { return static_cast<QuickStrip*>(w); }

}  // namespace

QuickPanel::QuickPanel(QuickPanelInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(_in.key);
  // Comes before the connections, since their handlers work on the parts made here.
  build();
  // The casts give the list one element type. An input left null stays null through the cast and
  // is skipped; sync() has a default for it.
  for (ObservableBase* o : {static_cast<ObservableBase*>(_in.session), static_cast<ObservableBase*>(_in.pricesDelayed),
                            static_cast<ObservableBase*>(_in.policy), _in.quoteChanged, _in.symbols})
    if (o) connect(o, &ObservableBase::changed, this, [this] { sync(); });
  if (_in.outbox) connect(&_in.outbox->entries(), &ObservableBase::changed, this, [this] { sync(); });
  if (_in.volumes) {
    connect(_in.volumes, &QuickVolumes::changed, this, [this] { sync(); });
    // Nothing is shown or sent before the stored volume is known; the store
    // reads once, whoever asks first.
    if (!_in.volumes->ready()) _in.volumes->load();
  }
  // The account settings may come in after the panel is made, so a change also gives checkHint
  // another try.
  if (_in.settings) connect(_in.settings, &SettingsController::changed, this, [this] {
      sync();
      checkHint();
    });
  // Built once: a language or numbers-font change gives the parts their new
  // words in place.
  qkBindTexts(this, [this](const AppLocalizations& l) {
    if (_volume) _volume->setAccessibleName(l.ticketVolume());
    if (_settingsButton) {
      _settingsButton->setAccessibleName(l.quickPanelOrderSettings());
    }
    if (_hint) _hint->setTexts(l.quickOneClickOffHint(), l.quickHintDismiss());
    sync();
  });
  // For settings that are already there and may send no change of their own.
  checkHint();
}

QWidget* QuickPanel::hint() const { return _hint.data(); }

// A second row is for the tiles: with just the gear, the bar keeps one row whatever the plan says.
bool QuickPanel::twoRows() const { return _in.strip && _in.plan && _in.plan->twoRows; }

int QuickPanel::barHeight() const { return twoRows() ? kTwoRows : kOneRow; }

// The rows are laid out by the plan as it is at this call. After that sync() and fitStrip() only
// change the texts and sizes of the parts.
void QuickPanel::build() {
  _bar = new QWidget(this);
  _bar->setObjectName(QStringLiteral("chart-quick-bar"));
  // One row of 40: the legend line, then the strip. Two rows: the legend line
  // in the first 30, the strip at the right end of the next 39 (+1 border).
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  _stripRow = row;
  auto* legendRow = row;
  if (twoRows()) {
    auto* rows = new QVBoxLayout(_bar);
    rows->setContentsMargins(0, 0, 0, 1);
    rows->setSpacing(0);
    legendRow = new QHBoxLayout;
    legendRow->setContentsMargins(8, 1, 8, 1);
    auto* first = new QWidget(_bar);
    first->setFixedHeight(30);
    first->setLayout(legendRow);
    auto* second = new QWidget(_bar);
    second->setFixedHeight(39);
    // The margins of 5 and 6 leave 28 of the 39, the height of a tile at scale 1. On one row, 6
    // and 6 leave the same 28 of 40.
    row->setContentsMargins(8, 5, 8, 6);
    row->addStretch(1);
    second->setLayout(row);
    rows->addWidget(first);
    rows->addWidget(second);
  } else {
    row->setContentsMargins(8, 6, 8, 6);
    _bar->setLayout(row);
  }
  if (_in.infoBar) {
    if (QWidget* info = _in.infoBar(_bar)) legendRow->addWidget(info, 1);
  } else {
    legendRow->addStretch(1);
  }
  QuickStrip* strip = nullptr;
  // The gear lives in the strip too, so a strip is made for it even when there are no tiles.
  if (_in.strip || _in.orderSettings) {
    strip = new QuickStrip(_bar);
    _strip = strip;
    row->addWidget(strip, 0, Qt::AlignVCenter);
  }
  if (_in.strip) {
    auto* sell = new StripButton(v0::SIDE_SELL, strip);
    sell->setObjectName(QStringLiteral("chart-quick-sell"));
    sell->onPress = [this] { press(v0::SIDE_SELL); };
    _sell = sell;
    strip->sell = sell;
    _volume = new QkBareLineEdit(strip);
    _volume->setObjectName(QStringLiteral("chart-quick-volume"));
    _volume->setAlignment(Qt::AlignCenter);
    strip->volume = _volume;
    strip->volumeWidth = _in.plan && !_in.plan->fullStrip ? 48 : 64;
    // QLineEdit sends this on Enter and also when the field loses focus, so a typed volume is
    // taken either way.
    connect(_volume, &QLineEdit::editingFinished, this, [this] { setVolumeText(_volume->text()); });
    auto* buy = new StripButton(v0::SIDE_BUY, strip);
    buy->setObjectName(QStringLiteral("chart-quick-buy"));
    buy->onPress = [this] { press(v0::SIDE_BUY); };
    _buy = buy;
    strip->buy = buy;
    // The listener goes into the row in place of the tile it wraps, while strip->sell and
    // strip->buy still point to the tiles, which are what gets measured and scaled.
    strip->add(underPressListener(_sell, v0::SIDE_SELL));
    strip->add(_volume);
    strip->add(underPressListener(_buy, v0::SIDE_BUY));
  }
  if (_in.orderSettings) {
    auto* b = new StripGear(strip);
    b->setObjectName(QStringLiteral("chart-quick-order-settings"));
    b->onPress = [this] {
      if (_in.orderSettings) _in.orderSettings();
    };
    _settingsButton = b;
    strip->gear = b;
    strip->add(b);
  }
  // Comes after the parts are set, because setScale sizes just those it finds.
  if (strip) strip->setScale(1);
  _bar->setGeometry(0, 0, width(), barHeight());
  _bar->show();
}

int64_t QuickPanel::volume() const {
  // Without a minimum in the brief the fallback is 1000 units, which is 0.10 lots at the four
  // decimals that setVolumeText parses.
  const int64_t fallback = _in.brief.min_volume() > 0 ? _in.brief.min_volume() : 1000;
  const QString symbol = QString::fromStdString(_in.brief.name());
  return _in.volumes ? _in.volumes->unitsFor(symbol, fallback) : fallback;
}

void QuickPanel::setVolumeText(const QString& text) {
  if (!volumeKnown()) return;
  // Lots become units with four decimals: 0.20 gives 2000 and 0.25 gives 2500. With a step of 1000
  // the first is kept, while the second leaves a remainder of 500 and is refused.
  const auto v = parseScaledPrice(text, 4);
  // A brief without a step counts as a step of 1, which every volume meets and which keeps the
  // remainder below from dividing by zero.
  const int64_t step = _in.brief.volume_step() > 0 ? _in.brief.volume_step() : 1;
  // The lower bound is at least 1, so zero and negative volumes fail even when the brief has no
  // minimum. A maximum of zero or less is read as no upper limit.
  const bool fits = v && *v >= std::max<int64_t>(_in.brief.min_volume(), 1) &&
                    (_in.brief.max_volume() <= 0 || *v <= _in.brief.max_volume()) && *v % step == 0;
  if (fits && _in.volumes) _in.volumes->setUnits(QString::fromStdString(_in.brief.name()), *v);
  sync();  // an unfit volume shows the kept one again
}

void QuickPanel::sync() {
  if (!_bar) return;
  const AppLocalizations& l = textsAt(this);
  const QuotePtr q = _in.freshQuote ? _in.freshQuote() : nullptr;
  const int digits = int(_in.brief.digits());
  const SessionStatePtr session = _in.session ? _in.session->value() : SessionState::connecting();
  const auto reason = quickBlockReason(l, _in.pricesDelayed && _in.pricesDelayed->value(), _in.outbox,
                                       _in.policy ? _in.policy->value() : PriceDelayPolicy::warnOnly, q, *session,
                                       QString::fromStdString(_in.brief.name()));
  // In a reduced strip the tiles drop the side's word and show the price alone.
  const bool full = !_in.plan || _in.plan->fullStrip;
  const bool known = volumeKnown();
  if (auto* s = static_cast<StripButton*>(_sell)) {
    // A tile can be pressed only with no block reason and a known volume. An unread volume
    // disables it without a tooltip, as it is not one of the reasons.
    s->set(full ? l.quickPanelSell() : QString(), q ? formatScaledPrice(q->bid, digits) : QStringLiteral("—"),
           !reason && known);
    s->setToolTip(reason.value_or(QString()));
  }
  if (auto* b = static_cast<StripButton*>(_buy)) {
    b->set(full ? l.quickPanelBuy() : QString(), q ? formatScaledPrice(q->ask, digits) : QStringLiteral("—"),
           !reason && known);
    b->setToolTip(reason.value_or(QString()));
  }
  if (_volume) _volume->setEnabled(known);
  // While the field has the focus its text is left alone, or the next quote would overwrite what
  // is being typed. Before the stored volume is read the field is blank, so the fallback is not
  // taken for it.
  if (_volume && !_volume->hasFocus()) _volume->setText(known ? formatLots(volume()) : QString());
  // Follows the new texts, because the width of the prices decides how far the strip has to
  // shrink.
  fitStrip();
  report();
}

// A tile sends only on a clean release: the listener cancels a press whose
// pointer strays, and the tile itself keeps its keyboard activation.
QWidget* QuickPanel::underPressListener(QWidget* tile, v0::Side side) {
  auto* listener = new SendPressListener(
      tile, [](const PressEvent&) {},
      [this, tile, side](const PressEvent& e) {
        auto* b = static_cast<StripButton*>(tile);
        // Asked again at the release: the quote may have gone stale or the session dropped since
        // the pointer went down.
        if (!b->isEnabled() || !b->canPress()) return;
        // The pointer's position is compared in global coordinates, so the tile's rectangle is
        // moved there first.
        if (QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size()).contains(e.position.toPoint())) press(side);
      },
      {}, {}, _strip);
  // Taken from the tile's name, so the tile must be named before it is wrapped, as build() does.
  listener->setObjectName(tile->objectName() + QStringLiteral("-press"));
  return listener;
}

// Having no volume store counts as known, since there is nothing to wait for and volume() gives
// its fallback.
bool QuickPanel::volumeKnown() const { return !_in.volumes || _in.volumes->ready(); }

void QuickPanel::press(v0::Side side) {
  // Keyboard presses come here through the tile and pointer presses through the listener, so the
  // test stands here for both.
  if (!volumeKnown()) return;
  const AccountSettingsValue settings =
      _in.settings && _in.settings->accountSettings() ? *_in.settings->accountSettings() : AccountSettingsValue();
  // Read once, so the style is chosen for the very volume that is then passed on.
  const int64_t v = volume();
  const OrderStyle style = effectiveStyle(settings, v);
  if (style == OrderStyle::ticket) {
    if (_in.ticket) _in.ticket(side, v);
    return;
  }
  if (style == OrderStyle::confirm) {
    QWidget* anchor = side == v0::SIDE_SELL ? _sell : _buy;
    // An opener given by the inputs replaces the standard confirm window altogether.
    if (_in.openQuickConfirm) {
      _in.openQuickConfirm(side, v, anchor, [this] { sync(); });
      return;
    }
    // Made at the first confirm and kept, so later confirm windows share one set of tap regions,
    // with the panel itself among them.
    if (!_tapGroup) {
      _tapGroup = std::make_shared<ConfirmTapRegions>();
      _tapGroup->regions << this;
    }
    openQuickConfirm(QuickConfirmPanel{.panel = this,
                                       .brief = _in.brief,
                                       .messages = _in.messages,
                                       .outbox = _in.outbox,
                                       .policy = _in.policy,
                                       .pricesDelayed = _in.pricesDelayed,
                                       .session = _in.session,
                                       .phone = _in.phone,
                                       .clock = _in.clock},
                     anchor,
                     [this, life = _life.token()](const OutboxEntry&) {
                       // The answer may come after the panel has been deleted; the token is false
                       // by then and the panel is not touched.
                       if (life) sync();
                     },
                     _in.freshQuote ? _in.freshQuote() : nullptr, side, _tapGroup, v);
    return;
  }
  // Filled from the inputs at this moment and not from the last sync(), and quickMenuPress works
  // out the block reason again. The ticket and confirm callbacks stay unset, as both styles have
  // returned above and the same settings and volume give the same style there.
  QuickPress p;
  p.side = side;
  p.brief = _in.brief;
  p.volumeUnits = v;
  p.settings = settings;
  p.outbox = _in.outbox;
  p.session = _in.session ? _in.session->value() : SessionState::connecting();
  p.pricesDelayed = _in.pricesDelayed && _in.pricesDelayed->value();
  p.policy = _in.policy ? _in.policy->value() : PriceDelayPolicy::warnOnly;
  p.freshQuote = _in.freshQuote ? _in.freshQuote() : nullptr;
  p.clock = _in.clock;
  quickMenuPress(this, p);
}

QWidget* QuickPanel::strip() const { return _strip; }

double QuickPanel::stripScale() const { return _strip ? asStrip(_strip)->scale() : 1.0; }

// On two rows the strip has its row to itself and is scaled down (never up)
// to the row's width; on one row it keeps its size.
void QuickPanel::fitStrip() {
  if (!_strip || !_bar) return;
  QuickStrip* strip = asStrip(_strip);
  double s = 1;
  if (twoRows()) {
    const QMargins m = _stripRow->contentsMargins();
    // The width between the row's side margins of 8: a bar of 300 has room for 284.
    const double room = std::max(0, _bar->width() - m.left() - m.right());
    const double natural = strip->naturalWidth();
    if (natural > room && natural > 0) {
      // Parts round to whole pixels: step down until the row fits. The floor
      // only keeps the arithmetic finite.
      s = std::max(room / natural, 1e-3);
      // Rounding the parts up can still push the row past its room, so the scale goes down by
      // about one pixel of row width at a time, for eight steps at most. In a room of 284, tiles
      // of 100, a volume of 64 and a gear of 24 come to 93 + 59 + 93 + 23 and three gaps of 5, so
      // 283, and no step is needed.
      for (int i = 0; i < 8 && strip->widthAt(s) > room && s > 1e-3; ++i) s = std::max(s - 1.0 / natural, 1e-3);
    }
  }
  strip->setScale(s);
}

void QuickPanel::resizeEvent(QResizeEvent*) {
  // Set before fitStrip(), which takes its room from the bar's width.
  if (_bar) _bar->setGeometry(0, 0, width(), barHeight());
  fitStrip();
  // Keeps the hint 8 px from the right edge, but no further left than 8: at a width of 500, a hint
  // of 320 starts at 172.
  if (_hint) _hint->move(std::max(8, width() - _hint->width() - 8), int(_in.contentTop));
  report();
}

void QuickPanel::report() {
  QList<QRect> rects;
  if (_bar) rects << _bar->geometry();
  // A hidden hint must not count, or its area would go on taking the pointer from the chart.
  if (_hint && _hint->isVisible()) rects << _hint->geometry();
  // Only the covered areas take the pointer; the chart below gets the rest.
  QRegion mask;
  for (const QRect& r : rects) mask += r;
  // In Qt an empty region removes the mask, and the panel would then take the pointer over its
  // whole area.
  if (!mask.isEmpty()) setMask(mask);
  QList<QRect> inParent;
  // The receiver gets the areas in the coordinates of the panel's parent, while the mask above
  // uses the panel's own.
  for (const QRect& r : rects) inParent << r.translated(pos());
  // sync() comes here at every quote, so the callback is called just when the areas differ from
  // the last ones reported.
  if (inParent == _covered) return;
  _covered = inParent;
  if (_in.rectangles) _in.rectangles(_covered);
}

void QuickPanel::checkHint() {
  if (_hintAsked || !_in.settings) return;
  const auto& value = _in.settings->accountSettings();
  if (!value || !value->downgraded(false)) return;
  // Set before the first wait, so settings changes that arrive while the database opens do not
  // start a second hint. It is not reset, so a failed read is not tried again by this panel.
  _hintAsked = true;
  // The panel, its token and the settings are parameters, so they stay in the coroutine's frame
  // after the lambda object is gone. The plain self pointer may be used only while the token
  // holds.
  [](QuickPanel* self, QkLifeToken life, QPointer<SettingsController> settings) -> QCoro::Task<void> {
    auto opening = settings->database();
    std::shared_ptr<SettingsDb> db = co_await std::move(opening);
    // The panel may have been deleted during the wait, so the token is tested again after the
    // waits that come before a use of self.
    if (!life || !db) co_return;
    std::optional<QString> seen;
    try {
      auto reading = db->pref(kHintSeen);
      seen = co_await std::move(reading);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("quick panel: %1 (while reading the one-click hint mark)").arg(e.what()));
      co_return;
    }
    if (seen || !life) co_return;
    const AppLocalizations& l = textsAt(self);
    QuickToastSpec spec;
    spec.title = l.quickOneClickOffHint();
    spec.icon = 0xF36E;
    spec.key = QStringLiteral("chart-quick-hint");
    spec.dismissLabel = l.quickHintDismiss();
    spec.onDismiss = [self, life] {
      if (!life || !self->_hint) return;
      self->_hint->hide();
      self->_hint->deleteLater();
      // Run after hiding, so the hint's area leaves the mask and the chart gets the pointer there
      // again.
      self->report();
    };
    self->_hint = new QuickToast(spec, self);
    // The panel's width less 16, held between 200 and 320: a panel of 300 gives 284.
    self->_hint->setFixedWidth(std::min(320, std::max(200, self->width() - 16)));
    self->_hint->adjustSize();
    self->_hint->move(std::max(8, self->width() - self->_hint->width() - 8), int(self->_in.contentTop));
    self->_hint->show();
    // Has to follow show(), because report() counts a visible hint only; left out of the mask, the
    // hint could be neither seen nor pressed.
    self->report();
    try {
      // The mark is written once the hint is on screen. If writing fails, the failure is logged
      // and the hint can come up again in another panel. The panel is not used after this wait, so
      // the token needs no further test.
      auto writing = db->setPref(kHintSeen, QStringLiteral("1"));
      co_await std::move(writing);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("quick panel: %1 (while marking the one-click hint seen)").arg(e.what()));
    }
  }(this, _life.token(), QPointer<SettingsController>(_in.settings));
}

}  // namespace qk
