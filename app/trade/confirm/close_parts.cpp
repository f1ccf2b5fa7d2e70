/*
 * Draws the parts for closing a position: the reason box with its use buttons, the row of
 * percentage chips, the profit preview and the toasts. The widgets read a CloseChoice but do not
 * change it; taps go back through callbacks, and set or update then brings in the new state.
 * Labels, handlers and states are replaced in place, so the widgets live on between changes.
 * Toasts stand apart: each gets a holder on the window, which places it and removes it by its own
 * timer.
 */
#include "trade/confirm/close_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "qk_ui/components/qk_accessibility.h"
#include <algorithm>
#include "core/clock.h"
#include "core/haptics.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/quick_toast.h"

namespace qk {

namespace {

constexpr char32_t kInfoGlyph = 0xF36E;
constexpr char32_t kOfflineGlyph = 0xF399;
constexpr char32_t kCheckGlyph = 0xF1EE;
constexpr std::chrono::milliseconds kToastTime{4000};

// Builds one visitor from several lambdas. Where no generic lambda is among them, a new
// alternative in the variant fails to compile until it is handled.
template <class... F>
struct Visit : F... {
  using F::operator()...;
};
template <class... F>
Visit(F...) -> Visit<F...>;

// One toast in the window's top layer; removed after 4 s, or once by its
// dismiss action.
class CloseToastHolder : public QWidget {
 public:
  // passThrough lets clicks reach whatever lies under the toast. setToast must follow before the
  // window can resize, because place() reads _toast, which is null until then.
  CloseToastHolder(QWidget* window, bool phone, Clock& clock, bool passThrough) : QWidget(window), _phone(phone) {
    setAttribute(Qt::WA_TransparentForMouseEvents, passThrough);
    _timer = clock.createTimer(this);
    QObject::connect(_timer.get(), &Timer::timeout, this, [this] { dismiss(); });
    _timer->start(kToastTime);
    // The holder is not in a layout, so it watches the window's resizes to place itself again.
    window->installEventFilter(this);
  }
  void setToast(QuickToast* toast) {
    _toast = toast;
    toast->setParent(this);
    place();
    show();
    raise();
  }
  // Both the timer and the dismiss action can arrive here, so _gone lets just the first through.
  // deleteLater waits until control is back in the event loop, because the call may come from
  // inside the toast or the timer that deletion would destroy.
  void dismiss() {
    if (_gone) return;
    _gone = true;
    hide();
    deleteLater();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == parent() && e->type() == QEvent::Resize) place();
    return false;
  }

 private:
  void place() {
    auto* w = parentWidget();
    const int side = _phone ? 12 : 16;
    // On the phone the toast spans the width; on the desktop it is as wide
    // as its content, never wider than the window allows.
    const int room = std::max(120, w->width() - 2 * side);
    const int width = _phone ? room : std::min(room, std::max(120, _toast->sizeHint().width()));
    const int h = _toast->hasHeightForWidth() ? _toast->heightForWidth(width) : _toast->sizeHint().height();
    // In a window 400 wide on the phone, room is 376 and x is 12. On the desktop, a toast with a
    // hint of 300 in a window 1000 wide stands at x 350, with 40 between it and the bottom edge.
    const int x = (w->width() - width) / 2;
    const int y = _phone ? 6 : w->height() - 40 - h;
    setGeometry(x, y, width, h);
    _toast->setGeometry(0, 0, width, h);
  }
  bool _phone;
  bool _gone = false;
  QuickToast* _toast = nullptr;
  std::unique_ptr<Timer> _timer;
};

// The builder is given the dismiss action of its own toast.
void _showToast(QWidget* context, const std::function<QuickToastSpec(std::function<void()>)>& build, bool phone,
                Clock* clock, bool passThrough) {
  if (!context || !context->window()) return;
  auto* holder = new CloseToastHolder(context->window(), phone, clock ? *clock : Clock::system(), passThrough);
  // On the window, outside the root's scope: it speaks its opener's language.
  LocalizationScope::openedFrom(holder, context);
  // The weak pointer lets the dismiss action outlive the holder: once the holder is deleted, the
  // action does nothing.
  QPointer<CloseToastHolder> weak(holder);
  QuickToastSpec spec = build([weak] {
    if (weak) weak->dismiss();
  });
  spec.phone = phone;
  holder->setToast(new QuickToast(std::move(spec), holder));
}

}  // namespace

