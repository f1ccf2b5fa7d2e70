/*
 * Turns raw money results and typed trailing distances into values that can be shown or used, and
 * draws the widgets around them: a digits-only field, a text link, a stop hint and the dialog
 * card. Amounts are 64-bit integers in E8 units, summed and rounded in 128 bits, then narrowed
 * with clamping at the end. The widgets hold no trading state: text and callbacks come in from
 * their owner, and edits, presses and body height changes go back through those callbacks. The
 * card's height is computed from its body's layout, so its size hint and its constructor must use
 * the same margins and spacings.
 */
#include "trade/changes/modify_parts.h"
#include "qk_ui/components/qk_focus_follow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

using Wide = __int128;

// Half to even at 10^(8 − decimals) units, symmetric for negative amounts.
Wide roundWide(Wide amount, int decimals) {
  // With 2 decimals the unit is 1,000,000: an amount of 1,500,000 is a tie on odd 1 and becomes 2,
  // while 2,500,000 is a tie on even 2 and stays 2. The result counts minor units, so callers
  // multiply by the unit again to get back to E8.
  Wide unit = 1;
  for (int i = 0; i < 8 - decimals; ++i) unit *= 10;
  // Division and remainder run on the magnitude, since a negative remainder would never pass the
  // half test below.
  const bool negative = amount < 0;
  const Wide m = negative ? -amount : amount;
  Wide q = m / unit;
  const Wide r = m % unit;
  if (r * 2 > unit || (r * 2 == unit && (q % 2) == 1)) ++q;
  return negative ? -q : q;
}