// The dismiss action offered to the builder is dropped, so the timer is what removes this toast.
void showTimedToast(QWidget* context, QuickToastSpec spec, bool phone, Clock* clock, bool passThrough) {
  _showToast(
      context, [&](std::function<void()>) { return spec; }, phone, clock, passThrough);
}

namespace {

// The texts are read from context before _showToast tests it for null, so the callers below test
// it first. The builder runs before _showToast returns, which is why it may capture by reference.
void showNotice(QWidget* context, bool phone, const QString& key, const QString& text, char32_t icon, Clock* clock) {
  const QString dismiss = textsAt(context).confirmCloseX();
  _showToast(
      context,
      [&](std::function<void()> close) {
        QuickToastSpec s;
        s.title = text;
        s.icon = icon;
        s.key = key;
        s.onDismiss = std::move(close);
        s.dismissLabel = dismiss;
        return s;
      },
      phone, clock, false);
}

QString lots(int64_t v) { return formatLots(v); }

}  // namespace

QString closeGoLabel(const AppLocalizations& l, const CloseChoice& c) {
  // The error comes first because the choice keeps its last valid volume while the typed text is
  // wrong; without this test the label would name that old amount.
  if (c.error()) return l.closeGoError();
  if (c.isAll()) return l.closeGoAll(lots(c.amount().held()));
  return l.closeGoPart(lots(c.volume()));
}

QString closeErrorSentence(const AppLocalizations& l, const CloseError& error, const CloseAmount& a,
                           const QString& symbol) {
  return std::visit(Visit{
                        [&](const CloseLeavesBelowMin& e) { return l.closeErrLeaves(lots(e.remaining), lots(a.min()), symbol); },
                        [&](const CloseAboveHeld&) { return l.closeErrAboveHeld(lots(a.held())); },
                        [&](const CloseBelowMin&) { return l.closeErrBelowMin(lots(a.min()), symbol); },
                        [&](const CloseOffStep&) { return l.closeErrOffStep(lots(a.step())); },
                        [&](const CloseNotANumber&) { return l.closeErrNotANumber(); },
                    },
                    error);
}

QString closeGoneSentence(const AppLocalizations& l, v0::CloseReason reason, bool staff) {
  switch (reason) {
    case v0::CLOSE_REASON_SL: return l.closeGoneSl();
    case v0::CLOSE_REASON_TP: return l.closeGoneTp();
    case v0::CLOSE_REASON_STOP_OUT: return l.closeGoneStopOut();
    case v0::CLOSE_REASON_DEALER_CLOSE: return staff ? l.closeGoneStaff() : l.closeGoneBroker();
    case v0::CLOSE_REASON_EXPIRY: return l.closeGoneExpiry();
    case v0::CLOSE_REASON_CLIENT: return l.closeGoneClient();
    default: return l.closeGoneOther();
  }
}

// Cuts text into spans, styling each mark where it is found and leaving the rest in base. The
// search goes forward from the last match, so marks must come in the order they appear; with the
// same amount twice, the second mark finds the second place. In "Close 2 of 5" the marks 2 and 5
// give "Close ", "2", " of " and "5". A mark that is not found is skipped, and the text itself
// stays complete.
QkRichText closeMarkedSpans(const QString& text, const QkTextStyle& base, const QList<CloseMark>& marks) {
  QkRichText out;
  qsizetype cursor = 0;
  for (const CloseMark& m : marks) {
    if (m.text.isEmpty()) continue;
    const qsizetype at = text.indexOf(m.text, cursor);
    if (at < 0) continue;
    if (at > cursor) out << QkSpan{text.mid(cursor, at - cursor), base, {}, {}};
    out << QkSpan{m.text, m.style, m.role, {}};
    cursor = at + m.text.size();
  }
  if (cursor < text.size()) out << QkSpan{text.mid(cursor), base, {}, {}};
  return out;
}

// ---- reason box and use button ----

CloseReasonBox::CloseReasonBox(char32_t icon, const CloseReason& reason, const CloseMetrics& m, QWidget* parent)
    : QWidget(parent), _tone(reason.tone), _icon(icon), _metrics(m) {
  auto* row = new QHBoxLayout(this);
  // The left margin leaves room for the icon, which paintEvent draws, and 8 between it and the
  // text.
  row->setContentsMargins(m.reasonPadding.left() + int(m.reasonIconSize) + 8, m.reasonPadding.top(),
                          m.reasonPadding.right(), m.reasonPadding.bottom());
  auto* col = new QVBoxLayout;
  col->setSpacing(8);
  _text = new QkTextView(reason.text, QkText::ui(m.reasonSize, {.height = 1.4}), QkColorRole::textPrimary, this);
  col->addWidget(_text);
  _usesRow = new QWidget(this);
  auto* buttons = new QHBoxLayout(_usesRow);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  // The stretch stays last, since set inserts buttons ahead of it, and so they keep together at
  // the start of the row.
  buttons->addStretch(1);
  col->addWidget(_usesRow);
  row->addLayout(col, 1);
  set(reason);
}

// Brings in a new reason without rebuilding the box. The icon and the metrics stay as given to the
// constructor.
void CloseReasonBox::set(const CloseReason& reason) {
  setObjectName(reason.key);
  if (_text->plainText() != reason.text) _text->setText(reason.text);
  if (_tone != reason.tone) {
    _tone = reason.tone;
    update();
  }
  // The buttons by place: the same widget for the same place, so a press
  // on one survives a change of the amount it offers.
  auto* buttons = static_cast<QHBoxLayout*>(_usesRow->layout());
  while (_uses.size() < reason.uses.size()) {
    auto* b = new CloseUseButton(QString(), _metrics, {}, _usesRow);
    buttons->insertWidget(int(_uses.size()), b);
    _uses << b;
  }
  for (int i = 0; i < _uses.size(); ++i) {
    const bool shown = i < reason.uses.size();
    if (shown) {
      _uses[i]->setObjectName(reason.uses[i].key);
      _uses[i]->set(reason.uses[i].label, reason.uses[i].onTap);
    } else {
      // A button left over loses its name, so a search by the old name cannot find one that is
      // hidden.
      _uses[i]->setObjectName(QString());
    }
    _uses[i]->setVisible(shown);
  }
  _usesRow->setVisible(!reason.uses.isEmpty());
}

QString CloseReasonBox::text() const { return _text->plainText(); }

void CloseReasonBox::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = QColor::fromRgba(_tone == CloseReasonTone::warning ? t.warning : t.divider);
  if (_tone == CloseReasonTone::warning) border.setAlphaF(0.35);
  p.setPen(QPen(border, 1));
  p.setBrush(QColor::fromRgba(_tone == CloseReasonTone::warning ? t.tint(t.warning) : t.surfaceRaised));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.setFont(QkFonts::iconFont(_metrics.reasonIconSize));
  p.setPen(QColor::fromRgba(_tone == CloseReasonTone::warning ? t.warning : t.textSecondary));
  const QRectF icon(_metrics.reasonPadding.left(), _metrics.reasonPadding.top() + 2 - 2, _metrics.reasonIconSize,
                    _metrics.reasonIconSize + 4);
  p.drawText(icon, Qt::AlignCenter, QString::fromUcs4(&_icon, 1));
}

CloseUseButton::CloseUseButton(const QString& label, const CloseMetrics& m, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent), _label(label), _metrics(m), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
  setFixedHeight(int(m.useHeight));
}

void CloseUseButton::set(const QString& label, std::function<void()> onTap) {
  // The handler is replaced even when the label stays, because it may carry a different amount.
  _onTap = std::move(onTap);
  if (label == _label) return;
  _label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

QSize CloseUseButton::sizeHint() const {
  return {int(QkText::ui(_metrics.useSize, {.weight = 600}).width(_label)) + 26, int(_metrics.useHeight)};
}

void CloseUseButton::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
  p.setBrush(QColor::fromRgba(t.overlay));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  QkText::ui(_metrics.useSize, {.weight = 600}).drawIn(p, rect(), _label, QColor::fromRgba(t.textPrimary));
}