// Rounding alone can leave the 64-bit range: the largest int64_t, rounded to 2 decimals, becomes
// 9,223,372,036,855,000,000, which a plain cast would wrap to a negative amount.
int64_t clamp64(Wide v) {
  if (v > Wide(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  if (v < Wide(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

}  // namespace

RoundedNet RoundedNet::of(int64_t commissionE8, const QString& currency, int64_t priceResultE8, int64_t swapE8) {
  const int m = minorUnitDecimals(currency);
  Wide unit = 1;
  for (int i = 0; i < 8 - m; ++i) unit *= 10;
  // The net is rounded once from the exact sum, not added up from rounded parts. With 2 decimals,
  // a price result of 1.00 and commission and swap of -0.004 each sum to 0.992, so the net is
  // 0.99.
  const Wide n = roundWide(Wide(commissionE8) + Wide(priceResultE8) + Wide(swapE8), m);
  const Wide c = roundWide(commissionE8, m);
  const Wide s = roundWide(swapE8, m);
  RoundedNet r;
  r.netE8 = clamp64(n * unit);
  r.commissionE8 = clamp64(c * unit);
  r.swapE8 = clamp64(s * unit);
  // The price part absorbs the rounding difference. In that example both costs round to 0, so it
  // becomes 0.99 rather than 1.00 and the shown parts still match the net.
  r.priceE8 = clamp64((n - c - s) * unit);
  // The flags look at the raw amounts, so a commission too small to survive rounding still counts
  // as present.
  r.hasCommission = commissionE8 != 0;
  r.hasSwap = swapE8 != 0;
  return r;
}

std::optional<uint32_t> readTrailingPoints(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  uint64_t value = 0;
  for (QChar ch : text) {
    // Only ASCII digits pass; signs, spaces and digits of other scripts give no value. Leading
    // zeros are accepted, so "007" reads as 7.
    if (ch < u'0' || ch > u'9') return std::nullopt;
    // Before this step the value is at most 4294967295, so ten times that plus a digit fits easily
    // in 64 bits. "4294967296" is refused at its last digit.
    value = value * 10 + uint64_t(ch.unicode() - u'0');
    // Past the range already: stop before the sum can wrap.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return uint32_t(value);
}

// ---- trailing field ----

ModifyTrailingField::ModifyTrailingField(const QString& text, std::function<void(const QString&)> onChanged,
                                         const QString& offLabel, bool showOff, QWidget* parent)
    : QWidget(parent), _showOff(showOff) {
  setObjectName(QStringLiteral("modify-dialog-trailing-field"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(6);
  _edit = new QLineEdit(text, this);
  _edit->setObjectName(QStringLiteral("modify-dialog-trailing-edit"));
  _edit->setFrame(false);
  // The pattern also accepts an empty text, so the field can be cleared while typing. It sets no
  // upper limit; readTrailingPoints checks the range.
  _edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _edit));
  _edit->setInputMethodHints(Qt::ImhDigitsOnly);
  _edit->setFont(QkText::current(QkText::num(14)).font);
  _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The edit has to stay transparent, because the rounded box behind it is painted by this widget.
  _edit->setStyleSheet(QStringLiteral("background: transparent;"));
  _edit->installEventFilter(this);
  _off = new QkTextView(offLabel, QkText::ui(13), QkColorRole::textSecondary, this);
  _off->setObjectName(QStringLiteral("modify-dialog-trailing-off"));
  _off->setMode(QkTextView::Mode::singleLine);
  _off->setVisible(showOff);
  row->addWidget(_edit, 1);
  row->addWidget(_off);
  setFixedHeight(40);
  // textChanged also fires when code sets the text, not just on typing. The initial text was set
  // before this connection, so it isn't reported.
  QObject::connect(_edit, &QLineEdit::textChanged, this, [onChanged = std::move(onChanged)](const QString& t) {
    if (onChanged) onChanged(t);
  });
}

void ModifyTrailingField::setShowOff(bool on) {
  _showOff = on;
  _off->setVisible(on);
  // The "Off" drawn over an empty field is what the field reads then.
  _edit->setAccessibleDescription(on ? _off->plainText() : QString());
}

// The accessible description repeats the label, so it is renewed here too, but only while the
// label is shown.
void ModifyTrailingField::setOffLabel(const QString& offLabel) {
  _off->setText(offLabel);
  _edit->setAccessibleDescription(_showOff ? offLabel : QString());
}

QSize ModifyTrailingField::sizeHint() const { return {200, 40}; }

bool ModifyTrailingField::eventFilter(QObject* watched, QEvent* event) {
  // The border colour depends on the edit's focus but is painted by the parent, which gets no
  // focus event of its own and must be told to repaint.
  if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  // The typed number takes the numbers font now current.
  if (watched == _edit && event->type() == live_texts::numberFontChange())
    _edit->setFont(QkText::current(QkText::num(14)).font);
  // The filter only observes; the edit still receives the events.
  return QWidget::eventFilter(watched, event);
}

void ModifyTrailingField::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(_edit->hasFocus() ? t.accent : t.divider), 1));
  p.setBrush(QColor::fromRgba(t.surface));
  // The half-pixel inset centres the one-pixel pen on the pixel grid, so the border stays sharp
  // and inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  QPalette pal = _edit->palette();
  pal.setColor(QPalette::Text, QColor::fromRgba(t.textPrimary));
  // The text colour is brought up to date at paint time. Setting it unconditionally would request
  // another repaint from within each paint.
  if (_edit->palette() != pal) _edit->setPalette(pal);
}

// ---- link button ----

ModifyLinkButton::ModifyLinkButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _label(label), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the link, but a click doesn't take the focus away from a field being edited.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(label);
  qkRingOnFocus(this, 4, 2);
}

QSize ModifyLinkButton::sizeHint() const {
  // This style must match the one in paintEvent, or the label may not fit. Fractional sizes round
  // up: a text width of 41.2 gives 42 + 2 = 44.
  const QkTextStyle s = QkText::ui(12, {.weight = 600});
  return {int(std::ceil(s.width(_label))) + 2, int(std::ceil(s.lineHeight()))};
}

void ModifyLinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QkText::ui(12, {.weight = 600}).drawIn(p, rect(), _label, QkStyleContext::color(this, QkColorRole::accent),
                                          Qt::AlignRight);
}

void ModifyLinkButton::setLabel(const QString& label) {
  if (label == _label) return;
  _label = label;
  setAccessibleName(label);
  // The size hint depends on the label, so the layout has to ask for it again; a repaint alone
  // would keep the old width.
  updateGeometry();
  update();
}

void ModifyLinkButton::mouseReleaseEvent(QMouseEvent*) { press(); }

void ModifyLinkButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space) {
    press();
    return;
  }
  // Keys other than Space, Enter included, go to the base handler, which leaves them to the parent
  // widget.
  QWidget::keyPressEvent(e);
}

// ---- hint ----

ModifyHint::ModifyHint(const QString& key, const QString& identity, QWidget* parent) : QWidget(parent) {
  setObjectName(key);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 0);
  col->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(0);
  _distance = new QkTextView(QString(), QkText::ui(12), QkColorRole::textSecondary, this);
  _distance->setObjectName(identity + QStringLiteral("-distance"));
  _distance->setMode(QkTextView::Mode::singleLine);
  _ifHit = new QkTextView(QString(), QkText::ui(12), QkColorRole::textSecondary, this);
  _ifHit->setObjectName(identity + QStringLiteral("-if-hit"));
  _ifHit->setMode(QkTextView::Mode::singleLine);
  line->addWidget(_distance);
  line->addWidget(_ifHit);
  line->addStretch(1);
  col->addLayout(line);
  _breakdown = new QkTextView(QString(), QkText::num(11), QkColorRole::textSecondary, this);
  _breakdown->setObjectName(identity + QStringLiteral("-breakdown"));
  col->addWidget(_breakdown);
}