void CloseUseButton::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release inside the button, so moving off before letting go cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

// Gives at most one reason. A position too small to split comes before any typing error, as a
// plain note; an error gets a warning; otherwise the list is empty.
QList<CloseReason> closeAmountReasons(const AppLocalizations& l, const CloseChoice& choice,
                                      std::function<void(int64_t)> onUse, const QString& symbol) {
  const CloseAmount& a = choice.amount();
  if (!a.canSplit()) {
    return {CloseReason{QStringLiteral("close-why-tiny"), l.closeWhyTiny(lots(a.held())), CloseReasonTone::plain, {}}};
  }
  if (!choice.error()) return {};
  QList<CloseUse> uses;
  // This error has two ways out. With 10500 held, a minimum and step of 1000 and 10000 typed, 500
  // would stay open, so 9000 and 10500 are offered. The handlers hold copies of the amounts and of
  // onUse, so they do not depend on choice after the call.
  if (std::holds_alternative<CloseLeavesBelowMin>(*choice.error())) {
    const int64_t top = a.largestPart();
    const int64_t held = a.held();
    uses << CloseUse{QStringLiteral("close-use-top"), l.closeUseTop(lots(top)), [onUse, top] { onUse(top); }};
    uses << CloseUse{QStringLiteral("close-use-all"), l.closeUseAll(lots(held)), [onUse, held] { onUse(held); }};
  }
  return {CloseReason{QStringLiteral("close-why-amount"), closeErrorSentence(l, *choice.error(), a, symbol),
                      CloseReasonTone::warning, uses}};
}

// ---- chips ----

CloseChip::CloseChip(const QString& label, const QString& amountText, bool selected, const CloseMetrics& m,
                     std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _label(label), _amount(amountText), _selected(selected), _metrics(m), _onTap(std::move(onTap)) {
  // A button for assistive technology, with its selected and enabled state
  // (set before anything could ask for its interface).
  setProperty(kQkSelected, _selected);
  // An empty onTap is what makes a chip disabled: it also decides the cursor, fades the painting
  // and makes a release do nothing.
  setProperty("_qk_disabled", !_onTap);
  setFixedHeight(int(m.chipHeight));
  setAccessibleName(label + QStringLiteral(", ") + amountText);
  if (_onTap) setCursor(Qt::PointingHandCursor);
}

void CloseChip::set(const QString& label, const QString& amountText, bool selected, std::function<void()> onTap) {
  _label = label;
  _amount = amountText;
  _selected = selected;
  _onTap = std::move(onTap);
  setAccessibleName(_label + QStringLiteral(", ") + amountText);
  setProperty(kQkSelected, _selected);
  setProperty("_qk_disabled", !_onTap);
  if (_onTap) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  update();
}

void CloseChip::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!_onTap) p.setOpacity(0.42);
  p.setPen(QPen(QColor::fromRgba(_selected ? t.accent : t.divider), 1));
  p.setBrush(QColor::fromRgba(_selected ? t.selectedChip() : t.surfaceRaised));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _metrics.chipRadius, _metrics.chipRadius);
  const QkTextStyle label = QkText::ui(_metrics.chipLabelSize, {.weight = 600});
  const QkTextStyle amount = QkText::num(_metrics.chipAmountSize);
  const double lw = label.width(_label), aw = amount.width(_amount);
  const QColor amountInk = QColor::fromRgba(_selected ? t.textPrimary : t.textSecondary);
  p.save();
  // With the origin at the centre, scaling shrinks the content towards the middle, and the offsets
  // below are halves of its size.
  p.translate(width() / 2.0, height() / 2.0);
  if (_metrics.stacked) {
    // The label 2 above the amount, both centred.
    const double w = std::max(lw, aw), h = label.lineHeight() + 2 + amount.lineHeight();
    // Shrinks to fit but never enlarges. A chip 60 wide leaves 52, so content 65 wide is scaled by
    // 0.8. The 1.0 inside max avoids a division by zero for empty texts.
    const double scale = std::min({1.0, (width() - 8) / std::max(1.0, w), (height() - 2) / std::max(1.0, h)});
    p.scale(scale, scale);
    label.draw(p, -lw / 2, -h / 2, _label, QColor::fromRgba(t.textPrimary));
    amount.draw(p, -aw / 2, -h / 2 + label.lineHeight() + 2, _amount, amountInk);
  } else {
    const double total = lw + 5 + aw;
    const double scale = std::min(1.0, (width() - 8) / std::max(1.0, total));
    p.scale(scale, scale);
    const double x0 = -total / 2;
    label.draw(p, x0, -label.lineHeight() / 2, _label, QColor::fromRgba(t.textPrimary));
    amount.draw(p, x0 + lw + 5, -amount.lineHeight() / 2, _amount, amountInk);
  }
  p.restore();
}

void CloseChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

// The chips start without amounts or handlers, and update at the end brings in both. chip() finds
// them by the object names given here, so the two places must agree.
CloseChips::CloseChips(const CloseChoice& choice, const CloseMetrics& m, std::function<void(int)> onPick,
                       bool enabled, QWidget* parent)
    : QWidget(parent), _onPick(std::move(onPick)) {
  const AppLocalizations& l = textsAt(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, int(m.chipsTop), 0, 0);
  row->setSpacing(int(m.chipGap));
  for (int percent : {25, 50, 75, 100}) {
    const QString label = percent == 100 ? l.closeChipAll() : QStringLiteral("%1%").arg(percent);
    auto* chip = new CloseChip(label, QString(), false, m, {}, this);
    chip->setObjectName(percent == 100 ? QStringLiteral("close-chip-all") : QStringLiteral("close-chip-%1").arg(percent));
    row->addWidget(chip, 1);
  }
  update(choice, enabled);
}

void CloseChips::update(const CloseChoice& choice, bool enabled) {
  const AppLocalizations& l = textsAt(this);
  for (int percent : {25, 50, 75, 100}) {
    // 100 takes the held volume directly, since chip() gives no value for a position that cannot
    // be split, and closing it whole is still possible.
    const std::optional<int64_t> amount =
        percent == 100 ? std::optional<int64_t>(choice.amount().held()) : choice.amount().chip(percent);
    // Typed text leaves no chip selected, even when it equals a chip's amount.
    const bool selected = choice.chip() == percent && !choice.typed();
    std::function<void()> tap;
    // Without an amount, or when the row is disabled, tap stays empty and the chip shows itself as
    // disabled.
    if (amount && enabled) {
      tap = [this, life = _life.token(), percent] {
        if (!life) return;
        HapticsScope::of(this).fire(HapticMoment::closeChipPick);
        if (_onPick) _onPick(percent);
      };
    }
    const QString label = percent == 100 ? l.closeChipAll() : QStringLiteral("%1%").arg(percent);
    chip(percent)->set(label, amount ? lots(*amount) : l.closeChipTooSmall(), selected, std::move(tap));
  }
}

// Finds nothing for a percentage other than 25, 50, 75 or 100; update uses the result unchecked
// and so asks for just those four.
CloseChip* CloseChips::chip(int percent) const {
  return findChild<CloseChip*>(percent == 100 ? QStringLiteral("close-chip-all")
                                              : QStringLiteral("close-chip-%1").arg(percent));
}

// ---- preview ----

ClosePreview::ClosePreview(const CloseChoice& c, int64_t wholeProfitE8, const QString& currency, bool live,
                           const CloseMetrics& m, QWidget* parent)
    : QkTextView(parent) {
  setObjectName(QStringLiteral("close-preview"));
  set(c, wholeProfitE8, currency, live, m);
}

void ClosePreview::set(const CloseChoice& c, int64_t wholeProfitE8, const QString& currency, bool live,
                       const CloseMetrics& m) {
  const AppLocalizations& l = textsAt(this);
  const QkTextStyle base = QkText::ui(m.previewSize, {.height = 1.4});
  setBaseStyle(base);
  setColorRole(QkColorRole::textPrimary);
  // No figure is shown for an invalid amount: the choice still holds the last valid volume, and
  // its profit would not match the typed text.
  if (c.error() || currency.isEmpty()) {
    setColorRole(QkColorRole::textSecondary);
    setText(l.closePreviewInvalid());
    return;
  }
  const int64_t held = c.amount().held();
  // A whole profit of 900 with 2500 of 10000 chosen gives a share of 225.
  const int64_t part = partialProfitE8(wholeProfitE8, c.volume(), held);
  const QString money = formatSignedMoney(part, currency) + u' ' + currency;
  const QString chosen = lots(c.volume()), heldText = lots(held), rest = lots(held - c.volume());
  const bool whole = c.isAll();
  QString sentence;
  if (whole) sentence = live ? l.closePreviewAllLive(heldText, money) : l.closePreviewAllLast(heldText, money);
  else sentence = live ? l.closePreviewPartLive(chosen, heldText, money, rest)
                       : l.closePreviewPartLast(chosen, heldText, money, rest);
  const QkTextStyle num = QkText::num(m.previewSize, {.height = 1.4, .weight = 600});
  // A profit takes the buy colour and a loss the sell colour; zero gets no role of its own.
  const std::optional<QkColorRole> moneyRole =
      part > 0 ? std::optional(QkColorRole::buy) : part < 0 ? std::optional(QkColorRole::sell) : std::nullopt;
  // The order suits the forward search of closeMarkedSpans: chosen, held, money, rest. Closing
  // half makes chosen and rest the same text, and searching on from the last match styles both. A
  // sentence that puts them in another order leaves some of them in the base style.
  QList<CloseMark> marks;
  if (!whole) marks << CloseMark{chosen, num, {}};
  marks << CloseMark{heldText, num, {}} << CloseMark{money, num, moneyRole};
  if (!whole) marks << CloseMark{rest, num, {}};
  setSpans(closeMarkedSpans(sentence, base, marks));
  setAccessibleDescription(sentence);
}

// ---- toasts ----

void showCloseToast(QWidget* context, bool phone, const QString& price, const std::optional<QString>& lotsLeft,
                    const QString& symbol, const QString& closedLots, Clock* clock) {
  if (!context) return;
  const AppLocalizations& l = textsAt(context);
  // This toast carries no dismiss action, so it lets clicks through to what lies below and the
  // timer removes it.
  _showToast(
      context,
      [&](std::function<void()>) {
        QuickToastSpec s;
        s.title = l.confirmClosed(closedLots, symbol, price);
        s.titleNumbers = {closedLots, price};
        // The second line appears only when the caller passes an amount that is still open.
        if (lotsLeft) {
          s.detail = l.closeStillOpen(*lotsLeft);
          s.detailNumbers = {*lotsLeft};
        }
        s.icon = kCheckGlyph;
        s.key = QStringLiteral("close-toast");
        return s;
      },
      phone, clock, true);
}

void showCloseNotice(QWidget* context, bool notListed, bool phone, const QString& symbol, Clock* clock) {
  if (!context) return;
  const AppLocalizations& l = textsAt(context);
  showNotice(context, phone, QStringLiteral("close-notice"),
             notListed ? l.closeSymbolNotListed(symbol) : l.closeSymbolNotArrived(symbol), kInfoGlyph, clock);
}

void showCloseDelayed(QWidget* context, bool phone, PriceDelayPolicy policy, Clock* clock) {
  if (!context) return;
  showNotice(context, phone, QStringLiteral("close-delayed"), pricesDelayedReason(textsAt(context), policy),
             kInfoGlyph, clock);
}

void showCloseOffline(QWidget* context, bool phone, Clock* clock) {
  if (!context) return;
  showNotice(context, phone, QStringLiteral("close-offline"), textsAt(context).closeNotConnectedNoTime(),
             kOfflineGlyph, clock);
}

}  // namespace qk