void ModifyHint::set(const std::optional<ModifyHintParts>& parts) {
  // Without parts the whole hint hides and keeps its old texts, which the next call with parts
  // overwrites.
  setVisible(parts.has_value());
  if (!parts) return;
  _distance->setText(parts->distance);
  if (parts->amount) {
    // The separator belongs to this part, so it disappears together with the amount. Distance "A",
    // prefix "B", amount "5" and suffix "C" read as "A · B5C".
    QkRichText spans{QkSpan{QStringLiteral(" · ") + parts->prefix, {}, {}, {}}};
    QkSpan amount{*parts->amount, QkText::ui(12, {.weight = 600}),
                  parts->amountRole.value_or(QkColorRole::textPrimary), std::nullopt};
    spans << amount << QkSpan{parts->suffix, {}, {}, {}};
    _ifHit->setSpans(spans);
    _ifHit->show();
  } else {
    _ifHit->setText(QString());
    _ifHit->hide();
  }
  _breakdown->setText(parts->breakdown);
  _breakdown->setVisible(!parts->breakdown.isEmpty());
}

// ---- frame ----

ModifyFrame::ModifyFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("modify-dialog-frame"));
  setMaximumWidth(kMaxWidth);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(14);
  auto* head = new QHBoxLayout;
  _title = new QkTextView(QString(), QkText::ui(18, {.weight = 700}), QkColorRole::textPrimary, this);
  _title->setObjectName(QStringLiteral("modify-dialog-title"));
  qkMarkHeading(_title);
  _close = new QkIconButton(QkGlyph::close, QString(), this);
  _close->setObjectName(QStringLiteral("modify-dialog-close"));
  head->addWidget(_title, 1);
  head->addWidget(_close, 0, Qt::AlignTop);
  col->addLayout(head);
  // Only the body sits in the scroll area, so the title and the button row stay in view when the
  // card is short.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  _bodyHost = new QWidget(scroll);
  _bodyHost->setAutoFillBackground(false);
  _body = new QVBoxLayout(_bodyHost);
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(18);
  scroll->setWidget(_bodyHost);
  _bodyHost->setAutoFillBackground(false);  // setWidget turns it on; the card paints the background
  _bodyHost->installEventFilter(this);
  col->addWidget(scroll, 1);
  _buttons = new QHBoxLayout;
  _buttons->setSpacing(10);
  col->addLayout(_buttons);
}

bool ModifyFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _bodyHost && event->type() == QEvent::LayoutRequest && onBodyChanged) {
    // The filter sees the request before the body has handled it, so the callback is queued until
    // afterwards. It is tested again then because it may have been cleared meanwhile, and the call
    // is dropped if the frame is destroyed first.
    QMetaObject::invokeMethod(this, [this] { if (onBodyChanged) onBodyChanged(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void ModifyFrame::setTitle(const QString& title) { _title->setText(title); }

void ModifyFrame::setCloseAction(const QString& tooltip, std::function<void()> onClose) {
  _close->setToolTip(tooltip);
  // The close button is created without a label, so the tooltip also serves as its accessible one.
  _close->setSemanticLabel(tooltip);
  _close->setOnPressed(std::move(onClose));
}

QSize ModifyFrame::sizeHint() const {
  // The whole body when the window has the room; it scrolls otherwise.
  QLayout* l = _bodyHost->layout();
  // The card's 20-pixel side margins leave 400 for the body; the title is measured 40 narrower to
  // leave space for the close button.
  const int bodyW = kMaxWidth - 40;
  // Wrapped text gets taller as it gets narrower, so the height is asked for at the real body
  // width where the layout supports it.
  const int bodyH = l->hasHeightForWidth() ? l->totalHeightForWidth(bodyW) : l->totalSizeHint().height();
  const int titleH = _title->heightForWidth(bodyW - 40);
  const int buttonsH = _buttons->sizeHint().height();
  // The 16s and 14s repeat the constructor's margins and spacing and must change with them. A
  // title of 24, a body of 200 and buttons of 40 give 16 + 28 + 14 + 200 + 14 + 40 + 16 + 12 =
  // 340.
  return {kMaxWidth, 16 + std::max(titleH, 28) + 14 + bodyH + 14 + buttonsH + 16 + 12};
}

void ModifyFrame::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(t.divider), 1));
  p.setBrush(QColor::fromRgba(t.overlay));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace qk
